/*
 * Drives a real SettingsDialog against simulated screens and checks three outlets: what its
 * controls show, which records it hands to a preview target, and what reaches the settings file.
 * An edit goes from a control through preview_changes() into the dialog's working record and on to
 * the target. Save reads the controls back, writes the file and only then calls the autostart
 * updater. The tests share the screen layout, the file at SETTINGS_FILE() and the announcement
 * fetch configuration. The layout is reset before each test, but the file is not, so tests that
 * depend on it write or remove it first, and tests that alter the fetch configuration restore it
 * through a scope guard.
 */
#include "app/clock_manager.h"
#include "dialog/display_names.h"
#include "dialog/monitor_config_widget.h"
#include "dialog/settings_dialog.h"
#include "services/announcement_fetch.h"
#include "services/http_client.h"
#include "settings/settings_file.h"
#include "support/fake_preview_target.h"
#include "support/local_http_server.h"
#include "support/offscreen_screens.h"
#include "support/test_json.h"
#include "support/widget_test_main.h"

#include <qpa/qwindowsysteminterface.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace tessarine;
using tessarine::test::FakePreviewTarget;
using tessarine::test::json_of;
using tessarine::test::q;
using tessarine::test::screen;

namespace {

// In these three layouts the screens stand side by side: the second argument of each is the sum of
// the widths before it, so 0, then 1920, then 1920 + 1280 = 3200. The first screen is the one the
// tests expect to be named as primary.
const QJsonArray ONE_SCREEN{screen("A", 0, 1920, 1080)};
const QJsonArray TWO_SCREENS{screen("A", 0, 1920, 1080), screen("B", 1920, 1280, 1024)};
// Unescaped, the names read \\.\DISPLAY1 and so on, the device form Windows uses, so that the
// removal of the prefix is tested through the whole dialog too.
const QJsonArray THREE_SCREENS{screen("\\\\.\\DISPLAY1", 0, 1920, 1080),
                               screen("\\\\.\\DISPLAY2", 1920, 1280, 1024),
                               screen("\\\\.\\DISPLAY3", 3200, 800, 600)};

// Texts come in index order, so comparing the list checks the order and number of entries as well
// as their wording.
QStringList item_texts(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}
// The data is the key stored in the settings, not the label. An entry without data would come out
// as an empty string and so fail the comparison instead of being passed over.
QStringList item_data(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemData(i).toString();
    return out;
}

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// JSON as text, so that QCOMPARE can show both sides.
QString js(const Json& value) {
    // The text keeps JSON types apart: the string "1" is dumped with its quotes and the number 1
    // without them, so a key saved with the wrong type fails the comparison.
    return QString::fromStdString(value.dump());
}

// A file that can't be opened gives the same empty result as an empty file. The tests that compare
// before and after therefore save a record first and verify that the save worked.
QByteArray file_bytes() {
    QFile f(SETTINGS_FILE());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Qt Test runs each private slot as a test, except that init() is a hook and a slot ending in
// _data supplies the rows for the slot it is named after. A QCOMPARE or QVERIFY that fails returns
// from the function at once, so cleanup that must happen belongs in a scope guard.
class TestSettingsDialog : public QObject {
    Q_OBJECT

  private slots:
    // Runs before every test function and again before every data row, so a test that switches to
    // one or three screens can't pass its layout on. Tests that set no layout themselves rely on
    // these two screens in their counts and indexes.
    void init() { QVERIFY(test::set_screens(TWO_SCREENS)); }

    // The rows fix the precedence: a model name wins even on the primary display, then comes the
    // fixed label for a primary display without a model, and only then the system name with its
    // Windows prefix removed.
    void display_names_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("primary");
        QTest::addColumn<QString>("expected");
        QTest::newRow("model wins") << "DELL U2415"
                                    << "\\\\.\\DISPLAY1" << true << "DELL U2415";
        QTest::newRow("primary without model")
            << ""
            << "\\\\.\\DISPLAY1" << true << u("内部ディスプレイ");
        QTest::newRow("windows prefix dropped") << ""
                                                << "\\\\.\\DISPLAY2" << false << "DISPLAY2";
        // The name is \\.\A\\.\B. Removing just the leading prefix would leave A\\.\B, while the
        // expected AB needs the inner one removed as well.
        QTest::newRow("every prefix dropped") << ""
                                              << "\\\\.\\A\\\\.\\B" << false << "AB";
        QTest::newRow("plain name kept") << ""
                                         << "HDMI-1" << false << "HDMI-1";
    }
    void display_names() {
        QFETCH(QString, model);
        QFETCH(QString, name);
        QFETCH(bool, primary);
        QFETCH(QString, expected);
        QCOMPARE(display_name({model, name}, primary), expected);
    }

    // The index passed in counts from 0 and the label from 1: index 1 reads as display 2, and
    // index 2 in the edit selector as display 3.
    void entry_texts() {
        QCOMPARE(monitor_entry_text(1, "DISPLAY2", true), u("ディスプレイ 2: DISPLAY2 (メイン)"));
        QCOMPARE(monitor_entry_text(0, "X", false), u("ディスプレイ 1: X"));
        QCOMPARE(target_display_entry_text(2, "X"), u("📺 編集する画面: ディスプレイ 3 (X)"));
    }

    // The entry that keeps a stored display key of a display not connected now.
    void absent_display_entry_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("screens");
        QTest::addColumn<QString>("expected");  // "-" for no entry
        // The stored key is a zero-based index. With one screen only index 0 exists, so "2" is
        // absent and its label shows 2 + 1 = 3.
        QTest::newRow("third of one") << "2" << 1 << u("ディスプレイ 3 (未接続)");
        // The boundary case: with one screen, index 1 is the first that doesn't exist. An
        // off-by-one in the comparison would give no entry here, or give one in the "present" rows
        // below.
        QTest::newRow("just past the last") << "1" << 1 << u("ディスプレイ 2 (未接続)");
        QTest::newRow("no screens at all") << "0" << 0 << u("ディスプレイ 1 (未接続)");
        QTest::newRow("a carry") << "9" << 2 << u("ディスプレイ 10 (未接続)");
        QTest::newRow("nine digits") << "999999999" << 2 << u("ディスプレイ 1000000000 (未接続)");
        // This key is 10^20 - 1, above the 64-bit limit of about 1.8 * 10^19, yet its label must
        // still be exactly one higher. Converting the key to a built-in integer to add one would
        // fail this row.
        QTest::newRow("past any integer")
            << "99999999999999999999" << 2 << u("ディスプレイ 100000000000000000000 (未接続)");
        QTest::newRow("present") << "1" << 2 << "-";
        QTest::newRow("first, present") << "0" << 1 << "-";
        QTest::newRow("all") << "all" << 1 << "-";
        QTest::newRow("primary") << "primary" << 1 << "-";
        // From here on the keys are not plain decimal indexes. A lenient number parser would take
        // several of them, such as "+2", " 2" or "02", as 2 and invent an entry for a key the
        // dialog itself never stores.
        QTest::newRow("empty") << "" << 1 << "-";
        QTest::newRow("leading zero") << "02" << 1 << "-";
        QTest::newRow("sign") << "+2" << 1 << "-";
        QTest::newRow("negative") << "-1" << 1 << "-";
        QTest::newRow("blank") << " 2" << 1 << "-";
        QTest::newRow("fraction") << "2.0" << 1 << "-";
        // Unicode classes this character as a digit, so a check based on QChar::isDigit() would
        // accept it. Only ASCII digits may count.
        QTest::newRow("full-width digit") << u("２") << 1 << "-";
    }
    void absent_display_entry() {
        QFETCH(QString, stored);
        QFETCH(int, screens);
        QFETCH(QString, expected);
        // The function returns an empty optional when no entry is due, and value_or() turns that
        // into the "-" used in the rows.
        QCOMPARE(absent_display_entry_text(stored, screens).value_or("-"), expected);
    }

