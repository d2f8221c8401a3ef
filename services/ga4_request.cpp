/*
 * Prepares an analytics event without sending it: the build's configuration, the gate that decides
 * whether to send, the collect address and the JSON body. ga4_request_body reads the settings and
 * writes the text through nested CompactObject writers. They all append to one string, so the
 * order of calls is the order of the output, and an inner object must be closed before its parent
 * writes again.
 */
#include "services/ga4_request.h"

#include "build_config.h"
#include "settings/json_writer.h"
#include "settings/settings.h"

#include <string>

namespace tessarine {

namespace {

// A member as text: strings as they are, other values (a hand-edited file) in their JSON
// form; absent or null gives the fallback.
QString member_text(const Json* value, const QString& fallback) {
    if (!value || value->is_null()) return fallback;
    if (value->is_string()) return to_qstring(value->get_ref<const std::string&>());
    // A number 2 becomes the text "2", so a `monitor` stored as a number still goes out as a JSON
    // string.
    return to_qstring(value->dump());
}

// Only a JSON true counts; absent and null give "false".
QString flag_text(const Json* value) {
    return value && value->is_boolean() && value->get<bool>() ? QStringLiteral("true")
                                                              : QStringLiteral("false");
}

// The first `count` characters, counted in code points so a pair is never split.
QString first_characters(const QString& text, int count) {
    const QList<uint> ucs4 = text.toUcs4();
    if (ucs4.size() <= count) return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs4.constData()), count);
}

// Writes one compact JSON object: ", " between members and ": " after each key.
class CompactObject {
  public:
    explicit CompactObject(std::string& out) : out_(out) { out_ += '{'; }
    // Leaves the output just after the colon and returns it; the caller must append exactly one
    // value before the next key or close.
    std::string& key(const char* name) {
        if (!first_) out_ += ", ";
        first_ = false;
        append_json_string(out_, name);
        out_ += ": ";
        return out_;
    }
    void text(const char* name, const QString& value) {
        append_json_string(key(name), to_utf8(value));
    }
    void integer(const char* name, std::size_t value) { key(name) += std::to_string(value); }
    void close() { out_ += '}'; }

  private:
    std::string& out_;
    bool first_ = true;
};

}  // namespace

AnalyticsConfig build_analytics_config() {
    AnalyticsConfig config;
    config.enable_tracking = GA4_ENABLE_TRACKING;
    config.measurement_id = QString::fromLatin1(GA4_MEASUREMENT_ID);
    config.api_secret = QString::fromLatin1(GA4_API_SECRET);
    config.endpoint = QString::fromLatin1(GA4_ENDPOINT);
    return config;
}

bool ga4_gate_open(const AnalyticsConfig& config) {
    // An empty id or secret closes the gate even with tracking enabled.
    return config.enable_tracking && !config.measurement_id.isEmpty() &&
           !config.api_secret.isEmpty();
}

QUrl ga4_collect_url(const AnalyticsConfig& config) {
    return QUrl(config.endpoint + QStringLiteral("?measurement_id=") + config.measurement_id +
                QStringLiteral("&api_secret=") + config.api_secret);
}

QByteArray ga4_request_body(const AppSettings& settings, const QString& event_name) {
    const QString client_id = member_text(settings.get("client_id"), QString());
    // Always the first display in the screen list, whichever is primary.
    const MonitorSettings display =
        settings.monitor_record(QStringLiteral("0")).value_or(MonitorSettings());
    const Json* clocks = display.get("clocks");

    std::string out;
    CompactObject body(out);
    body.text("client_id", client_id);
    body.key("user_properties");
    {
        CompactObject properties(out);
        properties.key("app_version");
        CompactObject version(out);
        version.text("value", QString::fromLatin1(APP_VERSION));
        version.close();
        properties.close();
    }
    // The brackets are written by hand because CompactObject only makes objects. The array holds a
    // single event, so it needs no comma.
    body.key("events") += '[';
    {
        CompactObject event(out);
        event.text("name", event_name);
        event.key("params");
        CompactObject params(out);
        params.text("engagement_time_msec", QStringLiteral("100"));
        // Derived from the client id, so it stays the same for as long as that id does:
        // "abcdefghij" gives "abcdefgh", and an absent id gives an empty string.
        params.text("session_id", first_characters(client_id, 8));
        // A missing `clocks`, or one that is not an array, counts as 0. This parameter goes out as
        // a bare number, the others as strings.
        params.integer("clock_count", clocks && clocks->is_array() ? clocks->size() : 0);
        params.text("bg_color", display.bg_color());
        params.text("text_color", display.text_color());
        params.text("display_mode", member_text(settings.monitor(), QStringLiteral("primary")));
        params.text("stay_on_top", flag_text(settings.get("stay_on_top")));
        params.text("hover_fade", flag_text(settings.get("hover_fade")));
        params.close();
        event.close();
    }
    out += ']';
    body.close();
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace tessarine
