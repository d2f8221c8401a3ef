#include "dialog/link_policy.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace tessarine {

bool link_allowed(const QUrl& target) {
    const QString scheme = target.scheme().toLower();
    const bool web = (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
                     !target.host().isEmpty();
    // A mail link goes to the mail client, as the footer's does; it names no file.
    const bool mail = scheme == QLatin1String("mailto") && !target.path().isEmpty();
    return target.isValid() && (web || mail);
}

bool open_announcement_url(const QString& url) {
    const QUrl target(url);
    if (!link_allowed(target)) return false;
    return QDesktopServices::openUrl(target);
}

}  // namespace tessarine
