// Fuzzed replies of the announcement service on their way to the panel: the reply rules,
// the audience and badge rules, and the panel's widgets built from whatever was received.
#include "dialog/announcement_rules.h"
#include "dialog/announcements.h"
#include "services/announcement_request.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdint>
#include <cstdlib>

using namespace tessarine;

namespace {

QWidget* host() {
    static int argc = 1;
    static char name[] = "fuzz_announcement_reply";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    static QWidget widget;
    return &widget;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QWidget* const container = host();
    static QVBoxLayout* const layout = new QVBoxLayout(container);

    HttpResponse response;
    response.ok = true;
    response.status = 200;
    response.body = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const AnnouncementReply reply = read_announcement_reply(response);
    if (reply.kind != AnnouncementReply::Success) {
        if (!reply.announcements.is_null()) std::abort();  // nothing is taken from a failure
        return 0;
    }
    const std::vector<Json> shown = announcements_to_show(&reply.announcements);
    for (const Json& item : shown) {
        if (!item.is_object() || !announcement_for_audience(item)) std::abort();
        const AnnouncementBadge badge = announcement_badge(item);
        if (badge.button_color != QLatin1String("#f97316") &&
            badge.button_color != QLatin1String("#38bdf8"))
            std::abort();
    }
    QPushButton* const refresh = build_announcements_panel(layout, &reply.announcements);
    // A panel exactly when something is meant for this audience.
    if ((refresh != nullptr) != !shown.empty()) std::abort();
    if (refresh && refresh->text() != QString::fromUtf8("↻ 更新")) std::abort();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
