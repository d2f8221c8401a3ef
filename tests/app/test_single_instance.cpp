#include "app/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <memory>

#ifndef Q_OS_WIN
#include <sys/file.h>
#include <unistd.h>
#endif

using namespace tessarine;

namespace {

// Points TMPDIR and XDG_RUNTIME_DIR at private folders for one test, then restores them.
class PrivateFolders {
  public:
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
    QTemporaryDir root_;
    const QByteArray old_tmp_, old_runtime_;
};

const QString KEY = QStringLiteral("Tessarine_Lock_test");

#ifndef Q_OS_WIN
// The user's own folder in which no file can be made, not even by root.
const QString UNWRITABLE = QStringLiteral("/proc/self");

QString temp_lock_name() {
    return QStringLiteral("%1-%2.lock").arg(KEY).arg(::geteuid());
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
        QVERIFY(!SingleInstanceGuard(KEY, folders.settings()).try_lock());
        first.reset();
        QVERIFY(SingleInstanceGuard(KEY, folders.settings()).try_lock());
    }

    // An instance killed outright runs no destructor; what it held must not refuse the next.
    void killed_instance_leaves_no_lock() {
        PrivateFolders folders;
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock"), KEY, folders.settings()});
        QVERIFY(holder.waitForStarted(30000));
        QVERIFY(holder.waitForReadyRead(60000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
        QVERIFY(!SingleInstanceGuard(KEY, folders.settings()).try_lock());
        holder.kill();
        QVERIFY(holder.waitForFinished(30000));
        QVERIFY(SingleInstanceGuard(KEY, folders.settings()).try_lock());
    }

#ifndef Q_OS_WIN
    void lock_files_lie_in_the_users_own_places_data() {
        QTest::addColumn<QString>("runtime");  // relative to the private root, or absolute
        QTest::addColumn<QStringList>("expected");
        const QString in_temp = "tmp/" + temp_lock_name();
        QTest::newRow("runtime and temporary folder")
            << "run" << QStringList{"run/" + KEY + ".lock", in_temp};
        QTest::newRow("runtime unset") << "" << QStringList{in_temp};
        QTest::newRow("runtime missing") << "run/missing" << QStringList{in_temp};
        QTest::newRow("runtime is the temporary folder")
            << "tmp" << QStringList{"tmp/" + KEY + ".lock"};
        // A shared temporary folder (as /tmp) is sticky; that one is not and not ours.
        QTest::newRow("runtime of another user") << "other" << QStringList{in_temp};
    }
    void lock_files_lie_in_the_users_own_places() {
        QFETCH(QString, runtime);
        QFETCH(QStringList, expected);
        PrivateFolders folders;
        const QDir root = QFileInfo(folders.tmp()).dir();
        if (runtime == "other") {
            if (::geteuid() != 0) QSKIP("making a folder of another user needs root");
            QVERIFY(root.mkdir("other"));
            QCOMPARE(::chown(QFile::encodeName(root.filePath("other")).constData(), 65534, 65534),
                     0);
        }
        qputenv("XDG_RUNTIME_DIR",
                runtime.isEmpty() ? QByteArray() : root.filePath(runtime).toUtf8());
        QStringList absolute;
        for (const QString& path : expected)
            absolute << QFileInfo(root.filePath(path)).absoluteFilePath();
        QCOMPARE(SingleInstanceGuard::lock_file_paths(KEY), absolute);
    }

    // A cleaner deletes one lock file while the clock runs: the other still refuses.
    void deleted_lock_file_still_refuses_a_second_guard_data() {
        QTest::addColumn<bool>("delete_runtime_lock");
        QTest::newRow("in the runtime folder") << true;
        QTest::newRow("in the temporary folder") << false;
    }
    void deleted_lock_file_still_refuses_a_second_guard() {
        QFETCH(bool, delete_runtime_lock);
        PrivateFolders folders;
        SingleInstanceGuard first(KEY, folders.settings());
        QVERIFY(first.try_lock());
        const QStringList paths = SingleInstanceGuard::lock_file_paths(KEY);
        QCOMPARE(paths.size(), 2);
        QVERIFY(QFile::remove(paths[delete_runtime_lock ? 0 : 1]));
        QVERIFY(!SingleInstanceGuard(KEY, folders.settings()).try_lock());
    }

    // The runtime or temporary folder cannot take a file (as after su): the lock goes to
    // the next place; where none takes one, the program runs rather than refuse.
    void unwritable_folders_fall_back_data() {
        QTest::addColumn<bool>("runtime_ok");
        QTest::addColumn<bool>("temp_ok");
        QTest::addColumn<bool>("settings_ok");
        QTest::addColumn<QString>("held");  // folder of the lock file held, empty for none
        QTest::newRow("runtime") << false << true << true << "tmp";
        QTest::newRow("runtime and temporary") << false << false << true << "settings";
        QTest::newRow("temporary") << true << false << true << "run";
        QTest::newRow("everywhere") << false << false << false << "";
    }
    void unwritable_folders_fall_back() {
        QFETCH(bool, runtime_ok);
        QFETCH(bool, temp_ok);
        QFETCH(bool, settings_ok);
        QFETCH(QString, held);
        PrivateFolders folders;
        if (!runtime_ok) qputenv("XDG_RUNTIME_DIR", UNWRITABLE.toUtf8());
        if (!temp_ok) qputenv("TMPDIR", UNWRITABLE.toUtf8());
        const QString settings = settings_ok ? folders.settings() : UNWRITABLE;

        SingleInstanceGuard first(KEY, settings);
        QVERIFY(first.try_lock());
        QCOMPARE(first.holds_lock(), !held.isEmpty());
        SingleInstanceGuard second(KEY, settings);
        QCOMPARE(second.try_lock(), held.isEmpty());
        QVERIFY(!second.holds_lock());
        const QDir root = QFileInfo(folders.tmp()).dir();
        for (const QString folder : {"run", "tmp", "settings"}) {
            const QStringList files = QDir(root.filePath(folder)).entryList(QDir::Files);
            QCOMPARE(files.size(), folder == held ? 1 : 0);
        }
    }

    // Files of another user in our places, even locked by a live process, never count.
    void another_users_lock_files_never_count() {
        if (::geteuid() != 0) QSKIP("files of another user need root");
        PrivateFolders folders;
        QList<std::shared_ptr<QFile>> theirs;
        for (const QString& path :
             SingleInstanceGuard::lock_file_paths(KEY) +
                 QStringList{SingleInstanceGuard::last_resort_path(KEY, folders.settings())}) {
            auto file = std::make_shared<QFile>(path);
            QVERIFY(file->open(QIODevice::ReadWrite));
            QCOMPARE(::fchown(file->handle(), 65534, 65534), 0);
            QCOMPARE(::flock(file->handle(), LOCK_EX | LOCK_NB), 0);
            theirs << file;
        }
        QCOMPARE(theirs.size(), 3);
        SingleInstanceGuard guard(KEY, folders.settings());
        QVERIFY(guard.try_lock());
    }
#endif
};

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // The child of killed_instance_leaves_no_lock: holds the lock until it is killed.
    if (argc == 4 && std::strcmp(argv[1], "--hold-lock") == 0) {
        SingleInstanceGuard guard(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        if (!guard.try_lock()) return 3;
        std::fputs("locked\n", stdout);
        std::fflush(stdout);
        for (;;) QThread::sleep(60);
    }
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_single_instance.moc"
