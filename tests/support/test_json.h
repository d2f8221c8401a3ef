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

}  // namespace tessarine::test
