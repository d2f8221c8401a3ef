#pragma once

#include "settings/json_record.h"

#include <QByteArray>

namespace tessarine::test {

// JSON written with single quotes, to keep test tables readable.
inline QByteArray q(const char* text) {
    return QByteArray(text).replace('\'', '"');
}
inline Json json_of(const char* text) {
    return Json::parse(q(text).toStdString());
}
inline QByteArray dumped(const Json& value) {
    return QByteArray::fromStdString(value.dump());
}

// A reply whose announcements sit `depth` levels deep: the reply object is the first
// level, the announcements array the second.
inline QByteArray nested_announcements(int depth) {
    return "{\"announcements\":" + QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']') + "}";
}

}  // namespace tessarine::test
