/*
 * Builds each plain-rectangle view as QML source text and compiles it with the caller's engine.
 * windowHead opens a Window block that is left open; each maker appends a view block with its
 * geometry and properties, then closing braces end the view and the window, with one more level
 * for the guide's nested ListView. create compiles the text, hands the window to BareView and
 * looks up the item named bareView inside it; on a compile error it logs and answers an empty
 * BareView, which callers detect through a null view.
 */
#include "bare_views.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace orvane::bench {
namespace {

// The returned BareView owns the window; view is found by objectName and stays null when the root
// is not a window or has no bareView item.
BareView create(QQmlEngine &engine, const QByteArray &qml)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    BareView bare;
    if (component.isError()) {
        qWarning() << component.errors();
        return bare;
    }
    bare.window.reset(qobject_cast<QQuickWindow *>(component.create()));
    if (bare.window)
        bare.view = bare.window->findChild<QQuickItem *>(QStringLiteral("bareView"));
    return bare;
}

// Example: 1280x800 gives "Window { width: 1280; height: 800; visible: true; ..." ending in a
// newline with the brace still open for the view.
QByteArray windowHead(const QSize &size)
{
    return QStringLiteral("import QtQuick\nimport QtQuick.Window\n"
                          "Window { width: %1; height: %2; visible: true; color: \"#10131a\"\n")
        .arg(size.width())
        .arg(size.height())
        .toUtf8();
}

// The rectangle is expected in window coordinates, since the view is a direct child of the window.
QByteArray geometry(const QRectF &rect)
{
    return QStringLiteral("x: %1; y: %2; width: %3; height: %4\n")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .toUtf8();
}

// A negative value leaves the property out so Qt's default applies: duration 150 with velocity -1
// emits only "highlightMoveDuration: 150".
QByteArray highlightMoves(int duration, double velocity)
{
    QByteArray out;
    if (duration >= 0)
        out += "highlightMoveDuration: " + QByteArray::number(duration) + "\n";
    if (velocity >= 0)
        out += "highlightMoveVelocity: " + QByteArray::number(velocity) + "\n";
    return out;
}

} // namespace

// The model is a plain count, so delegates have only their index: rows alternate two colours by
// index % 2 and the current row gets a 2 px white border.
BareView makeBareList(QQmlEngine &engine, const QSize &windowSize, const BareListSpec &shape)
{
    return create(
        engine,
        windowHead(windowSize) + "ListView { id: view; objectName: \"bareView\"; focus: true\n" +
            geometry(shape.geometry) + "model: " + QByteArray::number(shape.count) + "\n" +
            "spacing: " + QByteArray::number(shape.spacing) + "\n" +
            highlightMoves(shape.highlightMoveDuration, shape.highlightMoveVelocity) +
            "delegate: Rectangle { width: view.width; height: " + QByteArray::number(shape.rowHeight) +
            "; color: index % 2 ? \"#262b36\" : \"#2e3440\"\n"
            "border.width: ListView.isCurrentItem ? 2 : 0; border.color: \"white\" }\n"
            "}\n}\n");
}

// Each cell's rectangle is 12 px smaller than the cell in both directions, leaving a gap; velocity
// is passed as -1 because BareGridSpec carries none.
BareView makeBareGrid(QQmlEngine &engine, const QSize &windowSize, const BareGridSpec &shape)
{
    return create(engine,
                  windowHead(windowSize) + "GridView { id: view; objectName: \"bareView\"; focus: true\n" +
                      geometry(shape.geometry) + "model: " + QByteArray::number(shape.count) + "\n" +
                      "cellWidth: " + QByteArray::number(shape.cellWidth) +
                      "; cellHeight: " + QByteArray::number(shape.cellHeight) + "\n" +
                      highlightMoves(shape.highlightMoveDuration, -1) +
                      "delegate: Rectangle { width: view.cellWidth - 12; height: view.cellHeight - 12\n"
                      "color: index % 2 ? \"#262b36\" : \"#2e3440\"; radius: 12\n"
                      "border.width: GridView.isCurrentItem ? 2 : 0; border.color: \"white\" }\n"
                      "}\n}\n");
}

// Right advances column up to cells - 1 and scrolls only when the new cell's right edge passes the
// visible width, clamped to the last full view. Example with cellWidth 90, width 900 and 48 cells:
// column 9 ends at 900 and nothing moves; column 10 ends at 990, so contentX becomes min(4320 -
// 900, 990 - 900) = 90. The contentX animation is enabled only when scrollMs is positive. In every
// row the cell whose Repeater index equals column gets the border, so one column is highlighted
// down all rows.
BareView makeBareGuide(QQmlEngine &engine, const QSize &windowSize, const BareGuideSpec &shape)
{
    const QByteArray qml =
        windowHead(windowSize) + "Flickable { id: view; objectName: \"bareView\"; focus: true; clip: true\n" +
        geometry(shape.geometry) +
        QStringLiteral(
            "property int column: 0\n"
            "readonly property real cellWidth: %1\n"
            "contentWidth: %2 * cellWidth; contentHeight: height\n"
            "Behavior on contentX { enabled: %5 > 0; NumberAnimation { duration: %5 } }\n"
            "Keys.onRightPressed: {\n"
            "  if (column + 1 >= %2) return\n"
            "  column += 1\n"
            "  const right = (column + 1) * cellWidth\n"
            "  if (right > contentX + width) contentX = Math.min(contentWidth - width, right - width)\n"
            "}\n"
            "ListView { width: view.contentWidth; height: view.height\n"
            "  model: %3\n"
            "  delegate: Row { required property int index\n"
            "    Repeater { model: %2\n"
            "      Rectangle { required property int index; width: view.cellWidth - 2; height: %4 - 2\n"
            "        color: index % 2 ? \"#262b36\" : \"#2e3440\"\n"
            "        border.width: index === view.column ? 2 : 0; border.color: \"white\" } } }\n"
            "}\n}\n}\n")
            .arg(shape.cellWidth)
            .arg(shape.cells)
            .arg(shape.rows)
            .arg(shape.rowHeight)
            .arg(shape.scrollMs)
            .toUtf8();
    return create(engine, qml);
}

} // namespace orvane::bench
