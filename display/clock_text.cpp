/*
 * Composes the text of an overlay from a display's settings and one UTC instant.
 * compose_clock_text walks the shown clocks and joins their blocks; each block converts the
 * instant to the clock's wall time, formats time and date, and puts the name in front. Zone
 * lookups are made beforehand by world_zones and passed in, so the same map serves many ticks.
 * ShownClocks only points into the stored JSON, so the settings must stay unchanged while one is
 * in use.
 */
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

// Takes 0 for Monday to 6 for Sunday. An unrecognised day_format gives an empty name, which makes
// format_date_text leave out the whole suffix.
QString weekday_name(int monday_based, const QString& day_format) {
    if (monday_based < 0 || monday_based > 6) return QString();  // an invalid date
    if (day_format == QLatin1String("ja_short")) return QString::fromUtf8(JA_DAYS[monday_based]);
    if (day_format == QLatin1String("ja_long"))
        return QString::fromUtf8(JA_DAYS[monday_based]) + QString::fromUtf8("曜日");
    if (day_format == QLatin1String("en_short")) return QLatin1String(EN_SHORT_DAYS[monday_based]);
    if (day_format == QLatin1String("en_long")) return QLatin1String(EN_LONG_DAYS[monday_based]);
    return QString();
}

}  // namespace

std::optional<QTimeZone> system_zone(const QByteArray& iana_id) {
    QTimeZone zone(iana_id);
    if (!zone.isValid()) return std::nullopt;
    return zone;
}

WorldZones world_zones(const MonitorSettings& settings, const ZoneLookup& lookup) {
    return world_zones(ShownClocks(settings), lookup);
}

WorldZones world_zones(const ShownClocks& clocks, const ZoneLookup& lookup) {
    WorldZones zones;
    for (std::size_t i = 0; i < clocks.size(); ++i) {
        const QString id = clocks.at(i).timezone();
        // A zone named by several clocks is looked up once. Ids outside the catalogue are skipped
        // because clock_wall_time answers those before it consults the map.
        if (zones.count(id) || !TZ_OFFSETS.count(to_utf8(id))) continue;
        // A failed lookup is stored as nullopt too. Without that entry clock_wall_time would take
        // the zone for one not yet looked up and ask the system again at every call.
        zones.emplace(id, lookup(id.toUtf8()));
    }
    return zones;
}

QDateTime clock_wall_time(const ClockEntry& clock, const QDateTime& utc,
                          const std::optional<QTimeZone>& local_zone, const WorldZones& zones) {
    const QString zone = clock.timezone();
    // The additions below rely on a UTC base, so that the fields read afterwards are UTC plus the
    // offset whatever time spec the caller passed.
    const QDateTime base = utc.toUTC();
    if (zone.isEmpty() || zone == QLatin1String("local"))
        return local_zone ? base.toTimeZone(*local_zone) : base.toLocalTime();

    // The remaining results stay UTC date-times; only their fields are read, as the
    // zone's wall clock.
    if (zone == QLatin1String("custom")) return base.addSecs(qint64{clock.offset_hours()} * 3600);
    const auto fixed = TZ_OFFSETS.find(to_utf8(zone));
    if (fixed == TZ_OFFSETS.end()) return base;

    const auto known = zones.find(zone);
    // Kept in a named local because the reference below may bind to it and is used until the
    // return. A zone present in the map is read in place, and no system lookup is made for it.
    const std::optional<QTimeZone> looked_up =
        known == zones.end() ? system_zone(zone.toUtf8()) : std::nullopt;
    const std::optional<QTimeZone>& system = known == zones.end() ? looked_up : known->second;
    if (system) return base.toTimeZone(*system);
    // Catalogue offsets are in hours and may be fractional: 5.75 gives 20700 seconds. Rounding
    // guards against a product that lands just under a whole second, which a plain cast would cut
    // off. This path knows no daylight saving time.
    return base.addSecs(static_cast<qint64>(std::llround(fixed->second * 3600.0)));
}

QString format_time_text(const QTime& time, bool use_24hour, bool show_seconds) {
    QString text;
    if (use_24hour) {
        text = two_digits(time.hour());
    } else {
        // Hours 0 and 12 both read as 12, told apart by the prefix: 0 gives "AM 12", 12 gives "PM
        // 12" and 22 gives "PM 10".
        const int h12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
        text = (time.hour() < 12 ? QStringLiteral("AM ") : QStringLiteral("PM ")) + two_digits(h12);
    }
    text += QLatin1Char(':') + two_digits(time.minute());
    if (show_seconds) text += QLatin1Char(':') + two_digits(time.second());
    return text;
}

