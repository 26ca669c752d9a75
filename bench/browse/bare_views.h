#pragma once

#include <QRectF>

#include <memory>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace orvane::bench {

// Plain-rectangle views in a window of their own, the floor the real screens are compared with: the
// same geometry, row count and key handling of the Qt Quick views, nothing else.
struct BareView
{
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *view = nullptr; // the ListView, GridView or the guide's Flickable
};

struct BareListSpec
{
    QRectF geometry; // of the view in the window
    int count = 0;
    double rowHeight = 72;
    double spacing = 0;
    int highlightMoveDuration = -1; // copied from the real view (-1: Qt's default)
    double highlightMoveVelocity = -1;
};

struct BareGridSpec
{
    QRectF geometry;
    int count = 0;
    double cellWidth = 160;
    double cellHeight = 300;
    int highlightMoveDuration = -1;
};

// A guide: `rows` channel rows of `cells` programme cells `cellWidth` wide; Right moves the focused cell
// and scrolls it into view at once, as the guide screen does (or animated over `scrollMs`).
struct BareGuideSpec
{
    QRectF geometry;
    int rows = 150;
    int cells = 48;
    double rowHeight = 64;
    double cellWidth = 90;
    int scrollMs = 0;
};

BareView makeBareList(QQmlEngine &engine, const QSize &windowSize, const BareListSpec &shape);
BareView makeBareGrid(QQmlEngine &engine, const QSize &windowSize, const BareGridSpec &shape);
BareView makeBareGuide(QQmlEngine &engine, const QSize &windowSize, const BareGuideSpec &shape);

} // namespace orvane::bench
