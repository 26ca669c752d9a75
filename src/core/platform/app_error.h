#pragma once

#include <QException>
#include <QString>

namespace orvane {

// The one error type that crosses layers; survives QFuture and co_await.
class AppError : public QException
{
  public:
    explicit AppError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }
    void raise() const override { throw *this; }
    AppError *clone() const override { return new AppError(*this); }

  private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace orvane
