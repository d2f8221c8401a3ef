#pragma once

#include "services/announcement_request.h"
#include "settings/json_record.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>

namespace tessarine {

inline constexpr int ANNOUNCEMENT_ATTEMPTS = 3;

// What each new dialog starts from: the build's values. Tests point it at a local
// server. GUI thread only.
AnnouncementFetchConfig& default_announcement_fetch_config();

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
