#pragma once

#include <QMargins>
#include <QRect>

class QCoreApplication;
class QWidget;

namespace zx {

// Room the desktop's frame takes around a window not yet shown (title bar and borders); a shown
// window's own frame is measured instead.
inline constexpr QMargins FrameAllowance{4, 30, 4, 4};
QMargins FrameMargins(const QWidget& window);

// A window's frame moved, and shrunk where it must be, to lie wholly within area.
QRect KeepWithin(const QRect& frame, const QRect& area);

// Where a window's frame of this size goes: beside the anchor's frame (right, left, below,
// above) where the area has room, else over the anchor's right part; always within the area.
QRect PlaceBeside(const QRect& anchor, QSize size, const QRect& area, int gap = 8);

// A top-level window kept within its screen's free area, frame included: moved, and resized
// where it can shrink.
void KeepOnScreen(QWidget& window);
// Every window of the program kept on its screen as it is shown.
void KeepWindowsOnScreen(QCoreApplication& application);

} // namespace zx
