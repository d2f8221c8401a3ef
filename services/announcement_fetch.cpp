/*
 * Fetches announcements on a detached worker and hands the outcome to the context's thread.
 * start_announcement_fetch runs the retry loop of fetch_announcements, which asks the sink before
 * each attempt whether the result is still wanted; the sink then queues it to its receiver.
 * Worker, queued call and receiver share the sink's armed flag under its mutex, and once cleared
 * the flag is never set again.
 */
#include "services/announcement_fetch.h"

#include "services/http_client.h"

namespace tessarine {

namespace {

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
    // Weak, because the sink can be gone before the context deletes this child.
    std::weak_ptr<AnnouncementSink> sink_;
};

}  // namespace

AnnouncementFetchConfig& default_announcement_fetch_config() {
    static AnnouncementFetchConfig config;
    return config;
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
        // Only an Error waits, and not after the last attempt: three errors in a row at the
        // default 3000 ms cost two pauses, 6 seconds. NoAnnouncements goes straight to the next
        // attempt.
        if (reply.kind == AnnouncementReply::Error && attempt < ANNOUNCEMENT_ATTEMPTS &&
            config.pause)
            config.pause(config.pause_ms);
    }
    return result;
}

std::shared_ptr<AnnouncementSink> AnnouncementSink::create(QObject* context, Deliver deliver) {
    // The constructor is private, so make_shared cannot reach it. A shared_ptr must own the sink,
    // or weak_from_this in post would give an empty pointer.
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
    // Queued even when the caller is already on the receiver's thread: a direct call would lock
    // mutex_ again through armed() while it is still held here, and std::mutex is not recursive.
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
