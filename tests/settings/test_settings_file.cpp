#include "settings/json_reader.h"
#include "settings/settings_file.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <atomic>
#include <thread>
#include <vector>

using namespace tessarine;

namespace {

QByteArray read_bytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray fixture(const QString& name) {
    const QByteArray bytes = read_bytes(QStringLiteral(TESSARINE_TEST_DATA "/settings/") + name);
    if (bytes.isEmpty()) qFatal("missing fixture %s", qPrintable(name));
    return bytes;
}

// A member nested `levels` arrays deep below the top-level object.
QByteArray nested_member(int levels) {
    return "{\"client_id\": \"x\", \"deep\": " + QByteArray(levels, '[') + QByteArray(levels, ']') +
           "}";
}

bool is_uuid_v4(const QString& id) {
    static const QRegularExpression re(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return re.match(id).hasMatch();
}

}  // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("clock_settings.json")); }

  private slots:
    void init() {
        QFile::remove(path());
        QFile::remove(path() + ".bak");
    }

    void first_start_writes_defaults() {
        const AppSettings loaded = load_settings(path());
        QVERIFY(is_uuid_v4(loaded.client_id()));
        QByteArray expected = fixture("first_start.expected.json");
        expected.replace("@CLIENT_ID@", loaded.client_id().toLatin1());
        QCOMPARE(read_bytes(path()), expected);
        QVERIFY(!QFile::exists(path() + ".bak"));

        AppSettings without_id = loaded;
        without_id.set("client_id", "");
        QCOMPARE(without_id, DEFAULT_SETTINGS);
    }