    void footer_encodes_the_mail_subject() {
        const QString html = footer_html("https://a.example/", "a.example", "https://a.example/t",
                                         "x@a.example", u("件名 & more"));
        // The subject must be percent-encoded as UTF-8: the two kanji become three bytes each, the
        // space %20 and the ampersand %26. A bare ampersand would end the subject and begin
        // another mailto field.
        QVERIFY(
            html.contains("href=\"mailto:x@a.example?subject=%E4%BB%B6%E5%90%8D%20%26%20more\""));
        QVERIFY(html.contains(u("🌐 公式HP: <a href=\"https://a.example/\"")));
        QVERIFY(html.contains(u(">便利ツールはこちら</a> | ✉️ <a")));
        QVERIFY(html.contains(u(">お問い合わせ</a></div>")));
    }

    void combo_entries_follow_the_screens_data() {
        QTest::addColumn<QJsonArray>("screens");
        QTest::addColumn<QStringList>("monitor_texts");
        QTest::addColumn<QStringList>("target_texts");
        QTest::newRow("one") << ONE_SCREEN
                             << QStringList{u("すべてのディスプレイに同時表示"),
                                            u("ディスプレイ 1: 内部ディスプレイ (メイン)")}
                             << QStringList{u("📺 編集する画面: ディスプレイ 1 (内部ディスプレイ)")};
        QTest::newRow("three, Windows names")
            << THREE_SCREENS
            << QStringList{u("すべてのディスプレイに同時表示"),
                           u("ディスプレイ 1: 内部ディスプレイ (メイン)"),
                           u("ディスプレイ 2: DISPLAY2"), u("ディスプレイ 3: DISPLAY3")}
            << QStringList{u("📺 編集する画面: ディスプレイ 1 (内部ディスプレイ)"),
                           u("📺 編集する画面: ディスプレイ 2 (DISPLAY2)"),
                           u("📺 編集する画面: ディスプレイ 3 (DISPLAY3)")};
    }
    void combo_entries_follow_the_screens() {
        QFETCH(QJsonArray, screens);
        QFETCH(QStringList, monitor_texts);
        QFETCH(QStringList, target_texts);
        // The layout must be set before the dialog is constructed, because the combo entries and
        // editor pages are built from the screens present at that moment.
        QVERIFY(test::set_screens(screens));
        FakePreviewTarget target;
        SettingsDialog dialog(&target, DEFAULT_SETTINGS);
        QCOMPARE(item_texts(dialog.monitor_combo), monitor_texts);
        // Expected keys are "all" followed by the zero-based index of each screen as text. For
        // three screens that is all, 0, 1, 2, beside labels that count 1, 2, 3.
        QStringList keys{"all"};
        for (int i = 0; i < screens.size(); ++i) keys << QString::number(i);
        QCOMPARE(item_data(dialog.monitor_combo), keys);
        QCOMPARE(item_texts(dialog.target_disp_combo), target_texts);
        QCOMPARE(dialog.disp_stacked->count(), int(screens.size()));
        QCOMPARE(dialog.monitor_widgets.size(), std::size_t(screens.size()));
        // Editors are kept in screen order and paired with the same key the monitor combo uses, so
        // the last of three has the key "2".
        QCOMPARE(dialog.monitor_widgets.back().first, QString::number(screens.size() - 1));
        QCOMPARE(dialog.target_disp_combo->currentIndex(), 0);
    }

