#pragma once

#include "build_config.h"
#include "services/http_message.h"
#include "settings/json_record.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <functional>

namespace tessarine {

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

}  // namespace tessarine