    // Load a hand-written file, save it back, compare the bytes.
    void load_then_save_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("hover migration") << "hover_migration.json"
                                         << "hover_migration.expected.json";
        QTest::newRow("display migration") << "display_migration.json"
                                           << "display_migration.expected.json";
        QTest::newRow("other members before monitor") << "other_members.json"
                                                      << "other_members.expected.json";
        QTest::newRow("escapes") << "escapes.json"
                                 << "escapes.expected.json";
    }
    void load_then_save() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        const QByteArray original = fixture(input);
        write_bytes(path(), original);

        const AppSettings loaded = load_settings(path());
        QCOMPARE(read_bytes(path()), original);  // a file with a client id is not written by a load
        QVERIFY(save_settings(loaded, path()));
        QCOMPARE(read_bytes(path()), fixture(expected));
    }

    void display_migration_entries_are_independent() {
        write_bytes(path(), fixture("display_migration.json"));
        AppSettings loaded = load_settings(path());
        QCOMPARE(loaded.data["monitors"].size(), std::size_t(10));
        MonitorSettings third = loaded.monitor_settings("3");
        third.set("font_size", 99);
        loaded.set_monitor_settings("3", third);
        QCOMPARE(loaded.monitor_settings("3").font_size(), 99);
        QCOMPARE(loaded.monitor_settings("2").font_size(), 40);
        QCOMPARE(loaded.monitor_settings("4").font_size(), 40);
        QCOMPARE(loaded.monitor_settings("4").data.size(), std::size_t(2));
    }

    void migration_cases_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("expected_monitors");
        const QByteArray full_default =
            QByteArray::fromStdString(DEFAULT_MONITOR_SETTINGS.data.dump());
        QByteArray ten_defaults = "{";
        for (int i = 0; i < 10; ++i)
            ten_defaults +=
                (i ? "," : "") + QByteArray("\"") + QByteArray::number(i) + "\":" + full_default;
        ten_defaults += "}";
        QTest::newRow("no display member: ten full defaults")
            << QByteArray(R"({"client_id":"x"})") << ten_defaults;
        QTest::newRow("empty monitors is not migrated")
            << QByteArray(R"({"client_id":"x","monitors":{},"font_size":40})") << QByteArray("{}");
        QTest::newRow("null monitors counts as present")
            << QByteArray(R"({"client_id":"x","monitors":null})") << QByteArray("null");
        QTest::newRow("duplicate key: the later value counts")
            << QByteArray(R"({"client_id":"x","monitors":{"0":{}},"monitors":{"1":{}}})")
            << QByteArray(R"({"1":{}})");
    }
    void migration_cases() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, expected_monitors);
        write_bytes(path(), file);
        const AppSettings loaded = load_settings(path());
        QCOMPARE(QByteArray::fromStdString(loaded.data["monitors"].dump()), expected_monitors);
    }

    void hover_migration_keeps_existing_value() {
        write_bytes(path(), R"({"client_id":"x","hover_opacity":30,"hover_bg_opacity":70})");
        QCOMPARE(load_settings(path()).hover_bg_opacity(), 70);
    }

    void unreadable_file_falls_back_with_backup_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"client_id\": \"x\"}");
        QTest::newRow("truncated") << QByteArray("{\"client_id\": \"x\", \"monitors\": {");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("array") << QByteArray("[1, 2]");
        QTest::newRow("text") << QByteArray("\"hello\"");
        QTest::newRow("invalid UTF-8") << QByteArray("{\"client_id\": \"x\xff\xfe\"}");
        QTest::newRow("comment") << QByteArray("{\"client_id\": \"x\"} // note");
        QTest::newRow("nested one level too deep") << nested_member(MAX_JSON_DEPTH);
        // 176 KB that once overflowed the stack at every start.
        QTest::newRow("88 000 nested arrays") << nested_member(88000);
    }
    void unreadable_file_falls_back_with_backup() {
        QFETCH(QByteArray, bytes);
        write_bytes(path(), bytes);
        QFile::remove(path() + ".bak");
        write_bytes(path() + ".bak", "an older backup");

        const AppSettings loaded = load_settings(path());
        QVERIFY(is_uuid_v4(loaded.client_id()));
        QByteArray expected = fixture("first_start.expected.json");
        expected.replace("@CLIENT_ID@", loaded.client_id().toLatin1());
        QCOMPARE(read_bytes(path()), expected);
        QCOMPARE(read_bytes(path() + ".bak"), bytes);
    }

    void json_text_rules_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("dump");  // empty: unreadable
        QTest::newRow("deepest allowed")
            << QByteArray(MAX_JSON_DEPTH, '[') + QByteArray(MAX_JSON_DEPTH, ']')
            << QByteArray(MAX_JSON_DEPTH, '[') + QByteArray(MAX_JSON_DEPTH, ']');
        QTest::newRow("one deeper") << QByteArray(MAX_JSON_DEPTH + 1, '{') << QByteArray();
        QTest::newRow("brackets in strings do not nest") << "[\"" + QByteArray(1000, '[') + "\"]"
                                                         << "[\"" + QByteArray(1000, '[') + "\"]";
        QTest::newRow("escaped quote keeps the string open")
            << QByteArray("[\"\\\"[[[\", 1]") << QByteArray("[\"\\\"[[[\",1]");
        QTest::newRow("overflow") << QByteArray("[1e400]")
                                  << QByteArray("[1.7976931348623157e+308]");
        QTest::newRow("negative overflow")
            << QByteArray("{\"a\":-2.5E+999}") << QByteArray("{\"a\":-1.7976931348623157e+308}");
        QTest::newRow("400 digits")
            << "[1" + QByteArray(400, '0') + "]" << QByteArray("[1.7976931348623157e+308]");
        QTest::newRow("huge exponent")
            << QByteArray("[1e99999999999999999999999]") << QByteArray("[1.7976931348623157e+308]");
        QTest::newRow("underflow is zero") << QByteArray("[1e-400]") << QByteArray("[0.0]");
        QTest::newRow("largest double unchanged")
            << QByteArray("[1.7976931348623157e308]") << QByteArray("[1.7976931348623157e+308]");
        QTest::newRow("numbers in strings untouched")
            << QByteArray(R"(["1e400"])") << QByteArray(R"(["1e400"])");
        QTest::newRow("malformed number") << QByteArray("[1e]") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("[1,") << QByteArray();
    }
    void json_text_rules() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, dump);
        const std::optional<Json> parsed =
            parse_json_text(std::string_view(text.constData(), std::size_t(text.size())));
        QCOMPARE(parsed.has_value(), !dump.isEmpty());
        if (parsed) QCOMPARE(QByteArray::fromStdString(parsed->dump()), dump);
    }

    // A number no double can hold keeps the file readable; the member reads as its fallback.
    void out_of_range_number_keeps_the_file() {
        const QByteArray file =
            R"({"monitor": "all", "client_id": "x", "hover_bg_opacity": 1e400})";
        write_bytes(path(), file);
        const AppSettings loaded = load_settings(path());
        QCOMPARE(loaded.client_id(), QStringLiteral("x"));
        QCOMPARE(json_string(loaded.data, "monitor", {}), QStringLiteral("all"));
        QCOMPARE(loaded.hover_bg_opacity(), 10);
        QCOMPARE(read_bytes(path()), file);
        QVERIFY(!QFile::exists(path() + ".bak"));
    }

    void client_id_rule_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("assigned");
        QTest::newRow("absent") << QByteArray() << true;
        QTest::newRow("empty text") << QByteArray("\"\"") << true;
        QTest::newRow("null") << QByteArray("null") << true;
        QTest::newRow("false") << QByteArray("false") << true;
        QTest::newRow("zero") << QByteArray("0") << true;
        QTest::newRow("zero float") << QByteArray("0.0") << true;
        QTest::newRow("empty array") << QByteArray("[]") << true;
        QTest::newRow("empty object") << QByteArray("{}") << true;
        QTest::newRow("text") << QByteArray("\"mine\"") << false;
        QTest::newRow("number") << QByteArray("7") << false;
        QTest::newRow("blank text") << QByteArray("\" \"") << false;
    }
    void client_id_rule() {
        QFETCH(QByteArray, value);
        QFETCH(bool, assigned);
        const QByteArray file = value.isNull()
                                    ? QByteArray("{\"monitor\": \"all\"}")
                                    : "{\"monitor\": \"all\", \"client_id\": " + value + "}";
        write_bytes(path(), file);
        const AppSettings loaded = load_settings(path());
        QCOMPARE(json_string(loaded.data, "monitor", {}), QStringLiteral("all"));
        if (assigned) {
            QVERIFY2(is_uuid_v4(loaded.client_id()), loaded.data.dump().c_str());
            const AppSettings reread = load_settings(path());
            QCOMPARE(reread.client_id(), loaded.client_id());  // written at once
            QCOMPARE(json_string(reread.data, "monitor", {}), QStringLiteral("all"));
        } else {
            QCOMPARE(QByteArray::fromStdString(loaded.data["client_id"].dump()), value);
            QCOMPARE(read_bytes(path()), file);
        }
        QVERIFY(!QFile::exists(path() + ".bak"));
    }

    void settings_path_follows_appdata() {
        QTemporaryDir home;
        const QByteArray old_appdata = qgetenv("APPDATA");
        const QByteArray old_home = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());

        qputenv("APPDATA", dir.filePath("roaming/nested").toUtf8());
        QCOMPARE(get_settings_path(), dir.filePath("roaming/nested/Tessarine/clock_settings.json"));
        QVERIFY(QDir(dir.filePath("roaming/nested/Tessarine")).exists());

        qputenv("APPDATA", "");
