#pragma once

namespace tessarine {

// SIGTERM, SIGINT and SIGHUP (as at logout) end the program as the tray menu's Exit
// does: the event loop quits, so the exit code is 0, the instance lock is given back and
// nothing is written. One that the program inherited ignored (nohup) stays ignored.
// Nothing to do on Windows.

// Catches the signals; until the notifier below exists they are only noted. Call first
// in main, so that a signal during start-up is not lost.
void catch_termination_signals();
// Whether one of those signals has come.
bool termination_requested();
// From now on a signal quits the event loop (a signal that came earlier quits it as soon
// as it runs). Needs the application object.
void quit_on_termination_signals();

}  // namespace tessarine
