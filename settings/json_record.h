#pragma once

#include "settings/defaults.h"
#include "settings/indexed_map.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <string>

namespace tessarine {

// Keeps member order, which the settings file relies on, and finds a member by name in
// constant time however many an object holds.
using Json = nlohmann::basic_json<IndexedMap>;

// Typed reads that never throw: a missing member or a value of the wrong JSON
// type (a hand-edited file) yields the fallback.
bool json_bool(const Json& obj, const char* key, bool fallback);
// Integers read as such; a number with a fraction counts by its integer part.
// Anything else, or a number beyond the int range, yields the fallback.
int json_int(const Json& obj, const char* key, int fallback);
QString json_string(const Json& obj, const char* key, const QString& fallback);
// The member, or nullptr when the object lacks it (or is no object at all).
const Json* json_member(const Json& obj, const char* key);
// Truth of a JSON value: false, null, 0, "" and empty arrays and objects are false,
// everything else true ("false" and "0" included). An absent member (nullptr) is false.
bool json_truthy(const Json* value);
bool json_truthy(const Json& value);

QString to_qstring(const std::string& utf8);
std::string to_utf8(const QString& text);

// A settings record: one JSON object, copied deeply with the record.
class JsonRecord {
  public:
    JsonRecord() : data(Json::object()) {}
    explicit JsonRecord(Json obj) : data(obj.is_object() ? std::move(obj) : Json::object()) {}

    bool has(const char* key) const { return json_member(data, key) != nullptr; }
    const Json* get(const char* key) const { return json_member(data, key); }
    // Typed reads of a member of the defaults table, with its fallback.
    bool read(const BoolField& f) const { return json_bool(data, f.key, f.fallback); }
    int read(const IntField& f) const { return json_int(data, f.key, f.fallback); }
    QString read(const TextField& f) const {
        return json_string(data, f.key, QString::fromUtf8(f.fallback));
    }
    // Sets a member in place; a new member goes to the end.
    void set(const char* key, Json value) { data[key] = std::move(value); }

    bool operator==(const JsonRecord& other) const { return data == other.data; }
    bool operator!=(const JsonRecord& other) const { return !(*this == other); }

    Json data;
};

}  // namespace tessarine
