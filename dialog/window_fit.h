#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

namespace tessarine {

// Where a window goes so that its frame lies inside a screen's available area (the screen
// less its task bar). `placed` is the client area as the window would be shown, `frame` the
// frame around it. The size is kept where the area holds it and otherwise shrinks to the area,
// never below `minimum`; the frame then moves as little as it takes to lie inside, and one
// larger than the area keeps its top-left corner (its title bar) on the screen.
QRect fit_window_geometry(const QRect& placed, const QMargins& frame, const QRect& available,
                          const QSize& minimum);

}  // namespace tessarine
