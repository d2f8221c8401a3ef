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
class ShownClocks;
WorldZones world_zones(const ShownClocks& clocks, const ZoneLookup& lookup = system_zone);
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

// The record in force for a display (its own, else the defaults) as far as the overlay
// reads its looks: every member it reads but `clocks`, whole. The clock list is read in
// place (ShownClocks), so a tick copies no list however long it is.
MonitorSettings shown_monitor_settings(const AppSettings& app, const QString& key);

// The clocks a display shows, read where they are stored: every stored entry (one that is
// no object reads as an empty one), or the default clock when the list is absent, no list
// or empty. It refers to the record it was made from, which must outlive it.
class ShownClocks {
  public:
    explicit ShownClocks(const MonitorSettings& display);
    ShownClocks(const AppSettings& app, const QString& key);

    std::size_t size() const;
    // The entry's JSON value (the default clock's when the list is empty).
    const Json& entry(std::size_t i) const;
    ClockEntry at(std::size_t i) const { return ClockEntry(entry(i)); }

  private:
    const Json* list_ = nullptr;
};

// A clock's name line: its label without leading and trailing white space (Unicode's, the
// ideographic space included); empty when absent.
QString clock_name(const ClockEntry& clock);
// One clock's block of lines at the instant `utc`.
QString compose_clock_block(const ClockEntry& clock, const MonitorSettings& settings,
                            const QDateTime& utc, const std::optional<QTimeZone>& local_zone,
                            const WorldZones& zones = {});
// What stands between two blocks: a line feed, or the separator on a line of its own.
QString block_joiner(const MonitorSettings& settings);

// The whole text of a display's overlay at the instant `utc`: every clock, every text
// whole.
QString compose_clock_text(const MonitorSettings& settings, const QDateTime& utc,
                           const std::optional<QTimeZone>& local_zone = std::nullopt,
                           const WorldZones& zones = {});
// The same from a display's looks and the clocks read in place.
QString compose_clock_text(const MonitorSettings& settings, const ShownClocks& clocks,
                           const QDateTime& utc, const std::optional<QTimeZone>& local_zone,
                           const WorldZones& zones = {});

}  // namespace tessarine
