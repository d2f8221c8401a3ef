/*
 * Tests how the program picks a Qt platform plugin and how it tells that a start has no display to
 * draw on. Two table-driven tests copy each row into a PlatformEnvironment and compare what
 * choose_qpa_platform and lacks_display return. Qt Test pairs each of these slots with the slot of
 * the same name ending in _data, which supplies its rows. The last test instead runs
 * select_qpa_platform on the real process environment, so it saves four variables first and puts
 * them back afterwards.
 */
#include "app/platform_choice.h"

#include <QTest>

using namespace tessarine;

class TestPlatformChoice : public QObject {
    Q_OBJECT

  private slots:
    // An empty expected value means that no platform is forced. xcb is expected only when the
    // display or the session type points to Wayland, DISPLAY is set, and neither the variable nor
    // an argument has already chosen.
    void choose_data() {
        QTest::addColumn<QByteArray>("qpa");
        QTest::addColumn<QByteArray>("wayland_display");
        QTest::addColumn<QByteArray>("session_type");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<bool>("argument");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray none, xcb("xcb");
        QTest::newRow("X11 session")
            << none << none << QByteArray("x11") << QByteArray(":0") << false << none;
        QTest::newRow("nothing set") << none << none << none << none << false << none;
        QTest::newRow("Wayland display")
            << none << QByteArray("wayland-0") << none << QByteArray(":0") << false << xcb;
        QTest::newRow("Wayland session type")
            << none << none << QByteArray("wayland") << QByteArray(":0") << false << xcb;
        // The session type is matched without regard to case.
        QTest::newRow("session type in capitals")
            << none << none << QByteArray("Wayland") << QByteArray(":1") << false << xcb;
        QTest::newRow("both") << none << QByteArray("wayland-1") << QByteArray("wayland")
                              << QByteArray(":0") << false << xcb;
        QTest::newRow("user chose wayland")
            << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray("wayland")
            << QByteArray(":0") << false << none;
        QTest::newRow("user chose xcb") << QByteArray("xcb") << QByteArray("wayland-0") << none
                                        << QByteArray(":0") << false << none;
        // A variable that is set but empty counts as unset, so the Wayland display still leads to
        // xcb.
        QTest::newRow("empty QT_QPA_PLATFORM is no choice")
            << QByteArray("") << QByteArray("wayland-0") << none << QByteArray(":0") << false
            << xcb;
        QTest::newRow("-platform argument")
            << none << QByteArray("wayland-0") << none << QByteArray(":0") << true << none;
        // xcb needs an X server to connect to, so without DISPLAY even two signs of Wayland don't
        // select it.
        QTest::newRow("no XWayland")
            << none << QByteArray("wayland-0") << QByteArray("wayland") << none << false << none;
        QTest::newRow("tty session")
            << none << none << QByteArray("tty") << QByteArray(":0") << false << none;
    }
    void choose() {
        QFETCH(QByteArray, qpa);
        QFETCH(QByteArray, wayland_display);
        QFETCH(QByteArray, session_type);
        QFETCH(QByteArray, display);
        QFETCH(bool, argument);
        QFETCH(QByteArray, expected);
        PlatformEnvironment env;
        env.qt_qpa_platform = qpa;
        env.wayland_display = wayland_display;
        env.xdg_session_type = session_type;
        env.display = display;
        env.platform_argument = argument;
        QCOMPARE(choose_qpa_platform(env), expected);
    }

