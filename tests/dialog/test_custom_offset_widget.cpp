/*
 * Checks a small hour-offset control through its public calls, its two buttons and its label. Two
 * of the checks come as a pair: a table slot lists rows, and the matching slot builds a widget
 * from one row's start value, then compares the number, the shown text and, for presses, how often
 * valueChanged fired. The rows fix the rule that stepping stops at 23 in either direction, while a
 * start value outside that range is kept and can only step back towards it.
 */
#include "dialog/custom_offset_widget.h"
#include "support/test_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace tessarine;
using tessarine::test::without_blanks;

class TestCustomOffsetWidget : public QObject {
    Q_OBJECT

  private slots:
    void texts_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("positive") << 9 << "+9h";
        QTest::newRow("negative, ASCII minus") << -5 << "-5h";
        QTest::newRow("zero") << 0 << QString::fromUtf8("±0h");
        QTest::newRow("+1") << 1 << "+1h";
        QTest::newRow("-1") << -1 << "-1h";
        QTest::newRow("stored beyond range shown unchanged") << 30 << "+30h";
    }
    void texts() {
        QFETCH(int, value);
        QFETCH(QString, text);
        CustomOffsetWidget w(value);
        QCOMPARE(w.value(), value);
        QCOMPARE(w.get_text(), text);
        QCOMPARE(w.findChild<QLabel*>("lbl")->text(), text);
    }

    // Presses go through the real buttons, found by name.
    void steps_data() {
        // Plus acts only below 23 and minus only above -23. So 30 with minus gives 29, not 23: an
        // out-of-range value is walked back an hour at a time instead of being clamped. A refused
        // press must emit nothing.
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("emissions");
        QTest::newRow("plus from 0") << 0 << "btn_plus" << 1 << "+1h" << 1;
        QTest::newRow("minus from 0") << 0 << "btn_minus" << -1 << "-1h" << 1;
        QTest::newRow("minus to 0") << 1 << "btn_minus" << 0 << QString::fromUtf8("±0h") << 1;
        QTest::newRow("plus at +23 does nothing") << 23 << "btn_plus" << 23 << "+23h" << 0;
        QTest::newRow("minus at -23 does nothing") << -23 << "btn_minus" << -23 << "-23h" << 0;
        QTest::newRow("plus to +23") << 22 << "btn_plus" << 23 << "+23h" << 1;
        QTest::newRow("above range steps down") << 30 << "btn_minus" << 29 << "+29h" << 1;
        QTest::newRow("above range, plus refused") << 30 << "btn_plus" << 30 << "+30h" << 0;
        QTest::newRow("below range steps up") << -30 << "btn_plus" << -29 << "-29h" << 1;
        QTest::newRow("below range, minus refused") << -30 << "btn_minus" << -30 << "-30h" << 0;
    }
    void steps() {
        QFETCH(int, start);
        QFETCH(QString, button);
        QFETCH(int, value);
        QFETCH(QString, text);
        QFETCH(int, emissions);
        CustomOffsetWidget w(start);
        QSignalSpy spy(&w, &CustomOffsetWidget::valueChanged);
        auto* pressed = w.findChild<QPushButton*>(button);
        QVERIFY(pressed);
        QTest::mouseClick(pressed, Qt::LeftButton);
        QCOMPARE(w.value(), value);
        QCOMPARE(w.findChild<QLabel*>("lbl")->text(), text);
        QCOMPARE(spy.count(), emissions);
    }

    void many_steps_stop_at_the_bound() {
        CustomOffsetWidget w;
        QSignalSpy spy(&w, &CustomOffsetWidget::valueChanged);
        // The first 23 calls go from 0 to 23 and emit once each; the other 7 are refused silently.
        for (int i = 0; i < 30; ++i) w.increase();
        QCOMPARE(w.value(), 23);
        QCOMPARE(spy.count(), 23);
        // From 23 down to -23 is 46 steps, so 14 of the 60 calls are refused. The spy is not
        // cleared in between, hence the sum, 69.
        for (int i = 0; i < 60; ++i) w.decrease();
        QCOMPARE(w.value(), -23);
        QCOMPARE(spy.count(), 23 + 46);
    }

    void looks() {
        CustomOffsetWidget w(-5);
        auto* minus = w.findChild<QPushButton*>("btn_minus");
        auto* plus = w.findChild<QPushButton*>("btn_plus");
        auto* lbl = w.findChild<QLabel*>("lbl");
        QVERIFY(minus && plus && lbl);
        // The buttons carry the fullwidth signs U+FF0D and U+FF0B, while the label's text uses the
        // ASCII ones.
        QCOMPARE(minus->text(), QString::fromUtf8("\uff0d"));
        QCOMPARE(plus->text(), QString::fromUtf8("\uff0b"));
        QCOMPARE(minus->minimumSize(), QSize(24, 24));
        QCOMPARE(minus->maximumSize(), QSize(24, 24));
        QCOMPARE(plus->maximumSize(), QSize(24, 24));
        QCOMPARE(lbl->minimumWidth(), 40);
        QCOMPARE(lbl->maximumWidth(), 40);
        QCOMPARE(lbl->alignment(), Qt::AlignCenter);
        QCOMPARE(without_blanks(lbl->styleSheet()),
                 without_blanks("background-color: #f9fafb; border: 1px solid #d1d5db; "
                                "border-radius: 4px;"));
        // The parts need 24 + 4 + 40 + 4 + 24 = 96 pixels, which fits the fixed 100 only because
        // the layout has no margins.
        QCOMPARE(w.minimumWidth(), 100);
        QCOMPARE(w.maximumWidth(), 100);

        auto* layout = qobject_cast<QHBoxLayout*>(w.layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(layout->spacing(), 4);
        QCOMPARE(layout->count(), 3);
        QCOMPARE(layout->itemAt(0)->widget(), minus);
        QCOMPARE(layout->itemAt(1)->widget(), lbl);
        QCOMPARE(layout->itemAt(2)->widget(), plus);
    }
};

// The moc include below is needed because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestCustomOffsetWidget)
#include "test_custom_offset_widget.moc"
