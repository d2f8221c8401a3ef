/*
 * Turns stored display settings into what an overlay is drawn and placed with: colours with alpha,
 * bounded sizes, a label style sheet, window flags and a top-left corner. compute_clock_style
 * gathers the looks, reading each colour through display_color, which takes the field's default
 * when the stored text is unreadable. Nothing here keeps state, so a caller computes again after a
 * settings or hover change.
 */
#include "display/clock_style.h"

#include <algorithm>
#include <limits>

namespace tessarine {

namespace {

// Hand-edited values beyond the editor's ranges could make huge windows or fonts.
int limited(int value, const IntField& field) {
    return std::clamp(value, field.min, field.max);
}

QColor opaque_default(const TextField& field) {
    return parse_hex_color(QString::fromUtf8(field.fallback), QColor());
}

// Gives -1 for a character that is no hex digit. Only ASCII matches, so a full-width digit is
// refused too.
int hex_digit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

}  // namespace

int opacity_to_alpha(int percent) {
    // Multiplying first keeps the integer division from giving 0 for every percentage below 100:
    // 29 * 255 / 100 is 73.
    return std::clamp(percent, 0, 100) * 255 / 100;
}

QColor parse_hex_color(const QString& text, const QColor& fallback) {
    // The length test comes first because the loop reads text[1] to text[6]. "#1E90FF" gives 1 *
    // 16 + 14 = 30, then 144 and 255.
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

QString display_color_text(const MonitorSettings& display, const TextField& field) {
    const QString text = display.read(field);
    return parse_hex_color(text, QColor()).isValid() ? text : QString::fromUtf8(field.fallback);
}

QColor display_color(const MonitorSettings& display, const TextField& field) {
    return parse_hex_color(display_color_text(display, field), QColor());
}

QColor default_background() {
    QColor c = opaque_default(monitor_fields::BG_COLOR);
    c.setAlpha(opacity_to_alpha(monitor_fields::BG_OPACITY.fallback));
    return c;
}

QColor default_text_color() {
    return opaque_default(monitor_fields::TEXT_COLOR);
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
    // Hovering can fade the background but not strengthen it: with 30 stored and 50 set for hover,
    // 30 stays.
    if (hovering) bg_percent = std::min(app.hover_bg_opacity(), bg_percent);
    style.background = display_color(display, monitor_fields::BG_COLOR);
    style.background.setAlpha(opacity_to_alpha(bg_percent));

    style.border_radius = limited(display.border_radius(), monitor_fields::BORDER_RADIUS);

    style.text = display_color(display, monitor_fields::TEXT_COLOR);
    style.text.setAlpha(hovering ? opacity_to_alpha(app.hover_text_opacity()) : 255);

    style.padding = limited(display.padding(), monitor_fields::PADDING);
    style.font_size = limited(display.font_size(), monitor_fields::FONT_SIZE);
    // Comes last because the sheet carries the text's alpha and the bounded padding set above.
    style.label_style_sheet = label_style_sheet(style.text, style.padding);
    return style;
}

// ClockWindow compares this with its current flags at each restyle and hides and reshows itself on
// a difference, so the result must depend on stay_on_top alone.
Qt::WindowFlags wanted_window_flags(bool stay_on_top) {
    Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::Tool | Qt::WindowTransparentForInput |
                            Qt::WindowDoesNotAcceptFocus;
    if (stay_on_top) flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

QPoint window_position(const QRect& a, const QSize& size, const QString& position, int mx, int my) {
    const qint64 w = size.width(), h = size.height();
    const qint64 left = qint64(a.x()) + mx, top = qint64(a.y()) + my;
    // Built from x + width because QRect::right() is one less. An area 1920 wide at x 0, a window
    // 300 wide and a margin of 10 give 1610.
    const qint64 right = qint64(a.x()) + a.width() - w - mx;
    const qint64 bottom = qint64(a.y()) + a.height() - h - my;
    // An unrecognised position keeps the area's own corner, without margins.
    qint64 x = a.x(), y = a.y();
    if (position == QLatin1String("top-left")) x = left, y = top;
    if (position == QLatin1String("top-right")) x = right, y = top;
    if (position == QLatin1String("bottom-left")) x = left, y = bottom;
    if (position == QLatin1String("bottom-right")) x = right, y = bottom;
    auto in_int = [](qint64 v) {
        return static_cast<int>(std::clamp<qint64>(v, std::numeric_limits<int>::min() / 2,
                                                   std::numeric_limits<int>::max() / 2));
    };
    return {in_int(x), in_int(y)};
}

}  // namespace tessarine
