#include "services/announcement_request.h"

#include "settings/json_reader.h"

#include <QStringDecoder>
#include <QThread>

#include <optional>
#include <string_view>

namespace tessarine {

namespace {

bool is_utf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

}  // namespace

void sleep_worker_ms(int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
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

}  // namespace tessarine
