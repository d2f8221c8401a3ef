#pragma once

#include "build_config.h"
#include "services/http_client.h"
#include "settings/json_record.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace tessarine {

inline constexpr int ANNOUNCEMENT_ATTEMPTS = 3;
// A reply with more values is an error. A list of announcements holds a few dozen; the
// bound keeps the copies a reply makes (the worker's, the dialog's record, the save)
// to a few megabytes, where 1 MiB of empty objects would take tens.
inline constexpr std::size_t MAX_REPLY_VALUES = 50000;

// The default pause: sleeps the calling worker thread.
void sleep_worker_ms(int ms);

struct AnnouncementFetchConfig {
    QString url = QString::fromUtf8(GAS_API_URL);
    QString product_code = QString::fromUtf8(PRODUCT_CODE);
    int timeout_ms = 5000;  // connecting and every wait for data
    int pause_ms = 3000;    // after a failed first or second attempt
    // Waits on the worker thread; tests record the calls instead of sleeping.
    std::function<void(int ms)> pause = sleep_worker_ms;
};

// What each new dialog starts from: the build's values. Tests point it at a local
// server. GUI thread only.
AnnouncementFetchConfig& default_announcement_fetch_config();

// `code` as a query value: ASCII letters, digits and "_.-~/" stay, every other byte
// of its UTF-8 form becomes "%" and two upper-case hexadecimal digits.
QByteArray percent_encode_product_code(const QString& code);

// The address followed by "?app=" and the encoded code; empty when the address is.
QUrl announcements_request_url(const AnnouncementFetchConfig& config);

// What one reply means for the loop.
struct AnnouncementReply {
    enum Kind {
        Success,          // an object with `announcements`
        NoAnnouncements,  // an object without it: try again at once
        Error,            // anything else: try again after the pause
    };
    Kind kind = Error;
    Json announcements;  // the member's value on success
};
AnnouncementReply read_announcement_reply(const HttpResponse& response);

struct AnnouncementFetchResult {
    bool received = false;
    Json announcements;
};

// Up to three attempts, blocking; for worker threads only. `keep_going` is asked
// before every attempt, so a fetch nobody waits for any more ends early.
AnnouncementFetchResult fetch_announcements(const AnnouncementFetchConfig& config,
                                            const std::function<bool()>& keep_going = {});

// Hands a worker's result to the GUI thread. Workers hold the sink by shared_ptr, so
// it outlives them all; the receiving side lives on the GUI thread and disarms the
// sink before it goes (or when its results no longer matter). A result is posted
// only while the sink is armed, under the same mutex that disarming takes, so a post
// can never reach an object that is being destroyed.
class AnnouncementSink : public std::enable_shared_from_this<AnnouncementSink> {
  public:
    using Deliver =
        std::function<void(bool received, const Json& announcements, bool from_refresh)>;

    // `deliver` runs on `context`'s thread, only while `context` exists and the sink
    // is armed. The sink disarms itself when `context` is destroyed.
    static std::shared_ptr<AnnouncementSink> create(QObject* context, Deliver deliver);

    void disarm();
    bool armed() const;
    // Any thread. False when the result was dropped.
    bool post(bool received, Json announcements, bool from_refresh);

  private:
    AnnouncementSink() = default;

    mutable std::mutex mutex_;
    bool armed_ = true;
    QPointer<QObject> receiver_;
    Deliver deliver_;
};

// Starts a detached worker that runs the fetch loop and posts its outcome to `sink`:
// an opening fetch only on success, a refresh always (`received` false on failure).
void start_announcement_fetch(const AnnouncementFetchConfig& config, bool from_refresh,
                              std::shared_ptr<AnnouncementSink> sink);

}  // namespace tessarine
