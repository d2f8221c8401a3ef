#pragma once

#include "settings/settings.h"

#include <QCursor>
#include <QDateTime>
#include <QPoint>
#include <QTimeZone>

#include <cstdint>
#include <optional>

namespace tessarine {

// What an overlay window needs of its owner: the live settings, read anew at every
// use, and the outside world (time, pointer), which tests replace.
class ClockHost {
  public:
    virtual ~ClockHost() = default;
    virtual const AppSettings& live_settings() const = 0;
    virtual QDateTime now_utc() const { return QDateTime::currentDateTimeUtc(); }
    // nullopt: the operating system's local time zone.
    virtual std::optional<QTimeZone> local_zone() const { return std::nullopt; }
    virtual QPoint cursor_pos() const { return QCursor::pos(); }
    // Changes whenever the live settings change. Windows keep what they measured of their
    // record while it stays; without one (nullopt) they measure it anew at every tick.
    virtual std::optional<std::uint64_t> settings_revision() const { return std::nullopt; }
};

}  // namespace tessarine
