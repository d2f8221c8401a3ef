#pragma once

#include <QRegularExpression>
#include <QString>

namespace tessarine::test {

// Style sheets whose white space is immaterial are compared without it.
inline QString without_blanks(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

}  // namespace tessarine::test
