/*
 * Ties one dialog's announcement fetches to its working record. A worker's outcome comes through
 * the sink and leaves as `fetched`; on_fetched, given such a result, puts a received list into the
 * record, saves it only for a refresh, and emits `result_taken`. Finishing disarms the sink and
 * sets a flag that stops later fetches and results.
 */
#include "services/announcement_feed.h"

#include "settings/settings_file.h"

namespace tessarine {

AnnouncementFeed::AnnouncementFeed(QObject* parent, AppSettings& settings)
    : QObject(parent),
      save([](const AppSettings& record) { return save_settings(record); }),
      settings_(settings) {
    sink_ = AnnouncementSink::create(
        this, [this](bool received, const Json& announcements, bool from_refresh) {
            emit fetched(received, announcements, from_refresh);
        });
}

AnnouncementFeed::~AnnouncementFeed() {
    // The sink's callback captures this object, and ~QObject deletes the receiver only after the
    // feed's own members are gone.
    sink_->disarm();
}

void AnnouncementFeed::finish() {
    finished_ = true;
    sink_->disarm();
}

void AnnouncementFeed::fetch_latest_bg() {
    if (!finished_) start_announcement_fetch(fetch_config, false, sink_);
}

void AnnouncementFeed::refresh() {
    if (!finished_) start_announcement_fetch(fetch_config, true, sink_);
}

void AnnouncementFeed::on_fetched(bool received, const Json& announcements, bool from_refresh) {
    if (finished_) return;
    if (received) {
        settings_.set("announcements", announcements);
        // A failed write is not reported; the list reaches the file with the next Save.
        if (from_refresh && save) save(settings_);
    }
    emit result_taken();
}

const Json* AnnouncementFeed::stored_announcements() const {
    return settings_.get("announcements");
}

}  // namespace tessarine
