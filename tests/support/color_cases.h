#pragma once

#include <QByteArray>
#include <QColor>
#include <QTest>

namespace tessarine::test {

// One table of stored colour values for the overlay's and the editor's tests, so that both
// read every value alike. Columns: "value", the member's JSON text (empty: no member), and
// "colour", what it stands for (invalid: the field's default).
inline void add_color_rows() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QColor>("colour");
    const QColor c(0xa1, 0xb2, 0xc3);
    const QColor green(0, 255, 0);
    QTest::newRow("lower case") << QByteArray("\"#a1b2c3\"") << c;
    QTest::newRow("upper case") << QByteArray("\"#A1B2C3\"") << c;
    QTest::newRow("a blank after") << QByteArray("\"#00ff00 \"") << green;
    QTest::newRow("alpha digits after") << QByteArray("\"#a1b2c3ff\"") << c;
    QTest::newRow("any text after") << QByteArray("\"#00ff00 green\"") << green;
    QTest::newRow("too short") << QByteArray("\"#a1b2c\"") << QColor();
    QTest::newRow("no hash") << QByteArray("\"a1b2c3d\"") << QColor();
    QTest::newRow("full-width hash") << QByteArray(
                                            "\"\xef\xbc\x83"
                                            "00ff00\"")
                                     << QColor();
    QTest::newRow("not hex") << QByteArray("\"#a1b2g3\"") << QColor();
    QTest::newRow("a name") << QByteArray("\"green\"") << QColor();
    QTest::newRow("empty") << QByteArray("\"\"") << QColor();
    QTest::newRow("a number") << QByteArray("65280") << QColor();
    QTest::newRow("a list") << QByteArray("[\"#00ff00\"]") << QColor();
    QTest::newRow("absent") << QByteArray() << QColor();
}

}  // namespace tessarine::test
