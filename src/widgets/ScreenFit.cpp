/*
 * Keeps windows inside a screen's free area. FrameMargins measures the desktop frame around a
 * window, and KeepOnScreen adds it to the window's geometry before KeepWithin clamps the result,
 * so the title bar stays reachable too. PlaceBeside tries four spots around an anchor and falls
 * back to KeepWithin. An event filter on the application calls KeepOnScreen for each top-level
 * window as it is shown.
 */
#include "ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace zx {

QMargins FrameMargins(const QWidget& window) {
    const QRect frame = window.frameGeometry(), inner = window.geometry();
    // A hidden window, or one whose frame the system has not yet reported, has no measurable
    // frame, so the fixed allowance is used.
    if (!window.isVisible() || frame == inner) {
        return FrameAllowance;
    }
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

QRect KeepWithin(const QRect& frame, const QRect& area) {
    if (area.isEmpty()) {
        return frame;
    }
    // Bounding the size first keeps each clamp's upper bound no lower than its lower bound, which
    // std::clamp requires.
    const QSize size = frame.size().boundedTo(area.size());
    // QRect's right() is inclusive, hence the +1: for an area spanning 0..1919 and a width of 800,
    // x is at most 1120.
    const int x = std::clamp(frame.left(), area.left(), area.right() + 1 - size.width());
    const int y = std::clamp(frame.top(), area.top(), area.bottom() + 1 - size.height());
    return {QPoint(x, y), size};
}

QRect PlaceBeside(const QRect& anchor, QSize size, const QRect& area, int gap) {
    // The order of tries is right, left, below, above; with the anchor at x 100 and width 200,
    // right() is 299, so the first spot starts at 308, a gap of 8.
    const QPoint places[] = {anchor.topRight() + QPoint(1 + gap, 0),
                             QPoint(anchor.left() - gap - size.width(), anchor.top()),
                             anchor.bottomLeft() + QPoint(0, 1 + gap),
                             QPoint(anchor.left(), anchor.top() - gap - size.height())};
    for (const QPoint& place : places) {
        // With no area known, the first spot (to the right) is taken unchecked.
        if (area.isEmpty() || area.contains(QRect(place, size))) {
            return {place, size};
        }
    }
    // No room beside it: over its right part, pushed in from the screen's edge, so that as
    // much of the anchor stays in sight as the screen allows.
    return KeepWithin(QRect(places[0], size), area);
}

void KeepOnScreen(QWidget& window) {
    const QScreen* screen =
        window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QMargins margins = FrameMargins(window);
    const QRect frame = window.geometry().marginsAdded(margins);
    const QRect kept = KeepWithin(frame, screen->availableGeometry());
    // The window is resized only when the frame had to shrink; the client size is the frame less
    // its margins, never below the minimum size, so the window may still overhang.
    if (kept.size() != frame.size()) {
        window.resize(kept.size().shrunkBy(margins).expandedTo(window.minimumSize()));
    }
    window.move(kept.topLeft()); // a window's position is its frame's
}

namespace {

// Every window the program opens (dialogs and boxes too) is kept on its screen when shown.
class ScreenKeeper final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Popups and tooltips are skipped.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && !widget->windowFlags().testFlag(Qt::Popup) &&
                !widget->windowFlags().testFlag(Qt::ToolTip)) {
                KeepOnScreen(*widget);
            }
        }
        // The Show event always goes on to the widget unchanged.
        return false;
    }
};

} // namespace

void KeepWindowsOnScreen(QCoreApplication& application) {
    // A filter on the application sees the events of every object; parenting it to the application
    // makes it live as long as the application.
    application.installEventFilter(new ScreenKeeper(&application));
}

} // namespace zx
