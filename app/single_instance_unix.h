#pragma once

#include <QString>
#include <QStringList>

namespace tessarine {

// The lock files of the Unix instance lock, in order: in the settings folder with the
// machine's name in the file's name (a home folder shared by several machines must not
// let one machine's clock lock out the others), in XDG_RUNTIME_DIR and in the temporary
// folder; only in folders that are the user's own, each folder once.
QStringList lock_file_paths(const QString& key, const QString& settings_folder);

}  // namespace tessarine