// An unrecognised date_format falls through to day/month/year.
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

    // QDate counts Monday as 1 and Sunday as 7, and gives 0 for an invalid date; less one, that
    // becomes -1, which weekday_name answers with an empty name.
    const QString name = weekday_name(date.dayOfWeek() - 1, day_format);
    if (!name.isEmpty()) text += QStringLiteral(" (") + name + QLatin1Char(')');
    return text;
}

QString clock_name(const ClockEntry& clock) {
    // trimmed() strips Unicode white space, the ideographic space included.
    return clock.label().trimmed();
}

// With the name "Tokyo", the date shown and no line break, a block reads "Tokyo  2024/05/01 (Wed)
// 12:04"; with the swap it reads "Tokyo  12:04 2024/05/01 (Wed)".
QString compose_clock_block(const ClockEntry& clock, const MonitorSettings& s, const QDateTime& utc,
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
    // Swapped before the name is added, so the name stays in front in either order. With the date
    // hidden there is one part and the swap changes nothing.
    if (s.swap_date_time()) std::reverse(parts.begin(), parts.end());
    const QString joined = parts.join(line_break ? QStringLiteral("\n") : QStringLiteral(" "));

    const QString name = clock_name(clock);
    if (name.isEmpty()) return joined;
    return name + (line_break ? QStringLiteral("\n") : QStringLiteral("  ")) + joined;
}

// A separator of "---" gives a line feed, "---" and another line feed.
QString block_joiner(const MonitorSettings& settings) {
    const QString separator = settings.separator();
    return separator.isEmpty() ? QStringLiteral("\n")
                               : QStringLiteral("\n") + separator + QStringLiteral("\n");
}

ShownClocks::ShownClocks(const MonitorSettings& display) {
    const Json* list = display.get(monitor_fields::CLOCKS);
    if (list && list->is_array() && !list->empty()) list_ = list;
}

ShownClocks::ShownClocks(const AppSettings& app, const QString& key) {
    const Json* map = app.get(app_fields::MONITORS);
    const Json* stored =
        map && map->is_object() ? json_member(*map, to_utf8(key).c_str()) : nullptr;
    // The default list is taken only when the display has no record of its own. A record that
    // lacks a usable list leaves list_ null and so shows the single default clock.
    const Json* list = stored && stored->is_object()
                           ? json_member(*stored, monitor_fields::CLOCKS)
                           : DEFAULT_MONITOR_SETTINGS.get(monitor_fields::CLOCKS);
    if (list && list->is_array() && !list->empty()) list_ = list;
}

std::size_t ShownClocks::size() const {
    // A null list_ stands for the one default clock, so there is at least one clock to show.
    return list_ ? list_->size() : 1;
}

const Json& ShownClocks::entry(std::size_t i) const {
    // The index is not checked here; callers keep it below size().
    return list_ ? (*list_)[i] : DEFAULT_CLOCK_ENTRY.data;
}

MonitorSettings shown_monitor_settings(const AppSettings& app, const QString& key) {
    const Json* map = app.get(app_fields::MONITORS);
    const Json* stored =
        map && map->is_object() ? json_member(*map, to_utf8(key).c_str()) : nullptr;
    const Json& record = stored && stored->is_object() ? *stored : DEFAULT_MONITOR_SETTINGS.data;

    Json shown = Json::object();
    // Walking the defaults' members rather than the record's bounds the copy: members the defaults
    // do not name are left behind, however many the file holds.
    for (const auto& [member, fallback] : DEFAULT_MONITOR_SETTINGS.data.items()) {
        // Needed besides the test below, since a stored `clocks` that is a plain string or number
        // would pass it.
        if (member == monitor_fields::CLOCKS) continue;
        const Json* value = json_member(record, member.c_str());
        // Arrays and objects are not copied, which keeps this cheap enough to run at every tick.
        if (value && value->is_primitive()) shown[member] = *value;
    }
    return MonitorSettings(std::move(shown));
}

QString compose_clock_text(const MonitorSettings& settings, const QDateTime& utc,
                           const std::optional<QTimeZone>& local_zone, const WorldZones& zones) {
    return compose_clock_text(settings, ShownClocks(settings), utc, local_zone, zones);
}

QString compose_clock_text(const MonitorSettings& settings, const ShownClocks& clocks,
                           const QDateTime& utc, const std::optional<QTimeZone>& local_zone,
                           const WorldZones& zones) {
    const QString joiner = block_joiner(settings);
    QString text;
    // The same `utc` goes to each clock, so the blocks of one text agree on the instant.
    for (std::size_t i = 0; i < clocks.size(); ++i) {
        if (i > 0) text += joiner;
        text += compose_clock_block(clocks.at(i), settings, utc, local_zone, zones);
    }
    return text;
}

}  // namespace tessarine
