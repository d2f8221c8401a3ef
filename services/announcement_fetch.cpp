#include "services/announcement_fetch.h"

#include "settings/json_reader.h"

#include <QStringDecoder>
#include <QThread>

namespace tessarine {

namespace {

bool is_utf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

// Lives on the context's thread as its child. Going, it disarms the sink before its
// QObject part is torn down, so a worker never posts to a half-destroyed object.
class SinkReceiver : public QObject {
  public:
    SinkReceiver(QObject* context, std::weak_ptr<AnnouncementSink> sink)
        : QObject(context), sink_(std::move(sink)) {}
    ~SinkReceiver() override {
        if (const auto sink = sink_.lock()) sink->disarm();
    }

  private:
    std::weak_ptr<AnnouncementSink> sink_;
};

}  // namespace

void sleep_worker_ms(int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
}

AnnouncementFetchConfig& default_announcement_fetch_config() {
    static AnnouncementFetchConfig config;
    return config;
}

QByteArray percent_encode_product_code(const QString& code) {
    // Qt's unreserved set is exactly letters, digits and "-._~"; "/" is added.
    return code.toUtf8().toPercentEncoding("/");
}

QUrl announcements_request_url(const AnnouncementFetchConfig& config) {
    if (config.url.isEmpty()) return {};
    return QUrl(config.url + QStringLiteral("?app=") +
                QString::fromLatin1(percent_encode_product_code(config.product_code)));
}

AnnouncementReply read_announcement_reply(const HttpResponse& response) {
    AnnouncementReply reply;
    if (!response.ok || !is_utf8(response.body)) return reply;
    // Refuses nesting deeper than the settings file allows, and more values than a list
    // of announcements needs, before anything is built.
    std::optional<Json> parsed = parse_json_text(
        std::string_view(response.body.constData(), static_cast<std::size_t>(response.body.size())),
        MAX_REPLY_VALUES);
    if (!parsed || !parsed->is_object()) return reply;
    const auto it = parsed->find("announcements");
    if (it == parsed->end()) {
        reply.kind = AnnouncementReply::NoAnnouncements;
        return reply;
    }
    reply.kind = AnnouncementReply::Success;
    reply.announcements = std::move(*it);
    return reply;
}

AnnouncementFetchResult fetch_announcements(const AnnouncementFetchConfig& config,
                                            const std::function<bool()>& keep_going) {
    AnnouncementFetchResult result;
    const QUrl url = announcements_request_url(config);
    if (url.isEmpty()) return result;
    HttpRequest request;
    request.url = url;
    request.timeout_ms = config.timeout_ms;
    for (int attempt = 1; attempt <= ANNOUNCEMENT_ATTEMPTS; ++attempt) {
        if (keep_going && !keep_going()) return result;
        AnnouncementReply reply = read_announcement_reply(http_send(request));
        if (reply.kind == AnnouncementReply::Success) {
            result.received = true;
            result.announcements = std::move(reply.announcements);
            return result;
        }
        if (reply.kind == AnnouncementReply::Error && attempt < ANNOUNCEMENT_ATTEMPTS &&
            config.pause)
            config.pause(config.pause_ms);
    }
    return result;
}

std::shared_ptr<AnnouncementSink> AnnouncementSink::create(QObject* context, Deliver deliver) {
    std::shared_ptr<AnnouncementSink> sink(new AnnouncementSink);
    sink->deliver_ = std::move(deliver);
    sink->receiver_ = new SinkReceiver(context, sink);
    return sink;
}

void AnnouncementSink::disarm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
}

bool AnnouncementSink::armed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return armed_;
}

bool AnnouncementSink::post(bool received, Json announcements, bool from_refresh) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!armed_ || !receiver_) return false;
    // Runs on the receiver's thread; Qt drops it with the receiver. Disarming after
    // the post still stops it.
    const Deliver deliver = deliver_;
    const std::weak_ptr<AnnouncementSink> self = weak_from_this();
    QMetaObject::invokeMethod(
        receiver_.data(),
        [self, deliver, received, announcements = std::move(announcements), from_refresh] {
            const auto sink = self.lock();
            if (sink && sink->armed()) deliver(received, announcements, from_refresh);
        },
        Qt::QueuedConnection);
    return true;
}

void start_announcement_fetch(const AnnouncementFetchConfig& config, bool from_refresh,
                              std::shared_ptr<AnnouncementSink> sink) {
    if (announcements_request_url(config).isEmpty()) {
        // No service configured: nothing to ask, but a refresh still gets its answer.
        if (from_refresh) sink->post(false, Json(), true);
        return;
    }
    start_detached_worker([config, from_refresh, sink = std::move(sink)] {
        AnnouncementFetchResult result =
            fetch_announcements(config, [&sink] { return sink->armed(); });
        if (result.received || from_refresh)
            sink->post(result.received, std::move(result.announcements), from_refresh);
    });
}

}  // namespace tessarine
