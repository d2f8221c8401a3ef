#include "settings/json_reader.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

namespace tessarine {

namespace {

constexpr std::string_view LARGEST_DOUBLE = "1.7976931348623157e308";

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_number_char(char c) {
    return is_digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// The decimal exponent of a number's first significant digit (123 gives 2, 0.05 gives
// -2), saturated far beyond a double's range. Only asked of tokens that a double cannot
// hold, to tell overflow (positive) from underflow.
long long decimal_magnitude(std::string_view token) {
    std::size_t i = token.empty() || token[0] != '-' ? 0 : 1;
    long long int_digits = 0, first_significant = 0;
    bool found = false;
    for (; i < token.size() && is_digit(token[i]); ++i) {
        if (!found && token[i] != '0') {
            found = true;
            first_significant = int_digits;
        }
        ++int_digits;
    }
    long long magnitude = found ? int_digits - first_significant - 1 : 0;
    if (i < token.size() && token[i] == '.') {
        ++i;
        for (long long k = 1; i < token.size() && is_digit(token[i]); ++i, ++k) {
            if (!found && token[i] != '0') {
                found = true;
                magnitude = -k;
            }
        }
    }
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        const bool negative = i < token.size() && token[i] == '-';
        if (i < token.size() && (token[i] == '-' || token[i] == '+')) ++i;
        long long exponent = 0;
        for (; i < token.size() && is_digit(token[i]); ++i)
            exponent = std::min(exponent * 10 + (token[i] - '0'), 1000000000LL);
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude;
}

bool overflows_double(std::string_view token) {
    double value = 0;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    return result.ec == std::errc::result_out_of_range && decimal_magnitude(token) > 0;
}

}  // namespace

std::size_t json_value_count(const Json& value) {
    std::size_t count = 1;
    if (value.is_object()) {
        for (const auto& member : value.items()) count += 1 + json_value_count(member.value());
    } else if (value.is_array()) {
        for (const Json& element : value) count += json_value_count(element);
    }
    return count;
}

std::optional<Json> parse_json_text(std::string_view text, std::size_t max_values) {
    // One pass outside the strings: depth of nesting, the number of values, and numbers a
    // double cannot hold.
    // The text is copied only when such a number must be replaced.
    std::string replaced;
    std::size_t copied_up_to = 0;
    int depth = 0;
    std::size_t values = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
            continue;
        }
        // Outside strings, "t", "f" and "n" begin the literals and occur nowhere else
        // (an exponent's "e" is taken with its number below).
        if (c == '"' || c == '{' || c == '[' || c == '-' || is_digit(c) || c == 't' || c == 'f' ||
            c == 'n') {
            if (++values > max_values) return std::nullopt;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > MAX_JSON_DEPTH) return std::nullopt;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '-' || is_digit(c)) {
            std::size_t end = i + 1;
            while (end < text.size() && is_number_char(text[end])) ++end;
            const std::string_view token = text.substr(i, end - i);
            if (overflows_double(token)) {
                replaced.append(text.substr(copied_up_to, i - copied_up_to));
                if (token[0] == '-') replaced += '-';
                replaced.append(LARGEST_DOUBLE);
                copied_up_to = end;
            }
            i = end - 1;
        }
    }
    if (copied_up_to > 0) {
        replaced.append(text.substr(copied_up_to));
        text = replaced;
    }
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

}  // namespace tessarine
