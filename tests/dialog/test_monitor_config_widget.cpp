/*
 * Drives the per-monitor settings editor the way a user and the settings dialog would, mostly from
 * small JSON records and tables of cases. An edit is checked in three places that must agree: the
 * controls on screen, the working record in `settings`, and the normalised copy from
 * get_current_settings(); a spy on `changed` counts the signals. The helpers find controls by
 * object name, so those names are part of what is tested. Adding or removing a clock rebuilds the
 * rows and leaves the old ones waiting for deletion, so tests call flush_deletes() before they
 * count children or fetch row controls again. The colour picker is shared state, so tests swap it
 * under a guard that puts the former one back.
 */
#include "dialog/color_picker.h"
#include "dialog/custom_offset_widget.h"
#include "dialog/monitor_config_widget.h"
#include "dialog/settings_dialog.h"
#include "display/clock_style.h"
#include "settings/settings_file.h"
#include "support/color_cases.h"
#include "support/fake_preview_target.h"
#include "support/test_json.h"
#include "support/test_text.h"
#include "support/widget_test_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace tessarine;
using tessarine::test::json_of;
using tessarine::test::without_blanks;

using EditorAction = std::function<void(MonitorConfigWidget&)>;
// Lets a test table hold code to run: addColumn and QFETCH pass their values through QVariant,
// which needs the type registered. The macro specialises a Qt template, so it must stand outside
// every namespace.
Q_DECLARE_METATYPE(EditorAction)

namespace {

// The tests write their JSON with single quotes, which json_of accepts, so the C++ literals need
// no escapes. The text becomes the record exactly as given, wrong kinds and unknown members
// included.
MonitorSettings record(const char* json) {
    return MonitorSettings(json_of(json));
}

// Answers the next modal dialog from inside its loop, as soon as it shows. The poll runs on
// the loop itself, so however late the dialog comes it is answered; one that never becomes
// the modal widget is closed after a minute, so the test fails instead of waiting forever.
class ModalAnswer {
  public:
    // Polling starts here, so the object must exist before the call that opens the dialog: that
    // call blocks, and its event loop is what delivers the ticks. Example: in
    // picker_hook_restores_the_default the answer is built one line before pick_color().
    explicit ModalAnswer(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
        // The connection belongs to poll_, a member, so it ends together with the object and the
        // captured `this` cannot outlive it. QTimer cannot be copied, which keeps the object from
        // being copied away from that pointer too.
        QObject::connect(&poll_, &QTimer::timeout, [this] { poll(); });
        clock_.start();
        poll_.start(10);
    }
    // Tells a dialog that was answered from one closed by the time limit; a caller that merely
    // sees its blocking call return cannot tell the two apart.
    bool answered() const { return answered_; }

  private:
    // One tick, every 10 ms. It ends in one of three ways: a modal widget is up and gets the
    // answer, the minute is over and the open dialogs are closed, or nothing happens and the next
    // tick looks again.
    void poll() {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the answer runs, because the answer may spin an event loop itself; a
            // tick in there would find the same dialog still open and answer it a second time.
            poll_.stop();
            answered_ = true;
            answer_(modal);
        } else if (clock_.hasExpired(60000)) {
            // Closing the dialogs lets the blocked call return. answered_ stays false on this
            // path, and that is what makes the caller's check fail. The list of top-level widgets
            // holds hidden ones and plain windows too, hence the cast and the visibility test.
            poll_.stop();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QDialog*>(w) && w->isVisible()) w->close();
        }
    }

    std::function<void(QWidget*)> answer_;
    QTimer poll_;
    QElapsedTimer clock_;
    bool answered_ = false;
};

