/*
 * Runs settings saves and loads on a disk of 64 KiB that is filled to a chosen number of free
 * bytes, then checks the stored bytes, the folder listing and the dialog's answer to a failed
 * save. Each test puts down any file that must survive while there is still room, fills the disk,
 * acts, and compares with the earlier bytes. Two tests then empty the filler and go on, to show
 * that writing works again. A test is skipped where such a disk cannot be made.
 */
#include "dialog/settings_dialog.h"
#include "settings/settings_file.h"
#include "support/fake_preview_target.h"
#include "support/small_disk.h"
#include "support/test_files.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace tessarine;
using tessarine::test::FakePreviewTarget;
using tessarine::test::read_bytes;
using tessarine::test::SmallDisk;
using tessarine::test::write_bytes;

namespace {

constexpr qint64 DISK_BYTES = 64 * 1024;

// A record whose file is about `bytes` long.
AppSettings record_of_size(qsizetype bytes) {
    // The text is measured with the client id but without the filler; the 16 allows for the
    // filler's own name and punctuation, so the result is near the wanted size, not exact. A size
    // below that base gives an empty filler, and the file is then longer than asked for.
    AppSettings s = DEFAULT_SETTINGS;
    s.set("client_id", "full-disk-test");
    const qsizetype base = serialize_settings(s).size() + 16;
    s.set("filler", std::string(static_cast<std::size_t>(qMax<qsizetype>(bytes - base, 0)), 'x'));
    return s;
}

// Hidden files are listed too, so a leftover temporary cannot escape the comparison, and sorting
// by name lets callers compare with a fixed list.
QStringList files_in(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

class TestFullDisk : public QObject {
    Q_OBJECT

  private slots:
    // A save either puts every byte on the disk or leaves the former file as it was.
    void save_on_a_small_disk_data() {
        QTest::addColumn<qint64>("free_bytes");
        QTest::addColumn<int>("new_size");
        QTest::addColumn<bool>("saved");
        QTest::newRow("no space left") << qint64(0) << 120 << false;
        QTest::newRow("4 KiB free, a 9 KB file") << qint64(4096) << 9000 << false;
        QTest::newRow("16 KiB free, a 9 KB file") << qint64(16384) << 9000 << true;
    }
    void save_on_a_small_disk() {
        QFETCH(qint64, free_bytes);
        QFETCH(int, new_size);
        QFETCH(bool, saved);
        SmallDisk disk(DISK_BYTES);
        if (!disk.ok()) QSKIP(disk.why());
        const QString path = disk.file(QStringLiteral("clock_settings.json"));
        // The former file has to be saved before the disk is filled, or there would be nothing to
        // preserve.
        QVERIFY(save_settings(record_of_size(105), path));
        const QByteArray before = read_bytes(path);
        QVERIFY(disk.fill_leaving(free_bytes));

        const AppSettings next = record_of_size(new_size);
        QCOMPARE(save_settings(next, path), saved);
        QCOMPARE(read_bytes(path), saved ? serialize_settings(next) : before);
        QCOMPARE(files_in(disk.path()), (QStringList{"clock_settings.json", "filler"}));
    }

    // The writes of a load on a full disk: the file stays as it was, the program runs on
    // the values in memory, and once there is room the next load writes.
    void start_up_writes_on_a_full_disk_data() {
        QTest::addColumn<QByteArray>("file");  // null: no file
        QTest::addColumn<bool>("hover_fade");
        QTest::newRow("client id to add")
            << QByteArray(R"({"monitor": "all", "hover_fade": true, "font_size": 30})") << true;
        QTest::newRow("first start") << QByteArray() << false;
        QTest::newRow("unparsable file") << QByteArray("{\"hover_fade\": true") << false;
    }
    void start_up_writes_on_a_full_disk() {
        QFETCH(QByteArray, file);
        QFETCH(bool, hover_fade);
        SmallDisk disk(DISK_BYTES);
        if (!disk.ok()) QSKIP(disk.why());
        const QString path = disk.file(QStringLiteral("clock_settings.json"));
        if (!file.isNull()) write_bytes(path, file);
        QVERIFY(disk.fill_leaving(0));

        const AppSettings loaded = load_settings(path);
        QCOMPARE(loaded.hover_fade(), hover_fade);
        QCOMPARE(loaded.client_id().size(), 36);
        // Nothing could be written, so the second load can only agree if the process itself
        // remembers the id it made up.
        QCOMPARE(load_settings(path).client_id(), loaded.client_id());
        if (file.isNull())
            QVERIFY(!QFile::exists(path));  // not even an empty file
        else
            QCOMPARE(read_bytes(path), file);
        QStringList expected{"filler"};
        if (!file.isNull()) expected.prepend("clock_settings.json");
        QCOMPARE(files_in(disk.path()), expected);

        disk.empty_filler();
        const AppSettings later = load_settings(path);
        // For the two rows without a readable file, bytes that parse show that this load did write
        // once there was room.
        QVERIFY(parse_settings_bytes(read_bytes(path)).ok);
        QCOMPARE(load_settings(path).client_id(), later.client_id());
    }

    // The whole way from the button: the message shows, the dialog stays, the file is whole.
    void dialog_save_on_a_full_disk() {
        SmallDisk disk(DISK_BYTES);
        if (!disk.ok()) QSKIP(disk.why());
        qputenv("APPDATA", disk.path().toUtf8());
        QCOMPARE(SETTINGS_FILE(), disk.file(QStringLiteral("Tessarine/clock_settings.json")));
        QVERIFY(save_settings(record_of_size(105)));
        const QByteArray before = read_bytes(SETTINGS_FILE());
        QVERIFY(disk.fill_leaving(0));

        FakePreviewTarget target;
        SettingsDialog dialog(&target, load_settings());
        dialog.set_autostart_updater([](bool) {});
        dialog.show();
        dialog.hover_check->setChecked(true);
        dialog.save_btn->click();
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.findChild<QLabel*>(QStringLiteral("save_error_lbl"))->isHidden());
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("save_error_lbl"))->text(),
                 QString::fromUtf8("設定を保存できませんでした"));
        QCOMPARE(read_bytes(SETTINGS_FILE()), before);

        disk.empty_filler();
        // The same dialog is used again, so a failed save must leave it able to save and close.
        dialog.save_btn->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(load_settings().hover_fade());
    }
};

int main(int argc, char* argv[]) {
    // Must come before the application object: on Linux a mount namespace belongs to a thread, and
    // threads started earlier would stay in the old one.
    tessarine::test::enter_private_mount_namespace(argc, argv);
    // Qt picks its platform plugin while the application object is built, so a later change would
    // have no effect.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestFullDisk test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_full_disk.moc"
