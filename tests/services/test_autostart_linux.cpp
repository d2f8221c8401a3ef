/*
 * Checks the desktop entry that starts the program at login on Linux: its text, its place, its
 * permissions, and the rule by which a start rewrites it. Tests point XDG_CONFIG_HOME or HOME at a
 * temporary folder, call set_autostart_entry or restore_autostart_entry, and compare the file's
 * bytes with entry_for. The environment has to be set before the first such call, or the entry of
 * the user who runs the tests would be changed. The config folder is shared by the tests, and init
 * empties it before each one.
 */
#include "services/autostart.h"
#include "support/test_files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/stat.h>

using namespace tessarine;
using tessarine::test::read_bytes;
using tessarine::test::scoped_env;
using tessarine::test::write_bytes;

namespace {

// The entry for an executable: TryExec holds the bare path (string-escaped), Exec the
// quoted one.
QByteArray entry_for(const QByteArray& try_exec, const QByteArray& exec) {
    // The comparisons are byte for byte, so the order of the keys and the final line break belong
    // to what is tested.
    return "[Desktop Entry]\nType=Application\nName=Tessarine\nTryExec=" + try_exec +
           "\nExec=" + exec + "\n";
}

// For a path that needs no escape: the path, then the path in double quotes.
QByteArray entry_for(const QByteArray& plain_path) {
    // For /t this gives TryExec=/t and Exec="/t". A path with a percent sign, a backslash or
    // another character that needs an escape has to use the overload with two arguments.
    return entry_for(plain_path, '"' + plain_path + '"');
}

}  // namespace

