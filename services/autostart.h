#pragma once

class QString;

namespace tessarine {

// Registers (true) or removes (false) the program's start at logon. A development build
// returns at once; a packaged build passes the running executable to the platform
// layer. Failures are silent.
void update_autostart_registry(bool enable);

// The platform layer, with the executable given: the Run key value "Tessarine" on
// Windows, the freedesktop autostart entry on Linux. Returns true when the entry is in
// the wanted state afterwards; an entry that was already absent counts as removed.
bool set_autostart_entry(bool enable, const QString& exe_path);

}  // namespace tessarine
