#pragma once

#include "settings/json_record.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace tessarine {

// Deeper nesting is refused: copying and writing a JSON value recurse, and a hand-made
// file of a few hundred kilobytes could otherwise overflow the stack (Windows gives the
// main thread 1 MB).
constexpr int MAX_JSON_DEPTH = 256;

// A text with more values than this (member names count as values too) is refused before
// anything is built: every value costs memory in each copy of the settings the program
// holds (the live record, the dialog's snapshot and working copies). 5 000 clocks of four
// members take 45 000.
constexpr std::size_t MAX_JSON_VALUES = 250000;

// Parses JSON text as the program's files and replies are read. nullopt when the text is
// not well-formed, nests arrays and objects deeper than MAX_JSON_DEPTH or holds more than
// `max_values` values. A number beyond
// a double's range reads as the largest finite double of its sign instead of making the
// whole text unreadable; readers of a member then see a value out of range and use their
// fallback.
std::optional<Json> parse_json_text(std::string_view text,
                                    std::size_t max_values = MAX_JSON_VALUES);

// Whether parse_json_text would read `text` as an object, told without building it.
bool is_json_object_text(std::string_view text, std::size_t max_values = MAX_JSON_VALUES);

// The values of `value` counted as parse_json_text counts them in its text: every object,
// array and scalar, and every member name.
std::size_t json_value_count(const Json& value);

}  // namespace tessarine
