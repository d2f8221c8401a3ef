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
// Events are sent only with tracking on and both the id and the secret given.
bool ga4_gate_open(const AnalyticsConfig& config);
// The endpoint with measurement_id and api_secret appended as they are.
QUrl ga4_collect_url(const AnalyticsConfig& config);
// The Measurement Protocol body for one event: one line, ", " and ": " between tokens,
// plain ASCII with the settings file's escapes. The display values come from the
// record "0" of `monitors`.
QByteArray ga4_request_body(const AppSettings& settings, const QString& event_name);

}  // namespace tessarine
