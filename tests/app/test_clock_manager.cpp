/*
 * Drives a ClockManager against simulated screens and a settings file on disk, and checks which
 * clock windows it makes, keeps, restyles or drops. A typical test writes a record, builds a
 * manager from it, then changes the screen list or calls apply_preview() and compares the keys and
 * target screens of manager.windows. The tests share the file at SETTINGS_FILE() and the
 * process-wide screen list, so what one test leaves behind is there for the next. Previews take
 * effect within the call, while the rebuild after a screen change comes through the event loop and
 * has to be awaited with the QTRY macros.
 */
#include "app/clock_manager.h"
#include "services/analytics.h"
#include "services/http_client.h"
#include "settings/settings_file.h"
#include "support/local_http_server.h"
#include "support/offscreen_screens.h"
#include "support/test_json.h"
#include "support/widget_test_main.h"

#include <qpa/qplatformnativeinterface.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace tessarine;
using tessarine::test::json_of;

namespace {

using tessarine::test::screen;

// The screens lie side by side without gaps: A covers x 0 to 1919, B 1920 to 3199 and C 3200 to
// 3999. A test that builds a shorter list reuses the same numbers, so the remaining screens do not
// move.
const QJsonArray THREE_SCREENS{screen("A", 0, 1920, 1080), screen("B", 1920, 1280, 1024),
                               screen("C", 3200, 800, 600)};

// The manager keeps its timers to itself; the test finds them as Qt's object tree has them.
QTimer* manager_timer(const ClockManager& manager, const char* name) {
    // Only direct children are searched, so a timer of the same name deeper in the tree is not
    // picked up. A name that no direct child carries gives null, so the object names set in the
    // manager must match the strings used here.
    return manager.findChild<QTimer*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

void set_screens(const QJsonArray& screens) {
    // By default a failing QVERIFY returns from the function it stands in, here the helper. The
    // test is marked as failed, but the caller goes on with its next line.
    QVERIFY(test::set_screens(screens));
}

void write_settings(const char* json) {
    // Goes through save_settings(), so a record beyond the caps fails the test here instead of
    // surprising the manager later. The records carry a client_id because a load assigns one where
    // it is missing, and the loaded record would then differ from the written one.
    QVERIFY(save_settings(AppSettings(json_of(json))));
}

// A platform whose primary screen is not the first one listed.
class ManagerWithPrimary : public ClockManager {
  public:
    // Index into QGuiApplication::screens(). With three screens, 5 makes primary_screen() return
    // null, the case of a primary screen that is not in the list.
    int primary_position = 1;

  protected:
    QScreen* primary_screen() const override {
        const QList<QScreen*> screens = QGuiApplication::screens();
        // value() itself gives null for a negative index, so a position outside the list ends as
        // null on either side.
        return primary_position < screens.size() ? screens.value(primary_position) : nullptr;
    }
};

// Keeps the order of manager.windows, so comparing with {"0", "1", "2"} checks the order of the
// windows as well as their number and keys.
QStringList keys_of(const ClockManager& m) {
    QStringList keys;
    for (const ClockWindow* w : m.windows) keys << w->monitor_idx_str;
    return keys;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, which the exit test at the end
// relies on. A slot ending in _data fills the table for the slot of the same name without that
// ending, which then runs once for each row.
class TestClockManager : public QObject {
    Q_OBJECT

  private slots:
    // Runs before each test function and again before each data row, so a case starts from three
    // screens whatever the one before left. The settings file is not reset here.
    void init() { set_screens(THREE_SCREENS); }

    void first_start_shows_one_window_in_the_corner() {
        // Without a file the load falls back to defaults and assigns a new client id, which has to
        // reach the disk during construction for the next two checks to hold.
        QFile::remove(SETTINGS_FILE());
        ClockManager manager;
        QVERIFY(QFile::exists(SETTINGS_FILE()));
        // A second load returns the same id only if the first one was saved; an id kept in the
        // record alone would not be found in the file.
        QCOMPARE(load_settings().client_id(), manager.settings.client_id());
        QCOMPARE(keys_of(manager), QStringList{"0"});
        ClockWindow* w = manager.windows.first();
        QCOMPARE(w->target_screen.data(), QGuiApplication::primaryScreen());
        QVERIFY(w->isVisible());
        const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
        // bottomRight() is left + width - 1 and top + height - 1 on both sides, so the difference
        // is a true gap of 20 pixels. If nothing of a 1920 by 1080 screen is reserved, its corner
        // is (1919, 1079) and the window's is (1899, 1059).
        QCOMPARE(w->geometry().bottomRight(), a.bottomRight() - QPoint(20, 20));
        QVERIFY(manager.tray_icon);
        // 1200000 ms is 20 minutes between pings; the clock's own timer, checked below, ticks once
        // a second.
        QCOMPARE(manager_timer(manager, "ga4_timer")->interval(), 1200000);
        QVERIFY(manager_timer(manager, "ga4_timer")->isActive());
        QCOMPARE(manager_timer(manager, "timer")->interval(), 1000);
    }

    void monitor_value_selects_screens_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("screens");
        QTest::newRow("all") << QByteArray("{'monitor':'all','client_id':'x'}")
                             << QStringList{"0", "1", "2"} << QStringList{"A", "B", "C"};
        // The text is read as a number, so the window's key is the plain "1" and not the stored
        // "01". Per-monitor settings are looked up by such keys.
        QTest::newRow("leading zero") << QByteArray("{'monitor':'01','client_id':'x'}")
                                      << QStringList{"1"} << QStringList{"B"};
        QTest::newRow("blanks") << QByteArray("{'monitor':' 2 ','client_id':'x'}")
                                << QStringList{"2"} << QStringList{"C"};
        // Three screens have the positions 0 to 2, so 3 is the first value past the end and the
        // choice falls to the primary screen, here A.
        QTest::newRow("out of range") << QByteArray("{'monitor':'3','client_id':'x'}")
                                      << QStringList{"0"} << QStringList{"A"};
        QTest::newRow("number") << QByteArray("{'monitor':1,'client_id':'x'}") << QStringList{"1"}
                                << QStringList{"B"};
    }
    void monitor_value_selects_screens() {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, screens);
        write_settings(settings.constData());
        ClockManager manager;
        QCOMPARE(keys_of(manager), keys);
        QStringList names;
        for (const ClockWindow* w : manager.windows) names << w->target_screen->name();
        QCOMPARE(names, screens);
        // The stored value is never replaced by the resolved screen.
        QVERIFY(*manager.settings.monitor() == json_of(settings.constData())["monitor"]);
    }

    void one_screen_falls_back_to_primary_data() {
        QTest::addColumn<QByteArray>("settings");
        // With one screen only position 0 exists, so even "1" is out of range. The other rows hold
        // no valid position either, and all of them must end on the primary screen under the key
        // "0".
        QTest::newRow("1") << QByteArray("{'monitor':'1','client_id':'x'}");
        QTest::newRow("-1") << QByteArray("{'monitor':'-1','client_id':'x'}");
        QTest::newRow("abc") << QByteArray("{'monitor':'abc','client_id':'x'}");
        QTest::newRow("1.5") << QByteArray("{'monitor':'1.5','client_id':'x'}");
        QTest::newRow("empty") << QByteArray("{'monitor':'','client_id':'x'}");
    }
    void one_screen_falls_back_to_primary() {
        QFETCH(QByteArray, settings);
        // Replaces the three screens from init() before the manager is built, since the
        // constructor chooses from the screens it finds.
        set_screens(QJsonArray{screen("A", 0, 1024, 768)});
        write_settings(settings.constData());
        ClockManager manager;
        QCOMPARE(keys_of(manager), QStringList{"0"});
        QCOMPARE(manager.windows.first()->target_screen.data(), QGuiApplication::primaryScreen());
    }

    // The constructor's build cannot reach the test's override, so each row rebuilds
    // from "all".
    void primary_screen_need_not_be_first_data() {
        QTest::addColumn<QByteArray>("monitor");  // empty: absent
        QTest::addColumn<int>("primary");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("screen");
        QTest::newRow("primary, second listed") << QByteArray("'primary'") << 1 << "1"
                                                << "B";
        QTest::newRow("primary, third listed") << QByteArray("'primary'") << 2 << "2"
                                               << "C";
        QTest::newRow("absent monitor") << QByteArray() << 1 << "1"
                                        << "B";
        // The primary screen is third here, so landing on "2" and C shows that the fall-back is
        // the primary screen and not simply the first one listed.
        QTest::newRow("out of range") << QByteArray("'7'") << 2 << "2"
                                      << "C";
        // Position 5 lies past the three screens, so primary_screen() returns null and the manager
        // has to settle on the first screen.
        QTest::newRow("primary not listed reads 0") << QByteArray("'primary'") << 5 << "0"
                                                    << "A";
    }
    void primary_screen_need_not_be_first() {
        QFETCH(QByteArray, monitor);
        QFETCH(int, primary);
        QFETCH(QString, key);
        QFETCH(QString, screen);
        write_settings("{'monitor':'all','client_id':'x'}");
        ManagerWithPrimary manager;
        manager.primary_position = primary;
        AppSettings edit = manager.settings;
        // The key is erased rather than set to null, so the row without a value tests a record
        // that has no such entry. The other rows put their own value back on the next line.
        edit.data.erase("monitor");
        if (!monitor.isEmpty()) edit.set("monitor", json_of(monitor.constData()));
        // No row's value equals the live "all", so this call rebuilds the windows. With an equal
        // value it would only restyle the ones the constructor chose.
        manager.apply_preview(edit);
        QCOMPARE(keys_of(manager), QStringList{key});
        QCOMPARE(manager.windows.first()->target_screen->name(), screen);
    }

    void previews_restyle_or_rebuild() {
        write_settings("{'monitor':'0','client_id':'x'}");
        ClockManager manager;
        // A QPointer turns null when its object is destroyed, so the checks below can tell a
        // deleted window from a kept one without touching freed memory.
        const QPointer<ClockWindow> first = manager.windows.first();

        AppSettings edit = manager.settings;
        edit.set_monitor_settings("0", MonitorSettings(json_of("{'font_size':50}")));
        manager.apply_preview(edit);
        QCOMPARE(manager.windows.first(), first.data());  // same monitor: restyled in place
        QCOMPARE(first->label->font().pointSize(), 50);

        // The live record is a deep copy: further edits of the caller's record do not leak.
        edit.data["monitors"]["0"]["font_size"] = 60;
        QCOMPARE(manager.settings.monitor_settings("0").font_size(), 50);

        // The argument is the manager's own record, so apply_preview() must not clear or overwrite
        // its settings before it has finished reading the argument.
        manager.apply_preview(manager.settings);  // as after Save: restyle only
        QCOMPARE(manager.windows.first(), first.data());

        edit.set("monitor", "all");
        manager.apply_preview(edit);
        QCOMPARE(keys_of(manager), (QStringList{"0", "1", "2"}));
        // The old window is hidden within the call although its deletion comes later; otherwise
        // two clocks would show on screen A in between.
        QVERIFY(!first->isVisible());
        QTRY_VERIFY(first.isNull());  // deleted once control returns to the event loop

        const QPointer<ClockWindow> all_first = manager.windows.first();
        edit.set("monitor", "primary");
        manager.apply_preview(edit);
        edit.set("monitor", "0");
        manager.apply_preview(edit);  // same screen, but "primary" differs from "0"
        QCOMPARE(keys_of(manager), QStringList{"0"});
        QTRY_VERIFY(all_first.isNull());
    }

    void removed_screen_rebuilds_the_window_set() {
        write_settings("{'monitor':'all','client_id':'x'}");
        ClockManager manager;
        QCOMPARE(manager.windows.size(), 3);
        // C goes and takes the screen of one window with it. The set is then built anew from the
        // two screens left, so every window must point to a screen that is still listed.
        set_screens(QJsonArray{screen("A", 0, 1920, 1080), screen("B", 1920, 1280, 1024)});
        QTRY_COMPARE(manager.windows.size(), 2);
        for (const ClockWindow* w : manager.windows) {
            QVERIFY(w->target_screen);
            QVERIFY(QGuiApplication::screens().contains(w->target_screen.data()));
        }
        QCOMPARE(keys_of(manager), (QStringList{"0", "1"}));

        // A window on a remaining screen is not rebuilt when another screen goes.
        AppSettings one = manager.settings;
        // Leaves one window, on A, so the removal of B below takes no window's screen away.
        one.set("monitor", "0");
        manager.apply_preview(one);
        const QPointer<ClockWindow> kept = manager.windows.first();
        set_screens(QJsonArray{screen("A", 0, 1920, 1080)});
        // A rebuild would be queued by now; a call queued after it runs after it.
        bool served = false;
        QMetaObject::invokeMethod(
            &manager, [&] { served = true; }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(served, 30000);
        QCOMPARE(manager.windows.first(), kept.data());
    }

    void clocks_return_with_the_first_screen() {
        write_settings("{'monitor':'all','client_id':'x'}");
        ClockManager manager;
        // With no screen at all the window set becomes empty, but the manager lives on and must
        // still notice the next screen that arrives.
        set_screens(QJsonArray{});
        QTRY_COMPARE(manager.windows.size(), 0);
        set_screens(QJsonArray{screen("B", 0, 1280, 1024)});
        QTRY_COMPARE(manager.windows.size(), 1);
        QCOMPARE(manager.windows.first()->target_screen.data(), QGuiApplication::primaryScreen());
    }

    // Every screen gone, then one back and gone again before the rebuild runs: the windows
    // of the vanished screens are neither styled, resized nor painted meanwhile.
    void windows_of_vanished_screens_wait_for_the_rebuild() {
        write_settings("{'monitor':'all','client_id':'x','hover_fade':true}");
        ClockManager manager;
        QCOMPARE(manager.windows.size(), 3);
        QList<QPointer<ClockWindow>> old;
        QList<QSize> sizes;
        for (ClockWindow* w : manager.windows) {
            // Windows and sizes are stored in step, so index i means the same window in both lists
            // when they are compared below.
            old << w;
            sizes << w->size();
        }
        // The rebuild does not run between these three calls, so the old windows are still alive
        // in the checks that follow, with the screens they were made for already gone.
        set_screens(QJsonArray{});
        set_screens(QJsonArray{screen("B", 0, 1280, 1024)});
        set_screens(QJsonArray{});

        AppSettings edit = manager.settings;
        edit.set_monitor_settings("0", MonitorSettings(json_of("{'font_size':80}")));
        // The new font size enters the live record although no window may take it yet. It shows up
        // on the window made for C at the end of this test.
        manager.apply_preview(edit);  // same monitor value: a restyle
        manager.update_all_clocks();
        for (int i = 0; i < old.size(); ++i) {
            QVERIFY(old[i]);
            // The flag is set by hand so that the poll starts from the hovering state, wherever
            // the pointer happens to be.
            old[i]->is_hovering = true;
            old[i]->check_hover_state();
            old[i]->repaint();
            QCOMPARE(old[i]->size(), sizes[i]);
            QVERIFY(old[i]->label->font().pointSize() != 80);
        }
        // The last of the three changes left no screen, so the rebuild creates nothing and only
        // drops the old windows.
        QTRY_COMPARE(manager.windows.size(), 0);
        for (const QPointer<ClockWindow>& w : old) QTRY_VERIFY(w.isNull());

        set_screens(QJsonArray{screen("C", 0, 800, 600)});
        QTRY_COMPARE(manager.windows.size(), 1);
        // C is now the only screen and has position 0, so its window takes the settings stored
        // under "0", including the 80 set while no screen was there.
        QCOMPARE(manager.windows.first()->label->font().pointSize(), 80);
    }

    // Screens come and go 200 times with windows on them, every screen gone among them,
    // sometimes several changes before the event loop runs (gaps of no time at all).
    // Run under AddressSanitizer by the sanitized build.
    void displays_come_and_go() {
        write_settings("{'monitor':'all','client_id':'x','hover_fade':true}");
        ClockManager manager;
        const QJsonArray pool{screen("A", 0, 1920, 1080), screen("B", 1920, 1280, 1024),
                              screen("C", 3200, 800, 600)};
        // The seed differs from run to run and is printed on a failed wait and at the end. To
        // replay a failing sequence, put the printed number here.
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator rng(seed);
        int all_gone = 0;
        for (int round = 0; round < 200; ++round) {
            QJsonArray screens;
            // Rounds 0, 10, 20 and so on have no screen, 20 of the 200. The others draw 0 to 3,
            // since bounded(4) excludes 4, so further rounds can come out empty too.
            const int count = round % 10 == 0 ? 0 : int(rng.bounded(4u));
            // Screens are taken from the front of the pool, so a count of 2 always means A and B.
            for (int i = 0; i < count; ++i) screens.append(pool[i]);
            all_gone += count == 0;
            set_screens(screens);
            // What the windows meet meanwhile: a restyle, a tick, a hover poll, a paint.
            AppSettings edit = manager.settings;
            edit.set_monitor_settings("0", MonitorSettings(json_of("{'font_size':30}")));
            manager.apply_preview(edit);
            manager.update_all_clocks();
            for (ClockWindow* w : manager.windows) {
                w->check_hover_state();
                w->repaint();
                // On a live screen, or waiting for the rebuild.
                QVERIFY(w->screen_gone() ||
                        QGuiApplication::screens().contains(w->target_screen.data()));
            }
            // True in about one round of three. The next change then meets a rebuild that may
            // still be pending.
            if (rng.bounded(3u) == 0) continue;  // the next change comes at once
            // all_of() is also true for an empty list, so this wait alone would pass with no
            // windows; the next line asks for at least one when there are screens.
            QTRY_VERIFY2(std::all_of(manager.windows.cbegin(), manager.windows.cend(),
                                     [](const ClockWindow* w) { return !w->screen_gone(); }),
                         qPrintable(QStringLiteral("round %1, seed %2").arg(round).arg(seed)));
            if (count > 0) QTRY_VERIFY(!manager.windows.isEmpty());
            // Fewer windows than screens are accepted here, but not more: an extra one would be
            // left over from an earlier round.
            QVERIFY(manager.windows.size() <= count);
        }
        set_screens(THREE_SCREENS);
        QTRY_VERIFY(!manager.windows.isEmpty());
        qInfo("200 screen changes (%d with every screen gone), seed %u", all_gone, seed);
    }

    void ticks_recompose_the_text() {
        write_settings("{'monitor':'0','client_id':'x'}");
        ClockManager manager;
        const QString before = manager.windows.first()->label->text();
        // Nothing here calls update_all_clocks(), so the new text has to come from the manager's
        // own timer. The 30 seconds leave a slow machine ample room for a one-second tick.
        QTRY_VERIFY_WITH_TIMEOUT(manager.windows.first()->label->text() != before, 30000);
        QVERIFY(manager_timer(manager, "timer")->isActive());
    }

    // The tray icon is shown whether or not an icon file exists; without one it has no
    // image, and nothing is reported.
    void tray_icon_by_icon_files_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("no icon file") << QString();
        QTest::newRow("icon.png") << QStringLiteral("icon.png");
    }
    void tray_icon_by_icon_files() {
        QFETCH(QString, file);
        QTemporaryDir dir;
        // The current folder belongs to the whole process, so it is put back as soon as the
        // constructor has run. That also takes the process out of the temporary folder before
        // QTemporaryDir removes it.
        const QString old = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));  // a development build looks here
        if (!file.isEmpty())
            QVERIFY(QFile::copy(QStringLiteral(TESSARINE_SOURCE_DIR "/resources/") + file, file));
        // Qt warns with this text when a tray icon is shown without an icon. From here on such a
        // warning fails the test, so the manager has to set an icon even when it found no file.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("No Icon set")));
        write_settings("{'monitor':'0','client_id':'x'}");
        ClockManager manager;
        QDir::setCurrent(old);
        QVERIFY(manager.tray_icon->isVisible());
        const QImage image = manager.tray_icon->icon().pixmap(16).toImage();
        // A null icon would give a null pixmap. Without an icon file the image must therefore
        // exist and yet have no visible pixel, which the count below confirms.
        QVERIFY(!image.isNull());
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) > 0;
        if (file.isEmpty())
            QCOMPARE(opaque, 0);
        else
            QVERIFY(opaque > 0);
    }

    // The start event and the pings, as a local collection endpoint receives them.
    void start_event_then_repeating_pings() {
        write_settings("{'monitor':'0','client_id':'x'}");
        test::LocalHttpServer server([](const test::ReceivedRequest&, int) {
            return test::LocalHttpServer::reply(204, "");
        });
        AnalyticsConfig config;
        config.enable_tracking = true;
        config.measurement_id = QStringLiteral("G-TEST123456");
        config.api_secret = QStringLiteral("abcdefghij_klmnop-qrst");
        config.endpoint = QString::fromLatin1(server.base() + "/mp/collect");
        // Must come before the manager is built, because its start-up sends the first event with
        // the configuration then in force. The endpoint keeps the requests on the local server.
        set_analytics_config(config);
        // Runs on every way out, a failed check included. Locals are destroyed in reverse order:
        // the manager goes first and its timers with it, then this guard waits for the workers
        // under way, and the server goes last, so it is still there to answer them. Moving any of
        // the three declarations breaks this.
        const auto restore = qScopeGuard([] {
            set_analytics_config(build_analytics_config());
            QTRY_COMPARE_WITH_TIMEOUT(workers_in_flight(), 0, 60000);
        });
        // Gives one name for each request, in the order of server.requests, by reading the first
        // event of each body.
        const auto event_names = [&] {
            QStringList names;
            for (const test::ReceivedRequest& r : server.requests)
                names << QString::fromStdString(
                    Json::parse(r.body.toStdString())["events"][0]["name"].get<std::string>());
            return names;
        };

        ClockManager manager;
        // Compares the whole list, so this passes only while app_open is the single request
        // received.
        QTRY_COMPARE_WITH_TIMEOUT(event_names(), QStringList{"app_open"}, 60000);
        QCOMPARE(manager_timer(manager, "ga4_timer")->interval(), 1200000);
        QVERIFY(!manager_timer(manager, "ga4_timer")->isSingleShot());
        // The same timer, made short: it goes on firing, one ping each time.
        manager_timer(manager, "ga4_timer")->setInterval(50);
        // Three requests are the start event and at least two pings, so the timer has fired more
        // than once.
        QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() >= 3, 60000);
        manager_timer(manager, "ga4_timer")->stop();
        // One copy serves both checks below: a worker started before stop() may still deliver a
        // ping, and two separate readings could then disagree.
        const QStringList names = event_names();
        QCOMPARE(names.first(), QString("app_open"));
        // Every name but the first must be a ping; with four names, three of them.
        QCOMPARE(names.count("app_ping"), names.size() - 1);
    }

    // Last: it ends the application's event loop.
    void exit_entry_ends_the_loop_with_code_0() {
        write_settings("{'monitor':'0','client_id':'x'}");
        // Takes the raw bytes and not a loaded record, so a mere change in layout would show as
        // well. They are read before the manager exists, so the comparison at the end covers
        // start-up as well as exit.
        const QByteArray before = [] {
            QFile f(SETTINGS_FILE());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        ClockManager manager;
        const QList<QAction*> entries = manager.tray_icon->contextMenu()->actions();
        // The separator counts as an action, so three entries and one separator make four.
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries[0]->text(), QStringLiteral("⚙️ 時計の設定 (Settings)"));
        QCOMPARE(entries[1]->text(), QStringLiteral("🎨 外観・世界時計の設定"));
        QVERIFY(entries[2]->isSeparator());
        QCOMPARE(entries.last()->text(), QStringLiteral("❌ 終了する (Exit)"));
        for (const QAction* entry : entries) {
            QVERIFY(!entry->isCheckable());
            QVERIFY(entry->shortcut().isEmpty());
            QVERIFY(entry->icon().isNull());
        }
        QVERIFY(manager.tray_icon->toolTip().isEmpty());
        // The zero timer fires only once exec() is running. Triggering the entry directly would
        // come too early: quitting has no effect before the loop has started, and exec() would
        // then not return.
        QTimer::singleShot(0, entries.last(), &QAction::trigger);
        QCOMPARE(QApplication::exec(), 0);
        QFile f(SETTINGS_FILE());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);  // Exit writes nothing
    }
};

// The test class has Q_OBJECT but is defined in a .cpp file, so the moc output has to be included
// below, after the class. Without it the program fails to link.
TESSARINE_WIDGET_TEST_MAIN(TestClockManager)

#include "test_clock_manager.moc"
