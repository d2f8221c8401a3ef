/*
 * Turns a JSON value into text by one recursive walk that appends to a single string. write_value
 * lays out the containers and hands member names and strings to append_string_within, which
 * decodes the UTF-8 and escapes it to ASCII. Both return false once the text is longer than the
 * limit, and the walk ends there with the text unfinished. The entry points without a limit pass
 * npos, which no string size exceeds, so they can ignore the result.
 */
#include "settings/json_writer.h"

namespace tessarine {

namespace {

constexpr char HEX[] = "0123456789abcdef";

void append_u_escape(std::string& out, unsigned unit) {
    out += "\\u";
    out += HEX[(unit >> 12) & 0xF];
    out += HEX[(unit >> 8) & 0xF];
    out += HEX[(unit >> 4) & 0xF];
    out += HEX[unit & 0xF];
}

// Decodes one UTF-8 sequence at s[i]; advances i. Invalid input gives U+FFFD.
char32_t next_code_point(const std::string& s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int len = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    // A sequence cut off by the end of the text. As with a bad continuation byte below, only the
    // lead byte is consumed and the bytes after it are decoded afresh: E3 followed by "A" gives
    // U+FFFD and then "A", so no valid character is swallowed.
    if (i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: E3 81 82 goes from 0x3 to 0xC1 to 0x3042.
        cp = (cp << 6) | (b & 0x3F);
    }
    // The smallest code point that needs each length, indexed by len. C0 AF decodes to 0x2F, which
    // is below 0x80, so this overlong form is refused. Such a sequence is complete, so it is
    // skipped whole and gives a single U+FFFD.
    static constexpr char32_t MIN_FOR_LEN[] = {0, 0, 0x80, 0x800, 0x10000};
    i += len;
    if (cp < MIN_FOR_LEN[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

void append_newline(std::string& out, int depth) {
    out += "\r\n";
    out.append(static_cast<std::size_t>(depth) * 4, ' ');
}

bool append_string_within(std::string& out, const std::string& utf8, std::size_t limit);

// False once `out` has grown past `limit`.
bool write_value(std::string& out, const Json& v, int depth, std::size_t limit) {
    switch (v.type()) {
        case Json::value_t::object: {
            if (v.empty()) {
                out += "{}";
                return out.size() <= limit;
            }
            out += '{';
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out += ',';
                first = false;
                append_newline(out, depth + 1);
                if (!append_string_within(out, it.key(), limit)) return false;
                out += ": ";
                if (!write_value(out, it.value(), depth + 1, limit)) return false;
            }
            append_newline(out, depth);
            out += '}';
            return out.size() <= limit;
        }
        case Json::value_t::array: {
            if (v.empty()) {
                out += "[]";
                return out.size() <= limit;
            }
            out += '[';
            bool first = true;
            for (const Json& item : v) {
                if (!first) out += ',';
                first = false;
                append_newline(out, depth + 1);
                if (!write_value(out, item, depth + 1, limit)) return false;
            }
            append_newline(out, depth);
            out += ']';
            return out.size() <= limit;
        }
        case Json::value_t::string:
            return append_string_within(out, v.get_ref<const std::string&>(), limit);
        default:
            // Literals and numbers: nlohmann's own form is plain decimal for integers.
            out += v.dump();
            return out.size() <= limit;
    }
}

// Escaping can make a text six times longer; the limit is checked as it grows.
bool append_string_within(std::string& out, const std::string& utf8, std::size_t limit) {
    out += '"';
    std::size_t i = 0;
    while (i < utf8.size()) {
        // Tested before each character, so a long string stops early. One character adds at most
        // 12 bytes, the length of an escaped surrogate pair, which bounds how far the text can
        // overshoot here.
        if (out.size() > limit) return false;
        const char32_t cp = next_code_point(utf8, i);
        // The short escapes use continue to go straight to the next character; only what leaves
        // the switch by break reaches the range tests below.
        switch (cp) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\b':
                out += "\\b";
                continue;
            case '\f':
                out += "\\f";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        if (cp >= 0x20 && cp <= 0x7E) {
            out += static_cast<char>(cp);
        } else if (cp <= 0xFFFF) {
            append_u_escape(out, cp);
        } else {
            // The 20 bits left after the subtraction are split into two halves of ten. U+1F600
            // gives v = 0xF600, hence 0xD83D and 0xDE00.
            const char32_t v = cp - 0x10000;
            append_u_escape(out, 0xD800 + (v >> 10));
            append_u_escape(out, 0xDC00 + (v & 0x3FF));
        }
    }
    out += '"';
    return out.size() <= limit;
}

}  // namespace

void append_json_string(std::string& out, const std::string& utf8) {
    append_string_within(out, utf8, std::string::npos);
}

std::string write_pretty_json(const Json& value) {
    std::string out;
    write_value(out, value, 0, std::string::npos);
    return out;
}

std::optional<std::string> write_pretty_json_within(const Json& value, std::size_t limit) {
    std::string out;
    if (!write_value(out, value, 0, limit)) return std::nullopt;
    return out;
}

}  // namespace tessarine
