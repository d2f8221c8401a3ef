/*
 * Builds the default clock, monitor and application records, holds the time zone tables, and reads
 * and writes the monitor records kept inside the settings JSON. Reads test the shape of the JSON
 * first, so a missing or misshapen member ends in an empty list, nullopt or a default record.
 * Records are returned by value: a changed monitor record takes effect in the settings only when
 * it is passed to set_monitor_settings.
 */
#include "settings/settings.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace tessarine {

namespace {

// One member of a default record: a field of the defaults table with its fallback, or a
// key with its value.
struct DefaultMember {
    // Not explicit, so that a field can stand by its bare name in the lists below. Any type with a
    // key and a fallback that converts to Json fits.
    template <typename Field>
    DefaultMember(const Field& field) : key(field.key), value(field.fallback) {}
    DefaultMember(const char* key, Json value) : key(key), value(std::move(value)) {}
    const char* key;
    Json value;
};

// The members in the order given, which is the order the file writes them in.
Json default_record(std::initializer_list<DefaultMember> members) {
    // Starts as an object because a plain Json is null, which an empty member list would leave
    // unchanged. A key given twice keeps its first place and takes the later value.
    Json j = Json::object();
    for (const DefaultMember& m : members) j[m.key] = m.value;
    return j;
}

ClockEntry make_default_clock() {
    using namespace clock_fields;
    // The label is given as a pair because a new clock starts with DEFAULT_CLOCK_LABEL; reading a
    // record that lacks the member yields LABEL's own fallback instead.
    return ClockEntry(
        default_record({{LABEL.key, DEFAULT_CLOCK_LABEL}, TIMEZONE, OFFSET_HOURS, SHOW_DATE}));
}

MonitorSettings make_default_monitor() {
    using namespace monitor_fields;
    return MonitorSettings(default_record({POSITION,
                                           MARGIN_X,
                                           MARGIN_Y,
                                           BG_COLOR,
                                           BG_OPACITY,
                                           TEXT_COLOR,
                                           FONT_SIZE,
                                           BORDER_RADIUS,
                                           PADDING,
                                           TEXT_ALIGNMENT,
                                           SHOW_SECONDS,
                                           USE_24HOUR,
                                           LINE_BREAK,
                                           SWAP_DATE_TIME,
                                           DATE_FORMAT,
                                           DAY_FORMAT,
                                           SEPARATOR,
                                           {CLOCKS, Json::array({make_default_clock().data})}}));
}

AppSettings make_default_settings() {
    using namespace app_fields;
    // The monitors object starts empty, so monitor_record finds nothing for any key and
    // monitor_settings answers with DEFAULT_MONITOR_SETTINGS until a record is stored.
    return AppSettings(default_record({MONITOR,
                                       AUTOSTART,
                                       STAY_ON_TOP,
                                       HOVER_FADE,
                                       HOVER_BG_OPACITY,
                                       HOVER_TEXT_OPACITY,
                                       CLIENT_ID,
                                       {MONITORS, Json::object()},
                                       LAST_ANNOUNCEMENT_CHECK,
                                       {ANNOUNCEMENTS, Json::array()}}));
}

}  // namespace

// Defined in dependency order: they are built from each other at start-up.
const ClockEntry DEFAULT_CLOCK_ENTRY = make_default_clock();
const MonitorSettings DEFAULT_MONITOR_SETTINGS = make_default_monitor();
const AppSettings DEFAULT_SETTINGS = make_default_settings();

// Pairs of a label and a zone id. The size in the type must change with the list: a surplus entry
// does not compile, while a missing one leaves a value-initialised entry at the end. Every id
// except "local" and "custom" also has an entry in TZ_OFFSETS.
const std::array<TimezoneInfo, 31> TIMEZONES = {{
    {"PCのローカル時刻 (標準)", "local"},
    {"⚙️ カスタム (時差手動設定)", "custom"},
    {"日本 / 東京 (JST UTC+9)", "Asia/Tokyo"},
    {"韓国 / ソウル (KST UTC+9)", "Asia/Seoul"},
    {"中国 / 北京・上海 (CST UTC+8)", "Asia/Shanghai"},
    {"香港 (HKT UTC+8)", "Asia/Hong_Kong"},
    {"台湾 / 台北 (CST UTC+8)", "Asia/Taipei"},
    {"シンガポール (SGT UTC+8)", "Asia/Singapore"},
    {"タイ / バンコク (ICT UTC+7)", "Asia/Bangkok"},
    {"ベトナム / ハノイ (ICT UTC+7)", "Asia/Ho_Chi_Minh"},
    {"インド / ニューデリー (IST UTC+5:30)", "Asia/Kolkata"},
    {"UAE / ドバイ (GST UTC+4)", "Asia/Dubai"},
    {"英国 / ロンドン (GMT/BST UTC+0/+1)", "Europe/London"},
    {"フランス / パリ (CET/CEST UTC+1/+2)", "Europe/Paris"},
    {"ドイツ / ベルリン (CET/CEST UTC+1/+2)", "Europe/Berlin"},
    {"イタリア / ローマ (CET/CEST UTC+1/+2)", "Europe/Rome"},
    {"トルコ / イスタンブール (TRT UTC+3)", "Europe/Istanbul"},
    {"米国東部 / ニューヨーク (EST/EDT UTC-5/-4)", "America/New_York"},
    {"米国中部 / シカゴ (CST/CDT UTC-6/-5)", "America/Chicago"},
    {"米国山岳部 / デンバー (MST/MDT UTC-7/-6)", "America/Denver"},
    {"米国太平洋 / ロサンゼルス (PST/PDT UTC-8/-7)", "America/Los_Angeles"},
    {"米国 / アラスカ (AKST/AKDT UTC-9/-8)", "America/Anchorage"},
    {"米国 / ハワイ (HST UTC-10)", "Pacific/Honolulu"},
    {"カナダ / バンクーバー (PST/PDT UTC-8/-7)", "America/Vancouver"},
    {"カナダ / トロント (EST/EDT UTC-5/-4)", "America/Toronto"},
    {"ブラジル / サンパウロ (BRT UTC-3)", "America/Sao_Paulo"},
    {"豪州 / シドニー (AEST/AEDT UTC+10/+11)", "Australia/Sydney"},
    {"豪州 / パース (AWST UTC+8)", "Australia/Perth"},
    {"ニュージーランド / オークランド (NZST/NZDT UTC+12/+13)", "Pacific/Auckland"},
    {"エジプト / カイロ (EEST UTC+3)", "Africa/Cairo"},
    {"協定世界時 (UTC+0)", "UTC"},
}};

