#pragma once

#include <QDir>
#include <QString>

#include <functional>

class QQuickItem;
class QQuickWindow;

namespace orvane::tour {

// A scripted user at the keyboard: keys go to the real window, pictures come from its own frame buffer.
class Tour
{
  public:
    Tour(QQuickWindow *window, QDir out);

    void key(int key, int times = 1, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(const QString &text);
    // Presses `key` (an arrow, Tab or Backtab) until focus lies in `objectName` (at most `tries` presses).
    bool focusBy(const QString &objectName, int key = Qt::Key_Tab, int tries = 40);
    // Moves focus there, then presses Enter.
    bool activate(const QString &objectName, int key = Qt::Key_Tab, int tries = 40);
    // Focuses the field named `objectName` and types `text` after clearing it.
    bool fill(const QString &objectName, const QString &text);
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = 8000);
    bool waitForItem(const QString &objectName, int timeoutMs = 8000);
    QObject *find(const QString &objectName) const;
    void pause(int ms);
    void resize(int width, int height);
    // Saves "<nn>-<name>.png" once the window has settled.
    void shot(const QString &name);

    int failures() const { return m_failures; }
    void fail(const QString &what);

  private:
    QQuickWindow *m_window;
    QDir m_out;
    int m_index = 0;
    int m_failures = 0;
};

} // namespace orvane::tour
