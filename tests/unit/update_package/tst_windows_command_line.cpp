/*
 * Checks how arguments are quoted for a Windows command line. The rows leave plain text and bare
 * backslashes as written, and quote empty arguments and those holding a space, tab or quote.
 * Backslashes are doubled only where a quote follows, and that includes the closing quote that was
 * added.
 */
#include "windows_command_line.h"

#include <QTest>

using namespace orvane;

// The apply script's paths reach PowerShell through one command line; Windows splits it again by the C
// runtime's rules, where backslashes are literal except in front of a quote.
class TstWindowsCommandLine : public QObject
{
    Q_OBJECT

  private slots:
    void quotesArgument_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << R"(-NoProfile)"
                               << R"(-NoProfile)";
        QTest::newRow("backslashes without quote") << R"(C:\Users\me\file.ps1)"
                                                   << R"(C:\Users\me\file.ps1)";
        QTest::newRow("empty") << ""
                               << R"("")";
        QTest::newRow("space") << R"(C:\Program Files\Orvane)"
                               << R"("C:\Program Files\Orvane")";
        // The closing quote follows the trailing backslash, so the backslash is doubled and the
        // quote still ends the argument.
        QTest::newRow("trailing backslash") << R"(C:\Program Files\)"
                                            << R"("C:\Program Files\\")";
        QTest::newRow("quote") << R"(a"b)"
                               << R"("a\"b")";
        // Two backslashes before a quote become four, followed by the escaped quote \", which
        // gives five backslashes in a row.
        QTest::newRow("backslashes before a quote") << R"(a\\"b)"
                                                    << R"("a\\\\\"b")";
        QTest::newRow("tab") << "a\tb"
                             << "\"a\tb\"";
        QTest::newRow("non-ASCII with space") << u"C:\\Temp\\Ünï code"_qs << u"\"C:\\Temp\\Ünï code\""_qs;
    }
    void quotesArgument()
    {
        QFETCH(QString, argument);
        QFETCH(QString, quoted);
        QCOMPARE(QString::fromStdWString(quoteWindowsArgument(argument.toStdWString())), quoted);
    }

    // The program name is quoted whole with no escaping. Arguments without blanks, such as -File
    // and 42, stay bare.
    void programNameIsQuotedWithoutEscapes()
    {
        const std::wstring line =
            windowsCommandLine(LR"(C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe)",
                               {L"-File", LR"(C:\Temp\work dir\apply_update.ps1)", L"-AppPid", L"42"});
        QCOMPARE(
            QString::fromStdWString(line),
            QString(
                R"("C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe" -File "C:\Temp\work dir\apply_update.ps1" -AppPid 42)"));
    }
};

QTEST_APPLESS_MAIN(TstWindowsCommandLine)
#include "tst_windows_command_line.moc"
