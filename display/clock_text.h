#pragma once

#include "settings/settings.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <map>
#include <optional>

namespace tessarine {

// A world zone as the operating system's time-zone data has it; nullopt when the system
// does not know the id.
using ZoneLookup = std::function<std::optional<QTimeZone>(const QByteArray& iana_id)>;
std::optional<QTimeZone> system_zone(const QByteArray& iana_id);

// The looked-up zone of each catalogue world zone that a display's clocks name (nullopt:
// unknown to the system). Made when the overlay restyles, so that a tick looks up nothing.
using WorldZones = std::map<QString, std::optional<QTimeZone>>;
WorldZones world_zones(const MonitorSettings& settings, const ZoneLookup& lookup = system_zone);

// The wall time a clock shows at the instant `utc`: the local zone (nullopt: the
// operating system's own), the entry's offset for "custom", else the catalogue zone's
// wall time, daylight saving time included (its fixed catalogue offset when the system
// does not know it; UTC for an id outside the catalogue). A zone missing from `zones` is
// looked up in the system's data. Date and time fields are read off the result.
QDateTime clock_wall_time(const ClockEntry& clock, const QDateTime& utc,
                          const std::optional<QTimeZone>& local_zone, const WorldZones& zones = {});

// "12:04:05", "PM 10:04" ... in the C locale, as strftime's %H/%I, %M, %S and %p.
QString format_time_text(const QTime& time, bool use_24hour, bool show_seconds);
// The date in `date_format` with the weekday suffix of `day_format`.
QString format_date_text(const QDate& date, const QString& date_format, const QString& day_format);

// `text` as shown: up to MAX_SHOWN_TEXT_CHARS characters (UTF-16 units, a surrogate pair
// never split), then "…" when it was longer.
QString shown_text(const QString& text);

// The record in force for a display (its own, else the defaults) as far as the overlay
// reads it: the members it shows, at most MAX_CLOCKS clocks, texts cut to what shows.
// Composing and styling from it gives what the whole record gives, at a cost bounded
// whatever the record holds.
MonitorSettings shown_monitor_settings(const AppSettings& app, const QString& key);

// The whole text of a display's overlay at the instant `utc`: the first MAX_CLOCKS
// clocks, names and separator as `shown_text` cuts them.
QString compose_clock_text(const MonitorSettings& settings, const QDateTime& utc,
                           const std::optional<QTimeZone>& local_zone = std::nullopt,
                           const WorldZones& zones = {});

}  // namespace tessarine
