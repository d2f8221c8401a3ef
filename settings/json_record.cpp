/*
 * Looks members up in JSON objects and turns them into plain C++ values, and converts between the
 * UTF-8 of the JSON library and QString. The typed readers get their member from json_member and
 * test its type before fetching it, since nlohmann's get throws on a type that does not fit.
 */
#include "settings/json_record.h"

#include <QStringDecoder>

#include <cmath>
#include <limits>

namespace tessarine {

const Json* json_member(const Json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    // Points into obj's own storage. An ordered object keeps its members in a vector, so adding or
    // erasing a member can leave the pointer dangling.
    return it == obj.end() ? nullptr : &*it;
}

bool json_truthy(const Json* value) {
    return value && json_truthy(*value);
}

bool json_truthy(const Json& value) {
    switch (value.type()) {
        case Json::value_t::boolean:
            return value.get<bool>();
        case Json::value_t::number_integer:
            return value.get<std::int64_t>() != 0;
        case Json::value_t::number_unsigned:
            return value.get<std::uint64_t>() != 0;
        case Json::value_t::number_float:
            return value.get<double>() != 0.0;
        case Json::value_t::string:
            return !value.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
        case Json::value_t::binary:
            return !value.empty();
        case Json::value_t::null:
        case Json::value_t::discarded:
            break;
    }
    return false;
}

bool json_bool(const Json& obj, const char* key, bool fallback) {
    const Json* v = json_member(obj, key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

int json_int(const Json& obj, const char* key, int fallback) {
    const Json* v = json_member(obj, key);
    if (!v) return fallback;
    // is_number_integer holds for unsigned numbers too. They are left to the next branch, because
    // 18446744073709551615 read as int64_t would become -1 and pass the range test.
    if (v->is_number_integer() && !v->is_number_unsigned()) {
        const auto n = v->get<std::int64_t>();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return fallback;
        return static_cast<int>(n);
    }
    if (v->is_number_unsigned()) {
        const auto n = v->get<std::uint64_t>();
        return n > static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                   ? fallback
                   : static_cast<int>(n);
    }
    if (v->is_number_float()) {
        // Truncated before the range test, so 2147483647.9 still gives 2147483647 and -0.5 gives
        // 0. The test must come before the cast, which is undefined for a double outside the int
        // range.
        const double d = std::trunc(v->get<double>());
        if (!std::isfinite(d) || d < std::numeric_limits<int>::min() ||
            d > std::numeric_limits<int>::max())
            return fallback;
        return static_cast<int>(d);
    }
    return fallback;
}

QString json_string(const Json& obj, const char* key, const QString& fallback) {
    const Json* v = json_member(obj, key);
    return v && v->is_string() ? to_qstring(v->get_ref<const std::string&>()) : fallback;
}

QString to_qstring(const std::string& utf8) {
    // QString::fromUtf8 drops a leading U+FEFF; a text is read as stored.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

std::string to_utf8(const QString& text) {
    return text.toStdString();
}

}  // namespace tessarine
