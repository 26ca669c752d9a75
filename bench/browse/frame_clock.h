#pragma once

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QQuickWindow>

#include <algorithm>
#include <vector>

namespace orvane::bench {

// Times of the frames a window swapped. frameSwapped comes from the render thread with the threaded
// loop, so the stamps are taken there and read under a lock.
class FrameClock
{
  public:
    explicit FrameClock(QQuickWindow *window) : m_window(window)
    {
        m_clock.start();
        m_connection = QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                QMutexLocker lock(&m_mutex);
                m_stamps.push_back(m_clock.nsecsElapsed());
            },
            Qt::DirectConnection);
    }
    ~FrameClock() { QObject::disconnect(m_connection); }

    qint64 now() const { return m_clock.nsecsElapsed(); }
    void reset()
    {
        QMutexLocker lock(&m_mutex);
        m_stamps.clear();
    }
    int frames() const
    {
        QMutexLocker lock(&m_mutex);
        return int(m_stamps.size());
    }
    // The first frame swapped at or after `since` (ns), or -1.
    qint64 firstFrameAfter(qint64 since) const
    {
        QMutexLocker lock(&m_mutex);
        const auto it = std::lower_bound(m_stamps.begin(), m_stamps.end(), since);
        return it == m_stamps.end() ? -1 : *it;
    }
    std::vector<double> intervalsMs() const
    {
        QMutexLocker lock(&m_mutex);
        std::vector<double> out;
        for (size_t i = 1; i < m_stamps.size(); ++i)
            out.push_back(double(m_stamps[i] - m_stamps[i - 1]) / 1e6);
        return out;
    }
    // The slow frames as (start, end) in ns, for matching with what happened meanwhile.
    std::vector<std::pair<qint64, qint64>> framesLongerThan(double ms) const
    {
        QMutexLocker lock(&m_mutex);
        std::vector<std::pair<qint64, qint64>> out;
        for (size_t i = 1; i < m_stamps.size(); ++i) {
            if (double(m_stamps[i] - m_stamps[i - 1]) / 1e6 > ms)
                out.emplace_back(m_stamps[i - 1], m_stamps[i]);
        }
        return out;
    }
    QQuickWindow *window() const { return m_window; }

  private:
    QQuickWindow *m_window;
    QElapsedTimer m_clock;
    mutable QMutex m_mutex;
    std::vector<qint64> m_stamps;
    QMetaObject::Connection m_connection;
};

inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

inline double maxOf(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

} // namespace orvane::bench