#ifdef Q_OS_WIN
        // Windows names the home folder from the user's profile, not from HOME.
        const QDir profile(QDir::homePath());
        const bool existed = profile.exists(".Tessarine");
        const auto tidy = qScopeGuard([&] {
            if (!existed) QDir(profile.filePath(".Tessarine")).removeRecursively();
        });
        QCOMPARE(get_settings_path(), profile.filePath(".Tessarine/clock_settings.json"));
        QVERIFY(profile.exists(".Tessarine"));
#else
        QCOMPARE(get_settings_path(), home.filePath(".Tessarine/clock_settings.json"));
        QVERIFY(QDir(home.filePath(".Tessarine")).exists());
#endif

        qputenv("APPDATA", old_appdata);
        qputenv("HOME", old_home);
    }

    void write_failures_are_quiet() {
        // A regular file where the folder belongs: nothing can be created below it.
        write_bytes(dir.filePath("blocker"), "x");
        const QString impossible = dir.filePath("blocker/clock_settings.json");
        QVERIFY(!save_settings(DEFAULT_SETTINGS, impossible));
        const AppSettings loaded = load_settings(impossible);
        QVERIFY(is_uuid_v4(loaded.client_id()));
        QCOMPARE(load_settings(impossible).client_id(), loaded.client_id());
        QCOMPARE(read_bytes(dir.filePath("blocker")), QByteArray("x"));
    }

#ifdef Q_OS_WIN
    // A virus scanner or indexer holding the file (no sharing of delete) makes the rename
    // fail: the save tries again, then reports the failure with the file and the folder as
    // they were; once the file is let go, a save succeeds.
    void held_file_fails_the_save_and_is_left_whole() {
        QVERIFY(save_settings(DEFAULT_SETTINGS, path()));
        const QByteArray before = read_bytes(path());
        const auto files = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); };
        const QStringList files_before = files();
        HANDLE held = CreateFileW(
            reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path()).utf16()),
            GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
        auto release = qScopeGuard([&] { CloseHandle(held); });
        AppSettings changed = DEFAULT_SETTINGS;
        changed.set("monitor", "all");
        QVERIFY(!save_settings(changed, path()));
        QCOMPARE(read_bytes(path()), before);
        QCOMPARE(files(), files_before);  // no temporary file left
        release.dismiss();
        CloseHandle(held);
        QVERIFY(save_settings(changed, path()));
        QCOMPARE(json_string(load_settings(path()).data, "monitor", {}), QStringLiteral("all"));
    }
