// Qt's own texts in Japanese: where the translation is looked for, and what the user then
// reads in Qt's colour dialog and a field's context menu.
#include "app/qt_translation.h"
#include "dialog/color_picker.h"
#include "support/widget_test_main.h"

#include <QAbstractButton>
#include <QAction>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <memory>

using namespace tessarine;

namespace {

// Debian's qt6-translations-l10n; the Windows folder carries a copy of it.
const QString SYSTEM_QM = QStringLiteral(TESSARINE_QT_JA_QM);

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// What a place holds: nothing, the real translation, or a file that is no translation.
enum class Held { Nothing, Good, Broken };

bool put(const QString& path, Held held) {
    if (held == Held::Nothing) return true;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    if (held == Held::Good) return QFile::copy(SYSTEM_QM, path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("not a translation\n") > 0;
}

// Every translator the program installed goes again, so each test starts in English.
void remove_installed() {
    for (QTranslator* t : qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

// The texts of a menu's entries without their shortcuts ("元に戻す(&U)\tCtrl+Z").
QStringList entry_texts(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) out << a->text().section(QLatin1Char('\t'), 0, 0);
    return out;
}

}  // namespace

Q_DECLARE_METATYPE(Held)

class TestQtTranslation : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // A program folder and a Qt translations folder holding what the test wants; returns
    // the file beside the program and the one in Qt's folder, or nothing on failure.
    QStringList places(Held beside, Held qt) {
        const QString beside_file =
            dir.filePath(QStringLiteral("program/translations/qtbase_ja.qm"));
        const QString qt_file = dir.filePath(QStringLiteral("qt/qtbase_ja.qm"));
        if (!put(beside_file, beside) || !put(qt_file, qt)) return {};
        return {beside_file, qt_file};
    }
    QString install_from_places() {
        return install_qt_translation(
            qApp, qt_translation_candidates(dir.filePath(QStringLiteral("program")),
                                            dir.filePath(QStringLiteral("qt"))));
    }

  private slots:
    void initTestCase() {
        QVERIFY2(QFileInfo(SYSTEM_QM).isFile(), "qt6-translations-l10n is not installed");
    }
    void init() {
        QVERIFY(dir.isValid());
        for (const char* sub : {"program", "qt"})
            QDir(dir.filePath(QLatin1String(sub))).removeRecursively();
    }
    void cleanup() { remove_installed(); }

    void candidates_in_order() {
        QCOMPARE(qt_translation_candidates(QStringLiteral("/opt/app"), QStringLiteral("/usr/qt")),
                 (QStringList{"/opt/app/translations/qtbase_ja.qm", "/usr/qt/qtbase_ja.qm"}));
        // A Qt without a translations folder leaves the program's own.
        QCOMPARE(qt_translation_candidates(QStringLiteral("/opt/app"), QString()),
                 QStringList{"/opt/app/translations/qtbase_ja.qm"});
    }

    void first_good_file_wins_data() {
        QTest::addColumn<Held>("beside");
        QTest::addColumn<Held>("qt");
        QTest::addColumn<int>("chosen");  // index of the candidate installed, -1: none
        QTest::newRow("beside the program first") << Held::Good << Held::Good << 0;
        QTest::newRow("beside the program only") << Held::Good << Held::Nothing << 0;
        QTest::newRow("Qt's folder only") << Held::Nothing << Held::Good << 1;
        QTest::newRow("a broken file beside is passed over") << Held::Broken << Held::Good << 1;
        QTest::newRow("no file anywhere") << Held::Nothing << Held::Nothing << -1;
        QTest::newRow("only broken files") << Held::Broken << Held::Broken << -1;
    }
    void first_good_file_wins() {
        QFETCH(Held, beside);
        QFETCH(Held, qt);
        QFETCH(int, chosen);
        const QStringList files = places(beside, qt);
        QCOMPARE(files.size(), 2);
        QCOMPARE(install_from_places(), chosen < 0 ? QString() : files[chosen]);
        const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
        QCOMPARE(cancel, chosen < 0 ? QStringLiteral("Cancel") : u("キャンセル"));
    }

#ifndef Q_OS_WIN
    // The program as started here finds Debian's file through Qt's translations folder.
    void start_up_finds_the_system_file() {
        QCOMPARE(QFileInfo(install_qt_translation(qApp)).canonicalFilePath(),
                 QFileInfo(QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath))
                               .filePath(QStringLiteral("qtbase_ja.qm")))
                     .canonicalFilePath());
    }
#endif

    // The colour dialog the editor's colour buttons open, as the user reads it.
    void colour_dialog_speaks_japanese() {
        QCOMPARE(places(Held::Good, Held::Nothing).size(), 2);
        QVERIFY(!install_from_places().isEmpty());
        QString title, cancel, basic, pick;
        bool seen = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto* const dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            seen = true;
            title = dialog->windowTitle();
            for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
                if (b->text().contains(u("キャンセル")) || b->text() == QLatin1String("Cancel"))
                    cancel = b->text();
                if (b->text().startsWith(u("スクリーンの色")) || b->text().startsWith("&Pick"))
                    pick = b->text();
            }
            for (QLabel* l : dialog->findChildren<QLabel*>())
                if (l->buddy() && l->text().contains(u("基本"))) basic = l->text();
            dialog->reject();
        });
        poll.start(50);
        const QColor chosen = pick_color(QColor(QStringLiteral("#123456")), nullptr);
        QVERIFY(seen);
        QVERIFY(!chosen.isValid());
        QCOMPARE(title, u("色を選択"));
        QCOMPARE(cancel, u("キャンセル"));
        QCOMPARE(basic, u("基本カラー(&B)"));
        QCOMPARE(pick, u("スクリーンの色を取得(&P)"));
    }

    void field_context_menu_speaks_japanese() {
        QCOMPARE(places(Held::Nothing, Held::Good).size(), 2);
        QVERIFY(!install_from_places().isEmpty());
        QLineEdit edit(QStringLiteral("東京"));
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QCOMPARE(entry_texts(menu.get()),
                 (QStringList{u("元に戻す(&U)"), u("やり直す(&R)"), u("切り取り(&T)"),
                              u("コピー(&C)"), u("貼り付け(&P)"), u("削除"), u("すべてを選択")}));
    }
};

TESSARINE_WIDGET_TEST_MAIN(TestQtTranslation)
#include "test_qt_translation.moc"
