#include "display/clock_text.h"

#include <cmath>

namespace tessarine {

namespace {

QString two_digits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

const char* const JA_DAYS[] = {"月", "火", "水", "木", "金", "土", "日"};
const char* const EN_SHORT_DAYS[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const EN_LONG_DAYS[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                    "Friday", "Saturday", "Sunday"};

QString weekday_name(int monday_based, const QString& day_format) {
    if (monday_based < 0 || monday_based > 6) return QString();  // an invalid date
    if (day_format == QLatin1String("ja_short")) return QString::fromUtf8(JA_DAYS[monday_based]);
    if (day_format == QLatin1String("ja_long"))
        return QString::fromUtf8(JA_DAYS[monday_based]) + QString::fromUtf8("曜日");
    if (day_format == QLatin1String("en_short")) return QLatin1String(EN_SHORT_DAYS[monday_based]);
    if (day_format == QLatin1String("en_long")) return QLatin1String(EN_LONG_DAYS[monday_based]);
    return QString();
}

QString compose_block(const ClockEntry& clock, const MonitorSettings& s, const QDateTime& utc,
                      const std::optional<QTimeZone>& local_zone, const WorldZones& zones) {
    const QDateTime wall = clock_wall_time(clock, utc, local_zone, zones);
    const QString time_text = format_time_text(wall.time(), s.use_24hour(), s.show_seconds());
    const QString date_text = clock.show_date()
                                  ? format_date_text(wall.date(), s.date_format(), s.day_format())
                                  : QString();
    const bool line_break = s.line_break();

    QStringList parts;
    if (!date_text.isEmpty()) parts << date_text;
    parts << time_text;
    if (s.swap_date_time()) std::reverse(parts.begin(), parts.end());
    const QString joined = parts.join(line_break ? QStringLiteral("\n") : QStringLiteral(" "));

    // trimmed() strips Unicode white space, the ideographic space included.
    const QString name = shown_text(clock.label()).trimmed();
    if (name.isEmpty()) return joined;
    return name + (line_break ? QStringLiteral("\n") : QStringLiteral("  ")) + joined;
}

// A text cut to a prefix that shows as the whole text does: UTF-8 spends at most three
// bytes on each UTF-16 unit, so this prefix holds more units than shown_text keeps.
Json bounded_copy(const Json& value) {
    if (!value.is_string()) return value;
    const std::string& text = value.get_ref<const std::string&>();
    constexpr std::size_t KEEP = (std::size_t{MAX_SHOWN_TEXT_CHARS} + 2) * 4;
    if (text.size() <= KEEP) return value;
    std::size_t cut = KEEP;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

}  // namespace

std::optional<QTimeZone> system_zone(const QByteArray& iana_id) {
    QTimeZone zone(iana_id);
    if (!zone.isValid()) return std::nullopt;
    return zone;
}

WorldZones world_zones(const MonitorSettings& settings, const ZoneLookup& lookup) {
    WorldZones zones;
    for (const ClockEntry& clock : settings.clocks(MAX_CLOCKS)) {
        const QString id = clock.timezone();
        if (zones.count(id) || !TZ_OFFSETS.count(to_utf8(id))) continue;
        zones.emplace(id, lookup(id.toUtf8()));
    }
    return zones;
}

QDateTime clock_wall_time(const ClockEntry& clock, const QDateTime& utc,
                          const std::optional<QTimeZone>& local_zone, const WorldZones& zones) {
    const QString zone = clock.timezone();
    const QDateTime base = utc.toUTC();
    if (zone.isEmpty() || zone == QLatin1String("local"))
        return local_zone ? base.toTimeZone(*local_zone) : base.toLocalTime();

    // The remaining results stay UTC date-times; only their fields are read, as the
    // zone's wall clock.
    if (zone == QLatin1String("custom")) return base.addSecs(qint64{clock.offset_hours()} * 3600);
    const auto fixed = TZ_OFFSETS.find(to_utf8(zone));
    if (fixed == TZ_OFFSETS.end()) return base;

    const auto known = zones.find(zone);
    const std::optional<QTimeZone> looked_up =
        known == zones.end() ? system_zone(zone.toUtf8()) : std::nullopt;
    const std::optional<QTimeZone>& system = known == zones.end() ? looked_up : known->second;
    if (system) return base.toTimeZone(*system);
    return base.addSecs(static_cast<qint64>(std::llround(fixed->second * 3600.0)));
}

QString format_time_text(const QTime& time, bool use_24hour, bool show_seconds) {
    QString text;
    if (use_24hour) {
        text = two_digits(time.hour());
    } else {
        const int h12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
        text = (time.hour() < 12 ? QStringLiteral("AM ") : QStringLiteral("PM ")) + two_digits(h12);
    }
    text += QLatin1Char(':') + two_digits(time.minute());
    if (show_seconds) text += QLatin1Char(':') + two_digits(time.second());
    return text;
}

QString format_date_text(const QDate& date, const QString& date_format, const QString& day_format) {
    const QString y = QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
    const QString m = two_digits(date.month());
    const QString d = two_digits(date.day());
    QString text;
    if (date_format == QLatin1String("YYYY/MM/DD"))
        text = y + '/' + m + '/' + d;
    else if (date_format == QString::fromUtf8("YYYY年MM月DD日"))
        text =
            y + QString::fromUtf8("年") + m + QString::fromUtf8("月") + d + QString::fromUtf8("日");
    else if (date_format == QLatin1String("MM/DD/YYYY"))
        text = m + '/' + d + '/' + y;
    else
        text = d + '/' + m + '/' + y;

    const QString name = weekday_name(date.dayOfWeek() - 1, day_format);
    if (!name.isEmpty()) text += QStringLiteral(" (") + name + QLatin1Char(')');
    return text;
}

QString shown_text(const QString& text) {
    if (text.size() <= MAX_SHOWN_TEXT_CHARS) return text;
    qsizetype cut = MAX_SHOWN_TEXT_CHARS;
    if (text[cut - 1].isHighSurrogate()) --cut;
    return text.left(cut) + QChar(0x2026);
}

MonitorSettings shown_monitor_settings(const AppSettings& app, const QString& key) {
    const Json* map = app.get(app_fields::MONITORS);
    const Json* stored =
        map && map->is_object() ? json_member(*map, to_utf8(key).c_str()) : nullptr;
    if (!stored || !stored->is_object()) return DEFAULT_MONITOR_SETTINGS;

    Json shown = Json::object();
    for (const auto& [member, fallback] : DEFAULT_MONITOR_SETTINGS.data.items()) {
        const Json* value = json_member(*stored, member.c_str());
        if (!value) continue;
        if (member != monitor_fields::CLOCKS) {
            if (value->is_primitive()) shown[member] = bounded_copy(*value);
            continue;
        }
        if (!value->is_array()) continue;  // reads as absent: the default clock
        Json clocks = Json::array();
        for (std::size_t i = 0; i < value->size() && i < std::size_t{MAX_CLOCKS}; ++i) {
            Json entry = Json::object();  // an entry that is no object reads as an empty one
            if ((*value)[i].is_object())
                for (const auto& [clock_member, v] : (*value)[i].items())
                    if (v.is_primitive() && DEFAULT_CLOCK_ENTRY.has(clock_member.c_str()))
                        entry[clock_member] = bounded_copy(v);
            clocks.push_back(std::move(entry));
        }
        shown[member] = std::move(clocks);
    }
    return MonitorSettings(std::move(shown));
}

QString compose_clock_text(const MonitorSettings& settings, const QDateTime& utc,
                           const std::optional<QTimeZone>& local_zone, const WorldZones& zones) {
    const std::vector<ClockEntry> clocks = settings.clocks_or_default(MAX_CLOCKS);
    const QString separator = shown_text(settings.separator());
    const QString joiner = separator.isEmpty()
                               ? QStringLiteral("\n")
                               : QStringLiteral("\n") + separator + QStringLiteral("\n");
    QString text;
    for (std::size_t i = 0; i < clocks.size(); ++i) {
        if (i > 0) text += joiner;
        text += compose_block(clocks[i], settings, utc, local_zone, zones);
    }
    return text;
}

}  // namespace tessarine
