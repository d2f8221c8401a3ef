#pragma once

// The steps of a durable replacement that differ by platform, one source file per
// platform (file_system_unix.cpp, file_system_windows.cpp); file_system.cpp puts them
// together and calls the test hook before each rename or link.

#include <QByteArray>
#include <QString>

namespace tessarine::native_files {

// The file a write to `path` replaces: a link to a regular file is written through, as an
// editor would, and so is a link to nothing yet (the name its links end at); anything
// else at the path (a link to a device or a folder, a loop of links) is replaced itself.
QString final_path(const QString& path);

// Renames `from` over `to`, replacing it.
bool move_over(const QString& from, const QString& to);

// A second name `to` for the file `from`. `name_taken` tells that `to` exists already.
bool link_file(const QString& from, const QString& to, bool& name_taken);

void remove_file(const QString& path);

// Whether anything, a dangling link included, stands at `path`.
bool exists(const QString& path);

// Creates the new file `temporary` (readable by its owner only), writes every byte and
// flushes it to the disk; on failure nothing is left. `name_taken` tells that the name
// exists already.
bool write_temporary(const QString& temporary, const QByteArray& bytes, bool& name_taken);

// Makes the renames in the folder of `path` durable.
bool sync_folder_of(const QString& path);

}  // namespace tessarine::native_files
