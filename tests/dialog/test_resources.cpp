/*
 * Takes the icon lookup through its cases in one test: no file, only a PNG, an ICO beside it, and
 * a folder in the ICO's place. The steps share one temporary working directory, and each builds on
 * the files the step before left there.
 */
#include "dialog/resources.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tessarine;

class TestResources : public QObject {
    Q_OBJECT

  private slots:
    // A development build looks in the working directory; .ico wins over .png.
    void icon_rule() {
        QTemporaryDir dir;
        const QString old = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        QCOMPARE(get_resource_path("icon.png"), QDir(dir.path()).absoluteFilePath("icon.png"));

        QCOMPARE(app_icon_file(), QString());
        QVERIFY(app_icon().isNull());

        QVERIFY(
            QFile::copy(QStringLiteral(TESSARINE_SOURCE_DIR "/resources/icon.png"), "icon.png"));
        QCOMPARE(app_icon_file(), dir.filePath("icon.png"));
        QVERIFY(!app_icon().isNull());

        QVERIFY(
            QFile::copy(QStringLiteral(TESSARINE_SOURCE_DIR "/resources/icon.ico"), "icon.ico"));
        QCOMPARE(app_icon_file(), dir.filePath("icon.ico"));

        QVERIFY(QFile::remove("icon.ico"));
        QVERIFY(QDir().mkdir("icon.ico"));  // a folder of that name is no icon
        QCOMPARE(app_icon_file(), dir.filePath("icon.png"));
        // Leave the directory before dir's destructor removes it: Windows refuses to delete a
        // process's current directory.
        QDir::setCurrent(old);
    }
};

QTEST_MAIN(TestResources)
#include "test_resources.moc"
