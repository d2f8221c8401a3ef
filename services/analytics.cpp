#include "services/analytics.h"

namespace tessarine {

void send_ga4_event(const QString& event_name) {
    Q_UNUSED(event_name);
    // The gate is the whole of it while tracking is off in every build.
    if (!GA4_ENABLE_TRACKING) return;
}

}  // namespace tessarine
