/*
 * Backs the add-M3U screen with two separate forms, one for a playlist address and one for a local
 * file; each setter announces a change only when the text really differs. saveUrl and saveFile
 * validate their own form, build a MediaSource with the controller's fixed id and hand it to the
 * detached save coroutine. That coroutine sets busy, stores through sourceform::store, then either
 * emits saved or clears busy and shows the save error. close must be called when the screen
 * leaves, so a store finishing later emits nothing.
 */
#include "add_m3u_controller.h"

#include "detached_task.h"
#include "source_form.h"
#include "source_validator.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace orvane {

AddM3uController::AddM3uController(QObject *parent) : QObject(parent), m_state(sourceform::defaultState()) {}

void AddM3uController::setUrlName(const QString &text)
{
    if (sourceform::assign(m_urlName, text))
        emit fieldsChanged();
}

void AddM3uController::setUrl(const QString &text)
{
    if (sourceform::assign(m_url, text))
        emit fieldsChanged();
}

void AddM3uController::setUrlEpg(const QString &text)
{
    if (sourceform::assign(m_urlEpg, text))
        emit fieldsChanged();
}

void AddM3uController::setFileName(const QString &text)
{
    if (sourceform::assign(m_fileName, text))
        emit fieldsChanged();
}

void AddM3uController::setFileEpg(const QString &text)
{
    if (sourceform::assign(m_fileEpg, text))
        emit fieldsChanged();
}

QString AddM3uController::suggestedName(const QString &fileName)
{
    // Anchored at the end, so only the final extension goes: "news.m3u8.txt" becomes "news.m3u8",
    // and "list.M3U" becomes "list". Static, so the pattern is built once.
    static const QRegularExpression extension(QStringLiteral("\\.(m3u8?|txt)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString name = fileName;
    name.remove(extension);
    return name;
}

QStringList AddM3uController::fileFilters(const QString &playlists, const QString &allFiles)
{
    QStringList patterns;
    // Each extension is added in both cases, giving "*.m3u *.M3U *.m3u8 *.M3U8 *.txt *.TXT"; a
    // mixed case such as "*.M3u" is matched by neither.
    for (const QString &extension : {QStringLiteral("m3u"), QStringLiteral("m3u8"), QStringLiteral("txt")})
        patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    return {QStringLiteral("%1 (%2)").arg(playlists, patterns.join(u' ')), allFiles + QStringLiteral(" (*)")};
}

bool AddM3uController::pickFile(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    const QFileInfo info(url.toLocalFile());
    // Regular files only: reading a pipe or a device would hold the first sync forever.
    if (!info.isFile())
        return false;
    m_filePath = info.absoluteFilePath();
    m_pickedFileName = info.fileName();
    emit fileChanged();
    // A name the user already typed is kept; only a blank one is replaced. The suggestion goes
    // through setFileName, so fieldsChanged is emitted too.
    if (m_fileName.trimmed().isEmpty())
        setFileName(suggestedName(m_pickedFileName));
    return true;
}

void AddM3uController::setBusy(bool busy)
{
    if (sourceform::assign(m_busy, busy))
        emit busyChanged();
}

void AddM3uController::setErrors(QString urlName, QString url, QString fileName, QString save)
{
    // Nothing is emitted when all four texts are unchanged, so repeating the same failed
    // validation does not re-run the bindings.
    if (m_urlNameError == urlName && m_urlError == url && m_fileNameError == fileName && m_saveError == save)
        return;
    m_urlNameError = std::move(urlName);
    m_urlError = std::move(url);
    m_fileNameError = std::move(fileName);
    m_saveError = std::move(save);
    emit errorsChanged();
}

bool AddM3uController::validateUrlForm()
{
    const QString nameError =
        m_urlName.trimmed().isEmpty() ? QString::fromLatin1(sourceform::kRequired) : QString();
    const QString address = m_url.trimmed();
    QString urlError;
    if (address.isEmpty())
        urlError = QString::fromLatin1(sourceform::kRequired);
    else if (!SourceValidator::isValidHttpUrl(address))
        urlError = QString::fromLatin1(sourceform::kInvalidUrl);
    // The file form's name error is carried over untouched, and any earlier save error is cleared
    // because a new try is starting.
    setErrors(nameError, urlError, m_fileNameError, {});
    return nameError.isEmpty() && urlError.isEmpty();
}

bool AddM3uController::validateFileForm()
{
    const QString nameError =
        m_fileName.trimmed().isEmpty() ? QString::fromLatin1(sourceform::kRequired) : QString();
    setErrors(m_urlNameError, m_urlError, nameError, {});
    return nameError.isEmpty();
}

void AddM3uController::close()
{
    m_closed = true;
}

void AddM3uController::saveUrl()
{
    // After close, or while a save runs, a further tap is ignored; only then does validation run
    // and show its messages.
    if (m_closed || m_busy || !validateUrlForm())
        return;
    MediaSource source = sourceform::newSource(m_sourceId, m_urlName, SourceType::m3uUrl);
    source.m3uUrl = m_url.trimmed();
    source.epgUrl = sourceform::optionalText(m_urlEpg);
    detach(save(std::move(source)));
}

void AddM3uController::saveFile()
{
    if (m_closed || m_busy || !validateFileForm())
        return;
    // The name can be valid before any file was picked; that case raises a snack-bar notice
    // instead of a field message, and nothing is stored.
    if (m_filePath.isEmpty()) {
        emit notice(QStringLiteral("no_file_selected"));
        return;
    }
    MediaSource source = sourceform::newSource(m_sourceId, m_fileName, SourceType::m3uFile);
    source.filePath = m_filePath;
    source.epgUrl = sourceform::optionalText(m_fileEpg);
    detach(save(std::move(source)));
}

QCoro::Task<void> AddM3uController::save(MediaSource source)
{
    // The controller may be destroyed while the store is awaited; self turns null then, and no
    // member may be touched after the await.
    QPointer<AddM3uController> self(this);
    setBusy(true);
    auto storing = sourceform::store(m_state, std::move(source));
    const bool stored = co_await std::move(storing);
    // self is tested first, because reading m_closed on a destroyed controller would be undefined
    // behaviour.
    if (!self || m_closed)
        co_return;
    if (stored) {
        emit saved(); // busy stays on: the screen closes
        co_return;
    }
    setBusy(false);
    // Shown once, under the form, where it stays until the next try.
    setErrors(m_urlNameError, m_urlError, m_fileNameError, QString::fromLatin1(sourceform::kSaveFailed));
}

} // namespace orvane
