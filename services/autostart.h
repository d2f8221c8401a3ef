#pragma once

#include <optional>

class QString;

namespace tessarine {

// Registers (true) or removes (false) the program's start at logon. A development build
// returns at once; a packaged build passes the running executable to the platform
// layer. Failures are silent.
void update_autostart_registry(bool enable);

// At start-up: when `autostart` is on and the logon entry is missing or names another
// program than the running one (after an uninstall, or a moved folder), writes it as
// Save does. With `autostart` off nothing is touched. A development build returns at
// once. True when it wrote.
bool restore_autostart_entry(bool autostart);

// The same for the executable given.
bool restore_autostart_entry(bool autostart, const QString& exe_path);

// The rule behind it, with the entry as stored (none when absent).
bool autostart_entry_needs_writing(bool autostart, const std::optional<QString>& stored,
                                   const QString& exe_path);

// The platform layer, with the executable given: the Run key value "Tessarine" on
// Windows, the freedesktop autostart entry on Linux. Returns true when the entry is in
// the wanted state afterwards; an entry that was already absent counts as removed.
bool set_autostart_entry(bool enable, const QString& exe_path);

// The entry as stored, or none when there is none (or it cannot be read).
std::optional<QString> stored_autostart_entry();

// What set_autostart_entry(true, exe_path) stores.
QString autostart_entry_for(const QString& exe_path);

// Whether a stored entry starts `exe_path`. What else it holds is left to the user and
// their desktop (on Linux, a session manager's own keys such as Hidden).
bool autostart_entry_names(const QString& stored, const QString& exe_path);

}  // namespace tessarine
