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
                           const std::optional<QTimeZone>& local_zone = std::nullopt);

}  // namespace tessarine
