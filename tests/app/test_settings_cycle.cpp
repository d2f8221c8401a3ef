/*
 * Drives the settings dialog through a ClockManager and compares the manager's settings, the
 * overlay windows and the stored file before, during and after it. `init` lays down two screens
 * and a fresh settings file first, since a manager built in a test starts from what it finds
 * there. `run_dialog` is the common path: it queues a callback, then blocks in `open_settings`
 * until the dialog is closed. Callbacks edit the dialog and note what they see in captured locals,
 * which the test checks once the dialog is gone.
 */
#include "app/clock_manager.h"
#include "dialog/monitor_config_widget.h"
#include "dialog/settings_dialog.h"
#include "settings/settings_file.h"
#include "support/offscreen_screens.h"
#include "support/test_json.h"
#include "support/widget_test_main.h"

#include <private/qguiapplication_p.h>
#include <qpa/qwindowsysteminterface.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace tessarine;
using tessarine::test::json_of;
using tessarine::test::screen;

namespace {

// Two screens, so that the display choice can be "0", "1" or both, which the rebuild tests depend
// on.
const QJsonArray TWO_SCREENS{screen("A", 0, 1920, 1080), screen("B", 1920, 1280, 1024)};

// As text, so that a failed QCOMPARE prints both values.
QString js(const Json& value) {
    return QString::fromStdString(value.dump());
}

// Raw bytes rather than parsed settings, so that even a rewrite with equal values but another
// layout would show as a change.
QByteArray file_bytes() {
    QFile f(SETTINGS_FILE());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opens the settings on `tab` and runs `inside` within the dialog's modal loop; `inside`
// closes the dialog itself.
void run_dialog(ClockManager& manager, int tab, std::function<void(SettingsDialog&)> inside) {
    // Queued before `open_settings`, because that call returns only when the dialog is closed. The
    // zero timer fires once the dialog's loop runs, when `settings_dialog` is set.
    QTimer::singleShot(0, &manager, [&manager, inside] {
        QVERIFY(manager.settings_dialog);
        // A failed QVERIFY in `inside` returns from that function only, so control still reaches
        // the reject below.
        inside(*manager.settings_dialog);
        // Whatever the check did, never leave the modal loop running.
        if (manager.settings_dialog && manager.settings_dialog->isVisible())
            manager.settings_dialog->reject();
    });
    manager.open_settings(tab);
    QVERIFY(!manager.settings_dialog);
}

// `i` is the position in the dialog's list of editors and must be within it; nothing checks the
// range here.
MonitorConfigWidget* editor(SettingsDialog& d, int i) {
    return d.monitor_widgets[static_cast<std::size_t>(i)].second;
}

// Colours and clocks of display 0 changed through the editor's working record.
void edit_display_0(SettingsDialog& d) {
    MonitorConfigWidget* e = editor(d, 0);
    e->settings.set("bg_color", "#123456");
    e->settings.set("clocks", json_of("[{'label': 'NY', 'timezone': 'America/New_York',"
                                      " 'offset_hours': 0, 'show_date': false}]"));
    // The record above was written past the input fields, so the clock rows and the fields are
    // refreshed from it before `changed` announces the edit and the preview follows.
    e->rebuild_clock_items_ui();
    e->update_ui_from_settings();
    emit e->changed();
}

}  // namespace

class TestSettingsCycle : public QObject {
    Q_OBJECT

  private slots:
    // Dialogs and overlays come and go within one process; without this, closing the last visible
    // window could make the application quit in the middle of the run.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // Runs before every test and every data row, so nothing saved by one reaches the next. Tests
    // that need other stored settings save over this file before they build a manager.
    void init() {
        QVERIFY(test::set_screens(TWO_SCREENS));
        QVERIFY(save_settings(AppSettings(json_of("{'monitor': '0', 'client_id': 'k'}"))));
    }

    void opens_on_the_chosen_tab_data() {
        QTest::addColumn<int>("tab");
        QTest::newRow("general") << 0;
        QTest::newRow("appearance") << 1;
    }
    void opens_on_the_chosen_tab() {
        QFETCH(int, tab);
        ClockManager manager;
        // Stays -1 if the callback never gets to run, which then fails the comparison below.
        int shown = -1;
        // This callback does not close the dialog; the reject in `run_dialog` does.
        run_dialog(manager, tab, [&](SettingsDialog& d) {
            shown = d.tabs->currentIndex();
            QVERIFY(d.isVisible());
            QVERIFY(!d.parent());
        });
        QCOMPARE(shown, tab);
    }

