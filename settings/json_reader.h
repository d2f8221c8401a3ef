#pragma once

#include "settings/json_record.h"

#include <optional>
#include <string_view>

namespace tessarine {

// Deeper nesting is refused: copying and writing a JSON value recurse, and a hand-made
// file of a few hundred kilobytes could otherwise overflow the stack (Windows gives the
// main thread 1 MB).
constexpr int MAX_JSON_DEPTH = 256;

// Parses JSON text as the program's files and replies are read. nullopt when the text is
// not well-formed or nests arrays and objects deeper than MAX_JSON_DEPTH. A number beyond
// a double's range reads as the largest finite double of its sign instead of making the
// whole text unreadable; readers of a member then see a value out of range and use their
// fallback.
std::optional<Json> parse_json_text(std::string_view text);

}  // namespace tessarine
