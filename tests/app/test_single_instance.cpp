/*
 * Checks that a second start for the same key and settings folder is refused while the first one
 * lives, and that stale, missing or foreign lock files do not wrongly keep a start from running.
 * `PrivateFolders` redirects the environment, then guards built on its folders compete, mostly
 * within this one process. Only the test of a killed instance needs a second process, so `main`
 * also serves as that child. Outside Windows, further tests look at which lock files are chosen,
 * who may own them and what happens when one cannot be used.
 */
#include "app/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <memory>

#ifndef Q_OS_WIN
#include "app/single_instance_unix.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace tessarine;

namespace {

// Points TMPDIR and XDG_RUNTIME_DIR at private folders for one test, then restores them.
class PrivateFolders {
  public:
    // The old values are read in the initialisers, before the body overwrites them. The change is
    // process-wide, so where two objects overlap they must end in reverse order, as locals do;
    // each then puts back what it found.
    PrivateFolders() : old_tmp_(qgetenv("TMPDIR")), old_runtime_(qgetenv("XDG_RUNTIME_DIR")) {
        for (const char* name : {"tmp", "run", "settings"}) QDir(root_.path()).mkdir(name);
        qputenv("TMPDIR", tmp().toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime().toUtf8());
    }
    ~PrivateFolders() {
        qputenv("TMPDIR", old_tmp_);
        qputenv("XDG_RUNTIME_DIR", old_runtime_);
    }
    QString tmp() const { return root_.filePath("tmp"); }
    QString runtime() const { return root_.filePath("run"); }
    QString settings() const { return root_.filePath("settings"); }

  private:
    // Deleted with its contents after the destructor body has put the environment back.
    QTemporaryDir root_;
    const QByteArray old_tmp_, old_runtime_;
};

const QString KEY = QStringLiteral("Tessarine_Lock_test");

#ifndef Q_OS_WIN
// The user's own folder in which no file can be made, not even by root.
const QString UNWRITABLE = QStringLiteral("/proc/self");

// The lock name in the settings folder carries the host name; the ones in the runtime and
// temporary folders are plain KEY.lock.
QString settings_lock_name() {
    return QStringLiteral("%1-%2.lock").arg(KEY, QSysInfo::machineHostName());
}

// Permission bits including setuid, setgid and sticky, or -1 if nothing is there. `lstat` reports
// a symlink itself, not its target.
int mode_of(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Whether some open file description holds a flock on `path`.
bool flocked(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // The open above made a new file description, so this conflicts even with a lock held
    // elsewhere in this same process. LOCK_NB makes it fail at once instead of waiting; a lock
    // gained here is only a probe and is released right away.
    if (::flock(file.handle(), LOCK_EX | LOCK_NB) != 0) return true;
    ::flock(file.handle(), LOCK_UN);
    return false;
}
#endif

}  // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

  private slots:
    void second_guard_is_refused_until_the_first_ends() {
        PrivateFolders folders;
        auto first = std::make_unique<SingleInstanceGuard>(KEY, folders.settings());
        QVERIFY(first->try_lock());
        QVERIFY(first->holds_lock());
        // The temporary guard ends with this statement, so the attempt holds nothing when the next
        // check runs.
        QVERIFY(!SingleInstanceGuard(KEY, folders.settings()).try_lock());
        first.reset();
        QVERIFY(SingleInstanceGuard(KEY, folders.settings()).try_lock());
    }

