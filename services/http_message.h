#pragma once

#include <QByteArray>

namespace tessarine {

// The outcome of one request as the rules that read replies see it; filled in by
// http_send (services/http_client.h).
struct HttpResponse {
    bool ok = false;  // the exchange completed with a status of 200 to 299
    int status = 0;   // 0 when no reply arrived
    bool too_large = false;
    QByteArray body;
};

}  // namespace tessarine