class TestAutostartLinux : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir config;
    // Only right while XDG_CONFIG_HOME is config.path(). Tests that go through HOME build their
    // own path.
    QString entry() const { return config.filePath(QStringLiteral("autostart/Tessarine.desktop")); }

  private slots:
    void init() {
        // removeRecursively deletes the folder itself too, so it has to be made again before a
        // test can write into it.
        QDir(config.path()).removeRecursively();
        QDir().mkpath(config.path());
    }

    void enable_disable_cycle() {
        auto env = scoped_env("XDG_CONFIG_HOME", config.path().toUtf8());
        const QString other = config.filePath(QStringLiteral("autostart/other.desktop"));
        QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("autostart"))));
        // Another program's entry in the same folder. It has to come through every enable and
        // disable unchanged.
        write_bytes(other, "[Desktop Entry]\nType=Application\nName=Other\nExec=other\n");
        const QByteArray expected = entry_for("/opt/tessarine/tessarine");

        QVERIFY(set_autostart_entry(true, QStringLiteral("/opt/tessarine/tessarine")));
        QCOMPARE(read_bytes(entry()), expected);

        QVERIFY(set_autostart_entry(true, QStringLiteral("/opt/tessarine/tessarine")));
        QCOMPARE(read_bytes(entry()), expected);
        // Two files are other.desktop and ours. A second entry, or a temporary file left behind by
        // the write, would make it more.
        QCOMPARE(QDir(config.filePath(QStringLiteral("autostart"))).entryList(QDir::Files).size(),
                 2);

        // A moved executable: the next enable writes the new path.
        QVERIFY(set_autostart_entry(true, QStringLiteral("/usr/local/bin/tessarine")));
        QCOMPARE(read_bytes(entry()), entry_for("/usr/local/bin/tessarine"));

        QVERIFY(set_autostart_entry(false, QStringLiteral("/usr/local/bin/tessarine")));
        QVERIFY(!QFile::exists(entry()));
        // Disabling when there is no entry is a success, so callers need not check first.
        QVERIFY(set_autostart_entry(false, QStringLiteral("/usr/local/bin/tessarine")));
        QVERIFY(!QFile::exists(entry()));

        QCOMPARE(read_bytes(other),
                 QByteArray("[Desktop Entry]\nType=Application\nName=Other\nExec=other\n"));
        QCOMPARE(QDir(config.filePath(QStringLiteral("autostart"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("other.desktop")});
    }

    // The Exec value holds one quoted argument; inside the file's string encoding every
    // backslash of the quoting is doubled again. TryExec holds the path itself, only
    // string-escaped: it is no command line, so neither quotes nor field codes apply.
    void exec_quoting_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("try_exec");
        QTest::addColumn<QByteArray>("exec");
        QTest::newRow("blanks") << QStringLiteral("/home/a b/My Apps/tessarine")
                                << QByteArray("/home/a b/My Apps/tessarine")
                                << QByteArray("\"/home/a b/My Apps/tessarine\"");
        // Both layers for a double quote: the quoting puts one backslash before it, and the string
        // encoding doubles that backslash, so the file holds two backslashes and the quote.
        // TryExec keeps the bare quote.
        QTest::newRow("double quotes") << QStringLiteral("/x/\"q\"/t") << QByteArray("/x/\"q\"/t")
                                       << QByteArray("\"/x/\\\\\"q\\\\\"/t\"");
        // Inside double quotes a single quote has no special meaning, so it gets no escape.
        QTest::newRow("single quote") << QStringLiteral("/x/it's/t") << QByteArray("/x/it's/t")
                                      << QByteArray("\"/x/it's/t\"");
        // In a quoted Exec argument the dollar sign and the backtick need a backslash, which is
        // doubled like the others. Without it the path could be expanded as a variable or a
        // command.
        QTest::newRow("dollar and backtick")
            << QStringLiteral("/x/$HOME/`id`") << QByteArray("/x/$HOME/`id`")
            << QByteArray("\"/x/\\\\$HOME/\\\\`id\\\\`\"");
        // One backslash in the path becomes two by the quoting and four by the string encoding.
        // TryExec passes only the second layer and holds two.
        QTest::newRow("backslash") << QStringLiteral("/x/a\\b") << QByteArray("/x/a\\\\b")
                                   << QByteArray("\"/x/a\\\\\\\\b\"");
        // A percent sign starts a field code in Exec, where %f stands for a file, so each one is
        // doubled. TryExec knows no field codes and keeps it single.
        QTest::newRow("percent") << QStringLiteral("/x/100%/t%f") << QByteArray("/x/100%/t%f")
                                 << QByteArray("\"/x/100%%/t%%f\"");
        // These are escaped by the string encoding alone, so a single backslash stands before n, t
        // and r in both keys. A raw line break would end the key's line and turn the rest of the
        // path into a line of its own.
        QTest::newRow("line break and tab")
            << QStringLiteral("/x/a\nb\tc\rd") << QByteArray("/x/a\\nb\\tc\\rd")
            << QByteArray("\"/x/a\\nb\\tc\\rd\"");
        // Text such as %1 would be replaced if the entry were put together by chained QString::arg
        // calls, so the path has to come through as it is, apart from the doubled percent signs.
        QTest::newRow("placeholder-like text")
            << QStringLiteral("/x/%1/%2/t") << QByteArray("/x/%1/%2/t")
            << QByteArray("\"/x/%%1/%%2/t\"");
        // The path is written as plain UTF-8 bytes, with no escapes.
        QTest::newRow("non-ASCII") << QString::fromUtf8("/home/\xE6\x97\xA5\xE6\x9C\xAC/t")
                                   << QByteArray("/home/\xE6\x97\xA5\xE6\x9C\xAC/t")
                                   << QByteArray("\"/home/\xE6\x97\xA5\xE6\x9C\xAC/t\"");
    }
    void exec_quoting() {
        QFETCH(QString, path);
        QFETCH(QByteArray, try_exec);
        QFETCH(QByteArray, exec);
        auto env = scoped_env("XDG_CONFIG_HOME", config.path().toUtf8());
        QVERIFY(set_autostart_entry(true, path));
        QCOMPARE(read_bytes(entry()), entry_for(try_exec, exec));
    }

    void folder_without_xdg_config_home_data() {
        QTest::addColumn<QByteArray>("xdg");
        // QByteArray() is null, while the array in the next row is empty but not null. That
        // difference is all that separates the unset variable from the empty one.
        QTest::newRow("unset") << QByteArray();
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("relative") << QByteArray("relative/config");
    }
    void folder_without_xdg_config_home() {
        QFETCH(QByteArray, xdg);
        QTemporaryDir home;
        QTemporaryDir cwd;
        auto env_home = scoped_env("HOME", home.path().toUtf8());
        auto env_xdg = scoped_env("XDG_CONFIG_HOME", xdg);
        const QString old_cwd = QDir::currentPath();
        // A relative value that was followed by mistake would make its folder below the current
        // directory, so the test moves to an empty one, where the check below would find it.
        QDir::setCurrent(cwd.path());
        // Declared after both temporary folders, so it runs before they are deleted and the
        // process never stands in a removed directory.
        auto restore_cwd = qScopeGuard([&] { QDir::setCurrent(old_cwd); });

        QVERIFY(set_autostart_entry(true, QStringLiteral("/t")));
        QCOMPARE(read_bytes(home.filePath(QStringLiteral(".config/autostart/Tessarine.desktop"))),
                 entry_for("/t"));
        QVERIFY(!QDir(cwd.filePath(QStringLiteral("relative"))).exists());
        QVERIFY(set_autostart_entry(false, QStringLiteral("/t")));
        QVERIFY(
            !QFile::exists(home.filePath(QStringLiteral(".config/autostart/Tessarine.desktop"))));
        // Disabling removes the file only; the folder made for it stays.
        QVERIFY(QDir(home.filePath(QStringLiteral(".config/autostart"))).exists());
    }

    // Other local users read neither the entry nor the folders made for it.
    void entry_and_its_folders_are_private() {
        QTemporaryDir home;
        auto env_home = scoped_env("HOME", home.path().toUtf8());
        auto env_xdg = scoped_env("XDG_CONFIG_HOME", QByteArray());
        // With 022 files and folders would by default be readable by everyone, so private modes
        // can only come from the code under test and not from a strict umask of whoever runs it.
        // The mask belongs to the whole process, so it is put back at the end.
        const mode_t old_umask = ::umask(022);
        auto restore_umask = qScopeGuard([&] { ::umask(old_umask); });
        // Qt keeps one hex digit each for owner, current user, group and others, so 0x7777 covers
        // them all and a stray group or other bit shows up in the comparison.
        const auto mode = [&](const char* name) {
            return int(QFileInfo(home.filePath(QLatin1String(name))).permissions() & 0x7777);
        };
        // The current user owns the file, so Qt reports the same rights under Owner and under
        // User. The sum is 0x6600 for the file and, with the execute bits, 0x7700 for a folder.
        const int owner_only = int(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ReadUser | QFileDevice::WriteUser);
        const int owner_folder = owner_only | int(QFileDevice::ExeOwner | QFileDevice::ExeUser);

        QVERIFY(set_autostart_entry(true, QStringLiteral("/t")));
        // The home folder starts empty, so both .config and autostart are made by this one call,
        // and both have to be private.
        QCOMPARE(mode(".config"), owner_folder);
        QCOMPARE(mode(".config/autostart"), owner_folder);
        QCOMPARE(mode(".config/autostart/Tessarine.desktop"), owner_only);
    }

    void a_folder_that_cannot_be_made_fails_quietly() {
        // A regular file where the folder should be stops the creation of autostart below it for
        // any user, even root, which permission bits would not do.
        write_bytes(config.filePath(QStringLiteral("blocker")), "x");
        auto env =
            scoped_env("XDG_CONFIG_HOME", config.filePath(QStringLiteral("blocker")).toUtf8());
        QVERIFY(!set_autostart_entry(true, QStringLiteral("/t")));
        QCOMPARE(read_bytes(config.filePath(QStringLiteral("blocker"))), QByteArray("x"));
    }

    // Start-up's rule: only the setting on and an entry that does not start this program
    // (none, another program, an entry for another executable in the same folder) write.
    // Keys a desktop adds to our entry (a session manager's switch) stay the user's.
    void entry_needs_writing_data() {
        QTest::addColumn<bool>("autostart");
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("expected");
        // Built by the program's own function, so these rows test only the decision; exec_quoting
        // checks the text itself.
        const QString ours = autostart_entry_for(QStringLiteral("/opt/tessarine/tessarine"));
        const QString elsewhere = autostart_entry_for(QStringLiteral("/old/place/tessarine"));
        const std::optional<QString> none;
        const auto some = [](const QString& text) { return std::optional<QString>(text); };
        QTest::newRow("on, no entry") << true << none << true;
        // An entry that exists but is empty is not the same as none, yet it starts nothing either,
        // so it is written too.
        QTest::newRow("on, empty entry") << true << some(QString()) << true;
        QTest::newRow("on, entry for another path") << true << some(elsewhere) << true;
        QTest::newRow("on, entry for this program") << true << some(ours) << false;
        // Extra lines after our keys change nothing, so the decision cannot rest on comparing the
        // whole text.
        QTest::newRow("on, this program with a session manager's keys")
            << true << some(ours + QStringLiteral("Hidden=true\nX-GNOME-Autostart-enabled=false\n"))
            << false;
        // This row and the next show that both keys have to name this program; one match is not
        // enough.
        QTest::newRow("on, Exec elsewhere, TryExec ours")
            << true
            << some(QStringLiteral("[Desktop Entry]\nTryExec=/opt/tessarine/tessarine\n"
                                   "Exec=\"/old/place/tessarine\"\n"))
            << true;
        QTest::newRow("on, TryExec elsewhere, Exec ours")
            << true
            << some(QStringLiteral("[Desktop Entry]\nTryExec=/old/place/tessarine\n"
                                   "Exec=\"/opt/tessarine/tessarine\"\n"))
            << true;
        // A desktop would start the same program from this line, but the value is not the quoted
        // form that the program writes, so it counts as different.
        QTest::newRow("on, unquoted Exec")
            << true
            << some(QStringLiteral("[Desktop Entry]\nTryExec=/opt/tessarine/tessarine\n"
                                   "Exec=/opt/tessarine/tessarine\n"))
            << true;
        // The keys count only inside the [Desktop Entry] group. A search through all lines would
        // find them in the action's group and leave an entry that starts nothing.
        QTest::newRow("on, our keys only in an action's group")
            << true
            << some(QStringLiteral("[Desktop Entry]\nType=Application\n"
                                   "[Desktop Action x]\nTryExec=/opt/tessarine/tessarine\n"
                                   "Exec=\"/opt/tessarine/tessarine\"\n"))
            << true;
        // With the setting off a start changes nothing, even when the entry is out of date or
        // names this program. Removing it is left to set_autostart_entry with false.
        QTest::newRow("off, no entry") << false << none << false;
        QTest::newRow("off, entry for another path") << false << some(elsewhere) << false;
        QTest::newRow("off, entry for this program") << false << some(ours) << false;
    }
    void entry_needs_writing() {
        QFETCH(bool, autostart);
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, expected);
        QCOMPARE(autostart_entry_needs_writing(autostart, stored,
                                               QStringLiteral("/opt/tessarine/tessarine")),
                 expected);
    }

    // The same on the file: written as Save writes it, or left as it was, file and all.
    void start_up_restores_the_entry_data() {
        QTest::addColumn<bool>("autostart");
        QTest::addColumn<QByteArray>("before");  // empty: no entry
        QTest::addColumn<bool>("writes");
        const QByteArray ours = entry_for("/opt/tessarine/tessarine");
        const QByteArray elsewhere = entry_for("/old/place/tessarine");
        QTest::newRow("on, entry removed") << true << QByteArray() << true;
        QTest::newRow("on, entry names a moved program") << true << elsewhere << true;
        QTest::newRow("on, entry correct") << true << ours << false;
        QTest::newRow("on, entry correct, switched off by the desktop")
            << true << ours + "X-GNOME-Autostart-enabled=false\n"
            << false;
        QTest::newRow("off, entry removed") << false << QByteArray() << false;
        QTest::newRow("off, entry names a moved program") << false << elsewhere << false;
        QTest::newRow("off, entry correct") << false << ours << false;
    }
    void start_up_restores_the_entry() {
        QFETCH(bool, autostart);
        QFETCH(QByteArray, before);
        QFETCH(bool, writes);
        auto env = scoped_env("XDG_CONFIG_HOME", config.path().toUtf8());
        QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("autostart"))));
        // Filled only when the row has an entry to begin with, and read again only in the branch
        // for such rows.
        struct stat old_stat {};
        if (!before.isEmpty()) {
            write_bytes(entry(), before);
            // An old time stamp, so that any rewrite shows.
            QFile file(entry());
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Setting the time needs a file handle and ownership but no write access, so opening
            // the file read-only is enough and its bytes stay as they are.
            QVERIFY(file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000),
                                     QFileDevice::FileModificationTime));
            file.close();
            // Taken after the file is closed, so it records the old time stamp that the later
            // comparison relies on.
            QCOMPARE(::stat(QFile::encodeName(entry()).constData(), &old_stat), 0);
        }

        // The return value has to tell exactly whether the file was written; the branches below
        // check the file against the same expectation.
        QCOMPARE(restore_autostart_entry(autostart, QStringLiteral("/opt/tessarine/tessarine")),
                 writes);

        if (writes) {
            QCOMPARE(read_bytes(entry()), entry_for("/opt/tessarine/tessarine"));
        } else if (before.isEmpty()) {
            // With the setting off and no entry before, none may appear.
            QVERIFY(!QFileInfo::exists(entry()));
        } else {
            struct stat new_stat {};
            QCOMPARE(::stat(QFile::encodeName(entry()).constData(), &new_stat), 0);
            QCOMPARE(read_bytes(entry()), before);
            // The two checks go together: a new file renamed into place would change the inode,
            // and a write into the old file would change the time. Equal bytes alone would miss a
            // rewrite with the same text.
            QCOMPARE(new_stat.st_ino, old_stat.st_ino);
            QCOMPARE(new_stat.st_mtime, old_stat.st_mtime);
        }
    }

    // A FIFO in the entry's place must not hold the start: it counts as no entry.
    void a_fifo_in_place_of_the_entry_does_not_block() {
        auto env = scoped_env("XDG_CONFIG_HOME", config.path().toUtf8());
        QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("autostart"))));
        const QByteArray path = QFile::encodeName(entry());
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody
        // does so here. The call has to come back with no entry.
        QVERIFY(!stored_autostart_entry());
        QVERIFY(!restore_autostart_entry(false, QStringLiteral("/t")));
        struct stat st {};
        // lstat looks at the path without opening it, so this check cannot block. The FIFO is
        // still there, as neither reading nor a start with the setting off may replace it.
        QCOMPARE(::lstat(path.constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
        // With the setting on, a missing entry is written. The FIFO has to give way to a regular
        // file, since opening it for writing would wait for a reader.
        QVERIFY(restore_autostart_entry(true, QStringLiteral("/t")));
        QCOMPARE(read_bytes(entry()), entry_for("/t"));
    }

    void update_autostart_registry_follows_the_build() {
        auto env = scoped_env("XDG_CONFIG_HOME", config.path().toUtf8());
#ifdef TESSARINE_PACKAGED_BUILD
        update_autostart_registry(true);
        const QString exe = QCoreApplication::applicationFilePath();
        QVERIFY(!exe.contains(u'"') && !exe.contains(u'\\'));  // so it needs no escapes
        QCOMPARE(read_bytes(entry()), entry_for(exe.toUtf8()));
        update_autostart_registry(false);
        QVERIFY(!QFile::exists(entry()));
        // The entry was removed just above, so this start writes it and says so. The second call
        // below finds it correct and returns false.
        QVERIFY(restore_autostart_entry(true));
        QCOMPARE(read_bytes(entry()), entry_for(exe.toUtf8()));
        QVERIFY(!restore_autostart_entry(true));
#else
        // A development build touches nothing, in either direction.
        update_autostart_registry(true);
        QVERIFY(!QFile::exists(entry()));
        // Puts an entry in place through the function that takes a path, which works in both
        // builds. The calls after it then have something to remove or overwrite, and unchanged
        // bytes show that they did neither.
        QVERIFY(set_autostart_entry(true, QStringLiteral("/t")));
        update_autostart_registry(false);
        QCOMPARE(read_bytes(entry()), entry_for("/t"));
        QVERIFY(!restore_autostart_entry(true));
        QCOMPARE(read_bytes(entry()), entry_for("/t"));
#endif
    }
};

QTEST_GUILESS_MAIN(TestAutostartLinux)
#include "test_autostart_linux.moc"
