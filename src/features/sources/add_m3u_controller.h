#pragma once

#include "app_state.h"
#include "source_form.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <qqmlintegration.h>

namespace orvane {

// The add-M3U screen's state: two forms (an address, or a file on disk), their messages and the save.
// Messages are text keys ("" for none); the view translates them. The view owns the controller, so a save
// that finishes after the screen closed changes nothing.
class AddM3uController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString urlName READ urlName WRITE setUrlName NOTIFY fieldsChanged)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY fieldsChanged)
    Q_PROPERTY(QString urlEpg READ urlEpg WRITE setUrlEpg NOTIFY fieldsChanged)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY fieldsChanged)
    Q_PROPERTY(QString fileEpg READ fileEpg WRITE setFileEpg NOTIFY fieldsChanged)
    Q_PROPERTY(QString filePath READ filePath NOTIFY fileChanged)
    Q_PROPERTY(QString pickedFileName READ pickedFileName NOTIFY fileChanged)
    Q_PROPERTY(QString urlNameError READ urlNameError NOTIFY errorsChanged)
    Q_PROPERTY(QString urlError READ urlError NOTIFY errorsChanged)
    Q_PROPERTY(QString fileNameError READ fileNameError NOTIFY errorsChanged)
    Q_PROPERTY(QString saveError READ saveError NOTIFY errorsChanged)
    // Example addresses shown as hints; addresses read the same in every language.
    Q_PROPERTY(QString urlHint READ urlHint CONSTANT)
    Q_PROPERTY(QString epgHint READ epgHint CONSTANT)

  public:
    explicit AddM3uController(QObject *parent = nullptr);

    void setState(AppState *state) { m_state = state; }

    bool busy() const { return m_busy; }
    QString urlName() const { return m_urlName; }
    QString url() const { return m_url; }
    QString urlEpg() const { return m_urlEpg; }
    QString fileName() const { return m_fileName; }
    QString fileEpg() const { return m_fileEpg; }
    QString filePath() const { return m_filePath; }
    QString pickedFileName() const { return m_pickedFileName; }
    QString urlNameError() const { return m_urlNameError; }
    QString urlError() const { return m_urlError; }
    QString fileNameError() const { return m_fileNameError; }
    QString saveError() const { return m_saveError; }
    static QString urlHint() { return QStringLiteral("https://example.com/playlist.m3u8"); }
    static QString epgHint() { return QStringLiteral("https://example.com/guide.xml"); }

    void setUrlName(const QString &text);
    void setUrl(const QString &text);
    void setUrlEpg(const QString &text);
    void setFileName(const QString &text);
    void setFileEpg(const QString &text);

    // A file the dialog picked. Only an existing local file is taken; false otherwise (nothing changes).
    Q_INVOKABLE bool pickFile(const QUrl &url);
    Q_INVOKABLE void saveUrl();
    Q_INVOKABLE void saveFile();
    // The screen is leaving (its closing animation runs): a save ending later announces nothing, so it
    // cannot close the page underneath.
    Q_INVOKABLE void close();

    // The name a picked file suggests: its name without a final .m3u, .m3u8 or .txt (any case).
    static QString suggestedName(const QString &fileName);
    // The file dialog's filters, labelled with the given texts: playlists by extension in lower and upper
    // case (file dialogs match case-sensitively here: "SPORT.M3U8"), then every file.
    Q_INVOKABLE static QStringList fileFilters(const QString &playlists, const QString &allFiles);

  signals:
    void busyChanged();
    void fieldsChanged();
    void fileChanged();
    void errorsChanged();
    // Stored: the view shows the confirmation and closes.
    void saved();
    // A short message (text key) for a snack bar.
    void notice(const QString &key);

  private:
    bool validateUrlForm();
    bool validateFileForm();
    void setBusy(bool busy);
    void setErrors(QString urlName, QString url, QString fileName, QString save);
    QCoro::Task<void> save(MediaSource source);

    QPointer<AppState> m_state;
    // One id for every try of this form (see sourceform::newSourceId).
    const QString m_sourceId = sourceform::newSourceId();
    bool m_busy = false;
    bool m_closed = false;
    QString m_urlName, m_url, m_urlEpg, m_fileName, m_fileEpg;
    QString m_filePath, m_pickedFileName;
    QString m_urlNameError, m_urlError, m_fileNameError, m_saveError;
};

} // namespace orvane
