#pragma once

#include <QIcon>
#include <QString>

namespace tessarine {

// The only way to the resource files: beside the executable in a packaged build, in
// the working directory in a development build. Existence is not tested.
QString get_resource_path(const QString& relative_path);

// "icon.ico" when it exists, else "icon.png"; empty when neither exists.
QString app_icon_file();
// The icon of that file, or a null icon.
QIcon app_icon();

}  // namespace tessarine