    void display_choice_selects_its_entry_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("selected");
        // A record that says "primary", or has no choice at all, selects the first display. The
        // combo has no entry of its own for either case.
        QTest::newRow("primary") << QByteArray("{'monitor': 'primary'}") << "0";
        QTest::newRow("absent") << QByteArray("{}") << "0";
        QTest::newRow("second display") << QByteArray("{'monitor': '1'}") << "1";
        QTest::newRow("all") << QByteArray("{'monitor': 'all'}") << "all";
        // Index 4 doesn't exist on two screens, so the dialog adds an entry for it. Without that
        // entry the stored choice would have nothing to select.
        QTest::newRow("display no longer attached") << QByteArray("{'monitor': '4'}") << "4";
        // "01" is neither the key of a screen nor a valid absent index, so the choice falls back
        // to "all". The number 1 in the next row does the same, because only a string counts as a
        // key.
        QTest::newRow("leading zero is no entry") << QByteArray("{'monitor': '01'}") << "all";
        QTest::newRow("a number") << QByteArray("{'monitor': 1}") << "all";
    }
    void display_choice_selects_its_entry() {
        QFETCH(QByteArray, record);
        QFETCH(QString, selected);
        FakePreviewTarget target;
        const AppSettings settings(json_of(record.constData()));
        SettingsDialog dialog(&target, settings);
        QCOMPARE(dialog.monitor_combo->currentData().toString(), selected);
        // Nothing is written back before the first preview.
        QCOMPARE(dialog.settings.has("monitor"), settings.has("monitor"));
        // The first preview normalizes the record: whatever was stored, the member now holds the
        // selected entry's key as a string. A record with "primary", or with no choice, gets "0".
        dialog.preview_changes();
        QCOMPARE(js(dialog.settings.data["monitor"]), js(Json(to_utf8(selected))));
    }

    // A laptop away from its dock: the chosen display is not connected. Its entry stays
    // chosen, and a Save that changes something else keeps the choice and the display's
    // own record; another entry picked is saved as before.
    void an_unplugged_display_keeps_its_choice_data() {
        QTest::addColumn<int>("pick");  // the entry picked before Save; -1 for none
        QTest::addColumn<QString>("saved");
        // The picks are combo indexes in a list of three: 0 is "all", 1 is the connected display
        // with key "0", and 2 is the added entry with key "2", already selected at the start.
        QTest::newRow("only the font size changed") << -1 << "2";
        QTest::newRow("every display picked") << 0 << "all";
        QTest::newRow("the connected display picked") << 1 << "0";
    }
    void an_unplugged_display_keeps_its_choice() {
        QFETCH(int, pick);
        QFETCH(QString, saved);
        QVERIFY(test::set_screens(ONE_SCREEN));
        QFile::remove(SETTINGS_FILE());
        FakePreviewTarget target;
        SettingsDialog dialog(&target,
                              AppSettings(json_of("{'monitor': '2', 'client_id': 'k',"
                                                  " 'monitors': {'2': {'font_size': 77}}}")));
        // Save calls the autostart updater, so a function that does nothing takes its place before
        // the click.
        dialog.set_autostart_updater([](bool) {});
        QCOMPARE(item_texts(dialog.monitor_combo),
                 (QStringList{u("すべてのディスプレイに同時表示"),
                              u("ディスプレイ 1: 内部ディスプレイ (メイン)"),
                              u("ディスプレイ 3 (未接続)")}));
        QCOMPARE(item_data(dialog.monitor_combo), (QStringList{"all", "0", "2"}));
        QCOMPARE(dialog.monitor_combo->currentIndex(), 2);
        // Only the connected display has an editor.
        QCOMPARE(dialog.monitor_widgets.size(), std::size_t(1));
        dialog.show();
        // Changing the font size also triggers a preview, so previews.back() below has a record to
        // read even in the row that picks no entry.
        dialog.monitor_widgets[0].second->font_size_spin->setValue(40);
        if (pick >= 0) dialog.monitor_combo->setCurrentIndex(pick);
        QCOMPARE(js(target.previews.back().data["monitor"]), js(Json(to_utf8(saved))));
        dialog.save_btn->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const AppSettings written = load_settings();
        QCOMPARE(js(written.data["monitor"]), js(Json(to_utf8(saved))));
        QCOMPARE(js(written.data["monitors"]["0"]["font_size"]), js(Json(40)));
        // Display 2 has no editor to read from, so its record must pass through the preview and
        // the save unchanged while the record of display 0 is replaced beside it.
        QCOMPARE(js(written.data["monitors"]["2"]), js(json_of("{'font_size': 77}")));
    }

    void building_previews_nothing_and_shows_the_tab_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("shown");
        QTest::newRow("general") << 0 << 0;
        QTest::newRow("appearance") << 1 << 1;
        // A tab index outside 0 and 1 opens the first tab, whether it is too high or negative.
        QTest::newRow("no such tab") << 5 << 0;
        QTest::newRow("negative") << -1 << 0;
    }
    void building_previews_nothing_and_shows_the_tab() {
        QFETCH(int, tab);
        QFETCH(int, shown);
        FakePreviewTarget target;
        // The record leaves out stay_on_top and hover_text_opacity on purpose. The checks below
        // expect their defaults, a ticked box and 50%, next to the stored values.
        AppSettings settings(
            json_of("{'monitor': '1', 'hover_bg_opacity': 33,"
                    " 'autostart': true, 'hover_fade': true}"));
        SettingsDialog dialog(&target, settings, tab);
        QCOMPARE(dialog.tabs->currentIndex(), shown);
        QCOMPARE(dialog.tabs->tabText(0), u("⚙️ 全体設定"));
        QCOMPARE(dialog.tabs->tabText(1), u("🎨 表示・外観 (画面別)"));
        QCOMPARE(dialog.windowTitle(), u("Tessarine - 設定"));
        // 530 wide, or as much wider as the zone names need (test_dialog_layout).
        QCOMPARE(dialog.height(), 750);
        QVERIFY(dialog.width() >= 530);
        QVERIFY(dialog.autostart_check->isChecked());
        QVERIFY(dialog.stay_on_top_check->isChecked());
        QVERIFY(dialog.hover_check->isChecked());
        QCOMPARE(dialog.h_bg_opacity_slider->value(), 33);
        QCOMPARE(dialog.h_bg_opacity_lbl->text(), "33%");
        QCOMPARE(dialog.h_text_opacity_lbl->text(), "50%");
        // The editors show the first display, whatever the display choice.
        QCOMPARE(dialog.disp_stacked->currentIndex(), 0);
        // Filling the controls from the record changes their values, which would normally preview.
        // Construction must keep those signals from reaching the target, or just opening the
        // dialog would already apply something.
        QCOMPARE(target.previews.size(), std::size_t(0));
        // The working record is a copy.
        dialog.settings.set("autostart", false);
        QVERIFY(settings.autostart());
    }

    void every_control_previews() {
        FakePreviewTarget target;
        SettingsDialog dialog(&target, DEFAULT_SETTINGS);
        // The count is cast to int so that QCOMPARE, which wants the same type on both sides, can
        // take plain literals. The totals below accumulate through the whole test, so a step added
        // in the middle shifts the later numbers.
        const auto previews = [&] { return int(target.previews.size()); };

        dialog.autostart_check->setChecked(true);
        QCOMPARE(previews(), 1);
        QVERIFY(target.previews.back().autostart());
        dialog.stay_on_top_check->setChecked(false);
        dialog.hover_check->setChecked(true);
        QCOMPARE(previews(), 3);
        // The slider starts at its default of 10, so the five values 11 to 15 are five real
        // changes and raise the count from 3 to 8. Starting at 10 would send no signal for the
        // first step. The count also shows that fast slider moves aren't merged into one preview.
        for (int v = 11; v <= 15; ++v) dialog.h_bg_opacity_slider->setValue(v);
        QCOMPARE(previews(), 8);
        QCOMPARE(dialog.h_bg_opacity_lbl->text(), "15%");
        QCOMPARE(target.previews.back().hover_bg_opacity(), 15);
        dialog.h_text_opacity_slider->setValue(80);
        QCOMPARE(target.previews.back().hover_text_opacity(), 80);
        // Index 2 is the second display, because "all" takes index 0, so the record gets the key
        // "1". Together with the text opacity change just before, this brings the count to 10.
        dialog.monitor_combo->setCurrentIndex(2);
        QCOMPARE(previews(), 10);
        QCOMPARE(js(target.previews.back().data["monitor"]), js(Json("1")));
        // Emitting the editor's signal directly tests its connection to the preview without
        // depending on one particular control. The second editor is used although the first one's
        // page is on show.
        emit dialog.monitor_widgets[1].second->changed();
        QCOMPARE(previews(), 11);

        // Switching the edited display only turns the page.
        dialog.target_disp_combo->setCurrentIndex(1);
        QCOMPARE(dialog.disp_stacked->currentIndex(), 1);
        QCOMPARE(previews(), 11);

        // Whatever a signal carries, a preview is the same.
        dialog.preview_changes(true);
        dialog.preview_changes(42);
        dialog.preview_changes();
        QCOMPARE(previews(), 14);
        // Indexes 11 to 13 are the three direct calls above. Equal records prove that the
        // argument, a bool, an int or none, has no influence on what is previewed.
        QVERIFY(target.previews[11] == target.previews[13]);
        QVERIFY(target.previews[12] == target.previews[13]);
    }

    void reading_back_keeps_what_has_no_control() {
        FakePreviewTarget target;
        // Key "7" belongs to no attached screen and stands before "0" in the map, while key "1" is
        // attached but has no record. The checks below rely on all three conditions.
        AppSettings settings(
            json_of("{'monitor': '0', 'client_id': 'abc', 'zz_other': [1, 2],"
                    " 'announcements': [{'message': 'x'}], 'last_announcement_check': '2024-05-05',"
                    " 'monitors': {'7': {'font_size': 77}, '0': {'font_size': 40}}}"));
        SettingsDialog dialog(&target, settings);
        dialog.update_settings_from_ui();
        const Json& d = dialog.settings.data;
        QCOMPARE(js(d["client_id"]), js(Json("abc")));
        QCOMPARE(js(d["zz_other"]), js(json_of("[1, 2]")));
        QCOMPARE(js(d["announcements"]), js(json_of("[{'message': 'x'}]")));
        QCOMPARE(js(d["last_announcement_check"]), js(Json("2024-05-05")));
        QCOMPARE(js(d["monitors"]["7"]), js(json_of("{'font_size': 77}")));
        // Entries of attached displays come from their editors, in the map's order.
        QCOMPARE(js(d["monitors"]["0"]),
                 js(dialog.monitor_widgets[0].second->get_current_settings().data));
        // With "7" still first, the map was updated in place. Building it anew from the editors
        // would lose that entry or move it behind the attached displays.
        QCOMPARE(js(d["monitors"].begin().key()), js(std::string("7")));
        // An attached display without a record gets one from its editor, so reading back adds
        // entries as well as updating them.
        QVERIFY(d["monitors"].contains("1"));
    }

    void a_record_without_monitors_gets_an_empty_map() {
        FakePreviewTarget target;
        SettingsDialog dialog(&target, AppSettings(json_of("{'monitor': 'all'}")));
        // This holds straight after construction, before a read-back or a preview, so code that
        // looks up a display's record always finds an object here.
        QVERIFY(dialog.settings.get("monitors")->is_object());
        QVERIFY(dialog.monitor_widgets[0].second->settings == DEFAULT_MONITOR_SETTINGS);
    }

    void reset_restores_defaults_with_one_preview() {
        FakePreviewTarget target;
        AppSettings settings(json_of(
            "{'monitor': 'all', 'autostart': true, 'stay_on_top': false, 'hover_fade': true,"
            " 'hover_bg_opacity': 70, 'hover_text_opacity': 90, 'client_id': 'abc', 'zz': 1,"
            " 'announcements': [{'message': 'kept'}], 'last_announcement_check': '2024-05-05',"
            " 'monitors': {'0': {'font_size': 40, 'clocks': [{'label': 'a'}, {'label': 'b'}]},"
            " '12': {'font_size': 50}}}"));
        // The dialog is put on the second tab and the second page first. Left at index 0, the
        // checks at the end couldn't tell a kept position from one that was reset.
        SettingsDialog dialog(&target, settings, 1);
        dialog.target_disp_combo->setCurrentIndex(1);
        dialog.reset_to_defaults();

        // Reset changes many controls, each of which would preview by itself, but the target must
        // get a single record with everything in it. Turning the page beforehand adds nothing to
        // this count.
        QCOMPARE(target.previews.size(), std::size_t(1));
        const Json& d = dialog.settings.data;
        QStringList keys;
        for (auto it = d["monitors"].begin(); it != d["monitors"].end(); ++it)
            keys << QString::fromStdString(it.key());
        // The map is the default one with keys "0" to "9", whatever the number of screens, so the
        // stored entry "12" is gone.
        QCOMPARE(keys, QStringList({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
        for (const auto& [key, editor] : dialog.monitor_widgets) {
            QVERIFY(editor->settings == DEFAULT_MONITOR_SETTINGS);
            QCOMPARE(js(d["monitors"][to_utf8(key)]), js(editor->get_current_settings().data));
        }
        QCOMPARE(js(d["monitor"]), js(Json("0")));
        // Reset replaces the record instead of patching it: the client id becomes empty and the
        // unknown member "zz" disappears. Just the announcements and the date of their last check
        // are carried over.
        QCOMPARE(js(d["client_id"]), js(Json("")));
        QVERIFY(!d.contains("zz"));
        QCOMPARE(js(d["announcements"]), js(json_of("[{'message': 'kept'}]")));
        QCOMPARE(js(d["last_announcement_check"]), js(Json("2024-05-05")));
        QVERIFY(!dialog.autostart_check->isChecked());
        QVERIFY(dialog.stay_on_top_check->isChecked());
        QVERIFY(!dialog.hover_check->isChecked());
        QCOMPARE(dialog.h_bg_opacity_lbl->text(), "10%");
        QCOMPARE(dialog.h_text_opacity_lbl->text(), "50%");
        QCOMPARE(dialog.monitor_combo->currentData().toString(), "0");
        // The shown tab and page stay.
        QCOMPARE(dialog.tabs->currentIndex(), 1);
        QCOMPARE(dialog.disp_stacked->currentIndex(), 1);
        QVERIFY(target.previews.back() == dialog.settings);
    }

    void reset_keeps_the_last_check_as_stored_data() {
        QTest::addColumn<QString>("stored");  // the member as JSON, empty when absent
        QTest::addColumn<QString>("after");
        QTest::newRow("text") << "'2024-05-05'"
                              << "\"2024-05-05\"";
        QTest::newRow("number") << "20240505"
                                << "20240505";
        // Null stays null while an absent member gets the default, so what decides is whether the
        // member is present, not whether its value is usable.
        QTest::newRow("null") << "null"
                              << "null";
        QTest::newRow("object") << "{'day': 5}"
                                << "{\"day\":5}";
        QTest::newRow("absent") << ""
                                << "\"2000-01-01\"";
    }
    void reset_keeps_the_last_check_as_stored() {
        QFETCH(QString, stored);
        QFETCH(QString, after);
        FakePreviewTarget target;
        // An empty row leaves the member out altogether, giving {'monitor': 'all'}. Otherwise the
        // stored text is pasted in as JSON, so that numbers, null and objects keep their type.
        const std::string member =
            stored.isEmpty() ? "" : ", 'last_announcement_check': " + stored.toStdString();
        const std::string record = "{'monitor': 'all'" + member + "}";
        SettingsDialog dialog(&target, AppSettings(json_of(record.c_str())));
        dialog.reset_to_defaults();
        QCOMPARE(js(dialog.settings.data["last_announcement_check"]), after);
    }

    void save_writes_and_registers_even_without_a_change() {
        // With the old file gone, whatever load_settings() reads below must come from this Save.
        QFile::remove(SETTINGS_FILE());
        FakePreviewTarget target;
        SettingsDialog dialog(&target, AppSettings(json_of("{'monitor': '1', 'autostart': true}")));
        QList<bool> registered;
        dialog.set_autostart_updater([&](bool enable) { registered << enable; });
        dialog.show();
        dialog.save_btn->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The updater is called exactly once, with the value from the record, although no control
        // was touched. Save must not skip its work because nothing changed.
        QCOMPARE(registered, QList<bool>{true});
        QCOMPARE(js(load_settings().data["monitor"]), js(Json("1")));
        QVERIFY(target.previews.empty());
    }

    void a_save_that_cannot_write_keeps_the_dialog() {
        QFile::remove(SETTINGS_FILE());
        // A folder in the file's place: nothing can be written there.
        QVERIFY(QDir().mkpath(SETTINGS_FILE() + "/blocker"));
        // The guard also runs when a check below fails and returns early. A folder left in place
        // would stop later tests from writing their settings.
        auto cleanup = qScopeGuard([] { QDir(SETTINGS_FILE()).removeRecursively(); });
        FakePreviewTarget target;
        SettingsDialog dialog(&target, DEFAULT_SETTINGS);
        int registrations = 0;
        dialog.set_autostart_updater([&](bool) { ++registrations; });
        dialog.show();
        dialog.hover_check->setChecked(true);
        dialog.save_btn->click();
        // result() is 0 for a dialog that was rejected as well as for one still open, so
        // visibility is what proves that the dialog stayed.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), 0);
        QVERIFY(!dialog.findChild<QLabel*>(QStringLiteral("save_error_lbl"))->isHidden());
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("save_error_lbl"))->text(),
                 u("設定を保存できませんでした"));
        // Registration comes after a successful write. In the other order, a failed save would
        // leave autostart registered differently from what the file says.
        QCOMPARE(registrations, 0);
        QVERIFY(dialog.hover_check->isChecked());

        // With the obstacle removed, a second click on the same dialog must succeed and save the
        // edit made before the failure.
        QDir(SETTINGS_FILE()).removeRecursively();
        dialog.save_btn->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(registrations, 1);
        QVERIFY(load_settings().hover_fade());
    }

    void closing_without_save_leaves_the_file() {
        QVERIFY(save_settings(AppSettings(json_of("{'monitor': '0', 'client_id': 'k'}"))));
        // Taken after the setup save, so a later difference could only come from the dialog.
        const QByteArray before = file_bytes();
        FakePreviewTarget target;
        SettingsDialog dialog(&target, load_settings());
        int registrations = 0;
        dialog.set_autostart_updater([&](bool) { ++registrations; });
        dialog.show();
        dialog.autostart_check->setChecked(true);
        dialog.reset_to_defaults();
        // QDialog turns Escape into reject(). By now the working record has been edited and reset,
        // and both changes were previewed, but neither may reach the file or the updater.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(file_bytes(), before);
        QCOMPARE(registrations, 0);
    }

    void the_close_button_rejects() {
        QVERIFY(save_settings(AppSettings(json_of("{'monitor': '0', 'client_id': 'k'}"))));
        const QByteArray before = file_bytes();
        FakePreviewTarget target;
        SettingsDialog dialog(&target, load_settings());
        dialog.show();
        // windowHandle() is null until the native window exists, so the dialog must be shown
        // before the close event can be addressed to it.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.hover_check->setChecked(true);
        // What the title bar's close button sends, not a call of reject().
        QVERIFY(
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                dialog.windowHandle()));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(file_bytes(), before);
    }

    // Save reads every control back first: what the file gets is what the dialog shows,
    // stored values beyond a control's range as the control limited them.
    void save_writes_what_the_controls_show() {
        QFile::remove(SETTINGS_FILE());
        FakePreviewTarget target;
        SettingsDialog dialog(
            &target,
            AppSettings(
                json_of("{'monitor': 'primary', 'hover_bg_opacity': 150, 'hover_text_opacity': -3,"
                        " 'monitors': {'0': {'font_size': 200, 'margin_x': 6000, 'bg_opacity': 120,"
                        " 'clocks': [{'label': ' Tokyo ', 'timezone': 'Mars/Base'}]}}}")));
        dialog.set_autostart_updater([](bool) {});
        dialog.show();
        dialog.save_btn->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // No preview ran, so the limited values in the file can only come from Save reading the
        // controls itself. Writing the working record as it stood would have saved 150 and -3.
        QVERIFY(target.previews.empty());
        const AppSettings written = load_settings();
        QCOMPARE(js(written.data["monitor"]), js(Json("0")));
        QCOMPARE(written.hover_bg_opacity(), 100);
        QCOMPARE(written.hover_text_opacity(), 0);
        const Json& display = written.data["monitors"]["0"];
        QCOMPARE(js(display["font_size"]), js(Json(150)));
        QCOMPARE(js(display["margin_x"]), js(Json(5000)));
        QCOMPARE(js(display["bg_opacity"]), js(Json(100)));
        QCOMPARE(js(display["clocks"]), js(json_of("[{'label': 'Tokyo', 'timezone': 'local',"
                                                   " 'offset_hours': 0, 'show_date': true}]")));
        QCOMPARE(js(written.data["monitors"]["1"]),
                 js(dialog.monitor_widgets[1].second->get_current_settings().data));
    }

    // A name and a separator as the user meets them: Home, one character typed in each, Save.
    // The file gets the whole texts with the one character in front, nothing lost.
    void typing_in_a_long_name_saves_it_whole_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("separator");
        QTest::newRow("70 characters and a tail")
            << QString(70, 'A') + "END" << QString(70, 'S') + "TAIL";
        // QLineEdit limits its text to 32767 characters by default. These texts have 40003 and
        // 40004, so an editor that kept that limit would cut off the tail.
        QTest::newRow("past a line edit's own 32 767")
            << QString(40000, QChar(0x65E5)) + "END" << QString(40000, '=') + "TAIL";
        QTest::newRow("a line feed and a tab inside") << "A\nB\tC"
                                                      << "-\n-";
    }
    void typing_in_a_long_name_saves_it_whole() {
        QFETCH(QString, label);
        QFETCH(QString, separator);
        QVERIFY(test::set_screens(ONE_SCREEN));
        Json display = Json::object();
        display["separator"] = to_utf8(separator);
        // The braces build an array with one object of two members: the outer pair is the list,
        // the next the object, the inner ones its members. Dropping a level would change the shape
        // of the JSON.
        display["clocks"] = Json::array({{{"label", to_utf8(label)}, {"timezone", "UTC"}}});
        AppSettings stored;
        stored.set("monitors", Json::object({{"0", display}}));
        // The texts travel through the file before the dialog sees them, so loading is tested for
        // losses as well as editing and saving.
        QVERIFY(save_settings(stored));
        FakePreviewTarget target;
        SettingsDialog dialog(&target, load_settings(), 1);
        dialog.set_autostart_updater([](bool) {});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        MonitorConfigWidget* const editor = dialog.monitor_widgets[0].second;
        for (QLineEdit* edit : {editor->clock_widgets.at(0).label_edit, editor->sep_edit}) {
            // With a Tab focus reason QLineEdit selects its whole text, and typing would then
            // replace it. The mouse reason avoids that, and Home puts the cursor at position 0, so
            // the expected result is X followed by the old text.
            edit->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(edit->hasFocus());
            QTest::keyClick(edit, Qt::Key_Home);
            QTest::keyClicks(edit, "X");
        }
        dialog.save_btn->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        const QByteArray bytes = file_bytes();
        const Json written = Json::parse(bytes.toStdString());
        const Json& saved = written["monitors"]["0"];
        QCOMPARE(to_qstring(saved["clocks"][0]["label"].get<std::string>()), "X" + label);
        QCOMPARE(to_qstring(saved["separator"].get<std::string>()), "X" + separator);
        if (label == QString(70, 'A') + "END") {  // as the file spells it
            // Looks at the raw bytes, because parsing first would hide how the text was written.
            // Just the ASCII row is checked this way, since its characters need no escaping in
            // JSON.
            QVERIFY(bytes.contains("\"label\": \"X" + QByteArray(70, 'A') + "END\""));
            QVERIFY(bytes.contains("\"separator\": \"X" + QByteArray(70, 'S') + "TAIL\""));
        }
    }

    // Old rows must not stay on show, nor in what the preview reads.
    void reset_rebuilds_the_clock_rows() {
        FakePreviewTarget target;
        SettingsDialog dialog(
            &target,
            AppSettings(json_of(
                "{'monitors': {'0': {'clocks': [{'label': 'a'}, {'label': 'b'}, {'label': 'c'}]},"
                " '1': {'clocks': [{'label': 'd'}, {'label': 'e'}]}}}")));
        dialog.show();
        dialog.reset_btn->click();
        // Widgets released with deleteLater() exist until their deferred delete event is handled.
        // Handling it here keeps findChildren() from counting rows that are already on their way
        // out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(target.previews.size(), std::size_t(1));
        for (const auto& [key, editor] : dialog.monitor_widgets) {
            QStringList shown;
            for (const QLineEdit* edit : editor->findChildren<QLineEdit*>("label_edit"))
                shown << edit->text();
            // Three rows on the first display and two on the second must each shrink to the single
            // default clock, in the widgets, in the editor's own list and in the previewed record.
            QCOMPARE(shown, QStringList{u("日本")});
            QCOMPARE(editor->clock_widgets.size(), std::size_t(1));
            QCOMPARE(js(target.previews.back().data["monitors"][to_utf8(key)]["clocks"]),
                     js(json_of("[{'label': '日本', 'timezone': 'local', 'offset_hours': 0,"
                                " 'show_date': true}]")));
        }
    }

    void announcements_show_fetch_and_refresh() {
        int served = 0;
        test::LocalHttpServer server([&](const test::ReceivedRequest&, int) {
            ++served;
            return test::LocalHttpServer::reply(
                200, served == 1 ? q("{'announcements': [{'message': 'fresh'}]}")
                                 : q("{'announcements': [{'message': 'refreshed'}]}"));
        });
        AnnouncementFetchConfig& config = default_announcement_fetch_config();
        // The configuration is a shared object held by reference, so a copy is kept and put back
        // on leaving. Otherwise later dialogs would fetch from a server that no longer exists.
        const AnnouncementFetchConfig saved = config;
        auto restore = qScopeGuard([&] { config = saved; });
        config.url = QString::fromLatin1(server.base() + "/notices");
        config.pause = [](int) {};

        QVERIFY(save_settings(AppSettings(json_of("{'monitor': '0', 'client_id': 'k'}"))));
        FakePreviewTarget target;
        AppSettings settings = load_settings();
        // The list is set in memory after loading, so the dialog has something to show that
        // neither the file nor the server has supplied.
        settings.set("announcements", json_of("[{'message': 'stored'}]"));
        SettingsDialog dialog(&target, settings);
        // Searches the container again on each call, because the labels change when a new list
        // arrives. Pointers kept from an earlier call could be stale.
        const auto panel_text = [&] {
            QStringList texts;
            for (const QLabel* l : dialog.announcement_container->findChildren<QLabel*>())
                texts << l->text();
            return texts.join('|');
        };
        // The stored list shows at once, before any reply.
        QVERIFY(dialog.refresh_btn);
        QVERIFY(panel_text().contains("stored"));
        QTRY_VERIFY_WITH_TIMEOUT(panel_text().contains("fresh"), 30000);
        QCOMPARE(js(dialog.settings.data["announcements"]), js(json_of("[{'message': 'fresh'}]")));

        // A refresh writes the working record, unsaved edits included.
        dialog.hover_check->setChecked(true);
        dialog.refresh_btn->click();
        QTRY_VERIFY_WITH_TIMEOUT(panel_text().contains("refreshed"), 30000);
        const AppSettings written = load_settings();
        // Save was never clicked, yet the hover setting is in the file, because the refresh stores
        // the whole working record and not just the new list.
        QVERIFY(written.hover_fade());
        QCOMPARE(js(written.data["announcements"]), js(json_of("[{'message': 'refreshed'}]")));
        // Exactly two requests: one that the dialog starts itself on opening, and one for the
        // click.
        QCOMPARE(served, 2);
    }

    void a_dialog_gone_while_a_fetch_runs_is_left_alone() {
        test::LocalHttpServer silent(
            [](const test::ReceivedRequest&, int) { return QByteArray(); });
        AnnouncementFetchConfig& config = default_announcement_fetch_config();
        const AnnouncementFetchConfig saved = config;
        auto restore = qScopeGuard([&] { config = saved; });
        config.url = QString::fromLatin1(silent.base() + "/");
        // The server gives no usable reply, so a worker ends only when its attempts run out. A
        // short timeout and an empty pause keep that wait brief.
        config.timeout_ms = 200;
        config.pause = [](int) {};
        QVERIFY(save_settings(AppSettings(json_of("{'client_id': 'k'}"))));
        const QByteArray before = file_bytes();
        FakePreviewTarget target;
        {
            AppSettings settings = load_settings();
            settings.set("announcements", json_of("[{'message': 'stored'}]"));
            SettingsDialog dialog(&target, settings);
            dialog.refresh_btn->click();
            // At least two connections show that requests are out before the block ends and
            // destroys the dialog. Leaving earlier might never test a worker that outlives it.
            QTRY_VERIFY_WITH_TIMEOUT(silent.connections >= 2, 30000);
        }
        // Both workers give up after their attempts; nothing reaches the dead dialog.
        QTRY_COMPARE_WITH_TIMEOUT(workers_in_flight(), 0, 30000);
        // The stored list was set only in memory, so unchanged bytes also show that a failed fetch
        // writes nothing for the dialog it belonged to.
        QCOMPARE(file_bytes(), before);
    }

    void screens_that_change_while_open_stay_as_built() {
        // A real ClockManager is the preview target here, so a preview has visible effects: its
        // settings change and its clock windows are rebuilt to match.
        ClockManager manager;
        SettingsDialog dialog(&manager, manager.settings);
        QVERIFY(test::set_screens(ONE_SCREEN));
        // Both counts still describe the two screens present at construction: "all" plus two
        // displays in the combo, and two editor pages.
        QCOMPARE(dialog.monitor_combo->count(), 3);
        QCOMPARE(dialog.disp_stacked->count(), 2);
        // The second display has gone; a preview for it falls back to the primary screen.
        dialog.monitor_combo->setCurrentIndex(2);
        // The record keeps the chosen key "1" while the window is placed on screen "0". The
        // fallback affects only where the clock appears, so the choice isn't lost when a display
        // is briefly missing.
        QCOMPARE(js(manager.settings.data["monitor"]), js(Json("1")));
        QCOMPARE(manager.windows.size(), 1);
        QCOMPARE(manager.windows[0]->monitor_idx_str, QString("0"));
        // The editor of the missing display still works, and a change in it must pass through the
        // manager without needing a screen of that index.
        emit dialog.monitor_widgets[1].second->changed();
        QVERIFY(test::set_screens(TWO_SCREENS));
        // Index 0 is "all". With the second screen back, the manager makes one window per screen
        // again, which shows that it follows the current layout although the dialog doesn't.
        dialog.monitor_combo->setCurrentIndex(0);
        QCOMPARE(manager.windows.size(), 2);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its generated moc code has to be included after
// the class definition. Without that include the meta-object code would be missing when linking.
TESSARINE_WIDGET_TEST_MAIN(TestSettingsDialog)
#include "test_settings_dialog.moc"