// Deletes the rows that a rebuild scheduled for deletion.
void flush_deletes() {
    // deleteLater() posts an event that waits for control to return to the event loop, which a
    // test function may not do before it ends. The null receiver sends these events to every
    // object that has one pending, so pointers to replaced rows are dead after this call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Clicks a check box on its box, which a click at the centre of a wide one would miss.
void tick(QCheckBox* box) {
    // Six pixels from the left edge at half height. The position depends on the real height, so
    // the editor must have been laid out first; the tests that use this helper call show()
    // beforehand.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Looks through all descendants and gives null when name or type does not match. It suits names
// that occur once; controls of a clock row repeat in each row, so those go through row_control().
template <typename T>
T* control(QWidget& editor, const char* name) {
    return editor.findChild<T*>(QLatin1String(name));
}

// Searches inside one row's container, which keeps equal names in different rows apart. at()
// throws for a row that does not exist; a negative row turns into a huge index and throws as well.
// The pointer is good until the rows are rebuilt.
template <typename T>
T* row_control(const MonitorConfigWidget& w, int row, const char* name) {
    return w.clock_widgets.at(static_cast<std::size_t>(row))
        .container->findChild<T*>(QLatin1String(name));
}

// Names as the line edits show them, untrimmed, in row order.
QStringList row_labels(const MonitorConfigWidget& w) {
    QStringList out;
    for (std::size_t i = 0; i < w.clock_widgets.size(); ++i)
        out << row_control<QLineEdit>(w, static_cast<int>(i), "label_edit")->text();
    return out;
}

// Names as the editor hands them out, after trimming and with numbers filled in for unnamed
// entries. Comparing this with row_labels() shows whether screen and result agree.
QStringList result_labels(const MonitorConfigWidget& w) {
    QStringList out;
    for (const ClockEntry& e : w.get_current_settings().clocks()) out << e.label();
    return out;
}

// Reads the zone id from the item data, since the visible text of an item is a description and not
// the id that is stored.
QStringList row_zones(const MonitorConfigWidget& w) {
    QStringList out;
    for (std::size_t i = 0; i < w.clock_widgets.size(); ++i)
        out << row_control<QComboBox>(w, static_cast<int>(i), "tz_combo")->currentData().toString();
    return out;
}

// Changes the index as a choice in the list would, so the row's handler runs. An id missing from
// the box gives index -1 and would clear the selection, so callers must pass a listed one.
void select_zone(MonitorConfigWidget& w, int row, const char* id) {
    auto* combo = row_control<QComboBox>(w, row, "tz_combo");
    combo->setCurrentIndex(combo->findData(QString::fromLatin1(id)));
}

// The record's JSON text with members sorted, for comparisons where order does not matter.
std::string unordered(const JsonRecord& r) {
    // The record's own Json type keeps members in insertion order, as result_key_order shows.
    // Parsing its text with plain nlohmann::json puts them into a sorted map, so two records with
    // the same members give the same text. The order of list elements still counts.
    return nlohmann::json::parse(r.data.dump()).dump();
}

// The member behind `pointer` ("/clocks/0/label") as JSON text, "null" when absent.
std::string at(const MonitorSettings& s, const char* pointer) {
    // contains() is false wherever the path breaks off, for instance "/clocks/0/label" when clocks
    // is a string, so a damaged record yields "null" and throws nothing. A stored null and an
    // absent member give the same text.
    const Json::json_pointer p(pointer);
    return s.data.contains(p) ? s.data.at(p).dump() : Json().dump();
}

// Installs a picker for one test and restores the previous one afterwards.
auto scoped_picker(ColorPicker picker) {
    // set_color_picker() installs the new picker and returns the one it replaced, which the guard
    // keeps. The caller must hold the guard in a named variable: a discarded result would restore
    // the old picker at once, and the test would open the real dialog.
    auto previous = std::make_shared<ColorPicker>(set_color_picker(std::move(picker)));
    return qScopeGuard([previous] { set_color_picker(*previous); });
}

}  // namespace

// Qt Test finds the private slots by name: x_data() fills a table and x() then runs once for each
// row of it, reading the columns with QFETCH. A new test therefore needs matching names, and its
// columns must have the type and name that QFETCH asks for.
class TestMonitorConfigWidget : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this after each test function and after each table row, so rows left over from
    // one case are gone before the next starts.
    void cleanup() { flush_deletes(); }

    // Which rows a stored clock list yields. The expected zones are ids, and the names tell three
    // cases apart: 日本 is the default clock, 時計N is the number of an unnamed row counted from 1,
    // and other texts are stored names.
    void clock_rows_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("zones");
        QTest::addColumn<bool>("delete_enabled");
        QTest::addColumn<bool>("add_shown");
        const QStringList japan{QString::fromUtf8("日本")};
        const QStringList local{"local"};
        // No list, an empty list and a value that is no list all lead to the same single default
        // clock. Its delete button is off, because the last row must stay.
        QTest::newRow("no clocks") << QByteArray("{}") << japan << local << false << true;
        QTest::newRow("empty list")
            << QByteArray("{'clocks':[]}") << japan << local << false << true;
        QTest::newRow("clocks no list")
            << QByteArray("{'clocks':'x'}") << japan << local << false << true;
        // The 5 is not skipped: it keeps its place as the first row with default values, so the
        // real entry behind it stays at row 1 and the two lists keep matching by index.
        QTest::newRow("entry no object")
            << QByteArray("{'clocks':[5,{'label':'A','timezone':'UTC'}]}")
            << QStringList{QString::fromUtf8("時計1"), "A"} << QStringList{"local", "UTC"} << true
            << true;
        // An empty text counts as a name the user chose and stays empty. Only an entry without the
        // member gets a number, here 時計1.
        QTest::newRow("label absent versus empty")
            << QByteArray("{'clocks':[{'timezone':'Asia/Tokyo'},{'label':''}]}")
            << QStringList{QString::fromUtf8("時計1"), ""} << QStringList{"Asia/Tokyo", "local"}
            << true << true;
        // A number or null in place of the name is treated like an absent name, so both rows are
        // numbered.
        QTest::newRow("label of wrong kind")
            << QByteArray("{'clocks':[{'label':7},{'label':null}]}")
            << QStringList{QString::fromUtf8("時計1"), QString::fromUtf8("時計2")}
            << QStringList{"local", "local"} << true << true;
        // An unknown zone id and one of the wrong kind both show as "local"; the entry and its
        // name stay.
        QTest::newRow("zone not in catalogue, zone of wrong kind")
            << QByteArray("{'clocks':[{'label':'M','timezone':'Mars/Base'},{'timezone':9}]}")
            << QStringList{"M", QString::fromUtf8("時計2")} << QStringList{"local", "local"} << true
            << true;
        // Five is the most the editor lets the user add up to, so the add button is hidden while
        // every delete button works.
        QTest::newRow("five stored")
            << QByteArray(
                   "{'clocks':[{'label':'1'},{'label':'2'},{'label':'3'},{'label':'4'},"
                   "{'label':'5'}]}")
            << QStringList{"1", "2", "3", "4", "5"} << QStringList(5, "local") << true << false;
    }
    // Builds the editor without showing it and compares the rows, their zones and the result for
    // one stored list.
    void clock_rows() {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, zones);
        QFETCH(bool, delete_enabled);
        QFETCH(bool, add_shown);
        MonitorConfigWidget w(record(stored.constData()));
        QCOMPARE(row_labels(w), labels);
        QCOMPARE(row_zones(w), zones);
        QCOMPARE(result_labels(w), labels);
        for (std::size_t i = 0; i < w.clock_widgets.size(); ++i) {
            const int row = static_cast<int>(i);
            QCOMPARE(row_control<QPushButton>(w, row, "delete_btn")->isEnabled(), delete_enabled);
            QVERIFY(row_control<QCheckBox>(w, row, "date_check")->isChecked());
            // isHidden() asks whether the control itself was hidden and works although the window
            // is not shown; isVisible() would be false for everything here. No case in the table
            // ends on the custom zone, so the stepper must be hidden in each row.
            QVERIFY(row_control<CustomOffsetWidget>(w, row, "offset_spin")->isHidden());
            QCOMPARE(row_control<QLineEdit>(w, row, "label_edit")->placeholderText(),
                     QString::fromUtf8("名前"));
        }
        QCOMPARE(control<QPushButton>(w, "add_clock_btn")->isHidden(), !add_shown);
    }

    // Offset and date setting of a single entry. The stepper is shown for the custom zone alone,
    // but its text follows the stored offset in any case.
    void row_values_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("stepper_shown");
        QTest::addColumn<QString>("stepper_text");
        QTest::addColumn<bool>("date_ticked");
        QTest::newRow("custom zone")
            << QByteArray("{'timezone':'custom','offset_hours':-5,'show_date':false}") << true
            << "-5h" << false;
        // The offset stays in the hidden stepper, so a user who switches this clock to the custom
        // zone finds +7h there again.
        QTest::newRow("offset kept for another zone")
            << QByteArray("{'timezone':'UTC','offset_hours':7}") << false << "+7h" << true;
        // 40 lies outside the bounds the stepper buttons keep to (see the +23 and -23 cases in
        // emissions_data). Display does not clamp it, so opening the editor does not alter a
        // stored value.
        QTest::newRow("offset beyond range shown unchanged")
            << QByteArray("{'timezone':'custom','offset_hours':40}") << true << "+40h" << true;
        // The text '3' is not converted to a number and 'no' is not read as false: the offset
        // falls back to 0, shown with ±, and the date to ticked.
        QTest::newRow("wrong kinds fall back")
            << QByteArray("{'timezone':'custom','offset_hours':'3','show_date':'no'}") << true
            << QString::fromUtf8("±0h") << true;
    }
    // Puts the entry into a list of its own, so row 0 is the one under test.
    void row_values() {
        QFETCH(QByteArray, stored);
        QFETCH(bool, stepper_shown);
        QFETCH(QString, stepper_text);
        QFETCH(bool, date_ticked);
        MonitorSettings s;
        s.set("clocks", Json::array({json_of(stored.constData())}));
        MonitorConfigWidget w(s);
        auto* stepper = row_control<CustomOffsetWidget>(w, 0, "offset_spin");
        QCOMPARE(!stepper->isHidden(), stepper_shown);
        QCOMPARE(stepper->findChild<QLabel*>("lbl")->text(), stepper_text);
        QCOMPARE(row_control<QCheckBox>(w, 0, "date_check")->isChecked(), date_ticked);
    }

    // The editor must work on its own copy. One editor starts from a local record and one from the
    // shared default, where a write would leak into every later test and editor.
    void editing_leaves_the_source_alone() {
        const MonitorSettings source = record("{'font_size':30,'clocks':[{'label':'A'}]}");
        const std::string before = source.data.dump();
        const std::string defaults_before = DEFAULT_MONITOR_SETTINGS.data.dump();
        MonitorConfigWidget a(source);
        MonitorConfigWidget b(DEFAULT_MONITOR_SETTINGS);
        for (MonitorConfigWidget* w : {&a, &b}) {
            control<QSpinBox>(*w, "font_size_spin")->setValue(99);
            row_control<QLineEdit>(*w, 0, "label_edit")->setText("edited");
            w->add_clock_item();
        }
        QCOMPARE(source.data.dump(), before);
        QCOMPARE(DEFAULT_MONITOR_SETTINGS.data.dump(), defaults_before);
        // Shows that the edits did arrive somewhere; without this the test would also pass if the
        // controls did nothing.
        QCOMPARE(a.settings.font_size(), 99);
    }

    // Ops: "+" presses the add button, "-N" the delete button of row N, "add"/"del N" call
    // the handlers directly (for the cases where the button is hidden or disabled).
    void add_and_remove_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("ops");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<bool>("add_shown");
        QTest::addColumn<int>("emissions");
        const QByteArray one("{}");
        const QString japan = QString::fromUtf8("日本");
        const QByteArray six(
            "{'clocks':[{'label':'1'},{'label':'2'},{'label':'3'},"
            "{'label':'4'},{'label':'5'},{'label':'6'}]}");
        // A new clock is named 都市 plus the number of rows after adding: one row exists, so the new
        // one is 都市2.
        QTest::newRow("add from one")
            << one << QStringList{"+"} << QStringList{japan, QString::fromUtf8("都市2")} << true
            << 1;
        QTest::newRow("add up to five hides the button")
            << one << QStringList{"+", "+", "+", "+"}
            << QStringList{japan, QString::fromUtf8("都市2"), QString::fromUtf8("都市3"),
                           QString::fromUtf8("都市4"), QString::fromUtf8("都市5")}
            << false << 4;
        // The button is hidden by now, so the handler is called directly. It must refuse a sixth
        // row and stay silent: five operations, four signals.
        QTest::newRow("add at five refused")
            << one << QStringList{"+", "+", "+", "+", "add"}
            << QStringList{japan, QString::fromUtf8("都市2"), QString::fromUtf8("都市3"),
                           QString::fromUtf8("都市4"), QString::fromUtf8("都市5")}
            << false << 4;
        QTest::newRow("removing at five shows the button")
            << one << QStringList{"+", "+", "+", "+", "-0"}
            << QStringList{QString::fromUtf8("都市2"), QString::fromUtf8("都市3"),
                           QString::fromUtf8("都市4"), QString::fromUtf8("都市5")}
            << true << 5;
        // After two additions the list is 日本, 都市2, 都市3. Deleting row 1 leaves two, so the next
        // addition is again number 3 and the name 都市3 occurs twice. The names need not be unique.
        // Three additions and one removal make four signals.
        QTest::newRow("numbering follows the count")
            << one << QStringList{"+", "+", "-1", "+"}
            << QStringList{japan, QString::fromUtf8("都市3"), QString::fromUtf8("都市3")} << true
            << 4;
        QTest::newRow("remove at one refused")
            << one << QStringList{"del 0"} << QStringList{japan} << true << 0;
        // Two rows have the indexes 0 and 1, so 2 lies just past the end and -1 just before the
        // start. Both are refused without a signal; the one counted comes from the addition.
        QTest::newRow("remove beyond the list refused")
            << one << QStringList{"+", "del 2", "del -1"}
            << QStringList{japan, QString::fromUtf8("都市2")} << true << 1;
        // Row 4 is the fifth entry, named 5. Five rows remain, which is still the limit, so the
        // add button stays hidden.
        QTest::newRow("six stored: remove leaves five, no button")
            << six << QStringList{"-4"} << QStringList{"1", "2", "3", "4", "6"} << false << 1;
    }
    // Runs the operations in turn, then compares screen, result, record, layout and signal count.
    void add_and_remove() {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, ops);
        QFETCH(QStringList, labels);
        QFETCH(bool, add_shown);
        QFETCH(int, emissions);
        MonitorConfigWidget w(record(stored.constData()));
        QSignalSpy spy(&w, &MonitorConfigWidget::changed);
        for (const QString& op : ops) {
            if (op == "+") {
                QTest::mouseClick(control<QPushButton>(w, "add_clock_btn"), Qt::LeftButton);
            } else if (op.startsWith('-')) {
                // The button is looked up afresh for each operation, since the rows are rebuilt in
                // between. "-1" gives row 1 here, while "del -1" starts with a d and reaches the
                // last branch.
                QTest::mouseClick(row_control<QPushButton>(w, op.mid(1).toInt(), "delete_btn"),
                                  Qt::LeftButton);
            } else if (op == "add") {
                w.add_clock_item();
            } else {
                // Position 4 skips "del " with its blank, so "del -1" passes -1 to the handler.
                w.remove_clock_item(op.mid(4).toInt());
            }
            // Without this the replaced rows would still be children of the editor, and the count
            // of name fields at the end would include them.
            flush_deletes();
        }
        QCOMPARE(row_labels(w), labels);
        QCOMPARE(result_labels(w), labels);
        QCOMPARE(int(w.settings.clocks().size()), labels.size());
        QCOMPARE(control<QPushButton>(w, "add_clock_btn")->isHidden(), !add_shown);
        QCOMPARE(spy.count(), emissions);
        // The rows stand in list order directly above the add button.
        QCOMPARE(w.clock_layout->count(), labels.size() + 1);
        for (int i = 0; i < labels.size(); ++i)
            QCOMPARE(w.clock_layout->itemAt(i)->widget(),
                     w.clock_widgets[static_cast<std::size_t>(i)].container);
        // The add button must be the last item in the layout; a rebuild that appended rows behind
        // it would break the order while the names still matched.
        QCOMPARE(w.clock_layout->itemAt(labels.size())->widget(),
                 control<QPushButton>(w, "add_clock_btn"));
        // Counts the name fields in the whole editor, so a row that was replaced but not deleted
        // shows up here even though clock_widgets no longer lists it.
        QCOMPARE(w.findChildren<QLineEdit*>("label_edit").size(), labels.size());
        for (std::size_t i = 0; i < w.clock_widgets.size(); ++i)
            QCOMPARE(row_control<QPushButton>(w, int(i), "delete_btn")->isEnabled(),
                     labels.size() > 1);
    }

    // Edits made before adding, removing or choosing a colour stay as the user made them.
    void edits_survive_data() {
        // `then` is the step that rebuilds rows or sets the controls again after the edits, and
        // `rows` is the number of clocks left afterwards.
        QTest::addColumn<EditorAction>("then");
        QTest::addColumn<int>("rows");
        QTest::newRow("add") << EditorAction([](MonitorConfigWidget& w) { w.add_clock_item(); })
                             << 3;
        // Removes row 1 of two, so the edited row 0 is the one that remains.
        QTest::newRow("remove the last")
            << EditorAction([](MonitorConfigWidget& w) { w.remove_clock_item(1); }) << 1;
        QTest::newRow("text colour")
            << EditorAction([](MonitorConfigWidget& w) { w.choose_text_color(); }) << 2;
        QTest::newRow("background colour")
            << EditorAction([](MonitorConfigWidget& w) { w.choose_bg_color(); }) << 2;
    }
    // Edits one control of nearly each kind, runs the step, then reads everything back from fresh
    // lookups, since the row controls fetched before it may have been replaced.
    void edits_survive() {
        QFETCH(EditorAction, then);
        QFETCH(int, rows);
        // Answers the two colour cases without a dialog. It must be in place before `then` runs,
        // or the test would block in a modal loop.
        const auto guard = scoped_picker([](const QColor&, QWidget*) { return QColor("#123456"); });
        MonitorConfigWidget w(record("{'clocks':[{'label':'A'},{'label':'B'}]}"));
        w.show();  // laid out, so that clicks land where the user's would
        auto* name = row_control<QLineEdit>(w, 0, "label_edit");
        name->setText(QString::fromUtf8("東京"));
        // The zone has to become custom first: that brings up the stepper, whose plus button is
        // clicked next and takes the offset from 0 to 1.
        select_zone(w, 0, "custom");
        QTest::mouseClick(row_control<CustomOffsetWidget>(w, 0, "offset_spin")
                              ->findChild<QPushButton*>("btn_plus"),
                          Qt::LeftButton);
        // The date is ticked by default, so one click clears it.
        tick(row_control<QCheckBox>(w, 0, "date_check"));
        control<QSpinBox>(w, "font_size_spin")->setValue(40);
        control<QCheckBox>(w, "swap_check")->setChecked(true);
        control<QLineEdit>(w, "sep_edit")->setText("==");
        // Index 3 is the item whose data is "en_long", the value expected in the result below.
        control<QComboBox>(w, "day_fmt")->setCurrentIndex(3);
        control<QSlider>(w, "opacity_slider")->setValue(80);

        then(w);
        flush_deletes();

        QCOMPARE(int(w.clock_widgets.size()), rows);
        QCOMPARE(row_control<QLineEdit>(w, 0, "label_edit")->text(), QString::fromUtf8("東京"));
        QCOMPARE(row_zones(w).first(), QString("custom"));
        QCOMPARE(row_control<CustomOffsetWidget>(w, 0, "offset_spin")->value(), 1);
        QVERIFY(!row_control<QCheckBox>(w, 0, "date_check")->isChecked());
        const MonitorSettings result = w.get_current_settings();
        QCOMPARE(result.font_size(), 40);
        QVERIFY(result.swap_date_time());
        QCOMPARE(result.separator(), QString("=="));
        QCOMPARE(result.day_format(), QString("en_long"));
        QCOMPARE(result.bg_opacity(), 80);
        QCOMPARE(control<QLabel>(w, "opacity_lbl")->text(), QString("80%"));
        const ClockEntry first = result.clocks().at(0);
        QCOMPARE(first.label(), QString::fromUtf8("東京"));
        QCOMPARE(first.timezone(), QString("custom"));
        QCOMPARE(first.offset_hours(), 1);
        QVERIFY(!first.show_date());
    }

    // Once B is gone the rows are A*, C*, D*, and `press` counts in that new order: 0 deletes A*,
    // 1 deletes C*, 2 deletes D*. A delete button still bound to its old index would remove the
    // wrong entry or none.
    void removing_the_second_of_four_data() {
        QTest::addColumn<int>("press");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("new first") << 0 << QStringList{"C*", "D*"};
        QTest::newRow("new second") << 1 << QStringList{"A*", "D*"};
        QTest::newRow("new third") << 2 << QStringList{"A*", "C*"};
    }
    void removing_the_second_of_four() {
        QFETCH(int, press);
        QFETCH(QStringList, left);
        MonitorConfigWidget w(
            record("{'clocks':[{'label':'A'},{'label':'B'},{'label':'C'},{'label':'D'}]}"));
        // Typing appends the star at the end of each name, so the names compared later prove that
        // the edits, and not the stored texts, moved up.
        for (int i = 0; i < 4; ++i)
            QTest::keyClicks(row_control<QLineEdit>(w, i, "label_edit"), "*");
        // Marks C with a zone of its own. After the removal UTC must stand in row 1, so zone and
        // name moved together.
        select_zone(w, 2, "UTC");
        // Kept across the removal on purpose; the pointer stays usable until flush_deletes() runs
        // below.
        auto* old_second = row_control<QLineEdit>(w, 1, "label_edit");
        QTest::mouseClick(row_control<QPushButton>(w, 1, "delete_btn"), Qt::LeftButton);
        QCOMPARE(row_labels(w), (QStringList{"A*", "C*", "D*"}));
        QCOMPARE(row_zones(w), (QStringList{"local", "UTC", "local"}));

        // A replaced row, not yet deleted, no longer writes into the record.
        QSignalSpy spy(&w, &MonitorConfigWidget::changed);
        // If the old field still wrote to index 1, it would overwrite C*, which has moved into
        // that place.
        old_second->setText("ghost");
        QCOMPARE(spy.count(), 0);
        QCOMPARE(result_labels(w), (QStringList{"A*", "C*", "D*"}));
        QCOMPARE(at(w.settings, "/clocks/0/label"), Json("A*").dump());
        QCOMPARE(at(w.settings, "/clocks/1/label"), Json("C*").dump());
        flush_deletes();

        QTest::mouseClick(row_control<QPushButton>(w, press, "delete_btn"), Qt::LeftButton);
        flush_deletes();
        QCOMPARE(row_labels(w), left);
        QCOMPARE(result_labels(w), left);
        // The spy was created after the first removal, so it counts the second one alone and
        // confirms once more that the replaced field sent nothing.
        QCOMPARE(spy.count(), 1);
    }

    // After a removal every row shows what a rebuild shows: an entry without a name of its
    // own takes its new row number; the dialog's copy, which Save writes, gets the same.
    void removal_renumbers_unnamed_rows_data() {
        QTest::addColumn<QByteArray>("clocks");
        QTest::addColumn<QList<int>>("presses");  // delete buttons, by row, in turn
        QTest::addColumn<QStringList>("labels");
        // Builds the number shown for an unnamed row: n(2) is 時計2.
        const auto n = [](int i) { return QString::fromUtf8("時計") + QString::number(i); };
        QTest::newRow("absent, first removed")
            << QByteArray("[{},{},{},{}]") << QList<int>{0} << QStringList{n(1), n(2), n(3)};
        QTest::newRow("absent, third removed")
            << QByteArray("[{},{},{},{}]") << QList<int>{2} << QStringList{n(1), n(2), n(3)};
        // The second press counts in the list left by the first. After deleting row 1 the rows
        // read 時計1, 時計2, 時計3; deleting row 0 then leaves two. Had the numbers been stored as
        // names, they would now read 時計2 and 時計3 instead of 時計1 and 時計2.
        QTest::newRow("absent, twice")
            << QByteArray("[{},{},{},{}]") << QList<int>{1, 0} << QStringList{n(1), n(2)};
        QTest::newRow("present") << QByteArray(
                                        "[{'label':'A'},{'label':'B'},{'label':'C'},{'label':'D'}]")
                                 << QList<int>{1} << QStringList{"A", "C", "D"};
        // The unnamed entries are the second and the fourth. With A gone they stand first and
        // third, so they show 時計1 and 時計3, with C keeping its name between them.
        QTest::newRow("mixed, first removed")
            << QByteArray("[{'label':'A'},{'timezone':'local'},{'label':'C'},{}]") << QList<int>{0}
            << QStringList{n(1), "C", n(3)};
        QTest::newRow("mixed, second removed")
            << QByteArray("[{'label':'A'},{'timezone':'local'},{'label':'C'},{}]") << QList<int>{1}
            << QStringList{"A", "C", n(3)};
        // The first press removes A, the second the unnamed entry that took its place. C is now
        // first and the last entry becomes 時計2.
        QTest::newRow("mixed, twice")
            << QByteArray("[{'label':'A'},{'timezone':'local'},{'label':'C'},{}]")
            << QList<int>{0, 0} << QStringList{"C", n(2)};
        // The stored name 時計3 moves to the first row and stays as it is, although it looks like a
        // number for another row. The unnamed entry behind it becomes 時計2.
        QTest::newRow("a name like a number is a name")
            << QByteArray("[{},{'label':'時計3'},{}]") << QList<int>{0} << QStringList{n(3), n(2)};
        // With X gone, the empty name stays empty, while 7 and null count as no name and take the
        // numbers of their rows, 2 and 3.
        QTest::newRow("empty and wrong kind")
            << QByteArray("[{'label':'X'},{'label':''},{'label':7},{'label':null}]")
            << QList<int>{0} << QStringList{"", n(2), n(3)};
        // Seven entries, one of them named. Removing that one leaves six unnamed rows, numbered
        // through to 6 although the editor itself adds no more than five.
        QTest::newRow("more than five stored")
            << QByteArray("[{},{'label':'B'},{},{},{},{},{}]") << QList<int>{1}
            << QStringList{n(1), n(2), n(3), n(4), n(5), n(6)};
    }
    // Follows the removal through the whole dialog: rows on screen, the preview sent to the
    // target, and the file that Save writes must all carry the same names.
    void removal_renumbers_unnamed_rows() {
        QFETCH(QByteArray, clocks);
        QFETCH(QList<int>, presses);
        QFETCH(QStringList, labels);
        // Removed first so that load_settings() at the end can find just what this dialog saved,
        // and not the file of an earlier table row.
        QFile::remove(SETTINGS_FILE());
        AppSettings stored;
        stored.set("monitors",
                   Json::object({{"0", Json::object({{"clocks", json_of(clocks.constData())}})}}));
        test::FakePreviewTarget target;
        SettingsDialog dialog(&target, stored, 1);
        // An empty updater, so whatever the dialog asks of it on saving has no effect.
        dialog.set_autostart_updater([](bool) {});
        dialog.show();
        // The delete buttons are clicked with the mouse below and must really be on screen; the
        // wait allows a slow display up to 30 seconds.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, 30000));
        MonitorConfigWidget& w = *dialog.monitor_widgets.at(0).second;
        for (const int row : presses) {
            auto* const button = row_control<QPushButton>(w, row, "delete_btn");
            QVERIFY(button->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
            flush_deletes();
        }
        QCOMPARE(row_labels(w), labels);
        // The same as a rebuild from the record: showing a number wrote no name.
        MonitorConfigWidget rebuilt(w.settings);
        QCOMPARE(row_labels(rebuilt), labels);
        // One preview for each removal, no more: a rebuild that signalled by itself would add to
        // this count.
        QCOMPARE(int(target.previews.size()), presses.size());
        QStringList previewed;
        for (const ClockEntry& e : target.previews.back().monitor_settings("0").clocks())
            previewed << e.label();
        QCOMPARE(previewed, labels);

        // Saving accepts the dialog and writes the file before click() returns, so both can be
        // checked right away.
        dialog.save_btn->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QStringList saved;
        for (const ClockEntry& e : load_settings().monitor_settings("0").clocks())
            saved << e.label();
        QCOMPARE(saved, labels);
    }

    // A stored list longer than the editor adds is shown whole, without the add button, and
    // each row's delete button removes its own entry; the later rows move up.
    void long_lists_shown_whole_data() {
        // `removed` is the row whose delete button is pressed in a list of `count` entries.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("removed");
        // Takes both ends, their neighbours and the middle, where an index that is off by one
        // shows: for 6 entries rows 0, 1, 3, 4 and 5, for 20 entries rows 0, 1, 10, 18 and 19.
        for (const int count : {6, 20})
            for (const int removed : {0, 1, count / 2, count - 2, count - 1})
                QTest::addRow("%d rows, delete row %d", count, removed) << count << removed;
    }
    // Entries are named by their position from 1, so a wrong removal can be read off the names.
    void long_lists_shown_whole() {
        QFETCH(int, count);
        QFETCH(int, removed);
        QStringList labels;
        Json clocks = Json::array();
        for (int i = 0; i < count; ++i) {
            labels << QString::number(i + 1);
            clocks.push_back({{"label", std::to_string(i + 1)}, {"timezone", "UTC"}});
        }
        MonitorSettings stored;
        stored.set("clocks", clocks);
        MonitorConfigWidget w(stored);
        w.show();
        QCOMPARE(row_labels(w), labels);
        QCOMPARE(result_labels(w), labels);
        QVERIFY(control<QPushButton>(w, "add_clock_btn")->isHidden());
        QCOMPARE(w.clock_layout->count(), count + 1);
        for (int i = 0; i < count; ++i) {
            QCOMPARE(w.clock_layout->itemAt(i)->widget(),
                     w.clock_widgets[static_cast<std::size_t>(i)].container);
            QVERIFY(row_control<QPushButton>(w, i, "delete_btn")->isEnabled());
            // The editor is shown here, so isVisible() proves that the row is on screen and not
            // merely left unhidden.
            QVERIFY(w.clock_widgets[static_cast<std::size_t>(i)].container->isVisible());
        }

        QSignalSpy spy(&w, &MonitorConfigWidget::changed);
        QTest::mouseClick(row_control<QPushButton>(w, removed, "delete_btn"), Qt::LeftButton);
        flush_deletes();
        labels.removeAt(removed);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(row_labels(w), labels);
        QCOMPARE(result_labels(w), labels);
        QCOMPARE(int(w.settings.clocks().size()), count - 1);
        // From six entries five are left and from twenty nineteen, so the button stays hidden in
        // both cases.
        QCOMPARE(control<QPushButton>(w, "add_clock_btn")->isHidden(), count - 1 >= 5);
        // One row less, plus the add button: count - 1 + 1.
        QCOMPARE(w.clock_layout->count(), count);
        // The rows that moved up edit and delete their new entries.
        const int last = count - 2;
        // With one entry gone the last row has the index count - 2, which is 4 for a list of six.
        // The write must land at that index in the record and not at the one the entry had before.
        row_control<QLineEdit>(w, last, "label_edit")->setText("edited");
        QCOMPARE(at(w.settings, ("/clocks/" + std::to_string(last) + "/label").c_str()),
                 Json("edited").dump());
        QTest::mouseClick(row_control<QPushButton>(w, 0, "delete_btn"), Qt::LeftButton);
        flush_deletes();
        // Deleting row 0 moves the edited entry up once more. It is still the last one, so its
        // name is expected at the end.
        labels.removeFirst();
        labels.last() = "edited";
        QCOMPARE(row_labels(w), labels);
        QCOMPARE(result_labels(w), labels);
    }

    // Past MAX_CLOCK_ROWS, far beyond what anyone keeps, the rest is kept unseen and written
    // back as stored, of any kind and with members the editor does not know; removing a row
    // brings the next entry into view.
    void entries_past_the_rows_written_back_as_stored() {
        const std::size_t rows = MAX_CLOCK_ROWS;
        Json clocks = Json::array();
        for (std::size_t i = 0; i < rows; ++i)
            clocks.push_back(Json::object({{"label", std::to_string(i)}}));
        // The first entry out of view. Its outer blanks and its unknown member would be lost if it
        // went through the normal clean-up of a shown row. The 42 behind it is not even an object.
        clocks.push_back(json_of("{'timezone':'UTC','label':'  x ','extra':[1]}"));
        clocks.push_back(42);
        for (int i = 0; i < 20000; ++i) clocks.push_back(Json::object({{"label", "many"}}));
        MonitorSettings stored;
        stored.set("clocks", clocks);
        MonitorConfigWidget w(stored);
        // The rows stop at the limit, although more than 20 000 further entries follow.
        QCOMPARE(w.clock_widgets.size(), rows);
        QVERIFY(control<QPushButton>(w, "add_clock_btn")->isHidden());
        // One edit in a row and one outside the rows: neither may cut the list short or touch its
        // unseen end.
        row_control<QLineEdit>(w, 0, "label_edit")->setText("edited");
        control<QSpinBox>(w, "font_size_spin")->setValue(33);
        Json result = w.get_current_settings().data["clocks"];
        QCOMPARE(result.size(), clocks.size());
        QCOMPARE(result[0]["label"].dump(), Json("edited").dump());
        // Text of the list from index `from` to its end, so the comparison covers order, blanks,
        // member order and kinds in one go.
        const auto tail = [](const Json& list, std::size_t from) {
            return Json(std::vector<Json>(list.begin() + static_cast<std::ptrdiff_t>(from),
                                          list.end()))
                .dump();
        };
        QCOMPARE(tail(result, rows), tail(clocks, rows));

        QTest::mouseClick(row_control<QPushButton>(w, 0, "delete_btn"), Qt::LeftButton);
        flush_deletes();
        // One row was deleted and one entry moved in from behind, so the number of rows is
        // unchanged. The newcomer appears with its blanks as stored.
        QCOMPARE(w.clock_widgets.size(), rows);
        QCOMPARE(row_labels(w).last(), QString("  x "));
        QCOMPARE(row_zones(w).last(), QString("UTC"));
        result = w.get_current_settings().data["clocks"];
        QCOMPARE(result.size(), clocks.size() - 1);
        QCOMPARE(result[0]["label"].dump(), Json("1").dump());
        // The entry formerly at index `rows` is now shown and cleaned like the others, so the
        // untouched part starts one further on in the original list.
        QCOMPARE(tail(result, rows), tail(clocks, rows + 1));
    }

    // A field shows the stored name and separator whole, past a line edit's own limit of
    // 32 767 characters too, and what it holds is what is read back.
    void long_texts_shown_whole_data() {
        // `length` counts the repeated characters; the name gets END and the separator TAIL behind
        // them.
        QTest::addColumn<int>("length");
        QTest::addColumn<EditorAction>("then");
        QTest::addColumn<QString>("typed");  // in front of each text
        QTest::addColumn<int>("chopped");    // characters removed at the end of each
        const EditorAction nothing([](MonitorConfigWidget&) {});
        QTest::newRow("unedited") << 300 << nothing << "" << 0;
        QTest::newRow("past a line edit's limit") << 40000 << nothing << "" << 0;
        QTest::newRow("other fields edited, a clock added, a colour chosen")
            << 40000 << EditorAction([](MonitorConfigWidget& w) {
                   control<QSpinBox>(w, "font_size_spin")->setValue(30);
                   w.add_clock_item();
                   w.choose_text_color();
               })
            << "" << 0;
        // Backspace at the end must take the last character of the full text: END becomes EN and
        // TAIL becomes TAI. A field that had been cut at its limit would lose something from the
        // middle.
        QTest::newRow("one character removed") << 40000 << EditorAction([](MonitorConfigWidget& w) {
            for (QLineEdit* edit :
                 {row_control<QLineEdit>(w, 0, "label_edit"), control<QLineEdit>(w, "sep_edit")}) {
                edit->setFocus();
                // False moves the cursor without selecting. With a selection, the key would delete
                // the whole text.
                edit->end(false);
                QTest::keyClick(edit, Qt::Key_Backspace);
            }
        }) << "" << 1;
        // Typing in front needs room for one more character, so the limit must lie above the
        // stored length. The end of the text has to survive the insertion.
        QTest::newRow("typed in front") << 40000 << EditorAction([](MonitorConfigWidget& w) {
            for (QLineEdit* edit :
                 {row_control<QLineEdit>(w, 0, "label_edit"), control<QLineEdit>(w, "sep_edit")}) {
                edit->setFocus();
                edit->home(false);
                QTest::keyClicks(edit, "Y");
            }
        }) << "Y" << 0;
    }
    void long_texts_shown_whole() {
        QFETCH(int, length);
        QFETCH(EditorAction, then);
        QFETCH(QString, typed);
        QFETCH(int, chopped);
        const auto guard = scoped_picker([](const QColor&, QWidget*) { return QColor("#123456"); });
        // The distinct endings make a cut visible: a shortened run of equal characters would lack
        // END or TAIL.
        const QString name = QString(length, 'n') + "END";
        const QString separator = QString(length, '=') + "TAIL";
        MonitorSettings stored;
        stored.set("separator", to_utf8(separator));
        stored.set("clocks", Json::array({Json::object({{"label", to_utf8(name)}})}));
        MonitorConfigWidget w(stored);
        w.show();
        QCOMPARE(row_control<QLineEdit>(w, 0, "label_edit")->text(), name);
        QCOMPARE(control<QLineEdit>(w, "sep_edit")->text(), separator);

        then(w);
        flush_deletes();
        // chopped(0) gives the whole text back, so one formula serves the edited and the unedited
        // cases.
        const QString saved_name = typed + name.chopped(chopped);
        const QString saved_separator = typed + separator.chopped(chopped);
        const MonitorSettings result = w.get_current_settings();
        // Reads the raw member, so the check covers the text as it would be stored.
        QCOMPARE(to_qstring(result.data["clocks"][0]["label"].get<std::string>()), saved_name);
        QCOMPARE(to_qstring(result.data["separator"].get<std::string>()), saved_separator);
        QCOMPARE(row_control<QLineEdit>(w, 0, "label_edit")->text(), saved_name);
        QCOMPARE(control<QLineEdit>(w, "sep_edit")->text(), saved_separator);
    }

    // The offset belongs to the entry and not to the custom zone: leaving that zone hides the
    // stepper but drops nothing.
    void custom_zone_stepper() {
        MonitorConfigWidget w(DEFAULT_MONITOR_SETTINGS);
        w.show();
        auto* stepper = row_control<CustomOffsetWidget>(w, 0, "offset_spin");
        // isVisibleTo() judges the stepper relative to the editor, so it does not depend on
        // whether the window itself is on screen.
        QVERIFY(!stepper->isVisibleTo(&w));
        select_zone(w, 0, "custom");
        QVERIFY(stepper->isVisibleTo(&w));
        QTest::mouseClick(stepper->findChild<QPushButton*>("btn_minus"), Qt::LeftButton);
        QTest::mouseClick(stepper->findChild<QPushButton*>("btn_minus"), Qt::LeftButton);
        select_zone(w, 0, "Asia/Tokyo");
        QVERIFY(!stepper->isVisibleTo(&w));
        // Two clicks took the offset from 0 to -2. It must outlast the change to Asia/Tokyo in the
        // stepper, in the result and in the working record.
        QCOMPARE(stepper->value(), -2);
        const ClockEntry entry = w.get_current_settings().clocks().at(0);
        QCOMPARE(entry.timezone(), QString("Asia/Tokyo"));
        QCOMPARE(entry.offset_hours(), -2);
        QCOMPARE(at(w.settings, "/clocks/0/offset_hours"), Json(-2).dump());
        QCOMPARE(at(w.settings, "/clocks/0/timezone"), Json("Asia/Tokyo").dump());
    }

    // Outer blanks go from clock names but stay in the separator, where blanks are a legitimate
    // choice.
    void trimming_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("label");
        QTest::newRow("ASCII blanks") << "  Tokyo \t"
                                      << "  "
                                      << "Tokyo";
        // U+3000 is the wide blank of East Asian text; it has to be trimmed like an ASCII blank.
        QTest::newRow("ideographic blanks")
            << QString::fromUtf8("\u3000東京\u3000") << " - " << QString::fromUtf8("東京");
        QTest::newRow("inner blanks kept") << " New York "
                                           << ""
                                           << "New York";
        QTest::newRow("runs of inner blanks kept")
            << QString::fromUtf8(" Rio  de\u3000\u3000Janeiro\t") << ""
            << QString::fromUtf8("Rio  de\u3000\u3000Janeiro");
        // Nothing is left after trimming, and the name stays empty. It does not turn into a
        // numbered one, since an empty name counts as given.
        QTest::newRow("blanks only") << QString::fromUtf8(" \u3000 ") << "------"
                                     << "";
    }
    // The result is trimmed; the field and the working record are not, or a blank would vanish
    // while the user is still typing the next word.
    void trimming() {
        QFETCH(QString, name);
        QFETCH(QString, separator);
        QFETCH(QString, label);
        MonitorConfigWidget w(DEFAULT_MONITOR_SETTINGS);
        row_control<QLineEdit>(w, 0, "label_edit")->setText(name);
        control<QLineEdit>(w, "sep_edit")->setText(separator);
        const MonitorSettings result = w.get_current_settings();
        QCOMPARE(result.clocks().at(0).label(), label);
        QCOMPARE(result.separator(), separator);
        // The working record keeps the text as typed.
        QCOMPARE(w.settings.clocks().at(0).label(), name);
    }

    // A line edit holds at most 32767 characters; longer texts the user did not edit go
    // back whole, whatever else was edited.
    void long_texts_survive_other_edits_data() {
        // `second_label` is the expected name of the short second clock; just the last case
        // changes it.
        QTest::addColumn<EditorAction>("edit");
        QTest::addColumn<QString>("second_label");
        QTest::newRow("font size")
            << EditorAction([](MonitorConfigWidget& w) { w.font_size_spin->setValue(30); })
            << "short";
        QTest::newRow("colour chosen (the controls are set again)")
            << EditorAction([](MonitorConfigWidget& w) { w.choose_text_color(); }) << "short";
        QTest::newRow("clock added (the rows are built again)")
            << EditorAction([](MonitorConfigWidget& w) { w.add_clock_item(); }) << "short";
        // Typing in row 1 makes that row write its name. The long name in row 0 must not be read
        // back along with it.
        QTest::newRow("the other label typed") << EditorAction([](MonitorConfigWidget& w) {
            QTest::keyClicks(row_control<QLineEdit>(w, 1, "label_edit"), "!");
        }) << "short!";
    }
    void long_texts_survive_other_edits() {
        QFETCH(EditorAction, edit);
        QFETCH(QString, second_label);
        const auto picker = scoped_picker([](const QColor&, QWidget*) { return QColor(1, 2, 3); });
        // The character takes three bytes in UTF-8, so 40 000 of them are 120 000 bytes. A limit
        // counted in bytes and one counted in characters would therefore cut at different places.
        const std::string label = to_utf8(QString(40000, QChar(0x65E5)));  // 日 x 40000
        const std::string separator(40000, '=');
        Json stored = DEFAULT_MONITOR_SETTINGS.data;
        stored["separator"] = separator;
        stored["clocks"] = Json::array(
            {{{"label", label}, {"timezone", "UTC"}}, {{"label", "short"}, {"timezone", "UTC"}}});
        // With parentheses in place of the outer braces the line would declare a function named w
        // that takes a parameter called stored.
        MonitorConfigWidget w{MonitorSettings(stored)};
        edit(w);
        const MonitorSettings result = w.get_current_settings();
        // The sizes come first because they report two plain numbers on failure; the texts
        // themselves are compared as a whole below.
        QCOMPARE(result.data["clocks"][0]["label"].get<std::string>().size(), label.size());
        QVERIFY(result.data["clocks"][0]["label"] == label);
        QVERIFY(result.data["separator"] == separator);
        QCOMPARE(result.clocks().at(1).label(), second_label);
    }

    // Background and lettering of both buttons. Black lettering goes with the stored text #ffffff
    // exactly; other colours, including #FFFFFF and #fffffe, get white.
    void colour_buttons_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("text_style");
        QTest::addColumn<QString>("bg_style");
        const QString tail = "; border: 1px solid #ccc; padding: 4px;";
        const QString white_bg = "background-color: #ffffff; color: black" + tail;
        const QString black_bg = "background-color: #000000; color: white" + tail;
        QTest::newRow("defaults") << QByteArray("{}") << white_bg << black_bg;
        QTest::newRow("white in upper case")
            << QByteArray("{'text_color':'#FFFFFF','bg_color':'#ffffff'}")
            << "background-color: #FFFFFF; color: white" + tail << white_bg;
        QTest::newRow("near white") << QByteArray("{'text_color':'#fffffe'}")
                                    << "background-color: #fffffe; color: white" + tail << black_bg;
        // A colour name and a # with five digits are both not of the form #rrggbb, so the defaults
        // apply: white for the text, black for the background.
        QTest::newRow("not #rrggbb falls back")
            << QByteArray("{'text_color':'red','bg_color':'#12345'}") << white_bg << black_bg;
        QTest::newRow("wrong kind falls back")
            << QByteArray("{'text_color':16777215,'bg_color':['#ff0000']}") << white_bg << black_bg;
        // The first seven characters decide the background, so #ffffff00 shows as #ffffff. Its
        // lettering is white all the same, since the stored text is not exactly #ffffff.
        QTest::newRow("characters after the seventh ignored")
            << QByteArray("{'text_color':'#ffffff00','bg_color':'#00ff00 '}")
            << "background-color: #ffffff; color: white" + tail
            << "background-color: #00ff00; color: white" + tail;
    }
    void colour_buttons() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, text_style);
        QFETCH(QString, bg_style);
        MonitorConfigWidget w(record(stored.constData()));
        auto* text_btn = control<QPushButton>(w, "text_color_btn");
        auto* bg_btn = control<QPushButton>(w, "bg_color_btn");
        QCOMPARE(without_blanks(text_btn->styleSheet()), without_blanks(text_style));
        QCOMPARE(without_blanks(bg_btn->styleSheet()), without_blanks(bg_style));
        QCOMPARE(text_btn->text(), QString::fromUtf8("文字色を選択"));
        QCOMPARE(bg_btn->text(), QString::fromUtf8("背景色を選択"));
    }

    // The editor reads a colour as the overlay does (one table for both): the button shows
    // it, the colour dialog starts at it, and once another control is touched the result
    // still stands for it, kept as stored whenever the overlay reads a colour from it.
    void colours_read_as_the_overlay_reads_them_data() { test::add_color_rows(); }
    // Each value is tried as text colour and as background, through button, dialog, result and
    // overlay style in turn.
    void colours_read_as_the_overlay_reads_them() {
        QFETCH(QByteArray, value);
        QFETCH(QColor, colour);
        for (const TextField& field : {monitor_fields::TEXT_COLOR, monitor_fields::BG_COLOR}) {
            const bool background = field.key == monitor_fields::BG_COLOR.key;
            MonitorSettings stored;
            // An empty value in the table means that the member is left out of the record
            // altogether, which is a different case from any stored value.
            if (!value.isEmpty()) stored.set(field.key, Json::parse(value.toStdString()));
            // An invalid colour in the table marks a value that cannot be read, and then the
            // field's own fallback is expected.
            const QColor expected = colour.isValid() ? colour : QColor(field.fallback);
            MonitorConfigWidget w(stored);
            QPushButton* const button = background ? w.bg_color_btn : w.text_color_btn;
            // QColor::name() is lower case, while the style sheet may carry the stored spelling,
            // hence toLower().
            QVERIFY2(button->styleSheet().toLower().startsWith(
                         "background-color: " + expected.name() + ";"),
                     qPrintable(button->styleSheet()));
            QColor asked;
            // An invalid colour means cancelled, so the click reveals the starting colour without
            // changing the record.
            const auto guard = scoped_picker([&](const QColor& initial, QWidget*) {
                asked = initial;
                return QColor();  // cancelled
            });
            button->click();
            QCOMPARE(asked, expected);

            // Changes an unrelated control, so the result comes from an edited editor and not from
            // an untouched one.
            w.font_size_spin->setValue(30);
            const MonitorSettings result = w.get_current_settings();
            QCOMPARE(display_color(result, field), expected);
            const ClockStyle style = compute_clock_style(DEFAULT_SETTINGS, result, false);
            // rgb() leaves the alpha out, so the comparison concerns the colour alone and not how
            // opaque the overlay paints it.
            QCOMPARE((background ? style.background : style.text).rgb(), expected.rgb());
            // A readable value goes back exactly as stored, without being rewritten to another
            // spelling. An unreadable one is exempt.
            if (colour.isValid()) QCOMPARE(result.read(field), stored.read(field));
        }
    }

    // `answer` is what the picker returns, invalid for cancel; `start` is the colour it must be
    // offered.
    void choosing_a_colour_data() {
        QTest::addColumn<bool>("background");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QColor>("answer");
        QTest::addColumn<QColor>("start");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("emissions");
        // The chosen colour is written as lower-case #rrggbb: 0x12, 0xAB, 0xEF gives #12abef.
        QTest::newRow("text colour confirmed")
            << false << QByteArray("{}") << QColor(0x12, 0xAB, 0xEF) << QColor("#ffffff")
            << "#12abef" << 1;
        QTest::newRow("text colour cancelled") << false << QByteArray("{'text_color':'#00ff00'}")
                                               << QColor() << QColor("#00ff00") << "#00ff00" << 0;
        QTest::newRow("background confirmed")
            << true << QByteArray("{'bg_color':'#ABCDEF'}") << QColor(255, 255, 255)
            << QColor("#abcdef") << "#ffffff" << 1;
        QTest::newRow("background cancelled")
            << true << QByteArray("{}") << QColor() << QColor("#000000") << "#000000" << 0;
        // The picker cannot start at 'dark', so it gets the fallback black. After a cancel the
        // result reads #000000 too, while the working record keeps 'dark', as the unchanged dump
        // below proves.
        QTest::newRow("broken colour starts at the fallback")
            << true << QByteArray("{'bg_color':'dark'}") << QColor() << QColor("#000000")
            << "#000000" << 0;
    }
    // The picker notes how it was called, so the test covers both what the editor asks and what it
    // does with the answer.
    void choosing_a_colour() {
        QFETCH(bool, background);
        QFETCH(QByteArray, stored);
        QFETCH(QColor, answer);
        QFETCH(QColor, start);
        QFETCH(QString, result);
        QFETCH(int, emissions);
        MonitorConfigWidget w(record(stored.constData()));
        QColor asked_with;
        QWidget* asked_parent = nullptr;
        int asked = 0;
        const auto guard = scoped_picker([&](const QColor& initial, QWidget* parent) {
            ++asked;
            asked_with = initial;
            asked_parent = parent;
            return answer;
        });
        const std::string before = w.settings.data.dump();
        QSignalSpy spy(&w, &MonitorConfigWidget::changed);
        QTest::mouseClick(control<QPushButton>(w, background ? "bg_color_btn" : "text_color_btn"),
                          Qt::LeftButton);
        QCOMPARE(asked, 1);
        QCOMPARE(asked_with, start);
        // The editor passes itself as parent, which ties the real dialog to its window.
        QCOMPARE(asked_parent, &w);
        QCOMPARE(spy.count(), emissions);
        const MonitorSettings out = w.get_current_settings();
        QCOMPARE(background ? out.bg_color() : out.text_color(), result);
        // A cancelled choice must not write even an equal value: the record's text stays the same,
        // character for character.
        if (emissions == 0) {
            QCOMPARE(w.settings.data.dump(), before);
        } else {
            QCOMPARE(background ? w.settings.bg_color() : w.settings.text_color(), result);
            auto* btn = control<QPushButton>(w, background ? "bg_color_btn" : "text_color_btn");
            QVERIFY(btn->styleSheet().contains("background-color: " + result));
        }
    }

    // set_color_picker() hands back the picker it replaces, and a null argument brings back the
    // standard one.
    void picker_hook_restores_the_default() {
        const ColorPicker mine = [](const QColor&, QWidget*) { return QColor(1, 2, 3); };
        const ColorPicker original = set_color_picker(mine);
        // Restores the first picker even if a check below fails and leaves the function early;
        // otherwise later tests would run with the wrong one.
        const auto restore = qScopeGuard([&] { set_color_picker(original); });
        QVERIFY(original);
        QCOMPARE(pick_color(Qt::red, nullptr), QColor(1, 2, 3));
        const ColorPicker previous = set_color_picker(nullptr);
        QCOMPARE(previous(Qt::red, nullptr), QColor(1, 2, 3));
        // The standard dialog is back: answer it through a timer, since it runs modally.
        const ModalAnswer closer([](QWidget* modal) { modal->close(); });
        // Closing the dialog without choosing counts as a cancel, and that is reported as an
        // invalid colour.
        QVERIFY(!pick_color(Qt::red, nullptr).isValid());
        QVERIFY(closer.answered());
    }

    // The standard dialog itself, answered from inside its modal loop.
    void the_standard_colour_dialog_data() {
        QTest::addColumn<bool>("background");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("start");
        QTest::newRow("text colour")
            << false << QByteArray("{'text_color':'#12abef'}") << "#12abef";
        QTest::newRow("background, absent") << true << QByteArray("{}") << "#000000";
    }
    // No picker is installed here, so the click opens Qt's own colour dialog. The answer inspects
    // it, sets a colour and accepts.
    void the_standard_colour_dialog() {
        QFETCH(bool, background);
        QFETCH(QByteArray, stored);
        QFETCH(QString, start);
        MonitorConfigWidget w(record(stored.constData()));
        QColor shown;
        QWidget* parent = nullptr;
        bool found = false;
        const ModalAnswer answer([&](QWidget* modal) {
            auto* dialog = qobject_cast<QColorDialog*>(modal);
            // Some other modal window has come up. It is closed so that the click can return, and
            // `found` stays false, which fails the test below.
            if (!dialog) {
                modal->close();
                return;
            }
            found = true;
            shown = dialog->currentColor();
            parent = dialog->parentWidget();
            dialog->setCurrentColor(QColor(0x20, 0x40, 0x60));
            dialog->accept();
        });
        // The click after this line returns once the dialog's loop has ended, so the answer has
        // filled in `shown`, `parent` and `found` by the time they are checked.
        QSignalSpy spy(&w, &MonitorConfigWidget::changed);
        (background ? w.bg_color_btn : w.text_color_btn)->click();
        QVERIFY(found);
        QCOMPARE(shown.name(), start);
        QCOMPARE(parent, &w);
        QCOMPARE(spy.count(), 1);
        const MonitorSettings out = w.get_current_settings();
        QCOMPARE(background ? out.bg_color() : out.text_color(), QString("#204060"));
    }

    // Numbers outside a control's range are moved to the nearest bound, while values that are no
    // usable int take the fallback.
    void limited_values_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("shown");
        QTest::newRow("font size 200") << QByteArray("{'font_size':200}") << "font_size" << 150;
        QTest::newRow("font size 1") << QByteArray("{'font_size':1}") << "font_size" << 10;
        QTest::newRow("margin x 6000") << QByteArray("{'margin_x':6000}") << "margin_x" << 5000;
        QTest::newRow("margin y negative") << QByteArray("{'margin_y':-5}") << "margin_y" << 0;
        QTest::newRow("opacity 120") << QByteArray("{'bg_opacity':120}") << "bg_opacity" << 100;
        // Zero is within the range and must not be mistaken for an absent value, which would give
        // 50.
        QTest::newRow("opacity 0") << QByteArray("{'bg_opacity':0}") << "bg_opacity" << 0;
        // A number written as text is not converted; the padding falls back to 15.
        QTest::newRow("padding as text") << QByteArray("{'padding':'40'}") << "padding" << 15;
        // The fraction is cut off and not rounded: 3.7 becomes 3.
        QTest::newRow("radius with a fraction")
            << QByteArray("{'border_radius':3.7}") << "border_radius" << 3;
        // 1e40 does not fit an int, so it gives the fallback 10 and is not clamped to the upper
        // bound as a too large font size would be.
        QTest::newRow("radius beyond int")
            << QByteArray("{'border_radius':1e40}") << "border_radius" << 10;
    }
    void limited_values() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, field);
        QFETCH(int, shown);
        MonitorConfigWidget w(record(stored.constData()));
        const Json result = w.get_current_settings().data;
        // Compares JSON text, so the kind counts as well: 3.0 would not match 3.
        QCOMPARE(result.at(field.toStdString()).dump(), Json(shown).dump());
        if (field == "bg_opacity") {
            QCOMPARE(control<QSlider>(w, "opacity_slider")->value(), shown);
            QCOMPARE(control<QLabel>(w, "opacity_lbl")->text(), QString("%1%").arg(shown));
        }
    }

    // Controls that select from items: absent or wrong kind takes the fallback, a text that
    // matches no item leaves the first item.
    void selections_data() {
        // The four expected columns are read from the result, which takes them from the selected
        // items.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("date_format");
        QTest::addColumn<QString>("day_format");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("text_alignment");
        QTest::newRow("absent") << QByteArray("{}") << "YYYY/MM/DD"
                                << "ja_short"
                                << "bottom-right"
                                << "center";
        QTest::newRow("stored") << QByteArray(
                                       "{'date_format':'YYYY年MM月DD日','day_format':'none',"
                                       "'position':'top-right','text_alignment':'right'}")
                                << QString::fromUtf8("YYYY年MM月DD日") << "none"
                                << "top-right"
                                << "right";
        // Matching is exact, so 'yyyy/mm/dd' and 'Center' find nothing. The first item of the
        // position box is top-left, which differs from the fallback bottom-right of an absent
        // value; likewise left against center.
        QTest::newRow("matching no item")
            << QByteArray(
                   "{'date_format':'yyyy/mm/dd','day_format':'fr','position':'middle',"
                   "'text_alignment':'Center'}")
            << "YYYY/MM/DD"
            << "ja_short"
            << "top-left"
            << "left";
        QTest::newRow("wrong kinds")
            << QByteArray("{'date_format':1,'day_format':null,'position':[],'text_alignment':{}}")
            << "YYYY/MM/DD"
            << "ja_short"
            << "bottom-right"
            << "center";
    }
    void selections() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, date_format);
        QFETCH(QString, day_format);
        QFETCH(QString, position);
        QFETCH(QString, text_alignment);
        MonitorConfigWidget w(record(stored.constData()));
        const MonitorSettings result = w.get_current_settings();
        QCOMPARE(result.date_format(), date_format);
        QCOMPARE(result.day_format(), day_format);
        QCOMPARE(result.position(), position);
        QCOMPARE(result.text_alignment(), text_alignment);
    }

    void defaults_read_back() {
        // The inner braces make this an object built from an empty record; empty parentheses there
        // would be read as a function declaration.
        MonitorConfigWidget w(MonitorSettings{});
        // Member order is ignored here, because the editor writes its own fixed order, which
        // result_key_order checks.
        QCOMPARE(unordered(w.get_current_settings()), unordered(DEFAULT_MONITOR_SETTINGS));
        QCOMPARE(control<QLabel>(w, "opacity_lbl")->text(), QString("50%"));
    }

    // The result is built anew in a fixed order, whatever the order in the stored record. The
    // unknown member 'extra' is left out.
    void result_key_order() {
        MonitorConfigWidget w(record("{'clocks':[{'show_date':false,'label':'x'}],'extra':1}"));
        std::vector<std::string> keys;
        const MonitorSettings result = w.get_current_settings();
        for (auto it = result.data.begin(); it != result.data.end(); ++it) keys.push_back(it.key());
        const std::vector<std::string> expected = {
            "clocks",     "show_seconds", "use_24hour",   "line_break", "swap_date_time",
            "separator",  "date_format",  "day_format",   "position",   "text_alignment",
            "margin_x",   "margin_y",     "font_size",    "text_color", "bg_color",
            "bg_opacity", "padding",      "border_radius"};
        QCOMPARE(keys, expected);
        // The stored entry has show_date before label and lacks two members; the result puts label
        // first and fills in the zone "local" and the offset 0.
        QCOMPARE(
            result.data.at("clocks").at(0).dump(),
            std::string(R"({"label":"x","timezone":"local","offset_hours":0,"show_date":false})"));
    }

    // One row per row of the emission table; `pointer` names the member of the working
    // record that the edit must have written (empty: the record must be unchanged).
    void emissions_data() {
        // `count` is the exact number of `changed` signals the action must cause, so a doubled
        // signal fails just like a missing one.
        QTest::addColumn<EditorAction>("action");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QByteArray>("value");
        auto click = [](const char* name) {
            return EditorAction(
                [name](MonitorConfigWidget& w) { tick(control<QCheckBox>(w, name)); });
        };
        QTest::newRow("sec_check") << click("sec_check") << 1 << "/show_seconds" << q("false");
        QTest::newRow("h24_check") << click("h24_check") << 1 << "/use_24hour" << q("false");
        QTest::newRow("break_check") << click("break_check") << 1 << "/line_break" << q("false");
        QTest::newRow("swap_check") << click("swap_check") << 1 << "/swap_date_time" << q("true");
        // The default separator is six hyphens and typing appends to it. Two keys give two
        // signals, and the record holds the text after the last one.
        QTest::newRow("sep_edit per keystroke") << EditorAction([](MonitorConfigWidget& w) {
            QTest::keyClicks(control<QLineEdit>(w, "sep_edit"), "ab");
        }) << 2 << "/separator" << q("'------ab'");
        QTest::newRow("date_fmt") << EditorAction([](MonitorConfigWidget& w) {
            control<QComboBox>(w, "date_fmt")->setCurrentIndex(2);
        }) << 1 << "/date_format" << q("'MM/DD/YYYY'");
        QTest::newRow("day_fmt") << EditorAction([](MonitorConfigWidget& w) {
            control<QComboBox>(w, "day_fmt")->setCurrentIndex(4);
        }) << 1 << "/day_format" << q("'none'");
        QTest::newRow("pos_combo") << EditorAction([](MonitorConfigWidget& w) {
            control<QComboBox>(w, "pos_combo")->setCurrentIndex(0);
        }) << 1 << "/position" << q("'top-left'");
        QTest::newRow("align_combo") << EditorAction([](MonitorConfigWidget& w) {
            control<QComboBox>(w, "align_combo")->setCurrentIndex(2);
        }) << 1 << "/text_alignment" << q("'right'");
        const std::pair<const char*, const char*> spins[] = {{"margin_x", "/margin_x"},
                                                             {"margin_y", "/margin_y"},
                                                             {"font_size_spin", "/font_size"},
                                                             {"padding_spin", "/padding"},
                                                             {"radius_spin", "/border_radius"}};
        // 33 lies within the range of all five boxes and differs from their starting values, so
        // each one changes exactly once.
        for (const auto& [name, pointer] : spins) {
            // The capture makes a variable of its own out of the structured binding, because a
            // plain capture of a binding is not allowed before C++20.
            QTest::newRow(name) << EditorAction([name = name](MonitorConfigWidget& w) {
                control<QSpinBox>(w, name)->setValue(33);
            }) << 1 << pointer << q("33");
        }
        // 24 is the size already shown, and a spin box does not signal when its value stays the
        // same.
        QTest::newRow("spin set to its value") << EditorAction([](MonitorConfigWidget& w) {
            control<QSpinBox>(w, "font_size_spin")->setValue(24);
        }) << 0 << "" << q("");
        // Three single steps from the default 50 give 53, with one signal at each step.
        QTest::newRow("opacity dragged") << EditorAction([](MonitorConfigWidget& w) {
            auto* slider = control<QSlider>(w, "opacity_slider");
            for (int i = 0; i < 3; ++i) slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        }) << 3 << "/bg_opacity" << q("53");
        QTest::newRow("row name per keystroke") << EditorAction([](MonitorConfigWidget& w) {
            QTest::keyClicks(row_control<QLineEdit>(w, 1, "label_edit"), "xy");
        }) << 2 << "/clocks/1/label" << q("'Bxy'");
        QTest::newRow("row zone") << EditorAction([](MonitorConfigWidget& w) {
            select_zone(w, 0, "Europe/Paris");
        }) << 1 << "/clocks/0/timezone"
                                  << q("'Europe/Paris'");
        // Row 0 starts at -22 in the record used by emissions(), so one step up gives -21.
        QTest::newRow("row stepper") << EditorAction([](MonitorConfigWidget& w) {
            row_control<CustomOffsetWidget>(w, 0, "offset_spin")->increase();
        }) << 1 << "/clocks/0/offset_hours"
                                     << q("-21");
        // Row 1 starts at +23, the upper bound, where another step must neither signal nor write.
        QTest::newRow("row stepper refused at +23") << EditorAction([](MonitorConfigWidget& w) {
            QTest::mouseClick(row_control<CustomOffsetWidget>(w, 1, "offset_spin")
                                  ->findChild<QPushButton*>("btn_plus"),
                              Qt::LeftButton);
        }) << 0 << "" << q("");
        // The first step goes from -22 to the bound -23 and signals; the second is refused, so the
        // count stays at one.
        QTest::newRow("row stepper at its bound") << EditorAction([](MonitorConfigWidget& w) {
            auto* s = row_control<CustomOffsetWidget>(w, 0, "offset_spin");
            s->decrease();
            s->decrease();
        }) << 1 << "/clocks/0/offset_hours" << q("-23");
        QTest::newRow("row date check")
            << click_row_date() << 1 << "/clocks/0/show_date" << q("false");
        QTest::newRow("add") << EditorAction([](MonitorConfigWidget& w) { w.add_clock_item(); })
                             << 1 << "/clocks/2/label" << q("'都市3'");
        QTest::newRow("remove") << EditorAction(
                                       [](MonitorConfigWidget& w) { w.remove_clock_item(0); })
                                << 1 << "/clocks/0/label" << q("'B'");
        // The first call leaves one clock, B. The second would remove the last one and is refused
        // in silence.
        QTest::newRow("refused remove") << EditorAction([](MonitorConfigWidget& w) {
            w.remove_clock_item(0);
            w.remove_clock_item(0);
        }) << 1 << "/clocks/0/label" << q("'B'");
        QTest::newRow("colour chosen") << EditorAction([](MonitorConfigWidget& w) {
            // The guard lives inside the action, so the picker is swapped for the length of this
            // one call.
            const auto guard =
                scoped_picker([](const QColor&, QWidget*) { return QColor(Qt::red); });
            w.choose_text_color();
        }) << 1 << "/text_color" << q("'#ff0000'");
        QTest::newRow("colour cancelled") << EditorAction([](MonitorConfigWidget& w) {
            const auto guard = scoped_picker([](const QColor&, QWidget*) { return QColor(); });
            w.choose_bg_color();
        }) << 0 << "" << q("");
        // These two are called from outside after the record was replaced. They show what the
        // record says and must not report it as a user's edit.
        QTest::newRow("rebuild and refresh") << EditorAction([](MonitorConfigWidget& w) {
            w.rebuild_clock_items_ui();
            w.update_ui_from_settings();
        }) << 0 << "" << q("");
    }
    // Both clocks start close to or at a bound of the offset, which the stepper cases rely on. The
    // spy is created after show(), so building and showing the editor is not counted.
    void emissions() {
        QFETCH(EditorAction, action);
        QFETCH(int, count);
        QFETCH(QString, pointer);
        QFETCH(QByteArray, value);
        MonitorConfigWidget w(record(
            "{'clocks':[{'label':'A','offset_hours':-22},{'label':'B','offset_hours':23}]}"));
        w.show();  // laid out, so that clicks land where the user's would
        const MonitorSettings before = w.settings;
        QSignalSpy spy(&w, &MonitorConfigWidget::changed);
        action(w);
        flush_deletes();
        QCOMPARE(spy.count(), count);
        if (pointer.isEmpty())
            QCOMPARE(w.settings.data.dump(), before.data.dump());
        else
            QCOMPARE(at(w.settings, pointer.toUtf8().constData()),
                     json_of(value.constData()).dump());
    }

    // The label and the stepper are up to date by the time `changed` arrives.
    void emission_order() {
        // The default record starts at 50% with a local zone, so each expected text below except
        // "hidden" can appear just once its control has been updated.
        MonitorConfigWidget w(DEFAULT_MONITOR_SETTINGS);
        QStringList seen;
        connect(&w, &MonitorConfigWidget::changed, this, [&] {
            seen << control<QLabel>(w, "opacity_lbl")->text();
            seen << (row_control<CustomOffsetWidget>(w, 0, "offset_spin")->isHidden() ? "hidden"
                                                                                      : "shown");
        });
        control<QSlider>(w, "opacity_slider")->setValue(64);
        select_zone(w, 0, "custom");
        // Two signals with two notes each: the slider gives 64% with the stepper still hidden, the
        // zone change gives 64% with the stepper shown.
        QCOMPARE(seen, (QStringList{"64%", "hidden", "64%", "shown"}));
    }

    // The refresh must not emit, though the opacity label follows its slider.
    void refresh_follows_the_record() {
        MonitorConfigWidget w(record("{'position':'top-right','bg_opacity':30}"));
        QSignalSpy spy(&w, &MonitorConfigWidget::changed);
        // Replaces the record from outside, as the dialog does. Until the next two calls the
        // controls still show the old values.
        w.settings = record("{'position':'middle','bg_opacity':0,'clocks':[{'label':'Z'}]}");
        w.rebuild_clock_items_ui();
        w.update_ui_from_settings();
        QCOMPARE(spy.count(), 0);
        QCOMPARE(control<QLabel>(w, "opacity_lbl")->text(), QString("0%"));
        // 'middle' matches no item, so the box keeps its selection from before. In a new editor
        // the same text would end at the first item, top-left, since nothing was selected earlier.
        QCOMPARE(w.get_current_settings().position(), QString("top-right"));  // no match: kept
        QCOMPARE(row_labels(w), QStringList{"Z"});
    }

    // The dialog may replace the record before rebuilding; the old rows must not break it.
    void rows_outliving_their_record() {
        MonitorConfigWidget w(record("{'clocks':[{'label':'A'},{'label':'B'}]}"));
        // The two rows on screen now belong to a record without a list. Typing in one must leave
        // the 'x' untouched and not write into it as if it were an array.
        w.settings = record("{'clocks':'x'}");
        row_control<QLineEdit>(w, 1, "label_edit")->setText("typed");
        QCOMPARE(at(w.settings, "/clocks"), Json("x").dump());
        // One entry, and not an object. Typing in row 0 replaces the 7 with an object that holds
        // just the name; row 1 has no entry any more and its text is dropped.
        w.settings = record("{'clocks':[7]}");
        row_control<QLineEdit>(w, 0, "label_edit")->setText("typed");
        row_control<QLineEdit>(w, 1, "label_edit")->setText("typed");
        QCOMPARE(at(w.settings, "/clocks"), json_of("[{'label':'typed'}]").dump());
        // An object is no list either, so adding starts from the default clock 日本 and puts 都市2
        // behind it.
        w.settings = record("{'clocks':{}}");
        w.add_clock_item();
        QCOMPARE(row_labels(w),
                 (QStringList{QString::fromUtf8("日本"), QString::fromUtf8("都市2")}));
    }

    // The steps of a reset, in the order they need: replace the record, rebuild the rows from it,
    // then set the other controls. None of them may look like an edit.
    void reset_emits_nothing() {
        MonitorConfigWidget w(record(
            "{'font_size':80,'text_color':'#123456','clocks':[{'label':'A'},{'label':'B'}]}"));
        // Dirties a row and a check box beforehand, so the test also shows that typed text does
        // not find its way back into the new record.
        QTest::keyClicks(row_control<QLineEdit>(w, 0, "label_edit"), "x");
        control<QCheckBox>(w, "sec_check")->setChecked(false);
        QSignalSpy spy(&w, &MonitorConfigWidget::changed);

        w.settings = DEFAULT_MONITOR_SETTINGS;
        w.rebuild_clock_items_ui();
        w.update_ui_from_settings();
        flush_deletes();

        QCOMPARE(spy.count(), 0);
        QCOMPARE(row_labels(w), QStringList{QString::fromUtf8("日本")});
        // The two former rows are really gone and not just missing from clock_widgets.
        QCOMPARE(w.findChildren<QLineEdit*>("label_edit").size(), 1);
        QVERIFY(!row_control<QPushButton>(w, 0, "delete_btn")->isEnabled());
        QCOMPARE(unordered(w.get_current_settings()), unordered(DEFAULT_MONITOR_SETTINGS));
        QVERIFY(control<QPushButton>(w, "text_color_btn")->styleSheet().contains("#ffffff"));
    }

    // The names by which the tests, and other code that uses findChild(), reach the controls.
    // Those from "container" on belong to a clock row, the last three apart from "delete_btn" to
    // its offset stepper.
    void object_names_data() {
        QTest::addColumn<QString>("name");
        for (const char* name :
             {"clock_layout", "add_clock_btn",  "sec_check",   "h24_check",      "break_check",
              "swap_check",   "sep_edit",       "date_fmt",    "day_fmt",        "pos_combo",
              "margin_x",     "margin_y",       "align_combo", "font_size_spin", "text_color_btn",
              "bg_color_btn", "opacity_slider", "opacity_lbl", "padding_spin",   "radius_spin",
              "container",    "label_edit",     "tz_combo",    "offset_spin",    "date_check",
              "delete_btn",   "btn_minus",      "lbl",         "btn_plus"})
            QTest::newRow(name) << QString(name);
    }
    void object_names() {
        QFETCH(QString, name);
        MonitorConfigWidget w(DEFAULT_MONITOR_SETTINGS);
        // The default record has a single clock, so the names of the row controls occur once as
        // well. QObject is searched because clock_layout is a layout and not a widget.
        QCOMPARE(w.findChildren<QObject*>(name).size(), 1);
    }

    // Fixes the order of the form: `labels` and `fields` run in parallel, one entry for each form
    // row, with an empty label where a row has none.
    void form_layout() {
        MonitorConfigWidget w(DEFAULT_MONITOR_SETTINGS);
        auto* form = w.findChild<QFormLayout*>();
        QVERIFY(form);
        const QStringList labels{"時間表示:",
                                 "",
                                 "",
                                 "",
                                 "時計の区切り文字:",
                                 "日付形式:",
                                 "曜日の形式:",
                                 "配置:",
                                 "端からの座標:",
                                 "テキストの揃え:",
                                 "フォントサイズ:",
                                 "色:",
                                 "",
                                 "背景の不透明度:",
                                 "内側の余白 (px):",
                                 "角の丸み (px):"};
        const QStringList fields{
            "sec_check",    "h24_check",      "break_check",    "swap_check",
            "sep_edit",     "date_fmt",       "day_fmt",        "pos_combo",
            "margin_x",     "align_combo",    "font_size_spin", "text_color_btn",
            "bg_color_btn", "opacity_slider", "padding_spin",   "radius_spin"};
        QCOMPARE(form->rowCount(), labels.size());
        for (int i = 0; i < labels.size(); ++i) {
            QLayoutItem* label_item = form->itemAt(i, QFormLayout::LabelRole);
            const QLabel* label =
                label_item ? qobject_cast<QLabel*>(label_item->widget()) : nullptr;
            // A row without a label has no item in that column; the null text then compares equal
            // to the empty one in the list.
            QCOMPARE(label ? label->text() : QString(), labels[i]);
            QLayoutItem* field = form->itemAt(i, QFormLayout::FieldRole);
            // The field column holds either a control or a nested layout with several, and in that
            // case the first widget in the layout identifies the row.
            QWidget* first =
                field->widget() ? field->widget() : field->layout()->itemAt(0)->widget();
            // In the coordinates row another widget comes before the spin box, so margin_x is the
            // second item of the layout.
            if (fields[i] == "margin_x") first = field->layout()->itemAt(1)->widget();
            QCOMPARE(first->objectName(), fields[i]);
        }
        QCOMPARE(control<QLineEdit>(w, "sep_edit")->placeholderText(),
                 QString::fromUtf8("空欄で区切り線なし"));
        QCOMPARE(control<QSpinBox>(w, "margin_x")->maximumWidth(), 100);
        QCOMPARE(control<QSpinBox>(w, "margin_y")->maximumWidth(), 100);
        QCOMPARE(control<QSpinBox>(w, "margin_y")->maximum(), 5000);
        QCOMPARE(control<QSpinBox>(w, "font_size_spin")->minimum(), 10);
        QCOMPARE(control<QCheckBox>(w, "swap_check")->text(),
                 QString::fromUtf8("日付と時間の位置を逆にする"));
        QCOMPARE(w.findChild<QGroupBox*>()->title(),
                 QString::fromUtf8("🌐 表示する時計（最大5つまで追加可能）"));
        QCOMPARE(control<QPushButton>(w, "add_clock_btn")->text(),
                 QString::fromUtf8("➕ 時計を追加する"));

        auto* day = control<QComboBox>(w, "day_fmt");
        QCOMPARE(day->count(), 5);
        QCOMPARE(day->itemText(1), QString::fromUtf8("long (日本語) 例: (水曜日)"));
        QCOMPARE(day->itemData(3).toString(), QString("en_long"));
        QCOMPARE(control<QComboBox>(w, "date_fmt")->itemText(1),
                 QString::fromUtf8("YYYY年MM月DD日"));
    }

    // Order, sizes and texts inside one clock row, and the contents of its zone box.
    void clock_row_layout() {
        MonitorConfigWidget w(DEFAULT_MONITOR_SETTINGS);
        const ClockRow& row = w.clock_widgets.at(0);
        auto* layout = qobject_cast<QHBoxLayout*>(row.container->layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins(0, 2, 0, 2));
        QCOMPARE(layout->spacing(), 4);
        const QList<QWidget*> order{row.label_edit, row.tz_combo, row.offset_spin, row.date_check,
                                    row.delete_btn};
        // An equal count rules out stretches or spacers between the five controls.
        QCOMPARE(layout->count(), order.size());
        for (int i = 0; i < order.size(); ++i) QCOMPARE(layout->itemAt(i)->widget(), order[i]);
        QCOMPARE(row.label_edit->maximumWidth(), 65);
        // The zone box takes the row's free width, and gives it back down to 160.
        QCOMPARE(row.tz_combo->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(row.tz_combo->minimumSizeHint().width(), 160);
        // Together with the previous check this shows that 160 is the lower limit and not the
        // preferred width: the box asks for more when there is room.
        QVERIFY(row.tz_combo->sizeHint().width() > 160);
        QCOMPARE(row.delete_btn->maximumWidth(), 28);
        QCOMPARE(row.delete_btn->text(), QString::fromUtf8("✕"));
        QCOMPARE(without_blanks(row.delete_btn->styleSheet()),
                 without_blanks("color: red; font-weight: bold;"));
        QCOMPARE(row.date_check->text(), QString::fromUtf8("日付"));
        // The box lists the whole catalogue in its order, with the label as visible text and the
        // id as item data. row_zones() and select_zone() depend on that data.
        QCOMPARE(row.tz_combo->count(), int(TIMEZONES.size()));
        for (int i = 0; i < row.tz_combo->count(); ++i) {
            QCOMPARE(row.tz_combo->itemText(i), QString::fromUtf8(TIMEZONES[i].label));
            QCOMPARE(row.tz_combo->itemData(i).toString(), QString::fromUtf8(TIMEZONES[i].id));
        }
    }

  private:
    static QByteArray q(const char* json) { return tessarine::test::q(json); }
    // Clears the tick of the first row by mouse, so the case takes the same path as a user's
    // click.
    static EditorAction click_row_date() {
        return [](MonitorConfigWidget& w) { tick(row_control<QCheckBox>(w, 0, "date_check")); };
    }
};

// The Q_OBJECT class is defined in this source file and not in a header, so the moc output has to
// be included here, after the class it refers to.
TESSARINE_WIDGET_TEST_MAIN(TestMonitorConfigWidget)
#include "test_monitor_config_widget.moc"
