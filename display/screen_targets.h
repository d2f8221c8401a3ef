#pragma once

#include "settings/json_record.h"

#include <QString>

#include <optional>
#include <vector>

namespace tessarine {

// The display key of the primary screen: its position in the screen list, "0" when the
// primary screen is not in the list (position -1).
QString primary_idx_str(int primary_position);

// Whether two stored `monitor` values differ, compared as stored (nullptr: absent).
bool monitor_values_differ(const Json* a, const Json* b);

// A `monitor` value read as a display position: decimal text with blanks, a sign and
// leading zeros; a JSON number by its integer part; true and false as 1 and 0.
// nullopt for anything else.
std::optional<long long> monitor_value_as_index(const Json& value);

struct DisplayTarget {
    int screen = 0;  // position in the screen list
    QString key;     // its display key
};

// The windows a `monitor` value asks for (nullptr: absent). "all" gives every screen;
// a position in range gives that screen; anything else gives the primary screen.
std::vector<DisplayTarget> resolve_display_targets(const Json* monitor, int screen_count,
                                                   int primary_position);

}  // namespace tessarine
