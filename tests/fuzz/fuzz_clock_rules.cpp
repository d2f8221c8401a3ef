// Fuzzed records through the composition and style rules. Input: 8 bytes of instant,
// 1 byte of local offset and hover state, then the JSON of a record that serves as the
// settings and as the display record at once.
#include "display/clock_style.h"
#include "display/clock_text.h"
#include "settings/json_reader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace tessarine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9) return 0;
    std::int64_t seconds = 0;
    std::memcpy(&seconds, data, sizeof seconds);
    // Any instant within 400 years of 1970.
    constexpr std::int64_t RANGE = std::int64_t(400) * 366 * 24 * 3600;
    seconds %= RANGE;
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    const int flags = data[8];
    const std::optional<QTimeZone> local =
        (flags & 2) ? std::nullopt : std::optional<QTimeZone>(QTimeZone((flags % 27 - 13) * 3600));
    const bool hovering = flags & 1;

    const std::optional<Json> parsed =
        parse_json_text(std::string_view(reinterpret_cast<const char*>(data) + 9, size - 9));
    if (!parsed) return 0;
    const AppSettings app(*parsed);
    for (const MonitorSettings& display : {MonitorSettings(*parsed), app.monitor_settings("0")}) {
        // Every clock shows at least its time.
        if (compose_clock_text(display, utc, local).isEmpty()) std::abort();

        const ClockStyle style = compute_clock_style(app, display, hovering);
        if (style.font_size < 10 || style.font_size > 150) std::abort();
        if (style.padding < 0 || style.padding > 100) std::abort();
        if (style.border_radius < 0 || style.border_radius > 100) std::abort();
        if (!style.background.isValid() || !style.text.isValid()) std::abort();
        if (!hovering && style.text.alpha() != 255) std::abort();

        // Whatever the margins, the window's rectangle is a valid one (no overflow).
        const QRect area(0, 0, 1920, 1040);
        const QPoint at = window_position(area, QSize(300, 200), display.position(),
                                          display.margin_x(), display.margin_y());
        const QRect placed(at, QSize(300, 200));
        if (placed.width() != 300 || placed.height() != 200 || placed.right() < placed.left())
            std::abort();
    }
    return 0;
}
