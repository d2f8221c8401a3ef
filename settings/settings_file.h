#pragma once

#include "settings/settings.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <mutex>
#include <optional>

namespace tessarine {

// The folder is "Tessarine" under APPDATA, else ".Tessarine" in the home folder.
// Creates the folder when missing; a folder that cannot be made is not an error here
// (the saves that follow fail quietly instead).
QString get_settings_path();

// The path fixed at the first call (start-up calls it before anything else), so a
// later change of APPDATA has no effect.
const QString& SETTINGS_FILE();

// Far above any real settings file (5 000 clocks take about 1 MB), and low enough that
// every copy of what it holds stays cheap; a larger file is not read, and a save that
// would write more fails.
constexpr qint64 MAX_SETTINGS_FILE_BYTES = qint64(8) * 1024 * 1024;

// The caps in force, MAX_SETTINGS_FILE_BYTES and MAX_JSON_VALUES unless a test lowered
// them to show the rules on small files.
qint64 settings_file_cap();
void set_settings_file_cap(qint64 bytes);
std::size_t settings_value_cap();
void set_settings_value_cap(std::size_t values);

// Whether `settings` can be saved and read back as it is: its written form within the
// byte cap, its values within the value cap and its clock texts within
// MAX_CLOCK_TEXT_CHARS. The load accepts only such a record, and
// the save writes only such a record, so whatever is saved from an accepted file is
// accepted again.
bool within_settings_caps(const AppSettings& settings);

// The characters of every display's clock names and separator together, at most. The
// editor lays out each field's whole text, about 70 bytes a character once shown; a person
// types nothing near this, and five names of 32 767 characters fit.
constexpr std::size_t MAX_CLOCK_TEXT_CHARS = 262144;
// Those characters in `settings` (Unicode code points of the texts as stored).
std::size_t clock_text_chars(const AppSettings& settings);

// Loads, migrates and merges the file, assigning a client id where it has none.
// An absent or unparsable file, or one whose record is not within_settings_caps(), is
// replaced by fresh defaults; its bytes are kept beside it as "<file>.bak" first. What
// cannot be read at all (no regular file, too large, not to be opened) is left alone: fresh
// defaults in memory, with one client id for the life of the process. A write that fails
// leaves the file as it was and the record in memory. In a folder that is not the user's
// own (folder_is_users_own) the file is read only when it is the user's own regular file,
// no link and under one name, and nothing is written. Never fails.
AppSettings load_settings(const QString& path = SETTINGS_FILE());

// Replaces the whole file atomically and durably, making its folder again when it has
// gone. Returns false when not every byte reached the disk, when the record is not
// within_settings_caps(), or when the folder (or a link's target's) is not the user's own;
// the former file is then unchanged. A former file that the load would not take is kept
// as "<file>.bak".
bool save_settings(const AppSettings& settings, const QString& path = SETTINGS_FILE());

// Removes the temporary files that saves killed midway left beside the settings file,
// a link's target and the backup; only names that our own saves make, never a user's look-alike.
// Call it only while holding the instance lock: another instance's save may be under way.
void remove_stale_temporary_files(const QString& path = SETTINGS_FILE());

// The exact bytes save_settings writes.
QByteArray serialize_settings(const AppSettings& settings);

// A file's bytes parsed; `ok` is false when they are no readable settings object.
struct ParsedSettings {
    bool ok = false;
    Json object;
};
ParsedSettings parse_settings_bytes(const QByteArray& bytes);

// Applies the hover and display migrations and merges over the defaults.
AppSettings migrate_and_merge(Json loaded);

// True when the client id counts as unassigned (absent, "", null, false, 0, [] or {}).
bool client_id_missing(const AppSettings& settings);
QString new_client_id();

// Held by every load and save; recursive, since a load saves while holding it.
std::recursive_mutex& settings_file_mutex();

}  // namespace tessarine
