#pragma once

#include "settings/settings.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace tessarine {

// Whole percent to 8-bit alpha, rounded down (50 gives 127). Clamped to 0..100.
int opacity_to_alpha(int percent);
// "#rrggbb" in either case; characters after the seventh are ignored. Anything else
// gives `fallback`.
QColor parse_hex_color(const QString& text, const QColor& fallback);
// The text in force for a display's colour field (`bg_color`, `text_color`): the stored text
// whenever parse_hex_color reads a colour from it ("#00ff00 " stays as stored), else the
// field's default. The editor shows, keeps and saves this text.
QString display_color_text(const MonitorSettings& display, const TextField& field);
// The colour that text stands for. The overlay and the editor both read colours through
// these, so a colour the overlay shows is the one the editor shows and keeps.
QColor display_color(const MonitorSettings& display, const TextField& field);
// The default background colour with the default opacity's alpha, and the default text colour.
QColor default_background();
QColor default_text_color();

// Everything a restyle applies, computed from the settings alone.
// Starts as the default display's normal style.
struct ClockStyle {
    Qt::Alignment alignment = Qt::AlignCenter;
    QColor background = default_background();  // with its alpha
    int border_radius = monitor_fields::BORDER_RADIUS.fallback;
    QColor text = default_text_color();  // with its alpha
    int padding = monitor_fields::PADDING.fallback;
    int font_size = monitor_fields::FONT_SIZE.fallback;
    QString label_style_sheet;
};
Qt::Alignment text_alignment_flags(const QString& alignment);
QString label_style_sheet(const QColor& text, int padding);
ClockStyle compute_clock_style(const AppSettings& app, const MonitorSettings& display,
                               bool hovering);

// The overlay's window flags. Input transparency is a window flag as well as the widget
// attribute, since X11 otherwise still delivers clicks to the top-level window.
Qt::WindowFlags wanted_window_flags(bool stay_on_top);

// Top-left corner of a window of `size` pinned to a corner of `available` with the margins,
// unclamped: a window larger than the area less its margins extends past its edges (left
// of the left edge when it is too wide at the right). Worked out in 64 bits and kept in
// the int range, where any margin a file holds leaves the window off every screen.
QPoint window_position(const QRect& available, const QSize& size, const QString& position,
                       int margin_x, int margin_y);

}  // namespace tessarine
