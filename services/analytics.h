#pragma once

#include "services/ga4_request.h"

#include <QString>

namespace tessarine {

// The configuration that send_ga4_event reads at every call; the build's unless replaced.
// GUI thread only.
const AnalyticsConfig& analytics_config();
void set_analytics_config(const AnalyticsConfig& config);

// Returns at once. With the gate closed it does nothing at all (no thread, no file
// access); otherwise one detached worker loads the settings file and posts the event.
// Every failure is silent.
void send_ga4_event(const QString& event_name = QStringLiteral("app_ping"));

}  // namespace tessarine
