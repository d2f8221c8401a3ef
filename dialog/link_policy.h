#pragma once

class QString;
class QUrl;

namespace tessarine {

// An http or https address with a host, or a mail address; anything else (file:, UNC
// paths, smb:, custom schemes) is refused.
bool link_allowed(const QUrl& target);

// Opens `url` with the desktop's handler when link_allowed lets it.
bool open_announcement_url(const QString& url);

}  // namespace tessarine
