#pragma once

#include "services/announcement_fetch.h"
#include "settings/settings.h"

#include <QObject>

#include <functional>
#include <memory>

namespace tessarine {

// The fetches of one dialog's announcements, on the GUI thread: starts them, takes their
// results into the working record it is given (which outlives it) and drops every
// result once it has finished. Shows nothing; the panel follows `result_taken`.
class AnnouncementFeed : public QObject {
    Q_OBJECT

  public:
    AnnouncementFeed(QObject* parent, AppSettings& settings);
    ~AnnouncementFeed() override;

    // The opening fetch: emits `fetched` only on success. Returns at once.
    void fetch_latest_bg();
    // A refresh, which always emits `fetched`. Returns at once.
    void refresh();
    // A result on the GUI thread: dropped once finished; otherwise a received list is
    // stored, a received refresh writes the working record with `save`, and
    // `result_taken` is emitted.
    void on_fetched(bool received, const Json& announcements, bool from_refresh);

    // The stored list, as the working record holds it (nullptr when absent).
    const Json* stored_announcements() const;

    bool finished() const { return finished_; }
    // Drops every result from now on.
    void finish();

    // Read when a fetch starts; tests point it at a local server.
    AnnouncementFetchConfig fetch_config = default_announcement_fetch_config();
    // Writes the whole working record; failures are not reported.
    std::function<bool(const AppSettings&)> save;

  signals:
    // A worker's result, delivered on the GUI thread.
    void fetched(bool received, const tessarine::Json& announcements, bool from_refresh);
    // on_fetched took a result in; the stored list may have changed.
    void result_taken();

  private:
    AppSettings& settings_;
    std::shared_ptr<AnnouncementSink> sink_;
    bool finished_ = false;
};

}  // namespace tessarine
