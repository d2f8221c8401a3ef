#pragma once

#include "settings/json_record.h"

#include <cstddef>
#include <optional>
#include <string>

namespace tessarine {

// A JSON string literal in plain ASCII: everything outside U+0020..U+007E is
// escaped with lower-case hex, characters above U+FFFF as surrogate pairs.
// Bytes that are no valid UTF-8 are written as U+FFFD.
void append_json_string(std::string& out, const std::string& utf8);

// The settings file's layout: nlohmann's pretty form with four-space indentation in plain
// ASCII (as append_json_string writes texts), CR LF between lines and none after the
// last, "{}" and "[]" for empty containers.
std::string write_pretty_json(const Json& value);

// The same, or nothing once the text would grow past `limit` bytes (it stops growing
// there rather than building a text that is refused anyway).
std::optional<std::string> write_pretty_json_within(const Json& value, std::size_t limit);

}  // namespace tessarine
