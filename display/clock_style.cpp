#include "display/clock_style.h"

#include <algorithm>

namespace tessarine {

namespace {

// Editor ranges: hand-edited values beyond them could make huge windows or fonts.
constexpr int FONT_MIN = 10, FONT_MAX = 150;
constexpr int PADDING_MAX = 100, RADIUS_MAX = 100, MARGIN_MAX = 5000;

int hex_digit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

}  // namespace

int opacity_to_alpha(int percent) {
    return std::clamp(percent, 0, 100) * 255 / 100;
}

QColor parse_hex_color(const QString& text, const QColor& fallback) {
    if (text.size() < 7 || text[0] != QLatin1Char('#')) return fallback;
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        const int hi = hex_digit(text[1 + 2 * i]);
        const int lo = hex_digit(text[2 + 2 * i]);
        if (hi < 0 || lo < 0) return fallback;
        rgb[i] = hi * 16 + lo;
    }
    return QColor(rgb[0], rgb[1], rgb[2]);
}

Qt::Alignment text_alignment_flags(const QString& alignment) {
    if (alignment == QLatin1String("left")) return Qt::AlignLeft | Qt::AlignVCenter;
    if (alignment == QLatin1String("right")) return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignCenter;
}

QString label_style_sheet(const QColor& text, int padding) {
    return QStringLiteral(
               "QLabel { background-color: transparent; color: rgba(%1, %2, %3, %4); "
               "padding: %5px; }")
        .arg(text.red())
        .arg(text.green())
        .arg(text.blue())
        .arg(text.alpha())
        .arg(padding);
}

ClockStyle compute_clock_style(const AppSettings& app, const MonitorSettings& display,
                               bool hovering) {
    ClockStyle style;
    style.alignment = text_alignment_flags(display.text_alignment());

    int bg_percent = display.bg_opacity();
    if (hovering) bg_percent = std::min(app.hover_bg_opacity(), bg_percent);
    style.background = parse_hex_color(display.bg_color(), QColor(0, 0, 0));
    style.background.setAlpha(opacity_to_alpha(bg_percent));

    style.border_radius = std::clamp(display.border_radius(), 0, RADIUS_MAX);

    style.text = parse_hex_color(display.text_color(), QColor(255, 255, 255));
    style.text.setAlpha(hovering ? opacity_to_alpha(app.hover_text_opacity()) : 255);

    style.padding = std::clamp(display.padding(), 0, PADDING_MAX);
    style.font_size = std::clamp(display.font_size(), FONT_MIN, FONT_MAX);
    style.label_style_sheet = label_style_sheet(style.text, style.padding);
    return style;
}

Qt::WindowFlags wanted_window_flags(bool stay_on_top) {
    Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::Tool | Qt::WindowTransparentForInput |
                            Qt::WindowDoesNotAcceptFocus;
    if (stay_on_top) flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

int clamped_margin(int margin) {
    return std::clamp(margin, 0, MARGIN_MAX);
}

QPoint window_position(const QRect& a, const QSize& size, const QString& position, int mx, int my) {
    const int w = size.width(), h = size.height();
    if (position == QLatin1String("top-left")) return {a.x() + mx, a.y() + my};
    if (position == QLatin1String("top-right")) return {a.x() + a.width() - w - mx, a.y() + my};
    if (position == QLatin1String("bottom-left")) return {a.x() + mx, a.y() + a.height() - h - my};
    if (position == QLatin1String("bottom-right"))
        return {a.x() + a.width() - w - mx, a.y() + a.height() - h - my};
    return a.topLeft();
}

}  // namespace tessarine
