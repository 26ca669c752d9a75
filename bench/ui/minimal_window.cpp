// The toolkit's own floor: the smallest Qt Quick program (one Rectangle in a window the player's size),
// built like the player. With ORVANE_BENCH_EXIT_AFTER it reports its first frame and memory
// (bench/probe/frame_probe.h).
#include "frame_probe.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickView view;
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nRectangle { color: \"#101418\" }", QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root)
        return 1;
    view.setContent(QUrl(), &component, root);
    view.resize(1280, 800);
    orvane::bench::watchFirstFrame(&view);
    view.show();
    return QGuiApplication::exec();
}
