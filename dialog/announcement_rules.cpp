/*
 * Decides what the announcements panel shows for the stored records: which of them, with what
 * label markup, button colour and link. The list is filtered first, so the badge and link
 * functions are then given one JSON object at a time. Nothing here keeps state or touches a
 * widget.
 */
#include "dialog/announcement_rules.h"

#include "dialog/rich_text_filter.h"

#include <QTextDocument>

namespace tessarine {

namespace {

const char* const BUTTON_COLOR_IMPORTANT = "#f97316";
const char* const BUTTON_COLOR = "#38bdf8";

enum class Badge { Important, New, None };

QString compose_label(Badge badge, const QString& message) {
    switch (badge) {
        case Badge::Important:
            return QStringLiteral(
                       "<span style='background-color: #ef4444; color: white;'>&nbsp;<b>重要</b>"
                       "&nbsp;</span> <b style='color: #dc2626;'>") +
                   message + QStringLiteral("</b>");
        case Badge::New:
            return QStringLiteral(
                       "<span style='color: #f59e0b; font-weight: bold;'>【NEW!】</span> ") +
                   message;
        case Badge::None:
            // No badge adds no markup, so a plain message stays plain text.
            break;
    }
    return message;
}

}  // namespace

bool announcement_for_audience(const Json& announcement) {
    const Json* const target = json_member(announcement, "target");
    // A missing target means everyone, while a target that is not a text matches no one.
    if (!target) return true;
    if (!target->is_string()) return false;
    const std::string& t = target->get_ref<const std::string&>();
    return t == "全員" || t == "有料" || t == "有料のみ";
}

std::vector<Json> announcements_to_show(const Json* stored) {
    std::vector<Json> shown;
    if (!stored || !stored->is_array()) return shown;
    // Reads from the back, as the newest record is stored last. Skipped records do not count
    // towards the limit.
    for (auto it = stored->rbegin();
         it != stored->rend() && shown.size() < std::size_t{MAX_SHOWN_ANNOUNCEMENTS}; ++it)
        if (it->is_object() && announcement_for_audience(*it)) shown.push_back(*it);
    return shown;
}

AnnouncementBadge announcement_badge(const Json& announcement) {
    // A cut message ends in an ellipsis, so it is one character longer than the limit.
    QString message = json_string(announcement, "message", QString());
    // Parsing and laying out a message costs by its length; no real message comes near this.
    if (message.size() > MAX_SHOWN_MESSAGE_CHARS)
        message = message.left(MAX_SHOWN_MESSAGE_CHARS) + QChar(0x2026);
    const QString badge_type = json_string(announcement, "badge_type", QString());
    const Json* const is_new = json_member(announcement, "is_new");
    Badge badge = Badge::None;
    // Important wins over new: badge_type "NEW" together with is_new "重要" gives the important
    // badge.
    if (badge_type == QLatin1String("IMPORTANT") ||
        (is_new && is_new->is_string() && is_new->get_ref<const std::string&>() == "重要"))
        badge = Badge::Important;
    else if (badge_type == QLatin1String("NEW") || json_truthy(is_new))
        badge = Badge::New;

    AnnouncementBadge result;
    result.button_color =
        QString::fromLatin1(badge == Badge::Important ? BUTTON_COLOR_IMPORTANT : BUTTON_COLOR);
    // The check below needs the composed label, because a badge's markup turns even a plain
    // message into rich text.
    result.label_text = compose_label(badge, message);
    // A plain-text label loads nothing; rich text that would is shown as plain words.
    if (Qt::mightBeRichText(result.label_text) && markup_refers_to_resources(result.label_text))
        result.label_text = compose_label(badge, plain_rich_text(message));
    return result;
}

QString announcement_url(const Json& announcement) {
    const Json* const url = json_member(announcement, "url");
    if (!json_truthy(url) || !url->is_string()) return {};
    return to_qstring(url->get_ref<const std::string&>());
}

}  // namespace tessarine
