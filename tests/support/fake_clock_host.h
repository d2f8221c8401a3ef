#pragma once

#include "display/clock_host.h"

#include <QMargins>
#include <QSet>

namespace tessarine::test {

// A host whose settings, time and pointer the test sets.
class FakeClockHost : public ClockHost {
  public:
    AppSettings settings = DEFAULT_SETTINGS;
    QDateTime now = QDateTime(QDate(2025, 1, 15), QTime(3, 4, 5), Qt::UTC);
    QPoint cursor{-10000, -10000};
    // A task bar's share of each screen (the offscreen platform has none).
    QMargins task_bar;
    // World zones the system is made not to know, and every look-up asked for.
    QSet<QByteArray> unknown_zones;
    mutable QList<QByteArray> zone_lookups;
    // Unset: the windows measure the settings anew at every tick, as tests change them.
    std::optional<std::uint64_t> revision;

    const AppSettings& live_settings() const override { return settings; }
    QDateTime now_utc() const override { return now; }
    std::optional<QTimeZone> local_zone() const override { return QTimeZone(9 * 3600); }
    QPoint cursor_pos() const override { return cursor; }
    QRect available_geometry(const QScreen& screen) const override {
        return screen.availableGeometry().marginsRemoved(task_bar);
    }
    std::optional<QTimeZone> world_zone(const QByteArray& iana_id) const override {
        zone_lookups << iana_id;
        if (unknown_zones.contains(iana_id)) return std::nullopt;
        return ClockHost::world_zone(iana_id);
    }
    std::optional<std::uint64_t> settings_revision() const override { return revision; }
};

}  // namespace tessarine::test