    void a_second_request_switches_the_open_dialog() {
        ClockManager manager;
        run_dialog(manager, 0, [&](SettingsDialog& d) {
            d.hover_check->setChecked(true);
            // Called from inside the first call's modal loop. It has to return with the same
            // dialog still open, or the checks below would have to wait for a second loop to end.
            manager.open_settings(1);
            QCOMPARE(manager.settings_dialog, &d);
            QCOMPARE(d.tabs->currentIndex(), 1);
            QVERIFY(d.hover_check->isChecked());
            QVERIFY(manager.settings.hover_fade());
            d.reject();
        });
        // The snapshot was the one from the first request.
        QVERIFY(!manager.settings.hover_fade());
    }

    void the_open_dialog_blocks_none_of_our_windows() {
        // On X11 the tray icon and its menu are top-level windows of the program like this one.
        QWidget tray_like;
        tray_like.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tray_like));
        ClockManager manager;
        run_dialog(manager, 0, [&](SettingsDialog& d) {
            QVERIFY(d.isVisible());
            // Asks Qt's private modality check directly. An application-modal dialog would make it
            // true for this unrelated top-level window.
            QVERIFY(!QGuiApplicationPrivate::instance()->isWindowBlocked(tray_like.windowHandle()));
            d.reject();
        });
    }

    void closing_without_save_restores_the_snapshot() {
        ClockManager manager;
        // Read after the manager is built, so that the comparison covers the dialog's time alone.
        const QByteArray before = file_bytes();
        const AppSettings snapshot = manager.settings;
        QList<QPointer<ClockWindow>> during;
        run_dialog(manager, 1, [&](SettingsDialog& d) {
            edit_display_0(d);
            d.stay_on_top_check->setChecked(false);
            // The preview has already reached the manager's own settings, so the equality after
            // closing proves a restore and not merely an edit that never arrived.
            QCOMPARE(manager.settings.monitor_settings("0").bg_color(), QString("#123456"));
            for (ClockWindow* w : manager.windows) during << w;
            d.reject();
        });
        QVERIFY(manager.settings == snapshot);
        // Same display choice: the windows of the dialog, restyled, not rebuilt.
        QCOMPARE(manager.windows.size(), during.size());
        // A QPointer turns null when its window is destroyed, so this match shows that the window
        // lived through both the preview and the restore.
        QCOMPARE(manager.windows.first(), during.first().data());
        QVERIFY(manager.windows.first()->label->text().contains(QString::fromUtf8("日本")));
        QCOMPARE(file_bytes(), before);
    }

    void closing_without_save_rebuilds_for_another_display_choice_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("choice");  // entry of the display combo
        QTest::addColumn<QStringList>("keys_during");
        QTest::addColumn<QStringList>("keys_after");
        // With -1 the combo stays untouched and the hover box is ticked instead. That preview
        // replaces 'primary' by the key "0", so closing has to undo a changed display choice
        // although the same screen is shown throughout.
        QTest::newRow("primary, first preview stores the key")
            << QByteArray("{'monitor': 'primary', 'client_id': 'k'}") << -1 << QStringList{"0"}
            << QStringList{"0"};
        // Starts on display "1"; combo entry 0 shows both displays during the dialog, and closing
        // must leave only "1" again.
        QTest::newRow("all during the dialog") << QByteArray("{'monitor': '1', 'client_id': 'k'}")
                                               << 0 << QStringList{"0", "1"} << QStringList{"1"};
    }
    void closing_without_save_rebuilds_for_another_display_choice() {
        QFETCH(QByteArray, stored);
        QFETCH(int, choice);
        QFETCH(QStringList, keys_during);
        QFETCH(QStringList, keys_after);
        QVERIFY(save_settings(AppSettings(json_of(stored.constData()))));
        ClockManager manager;
        // Kept as stored: in the first row 'primary' has to come back, not the "0" that the
        // preview wrote.
        const Json monitor = manager.settings.data["monitor"];
        QPointer<ClockWindow> first_window = manager.windows.first();
        QStringList during;
        run_dialog(manager, 0, [&](SettingsDialog& d) {
            if (choice >= 0)
                d.monitor_combo->setCurrentIndex(choice);
            else
                d.hover_check->setChecked(true);  // any edit previews the display key
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            for (ClockWindow* w : manager.windows) during << w->monitor_idx_str;
            d.reject();
        });
        // Back outside the dialog's loop, nothing else delivers pending `deleteLater` calls, and
        // `first_window` would still look alive below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(during, keys_during);
        QVERIFY(!first_window);  // rebuilt during the dialog
        QStringList after;
        for (ClockWindow* w : manager.windows) after << w->monitor_idx_str;
        QCOMPARE(after, keys_after);
        QCOMPARE(js(manager.settings.data["monitor"]), js(monitor));
    }

    // Reset, then the window's close button: what the overlays showed comes back.
    void reset_then_close_restores_the_overlays() {
        // Display, font size, clock and stay-on-top all differ from what Reset shows, so each
        // check at the end can tell a restored overlay from a reset one.
        QVERIFY(save_settings(AppSettings(json_of(
            "{'monitor': '1', 'client_id': 'k', 'stay_on_top': false,"
            " 'monitors': {'1': {'font_size': 40, 'clocks': [{'label': 'NY',"
            " 'timezone': 'America/New_York', 'offset_hours': 0, 'show_date': false}]}}}"))));
        ClockManager manager;
        const QByteArray before = file_bytes();
        const AppSettings snapshot = manager.settings;
        QStringList during;
        run_dialog(manager, 0, [&](SettingsDialog& d) {
            d.reset_btn->click();
            for (ClockWindow* w : manager.windows) during << w->monitor_idx_str;
            // As the window manager's close button does it.
            QVERIFY(QWindowSystemInterface::handleCloseEvent<
                    QWindowSystemInterface::SynchronousDelivery>(d.windowHandle()));
            // The close event was delivered synchronously, so its effect can be checked without
            // returning to the event loop.
            QVERIFY(!d.isVisible());
        });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(during, QStringList{"0"});
        QVERIFY(manager.settings == snapshot);
        QCOMPARE(manager.windows.size(), 1);
        ClockWindow* w = manager.windows.first();
        QCOMPARE(w->monitor_idx_str, QString("1"));
        QVERIFY(w->label->text().startsWith("NY"));
        QCOMPARE(w->label->font().pointSize(), 40);
        QVERIFY(!(w->windowFlags() & Qt::WindowStaysOnTopHint));
        QCOMPARE(file_bytes(), before);
    }

    void save_keeps_the_last_preview() {
        ClockManager manager;
        QPointer<ClockWindow> window = manager.windows.first();
        run_dialog(manager, 1, [&](SettingsDialog& d) {
            // With an empty updater, Save changes no autostart entry on the machine that runs the
            // test.
            d.set_autostart_updater([](bool) {});
            edit_display_0(d);
            d.save_btn->click();
        });
        QCOMPARE(manager.settings.monitor_settings("0").bg_color(), QString("#123456"));
        // Loaded again from the file, which shows that Save wrote the edit; the check above sees
        // only the manager's memory.
        QCOMPARE(load_settings().monitor_settings("0").bg_color(), QString("#123456"));
        QCOMPARE(manager.windows.first(), window.data());
        QVERIFY(manager.windows.first()->label->text().startsWith("NY\n"));
    }

    void each_opening_has_its_own_dialog_and_snapshot() {
        ClockManager manager;
        QPointer<SettingsDialog> first;
        run_dialog(manager, 0, [&](SettingsDialog& d) {
            first = &d;
            d.set_autostart_updater([](bool) {});
            d.hover_check->setChecked(true);
            d.save_btn->click();
        });
        QVERIFY(!first);  // destroyed when it closed
        bool second_is_new = false;
        // `hover_fade` is true from the first Save, turns false in this dialog's preview and must
        // be true again after the reject. A snapshot kept from the first opening would restore
        // false.
        run_dialog(manager, 0, [&](SettingsDialog& d) {
            second_is_new = !first && d.hover_check->isChecked();
            d.hover_check->setChecked(false);
            d.reject();
        });
        QVERIFY(second_is_new);
        // The second snapshot was taken after the first Save.
        QVERIFY(manager.settings.hover_fade());
    }

    void the_clocks_tick_while_the_dialog_is_open() {
        ClockManager manager;
        QString before, during;
        run_dialog(manager, 0, [&](SettingsDialog& d) {
            before = manager.windows.first()->label->text();
            // Spins the event loop inside the dialog's own until the text changes, for at most 30
            // seconds. On a timeout the macro leaves the callback, `during` stays empty and the
            // check after the dialog fails.
            QTRY_VERIFY_WITH_TIMEOUT(manager.windows.first()->label->text() != before, 30000);
            during = manager.windows.first()->label->text();
            d.reject();
        });
        QVERIFY(!during.isEmpty());
        QVERIFY(during != before);
    }
};

TESSARINE_WIDGET_TEST_MAIN(TestSettingsCycle)
#include "test_settings_cycle.moc"
