/*
 * Turns a stored monitor value into the screens to show on, each a position paired with its
 * decimal key. resolve_display_targets matches "all" itself, passes other values through
 * monitor_value_as_index and falls back to the primary screen when no position in range results,
 * so the list is empty only when there are no screens.
 */
#include "display/screen_targets.h"

#include <cmath>
#include <limits>

namespace tessarine {

namespace {
// The primary screen's position, 0 when it is not in the list.
int primary_index(int primary_position) {
    return primary_position < 0 ? 0 : primary_position;
}
}  // namespace

QString primary_idx_str(int primary_position) {
    return QString::number(primary_index(primary_position));
}

bool monitor_values_differ(const Json* a, const Json* b) {
    // Null means no value: two nulls are equal, and null differs from any present value.
    if (!a || !b) return a != b;
    return *a != *b;
}

std::optional<long long> monitor_value_as_index(const Json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    // is_number_integer() also holds for unsigned numbers, which are left to the next branch
    // because large ones would not fit the signed type.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<long long>::max()))
            return std::nullopt;
        return static_cast<long long>(n);
    }
    if (value.is_number_float()) {
        // Fractions are cut towards zero: 1.9 gives 1 and -0.5 gives 0. The bound stays below
        // 2^63, keeping the cast defined.
        const double d = std::trunc(value.get<double>());
        if (!std::isfinite(d) || std::fabs(d) > 9e18) return std::nullopt;
        return static_cast<long long>(d);
    }
    if (!value.is_string()) return std::nullopt;

    const QString text = to_qstring(value.get_ref<const std::string&>()).trimmed();
    int i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) ++i;
    if (i == text.size()) return std::nullopt;
    for (int k = i; k < text.size(); ++k) {
        // Only ASCII digits may follow the optional sign: " +2 " gives 2, "2.0" gives nothing.
        if (text[k] < QLatin1Char('0') || text[k] > QLatin1Char('9')) return std::nullopt;
    }
    bool ok = false;
    const long long n = text.toLongLong(&ok);
    // Overflow reads as a position far out of range, which selects the primary screen.
    if (!ok) return std::nullopt;
    return n;
}

std::vector<DisplayTarget> resolve_display_targets(const Json* monitor, int screen_count,
                                                   int primary_position) {
    std::vector<DisplayTarget> targets;
    if (screen_count <= 0) return targets;
    const QString primary_key = primary_idx_str(primary_position);
    const Json target = monitor ? *monitor : Json(to_utf8(primary_key));

    if (target.is_string() && target.get_ref<const std::string&>() == "all") {
        for (int i = 0; i < screen_count; ++i) targets.push_back({i, QString::number(i)});
        return targets;
    }
    const std::optional<long long> index = monitor_value_as_index(target);
    // The range is checked before narrowing to int; with two screens, 1 is taken while 2 and -1
    // fall through to the primary.
    if (index && *index >= 0 && *index < screen_count) {
        const int n = static_cast<int>(*index);
        targets.push_back({n, QString::number(n)});
        return targets;
    }
    targets.push_back({primary_index(primary_position), primary_key});
    return targets;
}

}  // namespace tessarine
