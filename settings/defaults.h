#pragma once

// The one table of built-in defaults. The default records, the typed reads of the
// records, the overlay's style and the appearance editor all read their values from
// here, so a default or a range changes in one line.

namespace tessarine {

// A member of a settings record and what a reader uses when it is absent or of the
// wrong JSON type.
struct BoolField {
    const char* key;
    bool fallback;
};
struct TextField {
    const char* key;
    const char* fallback;  // UTF-8
};
// `min` and `max` bound what the editor offers; stored values are not checked against them.
struct IntField {
    const char* key;
    int fallback;
    int min;
    int max;
};

namespace clock_fields {
// The reader's fallback is "no name"; the default clock itself is named DEFAULT_CLOCK_LABEL.
inline constexpr TextField LABEL{"label", ""};
inline constexpr TextField TIMEZONE{"timezone", "local"};
inline constexpr IntField OFFSET_HOURS{"offset_hours", 0, -23, 23};
inline constexpr BoolField SHOW_DATE{"show_date", true};
}  // namespace clock_fields

inline constexpr const char* DEFAULT_CLOCK_LABEL = "日本";

// The announcements panel shows the newest ones, each message up to this many characters.
inline constexpr int MAX_SHOWN_ANNOUNCEMENTS = 50;
inline constexpr int MAX_SHOWN_MESSAGE_CHARS = 2000;

namespace monitor_fields {
inline constexpr TextField POSITION{"position", "bottom-right"};
inline constexpr IntField MARGIN_X{"margin_x", 20, 0, 5000};
inline constexpr IntField MARGIN_Y{"margin_y", 20, 0, 5000};
inline constexpr TextField BG_COLOR{"bg_color", "#000000"};
inline constexpr IntField BG_OPACITY{"bg_opacity", 50, 0, 100};
inline constexpr TextField TEXT_COLOR{"text_color", "#ffffff"};
inline constexpr IntField FONT_SIZE{"font_size", 24, 10, 150};
inline constexpr IntField BORDER_RADIUS{"border_radius", 10, 0, 100};
inline constexpr IntField PADDING{"padding", 15, 0, 100};
inline constexpr TextField TEXT_ALIGNMENT{"text_alignment", "center"};
inline constexpr BoolField SHOW_SECONDS{"show_seconds", true};
inline constexpr BoolField USE_24HOUR{"use_24hour", true};
inline constexpr BoolField LINE_BREAK{"line_break", true};
inline constexpr BoolField SWAP_DATE_TIME{"swap_date_time", false};
inline constexpr TextField DATE_FORMAT{"date_format", "YYYY/MM/DD"};
inline constexpr TextField DAY_FORMAT{"day_format", "ja_short"};
inline constexpr TextField SEPARATOR{"separator", "------"};
inline constexpr const char* CLOCKS = "clocks";
}  // namespace monitor_fields

namespace app_fields {
inline constexpr TextField MONITOR{"monitor", "primary"};
inline constexpr BoolField AUTOSTART{"autostart", false};
inline constexpr BoolField STAY_ON_TOP{"stay_on_top", true};
inline constexpr BoolField HOVER_FADE{"hover_fade", false};
inline constexpr IntField HOVER_BG_OPACITY{"hover_bg_opacity", 10, 0, 100};
inline constexpr IntField HOVER_TEXT_OPACITY{"hover_text_opacity", 50, 0, 100};
inline constexpr TextField CLIENT_ID{"client_id", ""};
inline constexpr const char* MONITORS = "monitors";
inline constexpr TextField LAST_ANNOUNCEMENT_CHECK{"last_announcement_check", "2000-01-01"};
inline constexpr const char* ANNOUNCEMENTS = "announcements";
}  // namespace app_fields

}  // namespace tessarine
