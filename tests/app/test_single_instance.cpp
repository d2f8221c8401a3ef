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

using namespace tessarine;

namespace {

// Points TMPDIR and XDG_RUNTIME_DIR at private folders for one test, then restores them.
class PrivateFolders {
  public:
    PrivateFolders() : old_tmp_(qgetenv("TMPDIR")), old_runtime_(qgetenv("XDG_RUNTIME_DIR")) {
        QDir(root_.path()).mkdir("tmp");
        QDir(root_.path()).mkdir("run");
        qputenv("TMPDIR", tmp().toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime().toUtf8());
    }
    ~PrivateFolders() {
        qputenv("TMPDIR", old_tmp_);
        qputenv("XDG_RUNTIME_DIR", old_runtime_);
    }
    QString tmp() const { return root_.filePath("tmp"); }
    QString runtime() const { return root_.filePath("run"); }

  private:
    QTemporaryDir root_;
    const QByteArray old_tmp_, old_runtime_;
};

const QString KEY = QStringLiteral("Tessarine_Lock_test");

}  // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

  private slots:
#ifndef Q_OS_WIN
    // The lock file backs the lock on Linux only; Windows uses the shared memory alone.
    void lock_file_lies_in_the_runtime_folder() {
        PrivateFolders folders;
        QCOMPARE(SingleInstanceGuard::lock_file_path(KEY), folders.runtime() + "/" + KEY + ".lock");
        qputenv("XDG_RUNTIME_DIR", "");
        QCOMPARE(SingleInstanceGuard::lock_file_path(KEY), folders.tmp() + "/" + KEY + ".lock");
        qputenv("XDG_RUNTIME_DIR", (folders.runtime() + "/missing").toUtf8());
        QCOMPARE(SingleInstanceGuard::lock_file_path(KEY), folders.tmp() + "/" + KEY + ".lock");
    }
#endif

    void second_guard_is_refused_until_the_first_ends() {
        PrivateFolders folders;
        auto first = std::make_unique<SingleInstanceGuard>(KEY);
        QVERIFY(first->try_lock());
        QVERIFY(!SingleInstanceGuard(KEY).try_lock());
        first.reset();
        QVERIFY(SingleInstanceGuard(KEY).try_lock());
    }

    // An instance killed outright runs no destructor; what it held must not refuse the next.
    void killed_instance_leaves_no_lock() {
        PrivateFolders folders;
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock"), KEY});
        QVERIFY(holder.waitForStarted(30000));
        QVERIFY(holder.waitForReadyRead(60000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
        QVERIFY(!SingleInstanceGuard(KEY).try_lock());
        holder.kill();
        QVERIFY(holder.waitForFinished(30000));
        QVERIFY(SingleInstanceGuard(KEY).try_lock());
    }

#ifndef Q_OS_WIN
    // A cleaner of the temporary folder deletes the shared memory's key file while the
    // clock runs: a new key file gets a new key, and only the lock file still refuses.
    void deleted_key_file_still_refuses_a_second_guard() {
        PrivateFolders folders;
        SingleInstanceGuard first(KEY);
        QVERIFY(first.try_lock());
        const QStringList key_files =
            QDir(folders.tmp()).entryList(QStringList{"qipc_sharedmemory_*"}, QDir::Files);
        QCOMPARE(key_files.size(), 1);
        QVERIFY(QFile::remove(QDir(folders.tmp()).filePath(key_files.first())));
        QVERIFY(QFile::exists(SingleInstanceGuard::lock_file_path(KEY)));
        QVERIFY(!SingleInstanceGuard(KEY).try_lock());
    }
#endif
};

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // The child of killed_instance_leaves_no_lock: holds the lock until it is killed.
    if (argc == 3 && std::strcmp(argv[1], "--hold-lock") == 0) {
        SingleInstanceGuard guard(QString::fromLocal8Bit(argv[2]));
        if (!guard.try_lock()) return 3;
        std::fputs("locked\n", stdout);
        std::fflush(stdout);
        for (;;) QThread::sleep(60);
    }
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_single_instance.moc"
