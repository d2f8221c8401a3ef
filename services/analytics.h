#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace tessarine {

class AppSettings;

inline constexpr int GA4_PING_INTERVAL_MS = 1200000;  // 20 minutes

// Whether and where usage events go. The program runs with the build's values; tests
// point it at a local server.
struct AnalyticsConfig {
    bool enable_tracking = false;
    QString measurement_id;
    QString api_secret;     // never logged or shown
    QString endpoint;       // the collection endpoint's full address, with /mp/collect
    int timeout_ms = 5000;  // for connecting and for each wait for data
};

// The values fixed when the program was configured (TESSARINE_GA4_*).
AnalyticsConfig build_analytics_config();
// The configuration that send_ga4_event reads at every call; the build's unless replaced.
// GUI thread only.
const AnalyticsConfig& analytics_config();
void set_analytics_config(const AnalyticsConfig& config);

// Events are sent only with tracking on and both the id and the secret given.
bool ga4_gate_open(const AnalyticsConfig& config);
// The endpoint with measurement_id and api_secret appended as they are.
QUrl ga4_collect_url(const AnalyticsConfig& config);
// The Measurement Protocol body for one event: one line, ", " and ": " between tokens,
// plain ASCII with the settings file's escapes. The display values come from the
// record "0" of `monitors`.
QByteArray ga4_request_body(const AppSettings& settings, const QString& event_name);

// Returns at once. With the gate closed it does nothing at all (no thread, no file
// access); otherwise one detached worker loads the settings file and posts the event.
// Every failure is silent.
void send_ga4_event(const QString& event_name = QStringLiteral("app_ping"));

}  // namespace tessarine
