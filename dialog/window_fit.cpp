#include "dialog/window_fit.h"

#include <algorithm>

namespace tessarine {

namespace {

// The start of a span of `length` moved inside [low, low + room); a longer span starts at low.
int inside(int start, int length, int low, int room) {
    return std::max(low, std::min(start, low + room - length));
}

}  // namespace

QRect fit_window_geometry(const QRect& placed, const QMargins& frame, const QRect& available,
                          const QSize& minimum) {
    const int frame_w = frame.left() + frame.right();
    const int frame_h = frame.top() + frame.bottom();
    const QSize room(available.width() - frame_w, available.height() - frame_h);
    const QSize size = placed.size().boundedTo(room).expandedTo(minimum);
    const int x =
        inside(placed.x() - frame.left(), size.width() + frame_w, available.x(), available.width());
    const int y = inside(placed.y() - frame.top(), size.height() + frame_h, available.y(),
                         available.height());
    return QRect(QPoint(x + frame.left(), y + frame.top()), size);
}

}  // namespace tessarine
