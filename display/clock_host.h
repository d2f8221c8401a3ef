#pragma once

#include "display/clock_text.h"
#include "settings/settings.h"

#include <QCursor>
#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QTimeZone>

#include <cstdint>
#include <optional>

namespace tessarine {

// What an overlay window needs of its owner: the live settings, read anew at every
// use, and the outside world (time, time zones, pointer, task bars), which tests replace.
class ClockHost {
  public:
    virtual ~ClockHost() = default;
    virtual const AppSettings& live_settings() const = 0;
    virtual QDateTime now_utc() const { return QDateTime::currentDateTimeUtc(); }
    // nullopt: the operating system's local time zone.
    virtual std::optional<QTimeZone> local_zone() const { return std::nullopt; }
    // A world zone from the system's time-zone data (nullopt: unknown there).
    virtual std::optional<QTimeZone> world_zone(const QByteArray& iana_id) const {
        return system_zone(iana_id);
    }
    virtual QPoint cursor_pos() const { return QCursor::pos(); }
    // The part of a screen that task bars and docks leave free, which the window is placed in.
    virtual QRect available_geometry(const QScreen& screen) const {
        return screen.availableGeometry();
    }
    // Changes whenever the live settings change. Windows keep what they measured of their
    // record while it stays; without one (nullopt) they measure it anew at every tick.
    virtual std::optional<std::uint64_t> settings_revision() const { return std::nullopt; }
};

}  // namespace tessarine
