#include "settings/settings.h"

namespace tessarine {

namespace {

ClockEntry make_default_clock() {
    Json j = Json::object();
    j["label"] = "日本";
    j["timezone"] = "local";
    j["offset_hours"] = 0;
    j["show_date"] = true;
    return ClockEntry(std::move(j));
}

MonitorSettings make_default_monitor() {
    Json j = Json::object();
    j["position"] = "bottom-right";
    j["margin_x"] = 20;
    j["margin_y"] = 20;
    j["bg_color"] = "#000000";
    j["bg_opacity"] = 50;
    j["text_color"] = "#ffffff";
    j["font_size"] = 24;
    j["border_radius"] = 10;
    j["padding"] = 15;
    j["text_alignment"] = "center";
    j["show_seconds"] = true;
    j["use_24hour"] = true;
    j["line_break"] = true;
    j["swap_date_time"] = false;
    j["date_format"] = "YYYY/MM/DD";
    j["day_format"] = "ja_short";
    j["separator"] = "------";
    j["clocks"] = Json::array({make_default_clock().data});
    return MonitorSettings(std::move(j));
}

AppSettings make_default_settings() {
    Json j = Json::object();
    j["monitor"] = "primary";
    j["autostart"] = false;
    j["stay_on_top"] = true;
    j["hover_fade"] = false;
    j["hover_bg_opacity"] = 10;
    j["hover_text_opacity"] = 50;
    j["client_id"] = "";
    j["monitors"] = Json::object();
    j["last_announcement_check"] = "2000-01-01";
    j["announcements"] = Json::array();
    return AppSettings(std::move(j));
}

}  // namespace

// Defined in dependency order: they are built from each other at start-up.
const ClockEntry DEFAULT_CLOCK_ENTRY = make_default_clock();
const MonitorSettings DEFAULT_MONITOR_SETTINGS = make_default_monitor();
const AppSettings DEFAULT_SETTINGS = make_default_settings();

const std::array<const char*, 10> APP_SETTINGS_MEMBERS = {
    "monitor",      "autostart",        "stay_on_top",
    "hover_fade",   "hover_bg_opacity", "hover_text_opacity",
    "client_id",    "monitors",         "last_announcement_check",
    "announcements"};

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

std::vector<ClockEntry> MonitorSettings::clocks() const {
    std::vector<ClockEntry> out;
    const Json* list = get("clocks");
    if (!list || !list->is_array()) return out;
    out.reserve(list->size());
    for (const Json& item : *list) out.emplace_back(item);  // non-objects become empty entries
    return out;
}

std::vector<ClockEntry> MonitorSettings::clocks_or_default() const {
    std::vector<ClockEntry> out = clocks();
    if (out.empty()) out.push_back(DEFAULT_CLOCK_ENTRY);
    return out;
}

std::optional<MonitorSettings> AppSettings::monitor_record(const QString& key) const {
    const Json* map = get("monitors");
    if (!map || !map->is_object()) return std::nullopt;
    const Json* entry = json_member(*map, to_utf8(key).c_str());
    if (!entry || !entry->is_object()) return std::nullopt;
    return MonitorSettings(*entry);
}

MonitorSettings AppSettings::monitor_settings(const QString& key) const {
    return monitor_record(key).value_or(DEFAULT_MONITOR_SETTINGS);
}

void AppSettings::set_monitor_settings(const QString& key, const MonitorSettings& record) {
    Json& map = data["monitors"];
    if (!map.is_object()) map = Json::object();
    map[to_utf8(key)] = record.data;
}

}  // namespace tessarine
