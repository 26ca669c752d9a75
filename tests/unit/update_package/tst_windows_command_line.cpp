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
        QTest::newRow("plain") << "-NoProfile"
                               << "-NoProfile";
        QTest::newRow("backslashes without quote") << "C:\\Users\\me\\file.ps1"
                                                   << "C:\\Users\\me\\file.ps1";
        QTest::newRow("empty") << ""
                               << "\"\"";
        QTest::newRow("space") << "C:\\Program Files\\Orvane"
                               << "\"C:\\Program Files\\Orvane\"";
        QTest::newRow("trailing backslash") << "C:\\Program Files\\"
                                            << "\"C:\\Program Files\\\\\"";
        QTest::newRow("quote") << "a\"b"
                               << "\"a\\\"b\"";
        QTest::newRow("backslashes before a quote") << "a\\\\\"b"
                                                    << "\"a\\\\\\\\\\\"b\"";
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

    void programNameIsQuotedWithoutEscapes()
    {
        const std::wstring line =
            windowsCommandLine(L"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
                               {L"-File", L"C:\\Temp\\work dir\\apply_update.ps1", L"-AppPid", L"42"});
        QCOMPARE(QString::fromStdWString(line),
                 QString("\"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe\" -File "
                         "\"C:\\Temp\\work dir\\apply_update.ps1\" -AppPid 42"));
    }
};

QTEST_APPLESS_MAIN(TstWindowsCommandLine)
#include "tst_windows_command_line.moc"
