#pragma once

#include <QByteArray>
#include <QString>

namespace tessarine {

// Writes `bytes` to a new temporary file of ours beside `path`, flushes it to the disk and
// renames it over `path`. True only when every step succeeded; otherwise the temporary is
// gone and `path` holds what it held before. A file this makes is readable by its owner
// only (Unix). A link to a regular file is followed, so the link stays.
// With `keep_old_as`, the former file is renamed to that name first (when there is one).
bool replace_file_durably(const QString& path, const QByteArray& bytes,
                          const QString& keep_old_as = QString());

// True for the names of the temporaries that replace_file_durably makes for a file named
// `target_name`; no name a user would pick looks like one.
bool is_own_temporary_name(const QString& name, const QString& target_name);

// Creates `folder` with any missing parents. On Unix each folder made here is private to
// its owner (0700); folders that exist are left as they are.
bool make_folder(const QString& folder);

// The user's home folder: HOME, or on Unix the user database's entry when HOME is unset
// or empty (as after `env -i`), where Qt would answer "/".
QString home_folder();

}  // namespace tessarine