    // Five neighbouring columns share one type, so values streamed in the wrong order would still
    // compile and run; keep each row in the order of the addColumn calls.
    void lacks_display_data() {
        QTest::addColumn<QByteArray>("qpa");
        QTest::addColumn<QByteArray>("argument");  // the -platform value, empty for none
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("wayland_display");
        QTest::addColumn<QByteArray>("session_type");
        QTest::addColumn<bool>("lacks");
        const QByteArray none;
        QTest::newRow("nothing at all") << none << none << none << none << none << true;
        QTest::newRow("tty session") << none << none << none << none << QByteArray("tty") << true;
        QTest::newRow("X display") << none << none << QByteArray(":0") << none << none << false;
        QTest::newRow("Wayland display")
            << none << none << none << QByteArray("wayland-0") << none << false;
        QTest::newRow("Wayland session")
            << none << none << none << none << QByteArray("wayland") << false;
        // A named platform counts only its own display: the Wayland socket is no help to xcb, nor
        // DISPLAY to wayland in the next row.
        QTest::newRow("xcb without DISPLAY")
            << QByteArray("xcb") << none << none << QByteArray("wayland-0") << none << true;
        QTest::newRow("wayland without a Wayland display")
            << QByteArray("wayland") << none << QByteArray(":0") << none << none << true;
        // In a semicolon-separated list, one platform with a display is enough.
        QTest::newRow("list, the second has a display")
            << QByteArray("wayland;xcb") << none << QByteArray(":0") << none << none << false;
        QTest::newRow("offscreen")
            << QByteArray("offscreen") << none << none << none << none << false;
        QTest::newRow("minimal with options")
            << QByteArray("minimal:enable_fonts") << none << none << none << none << false;
        // What follows the colon is options, so this reads as xcb and needs DISPLAY, while the row
        // above reads as minimal and needs none.
        QTest::newRow("xcb with options")
            << QByteArray("xcb:nothing=1") << none << none << none << none << true;
        // The variable alone would give false, as offscreen needs no display; the argument
        // replaces it with xcb, which has no DISPLAY here.
        QTest::newRow("argument wins over the variable")
            << QByteArray("offscreen") << QByteArray("xcb") << none << none << none << true;
        QTest::newRow("offscreen argument")
            << QByteArray("xcb") << QByteArray("offscreen") << none << none << none << false;
    }
    void lacks_display() {
        QFETCH(QByteArray, qpa);
        QFETCH(QByteArray, argument);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, wayland_display);
        QFETCH(QByteArray, session_type);
        QFETCH(bool, lacks);
        PlatformEnvironment env;
        env.qt_qpa_platform = qpa;
        env.platform_argument = !argument.isEmpty();
        env.platform_name = argument;
        env.display = display;
        env.wayland_display = wayland_display;
        env.xdg_session_type = session_type;
        // The qualification is required: inside the class the plain name finds this slot, which
        // takes no arguments, and hides the namespace function.
        QCOMPARE(tessarine::lacks_display(env), lacks);
    }

    // The environment as main sees it: a Wayland session with XWayland gets xcb, a
    // -platform argument keeps the environment as it was.
    void select_sets_the_environment() {
        const char* names[] = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DISPLAY"};
        QList<QPair<QByteArray, bool>> saved;
        // qgetenv returns an empty array for both an unset and an empty variable, so the flag
        // records which it was.
        for (const char* name : names)
            saved.append({qgetenv(name), qEnvironmentVariableIsSet(name)});
        // A failed check returns from the slot early, and the guard restores the variables on that
        // path too. Its bound of 4 has to match the number of names.
        const auto restore = qScopeGuard([&] {
            for (int i = 0; i < 4; ++i) {
                if (saved[i].second)
                    qputenv(names[i], saved[i].first);
                else
                    qunsetenv(names[i]);
            }
        });
        qunsetenv("QT_QPA_PLATFORM");
        qputenv("WAYLAND_DISPLAY", "wayland-0");
        qunsetenv("XDG_SESSION_TYPE");
        qputenv("DISPLAY", ":0");

        // argv is an array of char*, so the arguments are writable arrays rather than string
        // literals.
        char program[] = "tessarine", platform[] = "-platform", name[] = "wayland";
        char* with_argument[] = {program, platform, name, nullptr};
        // This call comes first because the plain one below may set QT_QPA_PLATFORM, which would
        // make the check for an unset variable fail.
        select_qpa_platform(3, with_argument);
        QVERIFY(!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));

        char* plain[] = {program, nullptr};
        select_qpa_platform(1, plain);
#ifdef Q_OS_LINUX
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("xcb"));
#else
        QVERIFY(!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
#endif
    }
};

// The guiless main creates a QCoreApplication, which loads no platform plugin, so these tests run
// without a display.
QTEST_GUILESS_MAIN(TestPlatformChoice)
#include "test_platform_choice.moc"