    // An instance killed outright runs no destructor; what it held must not refuse the next.
    void killed_instance_leaves_no_lock() {
        PrivateFolders folders;
        QProcess holder;
        // Starts this same binary as the holder. It inherits the redirected environment, so it
        // works out the same lock files as the guards here.
        holder.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--hold-lock"), KEY, folders.settings()});
        QVERIFY(holder.waitForStarted(30000));
        // The child prints only once it has the lock; trying before that would race with its
        // start-up.
        QVERIFY(holder.waitForReadyRead(60000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
        QVERIFY(!SingleInstanceGuard(KEY, folders.settings()).try_lock());
        holder.kill();
        // The system drops a process's locks when it ends, so the next try has to wait until it is
        // really gone.
        QVERIFY(holder.waitForFinished(30000));
        QVERIFY(SingleInstanceGuard(KEY, folders.settings()).try_lock());
    }

#ifndef Q_OS_WIN
    void lock_files_lie_in_the_users_own_places_data() {
        QTest::addColumn<QString>("runtime");  // relative to the private root
        QTest::addColumn<QString>("change");   // what is done to the folders first
        // In the order the paths must be returned: settings, runtime, temporary. The comparison is
        // of whole lists, so a changed order fails too.
        QTest::addColumn<QStringList>("expected");
        const QString in_settings = "settings/" + settings_lock_name();
        const QString in_run = "run/" + KEY + ".lock", in_temp = "tmp/" + KEY + ".lock";
        QTest::newRow("all three") << "run"
                                   << "" << QStringList{in_settings, in_run, in_temp};
        QTest::newRow("runtime unset") << ""
                                       << "" << QStringList{in_settings, in_temp};
        QTest::newRow("runtime missing") << "run/missing"
                                         << "" << QStringList{in_settings, in_temp};
        // Both folders would give the same tmp/KEY.lock, which must be listed once.
        QTest::newRow("runtime is the temporary folder") << "tmp"
                                                         << "" << QStringList{in_settings, in_temp};
        // The two names would differ here, with and without the host name, yet the folder must be
        // used once only, under its settings name.
        QTest::newRow("runtime is the settings folder") << "settings"
                                                        << "" << QStringList{in_settings, in_temp};
        // As /tmp: anyone may make a file there, so the lock never goes there.
        QTest::newRow("shared sticky temporary folder")
            << "run"
            << "tmp 1777" << QStringList{in_settings, in_run};
        QTest::newRow("group-writable settings folder")
            << "run"
            << "settings 0770" << QStringList{in_run, in_temp};
        QTest::newRow("world-writable runtime folder")
            << "run"
            << "run 0777" << QStringList{in_settings, in_temp};
        QTest::newRow("runtime of another user")
            << "run"
            << "run other" << QStringList{in_settings, in_temp};
        QTest::newRow("settings folder of another user")
            << "run"
            << "settings other" << QStringList{in_run, in_temp};
    }
    void lock_files_lie_in_the_users_own_places() {
        QFETCH(QString, runtime);
        QFETCH(QString, change);
        QFETCH(QStringList, expected);
        PrivateFolders folders;
        // The parent of the "tmp" folder, which is the private root that the rows' relative paths
        // start from.
        const QDir root = QFileInfo(folders.tmp()).dir();
        if (!change.isEmpty()) {
            // "tmp 1777" gives the folder "tmp" and the mode "1777", read as octal below; "run
            // other" gives a change of owner instead.
            const QString folder = root.filePath(change.section(' ', 0, 0));
            const QString how = change.section(' ', 1);
            if (how == "other") {
                if (::geteuid() != 0) QSKIP("making a folder of another user needs root");
                QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
            } else {
                QCOMPARE(::chmod(QFile::encodeName(folder).constData(), how.toInt(nullptr, 8)), 0);
            }
        }
        // Set after `PrivateFolders` so that the row's value wins. An empty value stands for the
        // unset variable.
        qputenv("XDG_RUNTIME_DIR",
                runtime.isEmpty() ? QByteArray() : root.filePath(runtime).toUtf8());
        QStringList absolute;
        for (const QString& path : expected)
            absolute << QFileInfo(root.filePath(path)).absoluteFilePath();
        QCOMPARE(lock_file_paths(KEY, folders.settings()), absolute);
    }

    // Two starts of one user whose environments differ (the second after su, say: no
    // runtime folder, another temporary folder) meet at the settings folder they share.
    void starts_in_different_environments_meet() {
        PrivateFolders first_env;
        SingleInstanceGuard first(KEY, first_env.settings());
        QVERIFY(first.try_lock());
        PrivateFolders second_env;
        qputenv("XDG_RUNTIME_DIR", QByteArray());
        // The environment now names another temporary folder and no runtime folder, so the
        // settings folder is the only place where this guard can meet the first.
        QVERIFY(!SingleInstanceGuard(KEY, first_env.settings()).try_lock());
        // Another settings file is another clock.
        QVERIFY(SingleInstanceGuard(KEY, second_env.settings()).try_lock());
    }

    // A cleaner deletes one lock file while the clock runs: the others still refuse.
    void deleted_lock_file_still_refuses_a_second_guard_data() {
        QTest::addColumn<int>("deleted");
        QTest::newRow("in the settings folder") << 0;
        QTest::newRow("in the runtime folder") << 1;
        QTest::newRow("in the temporary folder") << 2;
    }
    void deleted_lock_file_still_refuses_a_second_guard() {
        QFETCH(int, deleted);
        PrivateFolders folders;
        SingleInstanceGuard first(KEY, folders.settings());
        QVERIFY(first.try_lock());
        const QStringList paths = lock_file_paths(KEY, folders.settings());
        QCOMPARE(paths.size(), 3);
        // The first guard's lock stays with the deleted file. A second guard can create and lock a
        // new file under that name, so the refusal has to come from the two that remain.
        QVERIFY(QFile::remove(paths[deleted]));
        QVERIFY(!SingleInstanceGuard(KEY, folders.settings()).try_lock());
    }

    // A folder that cannot take a file (read-only, as after su): the lock is held in the
    // others; where none takes one, the program runs rather than refuse.
    void unwritable_folders_fall_back_data() {
        QTest::addColumn<QStringList>("unwritable");
        QTest::addColumn<QStringList>("held");  // folders of the lock files held
        QTest::newRow("settings") << QStringList{"settings"} << QStringList{"run", "tmp"};
        QTest::newRow("settings and runtime")
            << QStringList{"settings", "run"} << QStringList{"tmp"};
        QTest::newRow("runtime and temporary")
            << QStringList{"run", "tmp"} << QStringList{"settings"};
        QTest::newRow("everywhere") << QStringList{"settings", "run", "tmp"} << QStringList{};
    }
    void unwritable_folders_fall_back() {
        QFETCH(QStringList, unwritable);
        QFETCH(QStringList, held);
        PrivateFolders folders;
        // The private folder of the same name then stays empty, which the file counts at the end
        // rely on.
        if (unwritable.contains("run")) qputenv("XDG_RUNTIME_DIR", UNWRITABLE.toUtf8());
        if (unwritable.contains("tmp")) qputenv("TMPDIR", UNWRITABLE.toUtf8());
        const QString settings = unwritable.contains("settings") ? UNWRITABLE : folders.settings();

        SingleInstanceGuard first(KEY, settings);
        QVERIFY(first.try_lock());
        // `try_lock` answers whether the program may run, `holds_lock` whether a lock file backs
        // that answer. They differ in the "everywhere" row: allowed to run, nothing held.
        QCOMPARE(first.holds_lock(), !held.isEmpty());
        SingleInstanceGuard second(KEY, settings);
        // Refused exactly when the first guard holds something; with no usable folder both may
        // run.
        QCOMPARE(second.try_lock(), held.isEmpty());
        QVERIFY(!second.holds_lock());
        const QDir root = QFileInfo(folders.tmp()).dir();
        for (const QString folder : {"run", "tmp", "settings"}) {
            const QStringList files = QDir(root.filePath(folder)).entryList(QDir::Files);
            // One file in each folder that is held and none elsewhere, so the second guard's
            // attempt must not leave a file of its own either.
            QCOMPARE(files.size(), held.contains(folder) ? 1 : 0);
        }
    }

    // What stands at the settings folder's lock path and is not plainly our lock file is
    // neither locked, followed nor changed; the lock is held elsewhere, and a process
    // holding that thing keeps no start from running.
    void lock_path_taken_by_something_else_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a second name of a file of ours") << "hard link";
        QTest::newRow("a link to a file of ours") << "symlink";
        QTest::newRow("a file writable by all") << "0666";
        QTest::newRow("a file writable by its group") << "0620";
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a file of another user") << "other";
    }
    void lock_path_taken_by_something_else() {
        QFETCH(QString, kind);
        if (kind == "other" && ::geteuid() != 0) QSKIP("a file of another user needs root");
        PrivateFolders folders;
        const QString notes = QFileInfo(folders.tmp()).dir().filePath("notes.txt");
        const auto remove_notes = qScopeGuard([&] { QFile::remove(notes); });
        QFile(notes).open(QIODevice::WriteOnly);
        // Set explicitly, because the mode of a new file depends on the umask and is compared with
        // 0644 later.
        QCOMPARE(::chmod(QFile::encodeName(notes).constData(), 0644), 0);
        const QString path = QDir(folders.settings()).filePath(settings_lock_name());
        const QByteArray native = QFile::encodeName(path);
        if (kind == "hard link") QCOMPARE(::link(QFile::encodeName(notes).constData(), native), 0);
        if (kind == "symlink") QVERIFY(QFile::link(notes, path));
        if (kind == "fifo") QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        // The kinds that begin with '0' are themselves the octal mode to set, such as "0620".
        // `fchmod` is needed since the umask would strip write bits at creation.
        if (kind.startsWith('0') || kind == "other") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(::fchmod(file.handle(), kind == "other" ? 0666 : kind.toUInt(nullptr, 8)), 0);
            if (kind == "other") QCOMPARE(::fchown(file.handle(), 65534, 65534), 0);
        }
        const int mode_before = mode_of(path);
        // Held by a live process, as with `flock -x` on it.
        QFile holder(kind == "fifo" ? notes : path);
        // Opening a FIFO for reading blocks until a writer comes, so that row locks the notes file
        // instead. Through either kind of link, this opens the notes file itself.
        QVERIFY(holder.open(QIODevice::ReadOnly));
        QCOMPARE(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);

        SingleInstanceGuard first(KEY, folders.settings());
        // A guard that tried the thing at the lock path would find it locked by `holder` and
        // refuse.
        QVERIFY(first.try_lock());
        QVERIFY(first.holds_lock());
        QCOMPARE(mode_of(path), mode_before);
        QCOMPARE(mode_of(notes), 0644);
        // Still empty: nothing was written to it through the hard link or the symlink.
        QVERIFY(!QFile(notes).size());
        // Still refused by the other lock files.
        QVERIFY(!SingleInstanceGuard(KEY, folders.settings()).try_lock());
        holder.close();
        // `first` is still alive here. With `holder` closed, a lock found now could only be its
        // own, so this shows that it never locked the foreign file.
        QVERIFY(!flocked(kind == "fifo" ? notes : path));
    }
#endif
};

int main(int argc, char* argv[]) {
    // Needed in both roles, and `applicationFilePath`, with which the test finds this binary,
    // depends on it.
    QCoreApplication app(argc, argv);
    // The child of killed_instance_leaves_no_lock: holds the lock until it is killed.
    if (argc == 4 && std::strcmp(argv[1], "--hold-lock") == 0) {
        SingleInstanceGuard guard(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        // Ends without printing, so the parent's wait for output fails instead of taking the lock
        // as held.
        if (!guard.try_lock()) return 3;
        std::fputs("locked\n", stdout);
        // Output to a pipe is buffered, and this process never exits normally to flush it; the
        // parent would wait in vain.
        std::fflush(stdout);
        // Never returns, so the guard's destructor cannot run and only the kill releases the lock.
        for (;;) QThread::sleep(60);
    }
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_single_instance.moc"
