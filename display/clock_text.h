#pragma once

#include "settings/settings.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace tessarine {

// The wall time a clock shows at the instant `utc`: the local zone (nullopt: the
// operating system's own), the entry's offset for "custom", else the catalogue's fixed
// offset (UTC for an unknown id). Date and time fields are read off the result.
QDateTime clock_wall_time(const ClockEntry& clock, const QDateTime& utc,
                          const std::optional<QTimeZone>& local_zone);

// "12:04:05", "PM 10:04" ... in the C locale, as strftime's %H/%I, %M, %S and %p.
QString format_time_text(const QTime& time, bool use_24hour, bool show_seconds);
// The date in `date_format` with the weekday suffix of `day_format`.
QString format_date_text(const QDate& date, const QString& date_format, const QString& day_format);

// `text` as the editor's field used to show it: up to MAX_SHOWN_TEXT_CHARS characters
// (UTF-16 units, a surrogate pair never split), then "…" when it was longer. The overlay
// shows every text whole.
QString shown_text(const QString& text);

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
                            const QDateTime& utc, const std::optional<QTimeZone>& local_zone);
// What stands between two blocks: a line feed, or the separator on a line of its own.
QString block_joiner(const MonitorSettings& settings);

// The whole text of a display's overlay at the instant `utc`: every clock, every text
// whole.
QString compose_clock_text(const MonitorSettings& settings, const QDateTime& utc,
                           const std::optional<QTimeZone>& local_zone = std::nullopt);
// The same from a display's looks and the clocks read in place.
QString compose_clock_text(const MonitorSettings& settings, const ShownClocks& clocks,
                           const QDateTime& utc, const std::optional<QTimeZone>& local_zone);

}  // namespace tessarine
