/*
 * Checks how a stored `monitor` value turns into a list of screens, and when two stored values
 * count as different. Both tests are driven by tables whose values are written as JSON text,
 * turned into optional values and handed over as pointers, null standing for an absent member. The
 * first table varies the screen count and the primary index as well; the second needs neither,
 * because it compares the values themselves.
 */
#include "display/screen_targets.h"
#include "support/test_json.h"

#include <QTest>

using namespace tessarine;
using tessarine::test::json_of;

// Makes the vector known to Qt's meta-type system, so that it can be the type of the "expected"
// column.
Q_DECLARE_METATYPE(std::vector<tessarine::DisplayTarget>)

namespace {
using Targets = std::vector<DisplayTarget>;
// A `monitor` value written as the JSON it is stored as; "absent" for no member.
std::optional<Json> value_of(const QByteArray& text) {
    // Absent is not the same as a JSON null: it yields no value at all, while the text null yields
    // a value that holds null.
    if (text == "absent") return std::nullopt;
    return json_of(text.constData());
}
}  // namespace

class TestScreenTargets : public QObject {
    Q_OBJECT

  private slots:
    void resolve_data() {
        QTest::addColumn<QByteArray>("monitor");
        QTest::addColumn<int>("screens");
        QTest::addColumn<int>("primary");
        QTest::addColumn<Targets>("expected");
        // A target's key is its screen index as plain text. Fallback rows mostly set primary to 1,
        // so that falling back can be told from merely choosing screen 0.
        const Targets s0{{0, "0"}}, s1{{1, "1"}};
        QTest::newRow("all, three screens")
            << QByteArray("'all'") << 3 << 0 << Targets{{0, "0"}, {1, "1"}, {2, "2"}};
        QTest::newRow("primary") << QByteArray("'primary'") << 2 << 0 << s0;
        QTest::newRow("primary is second") << QByteArray("'primary'") << 2 << 1 << s1;
        QTest::newRow("absent uses the primary index") << QByteArray("absent") << 2 << 1 << s1;
        QTest::newRow("primary not listed reads 0") << QByteArray("'primary'") << 2 << -1 << s0;
        // With one screen only index 0 exists, so 1 is out of range and the primary screen is
        // used.
        QTest::newRow("1 with one screen") << QByteArray("'1'") << 1 << 0 << s0;
        QTest::newRow("-1") << QByteArray("'-1'") << 2 << 1 << s1;
        QTest::newRow("abc") << QByteArray("'abc'") << 2 << 1 << s1;
        // Text with a fraction is no index: this falls back to primary 0, where cutting it to 1
        // would give screen 1. The JSON number 1.9 below is cut to 1.
        QTest::newRow("1.5") << QByteArray("'1.5'") << 2 << 0 << s0;
        QTest::newRow("empty text") << QByteArray("''") << 2 << 1 << s1;
        QTest::newRow("sign only") << QByteArray("'+'") << 2 << 1 << s1;
        // The key is rebuilt from the parsed index, so '01' gives "1" and not "01".
        QTest::newRow("leading zero") << QByteArray("'01'") << 2 << 0 << s1;
        QTest::newRow("blanks around") << QByteArray("' 1 '") << 2 << 0 << s1;
        QTest::newRow("plus sign") << QByteArray("'+1'") << 2 << 0 << s1;
        // The doubled backslash leaves the escape for the JSON reader to decode. Unlike the blanks
        // above, this character is not skipped, so the result is primary 0.
        QTest::newRow("leading U+FEFF is no number") << QByteArray("'\\ufeff1'") << 2 << 0 << s0;
        QTest::newRow("minus zero") << QByteArray("'-0'") << 2 << 1 << s0;
        QTest::newRow("huge text") << QByteArray("'99999999999999999999999'") << 2 << 1 << s1;
        QTest::newRow("number") << QByteArray("1") << 2 << 0 << s1;
        QTest::newRow("number with fraction") << QByteArray("1.9") << 2 << 0 << s1;
        // Cutting -0.5 toward zero gives 0, a valid index; rounding down would give -1 and fall
        // back to primary 1.
        QTest::newRow("negative fraction drops toward zero") << QByteArray("-0.5") << 2 << 1 << s0;
        QTest::newRow("true") << QByteArray("true") << 2 << 0 << s1;
        QTest::newRow("false") << QByteArray("false") << 2 << 1 << s0;
        QTest::newRow("null") << QByteArray("null") << 2 << 1 << s1;
        QTest::newRow("list") << QByteArray("[1]") << 2 << 1 << s1;
        QTest::newRow("object") << QByteArray("{'a':1}") << 2 << 1 << s1;
        // Without screens the list is empty, and nothing falls back to index 0.
        QTest::newRow("no screens") << QByteArray("'all'") << 0 << -1 << Targets{};
    }
    void resolve() {
        QFETCH(QByteArray, monitor);
        QFETCH(int, screens);
        QFETCH(int, primary);
        QFETCH(Targets, expected);
        const std::optional<Json> value = value_of(monitor);
        const Targets got = resolve_display_targets(value ? &*value : nullptr, screens, primary);
        // A mismatch returns here, which keeps the loop from indexing past the end of the expected
        // list.
        QCOMPARE(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].screen, expected[i].screen);
            QCOMPARE(got[i].key, expected[i].key);
        }
    }

    // Values are compared as stored, without resolving them to screens.
    void rebuild_decision_data() {
        QTest::addColumn<QByteArray>("live");
        QTest::addColumn<QByteArray>("next");
        QTest::addColumn<bool>("differ");
        QTest::newRow("same text") << QByteArray("'0'") << QByteArray("'0'") << false;
        QTest::newRow("both absent") << QByteArray("absent") << QByteArray("absent") << false;
        // With primary index 0 both would resolve to screen 0, yet they differ as stored.
        QTest::newRow("primary vs its index")
            << QByteArray("'primary'") << QByteArray("'0'") << true;
        // Both give screen 1 in the table above, but text and number are different stored values.
        QTest::newRow("text vs number") << QByteArray("'1'") << QByteArray("1") << true;
        QTest::newRow("absent vs primary")
            << QByteArray("absent") << QByteArray("'primary'") << true;
        QTest::newRow("leading zero differs") << QByteArray("'01'") << QByteArray("'1'") << true;
        QTest::newRow("to all") << QByteArray("'0'") << QByteArray("'all'") << true;
    }
    void rebuild_decision() {
        QFETCH(QByteArray, live);
        QFETCH(QByteArray, next);
        QFETCH(bool, differ);
        const std::optional<Json> a = value_of(live), b = value_of(next);
        QCOMPARE(monitor_values_differ(a ? &*a : nullptr, b ? &*b : nullptr), differ);
    }
};

// Screens are plain numbers here, so no GUI application and no display are needed.
QTEST_GUILESS_MAIN(TestScreenTargets)
#include "test_screen_targets.moc"