#endif

    void unopenable_file_is_left_alone() {
        QVERIFY(QDir(dir.path()).mkdir("clock_settings.json"));
        const AppSettings loaded = load_settings(path());
        QVERIFY(is_uuid_v4(loaded.client_id()));
        QVERIFY(QFileInfo(path()).isDir());
        QVERIFY(QDir(dir.path()).rmdir("clock_settings.json"));
    }

    // What cannot be read is left alone, and every load of the process carries one id.
    void unreadable_path_is_left_alone_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
#ifndef Q_OS_WIN
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("unreadable file") << "no-permission";
#endif
        QTest::newRow("larger than the cap") << "large";
    }
    void unreadable_path_is_left_alone() {
        QFETCH(QString, kind);
        const auto cleanup = qScopeGuard([&] {
            QFile::remove(path());
            QDir(dir.path()).rmdir("clock_settings.json");
        });
        if (kind == "folder") QVERIFY(QDir(dir.path()).mkdir("clock_settings.json"));
#ifndef Q_OS_WIN
        if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
        if (kind == "zero") QVERIFY(QFile::link("/dev/zero", path()));
        if (kind == "no-permission") {
            write_bytes(path(), R"({"client_id": "x"})");
            QVERIFY(QFile::setPermissions(path(), QFileDevice::WriteOwner));
            if (QFile(path()).open(QIODevice::ReadOnly)) QSKIP("running as a user who reads all");
        }
#endif
        if (kind == "large") {
            QFile big(path());
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(MAX_SETTINGS_FILE_BYTES + 1));  // sparse: cheap to make
        }
        const QFileInfo before(path());

        const AppSettings first = load_settings(path());
        const AppSettings second = load_settings(path());
        QVERIFY(is_uuid_v4(first.client_id()));
        QCOMPARE(second.client_id(), first.client_id());
        AppSettings without_id = first;
        without_id.set("client_id", "");
        QCOMPARE(without_id, DEFAULT_SETTINGS);

        const QFileInfo after(path());
        QCOMPARE(after.isSymLink(), before.isSymLink());
        QCOMPARE(after.isFile(), before.isFile());
        QCOMPARE(after.size(), before.size());
        QVERIFY(!QFile::exists(path() + ".bak"));
    }

    void stale_temporary_files_are_removed() {
        const QStringList stale{"clock_settings.json.AbCdEf", "clock_settings.json.q1W2e3",
                                "clock_settings.json.bak.XyZabc"};
        const QStringList kept{"clock_settings.json", "clock_settings.json.bak",
                               "clock_settings.json.AbCdEfG", "other.json.AbCdEf",
                               "clock_settings.json.AbC-Ef"};
        const auto cleanup = qScopeGuard([&] {
            for (const QString& name : stale + kept) QFile::remove(dir.filePath(name));
        });
        for (const QString& name : stale + kept) write_bytes(dir.filePath(name), "x");
        remove_stale_temporary_files(path());
        for (const QString& name : stale)
            QVERIFY2(!QFile::exists(dir.filePath(name)), qPrintable(name));
        for (const QString& name : kept)
            QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
    }

    // Loads and saves from several threads; a load that saw a partly written file
    // would fall back to fresh defaults and so change the client id.
    void concurrent_loads_never_see_partial_files() {
        write_bytes(path(), R"({"client_id": "stable-id", "monitors": {"0": {"font_size": 30}}})");
        std::atomic<int> bad{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 40; ++i) {
                    AppSettings s = load_settings(path());
                    if (s.client_id() != QLatin1String("stable-id")) ++bad;
                    if (t % 2 == 0) {
                        // Grow and shrink the file so a torn read would show.
                        s.set("padding_text",
                              std::string(static_cast<std::size_t>((i % 7) * 4000), 'x'));
                        if (!save_settings(s, path())) ++bad;
                    }
                }
            });
        }
        for (auto& th : threads) th.join();
        QCOMPARE(bad.load(), 0);
        QVERIFY(!QFile::exists(path() + ".bak"));
    }
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "test_settings_file.moc"