// Hours ahead of UTC, with fractions for part hours: 5.5 is 5:30. Where a label above names two
// offsets, the first one stands here, so New York is -5 all year in this table. Lookups must allow
// for a miss, as "local" and "custom" are absent.
const std::map<std::string, double> TZ_OFFSETS = {
    {"Asia/Tokyo", 9},
    {"Asia/Seoul", 9},
    {"Asia/Shanghai", 8},
    {"Asia/Hong_Kong", 8},
    {"Asia/Taipei", 8},
    {"Asia/Singapore", 8},
    {"Asia/Bangkok", 7},
    {"Asia/Ho_Chi_Minh", 7},
    {"Asia/Kolkata", 5.5},
    {"Asia/Dubai", 4},
    {"Europe/London", 0},
    {"Europe/Paris", 1},
    {"Europe/Berlin", 1},
    {"Europe/Rome", 1},
    {"Europe/Istanbul", 3},
    {"America/New_York", -5},
    {"America/Chicago", -6},
    {"America/Denver", -7},
    {"America/Los_Angeles", -8},
    {"America/Anchorage", -9},
    {"Pacific/Honolulu", -10},
    {"America/Vancouver", -8},
    {"America/Toronto", -5},
    {"America/Sao_Paulo", -3},
    {"Australia/Sydney", 10},
    {"Australia/Perth", 8},
    {"Pacific/Auckland", 12},
    {"Africa/Cairo", 3},
    {"UTC", 0},
};

std::vector<ClockEntry> MonitorSettings::clocks(std::size_t limit) const {
    std::vector<ClockEntry> out;
    const Json* list = get(monitor_fields::CLOCKS);
    if (!list || !list->is_array()) return out;
    // Reserves for the smaller of the two numbers, so neither a very long list nor a very large
    // limit allocates more than can be filled.
    out.reserve(std::min(list->size(), limit));
    for (const Json& item : *list) {
        if (out.size() >= limit) break;
        out.emplace_back(item);  // non-objects become empty entries
    }
    return out;
}

// Gives at least one clock, even for a limit of 0. The default stands in only when clocks()
// returns nothing; a list holding just a non-object still counts as one clock.
std::vector<ClockEntry> MonitorSettings::clocks_or_default(std::size_t limit) const {
    std::vector<ClockEntry> out = clocks(limit);
    if (out.empty()) out.push_back(DEFAULT_CLOCK_ENTRY);
    return out;
}

std::optional<MonitorSettings> AppSettings::monitor_record(const QString& key) const {
    const Json* map = get(app_fields::MONITORS);
    if (!map || !map->is_object()) return std::nullopt;
    // The temporary UTF-8 string lives until the end of this statement, which is long enough: the
    // pointer returned refers to the map, not to the key.
    const Json* entry = json_member(*map, to_utf8(key).c_str());
    if (!entry || !entry->is_object()) return std::nullopt;
    return MonitorSettings(*entry);
}

// A stored record is returned as it is, without filling in members it lacks; the default replaces
// only a record that is missing or no object.
MonitorSettings AppSettings::monitor_settings(const QString& key) const {
    return monitor_record(key).value_or(DEFAULT_MONITOR_SETTINGS);
}

Json every_display_map(const Json& record) {
    Json monitors = Json::object();
    // The keys are decimal strings from "0" up to the count less one, and each gets its own copy
    // of the record.
    for (int i = 0; i < EVERY_DISPLAY_COUNT; ++i) monitors[std::to_string(i)] = record;
    return monitors;
}

void AppSettings::set_monitor_settings(const QString& key, const MonitorSettings& record) {
    // Indexing adds a null member when there is none. Anything that is no object is then replaced
    // by an empty one, because indexing an array or a number with a string key throws.
    Json& map = data[app_fields::MONITORS];
    if (!map.is_object()) map = Json::object();
    map[to_utf8(key)] = record.data;
}

}  // namespace tessarine
