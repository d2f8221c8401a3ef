#pragma once

#include "settings/json_record.h"

#include <QString>

#include <vector>

namespace tessarine {

// Whether an announcement is meant for this installation (the paid audience).
bool announcement_for_audience(const Json& announcement);

// The stored list as the panel shows it: objects only, for this audience, newest
// first, at most MAX_SHOWN_ANNOUNCEMENTS. Empty when the list is absent or no array.
std::vector<Json> announcements_to_show(const Json* stored);

struct AnnouncementBadge {
    QString label_text;  // rich text: badge markup and the message
    QString button_color;
};
// The badge rule. The message goes in unescaped, cut to MAX_SHOWN_MESSAGE_CHARS; only
// markup that would make the label fetch images or style sheets is reduced to its plain
// text.
AnnouncementBadge announcement_badge(const Json& announcement);

// The link target of an item; empty when `url` is false or not a text.
QString announcement_url(const Json& announcement);

}  // namespace tessarine
