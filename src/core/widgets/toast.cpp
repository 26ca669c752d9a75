/*
 * Holds one message at a time: show replaces it and restarts the timer, whose timeout calls hide
 * to clear it.
 */
#include "toast.h"

namespace orvane {

Toast::Toast(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Toast::hide);
}

void Toast::show(const QString &text, int ms)
{
    m_message = text;
    emit messageChanged();
    m_timer.start(ms);
}

void Toast::hide()
{
    m_timer.stop();
    // Emits nothing when no message is shown.
    if (m_message.isEmpty())
        return;
    m_message.clear();
    emit messageChanged();
}

} // namespace orvane
