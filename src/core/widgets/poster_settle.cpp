/*
 * Holds an address back: each new address restarts a single-shot timer, and only the address still
 * held when it runs out becomes settled. With a 100 ms delay, A at 0 ms and B at 50 ms settle only
 * B, at 150 ms.
 */
#include "poster_settle.h"

namespace orvane {

PosterSettle::PosterSettle(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDefaultDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &PosterSettle::settle);
}

void PosterSettle::setAddress(const QString &address)
{
    if (address == m_address)
        return;
    m_address = address;
    emit addressChanged();
    // An empty address or a delay of zero or less settles at once.
    if (m_address.isEmpty() || m_timer.interval() <= 0) {
        m_timer.stop();
        settle();
    } else {
        m_timer.start();
    }
}

void PosterSettle::setDelay(int ms)
{
    if (ms == m_timer.interval())
        return;
    m_timer.setInterval(ms);
    emit delayChanged();
}

void PosterSettle::settle()
{
    // Settling the same address twice emits nothing.
    if (m_settled == m_address)
        return;
    m_settled = m_address;
    emit settledChanged();
}

} // namespace orvane
