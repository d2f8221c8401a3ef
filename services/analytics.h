#pragma once

#include <QString>

namespace tessarine {

// Usage events are off in this build: the sending worker is not part of it yet.
inline constexpr bool GA4_ENABLE_TRACKING = false;
inline constexpr int GA4_PING_INTERVAL_MS = 1200000;  // 20 minutes

// Returns at once. With tracking off it does nothing: no thread, no file access.
void send_ga4_event(const QString& event_name = QStringLiteral("app_ping"));

}  // namespace tessarine
