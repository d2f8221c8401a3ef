#pragma once

#include "settings/settings.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace tessarine {

// Everything a restyle applies, computed from the settings alone.
struct ClockStyle {
    Qt::Alignment alignment;
    QColor background;  // with its alpha
    int border_radius = 10;
    QColor text;  // with its alpha
    int padding = 15;
    int font_size = 24;
    QString label_style_sheet;
};

// Whole percent to 8-bit alpha, rounded down (50 gives 127). Clamped to 0..100.
int opacity_to_alpha(int percent);
// "#rrggbb" in either case; characters after the seventh are ignored. Anything else
// gives `fallback`.
QColor parse_hex_color(const QString& text, const QColor& fallback);
Qt::Alignment text_alignment_flags(const QString& alignment);
QString label_style_sheet(const QColor& text, int padding);
ClockStyle compute_clock_style(const AppSettings& app, const MonitorSettings& display,
                               bool hovering);

// The overlay's window flags. Input transparency is a window flag as well as the widget
// attribute, since X11 otherwise still delivers clicks to the top-level window.
Qt::WindowFlags wanted_window_flags(bool stay_on_top);

// Top-left corner of a window of `size` pinned to a corner of `available`. Unclamped.
QPoint window_position(const QRect& available, const QSize& size, const QString& position,
                       int margin_x, int margin_y);
// The margins in force for a display, limited to the editor's range.
int clamped_margin(int margin);

}  // namespace tessarine
