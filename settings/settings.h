#pragma once

#include "settings/json_record.h"

#include <QString>

#include <array>
#include <map>
#include <optional>
#include <vector>

namespace tessarine {

// One clock of a display. Reads fall back to the default clock's values,
// except the label, whose absence means "no name".
class ClockEntry : public JsonRecord {
  public:
    using JsonRecord::JsonRecord;

    QString label() const { return json_string(data, "label", QString()); }
    QString timezone() const { return json_string(data, "timezone", QStringLiteral("local")); }
    int offset_hours() const { return json_int(data, "offset_hours", 0); }
    bool show_date() const { return json_bool(data, "show_date", true); }
};

// The look and clocks of one display (a value of the `monitors` map).
class MonitorSettings : public JsonRecord {
  public:
    using JsonRecord::JsonRecord;

    QString position() const {
        return json_string(data, "position", QStringLiteral("bottom-right"));
    }
    int margin_x() const { return json_int(data, "margin_x", 20); }
    int margin_y() const { return json_int(data, "margin_y", 20); }
    QString bg_color() const { return json_string(data, "bg_color", QStringLiteral("#000000")); }
    int bg_opacity() const { return json_int(data, "bg_opacity", 50); }
    QString text_color() const {
        return json_string(data, "text_color", QStringLiteral("#ffffff"));
    }
    int font_size() const { return json_int(data, "font_size", 24); }
    int border_radius() const { return json_int(data, "border_radius", 10); }
    int padding() const { return json_int(data, "padding", 15); }
    QString text_alignment() const {
        return json_string(data, "text_alignment", QStringLiteral("center"));
    }
    bool show_seconds() const { return json_bool(data, "show_seconds", true); }
    bool use_24hour() const { return json_bool(data, "use_24hour", true); }
    bool line_break() const { return json_bool(data, "line_break", true); }
    bool swap_date_time() const { return json_bool(data, "swap_date_time", false); }
    QString date_format() const {
        return json_string(data, "date_format", QStringLiteral("YYYY/MM/DD"));
    }
    QString day_format() const {
        return json_string(data, "day_format", QStringLiteral("ja_short"));
    }
    QString separator() const { return json_string(data, "separator", QStringLiteral("------")); }

    // The stored entries; an entry that is no object reads as an empty one.
    // Empty when `clocks` is absent or not a list.
    std::vector<ClockEntry> clocks() const;
    // What a display shows: the stored entries, or the default clock when none.
    std::vector<ClockEntry> clocks_or_default() const;
};

// The whole settings file.
class AppSettings : public JsonRecord {
  public:
    using JsonRecord::JsonRecord;

    // Raw, since the display choice is resolved from whatever the file holds.
    const Json* monitor() const { return get("monitor"); }
    bool autostart() const { return json_bool(data, "autostart", false); }
    bool stay_on_top() const { return json_bool(data, "stay_on_top", true); }
    bool hover_fade() const { return json_bool(data, "hover_fade", false); }
    int hover_bg_opacity() const { return json_int(data, "hover_bg_opacity", 10); }
    int hover_text_opacity() const { return json_int(data, "hover_text_opacity", 50); }
    QString client_id() const { return json_string(data, "client_id", QString()); }
    QString last_announcement_check() const {
        return json_string(data, "last_announcement_check", QStringLiteral("2000-01-01"));
    }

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

// Members of AppSettings in the order the file writes them.
extern const std::array<const char*, 10> APP_SETTINGS_MEMBERS;

}  // namespace tessarine
