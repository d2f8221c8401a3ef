#include "services/analytics.h"

namespace tessarine {

void send_ga4_event(const QString& event_name) {
    // Tracking is off in every build for now (GA4_ENABLE_TRACKING), so nothing is sent.
    Q_UNUSED(event_name);
}

}  // namespace tessarine
