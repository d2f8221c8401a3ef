#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QFile;

namespace tessarine {

// The file system as the program uses it. The platform parts live in
// file_system_unix.cpp and file_system_windows.cpp, one of which the build takes.

// Writes `bytes` to a new temporary file of ours beside `path`, flushes it to the disk and
// renames it over `path`. True only when every step succeeded; otherwise the temporary is
// gone and `path` holds what it held before. A file this makes is readable by its owner
// only (Unix). A link to a regular file is followed, so the link stays.
// With `keep_old_as`, the former file (when there is one) becomes that file; at every
// moment `path` or `keep_old_as` holds it, and a failure brings the former
// `keep_old_as` back.
bool replace_file_durably(const QString& path, const QByteArray& bytes,
                          const QString& keep_old_as = QString());

// The file that replace_file_durably(path) replaces, beside which its temporaries lie:
// the target of a link to a regular file or to nothing yet, else `path` itself.
QString replaced_file(const QString& path);

// Removes the temporaries that replace_file_durably left beside `file` when it was cut
// short (only names it makes, never a user's look-alike).
void remove_own_temporaries(const QString& file);

// True for the names of the temporaries that replace_file_durably makes for a file named
// `target_name`; no name a user would pick looks like one.
bool is_own_temporary_name(const QString& name, const QString& target_name);

// True when no other user (root aside) can create, replace or remove anything in
// `folder` or on the way to it: every folder from the root down and every link followed
// belongs to the user or root, and is writable by no one else unless sticky; the folder
// itself is the user's and writable by the user alone. Always true on Windows.
bool folder_is_users_own(const QString& folder);

// For tests: called before each rename or link that replace_file_durably makes, with
// its two paths; returning false makes that step fail. An empty hook removes it.
using FileStepHook = std::function<bool(const QString& from, const QString& to)>;
void set_file_step_hook(FileStepHook hook);

// Creates `folder` with any missing parents. On Unix each folder made here is private to
// its owner (0700); folders that exist are left as they are.
bool make_folder(const QString& folder);

// The user's home folder: HOME, or on Unix the user database's entry when HOME is unset
// or empty (as after `env -i`), where Qt would answer "/".
QString home_folder();

// Opens `file` for reading when `path` is a regular file of at most `cap` bytes. A FIFO
// would block and a device (a link to /dev/zero) never ends, so neither is opened. With
// `only_own` (Unix), only the user's own file, no link and under one name, is opened.
bool open_regular_file(const QString& path, qint64 cap, bool only_own, QFile& file);

}  // namespace tessarine
