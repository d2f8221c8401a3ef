#pragma once

#include "settings/json_record.h"

#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tessarine {

// One clock of a display. Reads fall back to the default clock's values,
// except the label, whose absence means "no name".
class ClockEntry : public JsonRecord {
  public:
    using JsonRecord::JsonRecord;

    QString label() const { return read(clock_fields::LABEL); }
    QString timezone() const { return read(clock_fields::TIMEZONE); }
    int offset_hours() const { return read(clock_fields::OFFSET_HOURS); }
    bool show_date() const { return read(clock_fields::SHOW_DATE); }
};

// The look and clocks of one display (a value of the `monitors` map).
class MonitorSettings : public JsonRecord {
  public:
    using JsonRecord::JsonRecord;

    QString position() const { return read(monitor_fields::POSITION); }
    int margin_x() const { return read(monitor_fields::MARGIN_X); }
    int margin_y() const { return read(monitor_fields::MARGIN_Y); }
    QString bg_color() const { return read(monitor_fields::BG_COLOR); }
    int bg_opacity() const { return read(monitor_fields::BG_OPACITY); }
    QString text_color() const { return read(monitor_fields::TEXT_COLOR); }
    int font_size() const { return read(monitor_fields::FONT_SIZE); }
    int border_radius() const { return read(monitor_fields::BORDER_RADIUS); }
    int padding() const { return read(monitor_fields::PADDING); }
    QString text_alignment() const { return read(monitor_fields::TEXT_ALIGNMENT); }
    bool show_seconds() const { return read(monitor_fields::SHOW_SECONDS); }
    bool use_24hour() const { return read(monitor_fields::USE_24HOUR); }
    bool line_break() const { return read(monitor_fields::LINE_BREAK); }
    bool swap_date_time() const { return read(monitor_fields::SWAP_DATE_TIME); }
    QString date_format() const { return read(monitor_fields::DATE_FORMAT); }
    QString day_format() const { return read(monitor_fields::DAY_FORMAT); }
    QString separator() const { return read(monitor_fields::SEPARATOR); }

    // The stored entries, the first `limit` of them; an entry that is no object reads as
    // an empty one. Empty when `clocks` is absent or not a list.
    std::vector<ClockEntry> clocks(std::size_t limit = SIZE_MAX) const;
    // The stored entries (the first `limit`), or the default clock when none.
    std::vector<ClockEntry> clocks_or_default(std::size_t limit = SIZE_MAX) const;
};

// The whole settings file.
class AppSettings : public JsonRecord {
  public:
    using JsonRecord::JsonRecord;

    // Raw, since the display choice is resolved from whatever the file holds.
    const Json* monitor() const { return get(app_fields::MONITOR.key); }
    bool autostart() const { return read(app_fields::AUTOSTART); }
    bool stay_on_top() const { return read(app_fields::STAY_ON_TOP); }
    bool hover_fade() const { return read(app_fields::HOVER_FADE); }
    int hover_bg_opacity() const { return read(app_fields::HOVER_BG_OPACITY); }
    int hover_text_opacity() const { return read(app_fields::HOVER_TEXT_OPACITY); }
    QString client_id() const { return read(app_fields::CLIENT_ID); }
    QString last_announcement_check() const { return read(app_fields::LAST_ANNOUNCEMENT_CHECK); }

    // The record stored under a display key, when `monitors` holds an object there.
    std::optional<MonitorSettings> monitor_record(const QString& key) const;
    // The record in force for a display: its own, or the defaults.
    MonitorSettings monitor_settings(const QString& key) const;
    // Stores a display's record, keeping the entry's place in the map.
    void set_monitor_settings(const QString& key, const MonitorSettings& record);
};

struct TimezoneInfo {
    const char* label;  // UTF-8, as shown to the user
    const char* id;     // as stored in `timezone`
};

extern const ClockEntry DEFAULT_CLOCK_ENTRY;
extern const MonitorSettings DEFAULT_MONITOR_SETTINGS;
extern const AppSettings DEFAULT_SETTINGS;
extern const std::array<TimezoneInfo, 31> TIMEZONES;
// Fixed offsets in hours; daylight saving time is deliberately never applied.
extern const std::map<std::string, double> TZ_OFFSETS;

// The `monitors` map of the display keys "0" to "9", each with its own copy of `record`:
// what an older file without the map migrates to, and what a reset gives.
inline constexpr int EVERY_DISPLAY_COUNT = 10;
Json every_display_map(const Json& record);

}  // namespace tessarine
