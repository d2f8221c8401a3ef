#include "services/analytics.h"

#include "services/http_client.h"
#include "settings/settings_file.h"

namespace tessarine {

namespace {

AnalyticsConfig& current_config() {
    static AnalyticsConfig config = build_analytics_config();
    return config;
}

}  // namespace

const AnalyticsConfig& analytics_config() {
    return current_config();
}

void set_analytics_config(const AnalyticsConfig& config) {
    current_config() = config;
}

void send_ga4_event(const QString& event_name) {
    const AnalyticsConfig& config = analytics_config();
    if (!ga4_gate_open(config)) return;

    HttpRequest request;
    request.url = ga4_collect_url(config);
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}};
    request.timeout_ms = config.timeout_ms;
    request.follow_redirects = false;
    request.read_body = false;  // the answer is not examined
    start_detached_worker([request, event_name]() mutable {
        try {
            // The file, not the live settings: the event reports what was last saved.
            request.body = ga4_request_body(load_settings(), event_name);
            http_send(request);
        } catch (...) {
            // A lost event changes nothing.
        }
    });
}

}  // namespace tessarine
