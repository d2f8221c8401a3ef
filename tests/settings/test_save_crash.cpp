#include "settings/settings_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstring>

using namespace tessarine;

namespace {

constexpr int VERSIONS = 8;
constexpr int KILLS = 200;

// Versions of different lengths, so that a torn or mixed file could not pass for one.
AppSettings version(int k) {
    AppSettings s = DEFAULT_SETTINGS;
    s.set("client_id", "crash-test");
    s.set("version", k);
    s.set("filler", std::string(static_cast<std::size_t>((k * 7919) % 40000), char('a' + k)));
    return s;
}

// The child: reports once its first save is done, then saves until it is killed.
[[noreturn]] void save_loop(const QString& path) {
    for (int i = 0;; ++i) {
        save_settings(version(i % VERSIONS), path);
        if (i == 0) {
            std::fputs("saving\n", stdout);
            std::fflush(stdout);
        }
    }
}

QByteArray read_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestSaveCrash : public QObject {
    Q_OBJECT

  private slots:
    // SIGKILL at random moments of a save loop: the file is always one whole version, and
    // what a killed save leaves behind is gone after the next start.
    void killed_saves_leave_a_whole_file() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("clock_settings.json"));
        QSet<QByteArray> written;
        for (int k = 0; k < VERSIONS; ++k) written.insert(serialize_settings(version(k)));

        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator rng(seed);
        int left_temporaries = 0;
        for (int round = 0; round < KILLS; ++round) {
            QProcess child;
            // Under Wine on a loaded machine a process start now and then fails outright
            // (CreateProcess, before any of the child runs); that says nothing of the saves,
            // so such a start is tried again, a few times at most.
            bool started = false;
            for (int attempt = 0; attempt < 3 && !started; ++attempt) {
                child.start(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--save-loop"), path});
                started = child.waitForStarted(30000);
                if (!started)
                    qWarning("round %d: the child did not start (%s)", round,
                             qPrintable(child.errorString()));
            }
            QVERIFY2(
                started,
                qPrintable(QStringLiteral("round %1: %2").arg(round).arg(child.errorString())));
            QVERIFY2(
                child.waitForReadyRead(30000),
                qPrintable(QStringLiteral("round %1: %2").arg(round).arg(child.errorString())));
            // A random moment: the saves take a few milliseconds each.
            QThread::usleep(rng.bounded(20000u));
#ifdef Q_OS_WIN
            child.kill();  // TerminateProcess: like SIGKILL, nothing of the child runs after it
#else
            QCOMPARE(::kill(static_cast<pid_t>(child.processId()), SIGKILL), 0);
#endif
            QVERIFY(child.waitForFinished(30000));

            const QByteArray bytes = read_bytes(path);
            QVERIFY2(written.contains(bytes),
                     qPrintable(QStringLiteral("round %1 (seed %2): %3 bytes of no version")
                                    .arg(round)
                                    .arg(seed)
                                    .arg(bytes.size())));
            QVERIFY(parse_settings_bytes(bytes).ok);

            QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
            if (files.size() > 1) ++left_temporaries;
            remove_stale_temporary_files(path);  // as the next start does
            files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
            QCOMPARE(files, QStringList{QStringLiteral("clock_settings.json")});
            QCOMPARE(load_settings(path).client_id(), QStringLiteral("crash-test"));
        }
        qInfo(
            "%d kills during saves: every file whole; %d left a temporary file, each removed "
            "by the next start",
            KILLS, left_temporaries);
    }
};

int main(int argc, char* argv[]) {
    if (argc == 3 && std::strcmp(argv[1], "--save-loop") == 0)
        save_loop(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    TestSaveCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_save_crash.moc"
