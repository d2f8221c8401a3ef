/*
 * Runs the settings load and save, with the JSON reader and writer under them, on real files in a
 * temporary folder, then compares bytes, backups and folder listings. The usual path is to write a
 * file, load it, change the value in memory, save it and load it again. A client id that survives
 * shows that the load took the file, since a refused file gets a fresh random id. The caps and the
 * file-step hook are shared by the whole process, so tests that set them put them back through
 * scope guards. The settings path is cleared before each test and data row.
 */
#include "settings/file_system.h"
#include "settings/json_reader.h"
#include "settings/json_writer.h"
#include "settings/settings_file.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <vector>

using namespace tessarine;
using tessarine::test::read_bytes;
using tessarine::test::scoped_env;
using tessarine::test::write_bytes;

namespace {

// An empty fixture counts as missing, and qFatal ends the whole run. A caller therefore never
// compares one empty array with another and passes by accident.
QByteArray fixture(const QString& name) {
    const QByteArray bytes = read_bytes(QStringLiteral(TESSARINE_TEST_DATA "/settings/") + name);
    if (bytes.isEmpty()) qFatal("missing fixture %s", qPrintable(name));
    return bytes;
}

// A member nested `levels` arrays deep below the top-level object.
QByteArray nested_member(int levels) {
    // The top-level object is a level of its own: `levels` 2 gives {"client_id": "x", "deep":
    // [[]]}, which is three deep. MAX_JSON_DEPTH passed here is thus one level past the limit.
    return "{\"client_id\": \"x\", \"deep\": " + QByteArray(levels, '[') + QByteArray(levels, ']') +
           "}";
}

// `count` small objects in compact JSON: the file's layout writes each on several lines.
QByteArray many_small_objects(int count) {
    // The client id keeps a load from writing the file, and the empty "monitors" keeps it from
    // migrating it, so the list is all that matters. The frame takes 41 bytes and an object with
    // its comma 8: a count of 30 gives 280 bytes, 300 gives 2440.
    QByteArray list;
    for (int i = 0; i < count; ++i) list += QByteArray(i ? "," : "") + "{\"a\":1}";
    return "{\"client_id\":\"x\",\"monitors\":{},\"list\":[" + list + "]}";
}

#ifndef Q_OS_WIN
// Follows links, so for a linked file the mode is the target's. The mask drops the file type and
// keeps the sticky and set-id bits beside the permissions. A failed stat gives -1, which equals no
// mode, so a comparison with it fails.
int mode_of(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
#endif

// Random JSON values of every kind, the same ones for a seed: texts of any code point (as
// UTF-8), names that repeat, numbers at the edges of their types, nesting a few levels.
class RandomJson {
  public:
    // The generator is the one source of chance here, so the seed alone decides the run of values.
    explicit RandomJson(unsigned seed) : gen_(seed) {}

    // Below depth 4 all nine kinds can come; from there on pick(7) leaves out cases 7 and 8, the
    // list and the object. That ends the recursion: containers stand at depths 0 to 3, and what
    // they hold at depth 4 is a scalar.
    Json value(int depth = 0) {
        switch (pick(depth < 4 ? 9 : 7)) {
            case 0:
                return nullptr;
            case 1:
                return pick(2) == 1;
            case 2:
                // The generator gives 32 bits, so this is a whole number from 0 to 4294967295 kept
                // in a signed type.
                return std::int64_t(gen_());
            case 3:
                // The two ends of the signed range: the largest unsigned value shifted right by
                // one is 2^63 - 1.
                return pick(2) ? std::numeric_limits<std::int64_t>::min()
                               : std::int64_t(std::numeric_limits<std::uint64_t>::max() >> 1);
            case 4:
                // One of the three largest unsigned values. None fits a signed 64-bit integer, so
                // a reader that tried only the signed type would lose it.
                return std::numeric_limits<std::uint64_t>::max() - pick(3);
            case 5:
                return finite_double();
            case 6:
                return text();
            case 7: {
                Json list = Json::array();
                // Up to five elements, and none when pick gives 0, so empty lists are covered too.
                for (int n = pick(6); n > 0; --n) list.push_back(value(depth + 1));
                return list;
            }
            default: {
                // Three times in four up to seven members are drawn, else 40. Assigning to a name
                // that is already there replaces its value, so the object can end up with fewer
                // members than were drawn.
                Json object = Json::object();
                // Now and then past the size from which an object indexes its names.
                for (int n = pick(4) ? pick(8) : 40; n > 0; --n) object[name()] = value(depth + 1);
                return object;
            }
        }
    }

  private:
    // Gives 0 to n - 1; n must be above zero, for the remainder by zero is undefined. The slight
    // bias of the remainder does not matter for test values.
    int pick(int n) { return int(gen_() % unsigned(n)); }

    // JSON has no way to write infinity or NaN, and such a value would come back as something
    // else, so only finite doubles leave the loop.
    double finite_double() {
        for (;;) {
            // Any 64-bit pattern may come, so very small, very large and subnormal numbers turn up
            // as well as plain ones. One exponent in 2048 means infinity or NaN, so the loop
            // seldom goes round again.
            const std::uint64_t bits = (std::uint64_t(gen_()) << 32) | gen_();
            double d;
            // Copying the bytes is the defined way to read an integer's bits as a double; a
            // pointer cast would break the aliasing rules.
            std::memcpy(&d, &bits, sizeof d);
            // Half the time the wild number is swapped for a tame one, an eighth between -100 and
            // 149.875: pick 804 gives 100.5 - 100 = 0.5. Whole numbers come too, and have to stay
            // doubles in the text.
            if (std::isfinite(d)) return pick(2) ? d : double(pick(2000)) / 8 - 100;
        }
    }

    // Writes one code point in the shortest form its size allows. Surrogates and values past
    // 0x10FFFF are not checked for; text() keeps them out by its ranges.
    void append_utf8(std::string& out, char32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            // Five bits in the first byte and six in the second: 0x80, the first code point of
            // this branch, becomes C2 80.
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // Four bits, then six and six. For 0x65E5 the parts are 0x6, 0x17 and 0x25, which
            // gives E6 97 A5.
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            // Three bits, then three times six: 0x10000, the first to need four bytes, becomes F0
            // 90 80 80.
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    // Up to 11 code points, possibly none. The five ranges are equally likely although they differ
    // greatly in size, so the few ASCII characters that need escaping come up often.
    std::string text() {
        std::string out;
        for (int n = pick(12); n > 0; --n) {
            char32_t cp = 0;
            switch (pick(5)) {
                case 0:
                    // From 0 to 0x7F. A zero character is among them, so the text must be handled
                    // by its length and not as a C string.
                    cp = char32_t(pick(0x80));
                    break;  // controls, quotes, backslash, DEL
                case 1:
                    // From the blank, 0x20, to the tilde, 0x7E: the printable ASCII characters.
                    cp = char32_t(0x20 + pick(0x5F));
                    break;
                case 2:
                    // Ends at 0xD7FF, just short of the surrogates, which are not valid in UTF-8
                    // and would not survive the round trip.
                    cp = char32_t(0x80 + pick(0xD800 - 0x80));
                    break;
                case 3:
                    // Starts again after the surrogates and runs from 0xE000 to 0xFFFF.
                    cp = char32_t(0xE000 + pick(0x2000));
                    break;  // U+FEFF, U+FFFD among them
                default:
                    cp = char32_t(0x10000 + pick(0x100000));
                    break;
            }
            append_utf8(out, cp);
        }
        return out;
    }

    // Two names in three come from the fifty k0 to k49, so that they repeat within a large object;
    // the others are free texts, the empty one included.
    std::string name() { return pick(3) ? "k" + std::to_string(pick(50)) : text(); }

    // Each draw moves it on. A draw added or taken away anywhere above changes all the values that
    // follow it for the same seed.
    std::mt19937 gen_;
};

// Accepts lower-case digits only. The fixed 4 is the UUID's version, and the 8, 9, a or b that
// opens the fourth group its variant.
bool is_uuid_v4(const QString& id) {
    // Static, so the pattern is built at the first call and reused by the later ones.
    static const QRegularExpression re(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return re.match(id).hasMatch();
}

}  // namespace

// Qt Test runs the private slots one by one. A slot with a partner ending in _data is run once for
// each row that the partner adds, with its columns read through QFETCH.
class TestSettingsFile : public QObject {
    Q_OBJECT

  private:
    // One folder serves all the tests and lives as long as the test object. What a test makes
    // beside the settings file can stay for the next ones, such as the "blocker" file, so tests
    // that list this folder compare with a listing taken before or ask for a name pattern.
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("clock_settings.json")); }

  private slots:
    // Qt Test calls this before each test and each data row. QFile::remove takes away a file or a
    // link but not a folder, so a test that puts a folder at the path has to remove it itself.
    void init() {
        QFile::remove(path());
        QFile::remove(path() + ".bak");
    }

    // The id is new in each run, so the fixture holds a placeholder for it, and the rest of the
    // file is compared byte for byte.
    void first_start_writes_defaults() {
        const AppSettings loaded = load_settings(path());
        QVERIFY(is_uuid_v4(loaded.client_id()));
        QByteArray expected = fixture("first_start.expected.json");
        expected.replace("@CLIENT_ID@", loaded.client_id().toLatin1());
        QCOMPARE(read_bytes(path()), expected);
        QVERIFY(!QFile::exists(path() + ".bak"));

        // With the id blanked, the loaded value must equal the defaults in all its members: the
        // start added nothing but the id.
        AppSettings without_id = loaded;
        without_id.set("client_id", "");
        QCOMPARE(without_id, DEFAULT_SETTINGS);
    }

    // Load a hand-written file, save it back, compare the bytes.
    void load_then_save_data() {
        // Each row names a file as a user might have it and the exact bytes that a load and a save
        // must turn it into.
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
        // The load migrates in memory alone, as the comparison above shows, so it is this save
        // that brings the new form to the disk.
        QVERIFY(save_settings(loaded, path()));
        QCOMPARE(read_bytes(path()), fixture(expected));
    }

    // The ten displays start out alike. If they shared one value, the change to "3" would show in
    // its neighbours "2" and "4", so those are the two looked at.
    void display_migration_entries_are_independent() {
        write_bytes(path(), fixture("display_migration.json"));
        AppSettings loaded = load_settings(path());
        QCOMPARE(loaded.data["monitors"].size(), std::size_t(10));
        MonitorSettings third = loaded.monitor_settings("3");
        // The change is made on a local value and has no effect on the settings until
        // set_monitor_settings stores it.
        third.set("font_size", 99);
        loaded.set_monitor_settings("3", third);
        QCOMPARE(loaded.monitor_settings("3").font_size(), 99);
        QCOMPARE(loaded.monitor_settings("2").font_size(), 40);
        QCOMPARE(loaded.monitor_settings("4").font_size(), 40);
        // The migrated entry holds just the two members carried over; the defaults for the others
        // are not written into it.
        QCOMPARE(loaded.monitor_settings("4").data.size(), std::size_t(2));
    }

    void migration_cases_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("expected_monitors");
        // The expected text is built from the program's own defaults, so a changed default needs
        // no change here.
        const QByteArray full_default =
            QByteArray::fromStdString(DEFAULT_MONITOR_SETTINGS.data.dump());
        // Builds {"0":{...},"1":{...}} and so on up to "9", with a comma before each entry but the
        // first.
        QByteArray ten_defaults = "{";
        for (int i = 0; i < 10; ++i)
            ten_defaults +=
                (i ? "," : "") + QByteArray("\"") + QByteArray::number(i) + "\":" + full_default;
        ten_defaults += "}";
        QTest::newRow("no display member: ten full defaults")
            << QByteArray(R"({"client_id":"x"})") << ten_defaults;
        // Whether the member "monitors" is there decides, not what it holds. The old font_size
        // beside an empty object therefore leads to no migration.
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
        // Comparing the dumped text checks the order of the members as well as their values.
        // `loaded` is const, so [] cannot add a member: "monitors" must be there after the load,
        // as it is in these rows.
        QCOMPARE(QByteArray::fromStdString(loaded.data["monitors"].dump()), expected_monitors);
    }

    // Both the old name with 30 and the new one with 70 are present; the migration may fill the
    // new member only where it is absent.
    void hover_migration_keeps_existing_value() {
        write_bytes(path(), R"({"client_id":"x","hover_opacity":30,"hover_bg_opacity":70})");
        QCOMPARE(load_settings(path()).hover_bg_opacity(), 70);
    }

    // These files can all be opened and read in full, but hold no settings object. The list and
    // the text are valid JSON, refused because the top level is not an object.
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
        // A backup is already there, to show that the newer unreadable file replaces it and the
        // load does not stop at an existing one.
        write_bytes(path() + ".bak", "an older backup");

        const AppSettings loaded = load_settings(path());
        QVERIFY(is_uuid_v4(loaded.client_id()));
        QByteArray expected = fixture("first_start.expected.json");
        expected.replace("@CLIENT_ID@", loaded.client_id().toLatin1());
        QCOMPARE(read_bytes(path()), expected);
        // The user's bytes are all in the backup, even where they are no valid text, while the
        // settings path now holds the defaults.
        QCOMPARE(read_bytes(path() + ".bak"), bytes);
    }

    // Each row pairs a text with the compact form of the value read from it. A number too large
    // for a double is read as the largest double of its sign and the rest of the text is still
    // held to all the rules, so many rows put an error or a depth limit after such a number.
    void json_text_rules_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("dump");  // empty: unreadable
        QTest::newRow("deepest allowed")
            << QByteArray(MAX_JSON_DEPTH, '[') + QByteArray(MAX_JSON_DEPTH, ']')
            << QByteArray(MAX_JSON_DEPTH, '[') + QByteArray(MAX_JSON_DEPTH, ']');
        // Unreadable on two counts, as the braces are never closed either.
        QTest::newRow("one deeper") << QByteArray(MAX_JSON_DEPTH + 1, '{') << QByteArray();
        // 1000 brackets in a string are characters and must not count towards the depth.
        QTest::newRow("brackets in strings do not nest") << "[\"" + QByteArray(1000, '[') + "\"]"
                                                         << "[\"" + QByteArray(1000, '[') + "\"]";
        // Without the C++ escapes the text is ["\"[[[", 1]. A scan that took the escaped quote for
        // the end of the string would count the three brackets as nesting.
        QTest::newRow("escaped quote keeps the string open")
            << QByteArray("[\"\\\"[[[\", 1]") << QByteArray("[\"\\\"[[[\",1]");
        QTest::newRow("overflow") << QByteArray("[1e400]")
                                  << QByteArray("[1.7976931348623157e+308]");
        QTest::newRow("negative overflow")
            << QByteArray("{\"a\":-2.5E+999}") << QByteArray("{\"a\":-1.7976931348623157e+308}");
        // A whole number of 401 digits, with no exponent and no point, overflows just as 1e400
        // does.
        QTest::newRow("400 digits")
            << "[1" + QByteArray(400, '0') + "]" << QByteArray("[1.7976931348623157e+308]");
        // The exponent itself fits no integer type, so the sign of the overflow has to be found
        // without computing it.
        QTest::newRow("huge exponent")
            << QByteArray("[1e99999999999999999999999]") << QByteArray("[1.7976931348623157e+308]");
        // Too small is no error: the number becomes zero and stays a double, hence 0.0 in the
        // dump.
        QTest::newRow("underflow is zero") << QByteArray("[1e-400]") << QByteArray("[0.0]");
        // The limit itself is in range and must pass through unchanged, not be taken for an
        // overflow.
        QTest::newRow("largest double unchanged")
            << QByteArray("[1.7976931348623157e308]") << QByteArray("[1.7976931348623157e+308]");
        const QByteArray largest = "1.7976931348623157e+308";
        // Overflows stand in a list, an object and a list within a list, and an ordinary member
        // comes last. The dump shows that reading went on at the right place after each of them,
        // with no member lost or moved.
        QTest::newRow("overflows at every level")
            << QByteArray(R"({"a":[1e400,{"b":-1e400,"c":[[1e999]]}],"d":1e400,"e":1})")
            << R"({"a":[)" + largest + R"(,{"b":-)" + largest + R"(,"c":[[)" + largest +
                   R"(]]}],"d":)" + largest + R"(,"e":1})";
        QTest::newRow("overflow at the top") << QByteArray("1e400") << largest;
        QTest::newRow("overflow at the deepest level")
            << QByteArray(MAX_JSON_DEPTH, '[') + "1e400" + QByteArray(MAX_JSON_DEPTH, ']')
            << QByteArray(MAX_JSON_DEPTH, '[') + largest + QByteArray(MAX_JSON_DEPTH, ']');
        // The outer list is one level and the brackets after the number add MAX_JSON_DEPTH more,
        // so the text is one level too deep. Replacing the number must not start the depth count
        // afresh.
        QTest::newRow("overflow, then too deep")
            << "[1e400," + QByteArray(MAX_JSON_DEPTH, '[') + QByteArray(MAX_JSON_DEPTH, ']') + "]"
            << QByteArray();
        // Found by the fuzzer: the depth bound stopped the resumed parse with no error of
        // its own, and the overflow before it was taken for a second one, past the text.
        QTest::newRow("overflow far in, then too deep")
            << "[" + QByteArrayList(300, "0").join(',') + ",1e400," +
                   QByteArray(MAX_JSON_DEPTH, '[') + QByteArray(MAX_JSON_DEPTH, ']') + "]"
            << QByteArray();
        QTest::newRow("overflow, then too deep after an overflow")
            << "[1e400,[1e400," + QByteArray(MAX_JSON_DEPTH, '[') +
                   QByteArray(MAX_JSON_DEPTH, ']') + "]]"
            << QByteArray();
        // Two numbers without a comma between them: the overflow is forgiven, the syntax error
        // after it is not.
        QTest::newRow("overflow, then not JSON") << QByteArray("[1e400 1]") << QByteArray();
        QTest::newRow("overflow, then a second exponent")
            << QByteArray("[1e400e5]") << QByteArray();
        QTest::newRow("overflow, then a fraction") << QByteArray("[1e400.5]") << QByteArray();
        QTest::newRow("overflow, then a text cut short")
            << QByteArray("{\"a\":1e400,\"b\":") << QByteArray();
        // Shows that the number of replacements in one text is not limited to a few.
        QTest::newRow("ten thousand overflows")
            << "[" + QByteArrayList(10000, "1e400").join(',') + "]"
            << "[" + QByteArrayList(10000, largest).join(',') + "]";
        // "a" comes first with 1 and last with 2. It keeps its first place and takes the value 2,
        // so 18 members remain of the 19 written.
        QTest::newRow("a name twice among many: the later value, in the first place")
            << QByteArray(R"({"a":1,"b":0,"c":0,"d":0,"e":0,"f":0,"g":0,"h":0,"i":0,"j":0,)"
                          R"("k":0,"l":0,"m":0,"n":0,"o":0,"p":0,"q":0,"r":0,"a":2})")
            << QByteArray(R"({"a":2,"b":0,"c":0,"d":0,"e":0,"f":0,"g":0,"h":0,"i":0,"j":0,)"
                          R"("k":0,"l":0,"m":0,"n":0,"o":0,"p":0,"q":0,"r":0})");
        QTest::newRow("numbers in strings untouched")
            << QByteArray(R"(["1e400"])") << QByteArray(R"(["1e400"])");
        QTest::newRow("malformed number") << QByteArray("[1e]") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("[1,") << QByteArray();
    }
    void json_text_rules() {
        QFETCH(QByteArray, text);
        // An empty dump can stand for "unreadable" because no JSON value has an empty text.
        QFETCH(QByteArray, dump);
        // The length is given explicitly, so the text is not cut at a zero byte.
        const std::optional<Json> parsed =
            parse_json_text(std::string_view(text.constData(), std::size_t(text.size())));
        QCOMPARE(parsed.has_value(), !dump.isEmpty());
        if (parsed) QCOMPARE(QByteArray::fromStdString(parsed->dump()), dump);
        // Told without building the value, as the save tells the file it replaces.
        QCOMPARE(is_json_object_text(std::string_view(text.constData(), std::size_t(text.size()))),
                 parsed && parsed->is_object());
    }

    // The file as the program writes it is read and written back byte for byte.
    void written_fixtures_are_written_again_data() {
        QTest::addColumn<QString>("name");
        const QStringList names = QDir(QStringLiteral(TESSARINE_TEST_DATA "/settings"))
                                      .entryList({QStringLiteral("*.expected.json")}, QDir::Files);
        // A wrong folder or pattern would give no rows, and a test without fixtures would check
        // nothing; the lower bound turns that into a failure.
        QVERIFY(names.size() >= 5);
        for (const QString& name : names) QTest::newRow(qPrintable(name)) << name;
    }
    void written_fixtures_are_written_again() {
        QFETCH(QString, name);
        const QByteArray file = fixture(name).replace("@CLIENT_ID@", "0");
        const std::optional<Json> parsed =
            parse_json_text(std::string_view(file.constData(), std::size_t(file.size())));
        QVERIFY(parsed);
        // Holds the fixtures to the writer's exact layout: CR LF at the line ends and none after
        // the last brace. An editor or a checkout that converts line ends would break this.
        QCOMPARE(QByteArray::fromStdString(write_pretty_json(*parsed)), file);
    }

    // The file's layout is nlohmann's pretty form with CR LF; it reads back as the value it
    // was written from, and the limit keeps exactly the texts that fit.
    void writer_layout_of_random_values_data() {
        // The seed is in the row's name, so a failure can be run again by that name alone.
        QTest::addColumn<unsigned>("seed");
        for (unsigned seed : {1u, 2u, 3u, 4u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void writer_layout_of_random_values() {
        QFETCH(unsigned, seed);
        RandomJson random(seed);
        for (int i = 0; i < 500; ++i) {
            const Json value = random.value();
            // Indent by four blanks, escape all that is not ASCII, and put a replacement for
            // invalid UTF-8 instead of throwing. Line feeds within strings are escaped, so those
            // left in the dump belong to the layout.
            std::string expected = value.dump(4, ' ', true, Json::error_handler_t::replace);
            // After the insertion the line feed stands at `at` + 1, so the search goes on at `at`
            // + 2 and does not find it again. For "{\n}" the hit is at 1, the text becomes
            // "{\r\n}" and the next search starts at 3.
            for (std::size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2)
                expected.insert(at, 1, '\r');
            const std::string written = write_pretty_json(value);
            QCOMPARE(written, expected);
            const std::optional<Json> read = parse_json_text(written);
            QVERIFY(read);
            // The comparison is made on the values, not on the text, so a number that was written
            // wrongly and read back the same way would still show.
            QVERIFY(*read == value);
            // The limit is inclusive: a text of exactly that many bytes is given back, and with
            // one byte less there is none at all rather than a cut one. The shortest JSON text has
            // one byte, so size() - 1 cannot wrap round.
            QCOMPARE(write_pretty_json_within(value, written.size()), std::optional(written));
            QCOMPARE(write_pretty_json_within(value, written.size() - 1), std::nullopt);
        }
    }

    // An object keeps its members in the order they came and finds each by name, below
    // and past the size from which it indexes the names, after a name came twice, after
    // a member was erased, and in a copy.
    void objects_keep_order_and_find_members_data() {
        // The sizes lie close together around 16 and then grow. With 100000 members, looking up
        // each name by walking the list would take about five thousand million comparisons, so a
        // lost index shows as a very slow test.
        QTest::addColumn<int>("members");
        for (int n : {0, 1, 15, 16, 17, 64, 1000, 100000})
            QTest::newRow(qPrintable(QString::number(n))) << n;
    }
    void objects_keep_order_and_find_members() {
        QFETCH(int, members);
        // The names in a scrambled order, so that the order kept is not a sorted one.
        std::vector<std::string> names;
        // 7919 is prime and divides none of the sizes, so the remainders are all different and
        // each name comes once. For 16 members the order is m0, m15, m14 and so on. A multiple of
        // 7919 as a new size would make names repeat. With no members the loop, and so the
        // division, does not run.
        for (int i = 0; i < members; ++i)
            names.push_back("m" + std::to_string((std::int64_t(i) * 7919) % members));
        Json object = Json::object();
        for (int i = 0; i < members; ++i) object[names[std::size_t(i)]] = i;
        if (members > 0) object[names[0]] = -1;  // the later value, in the first place

        // `erased` is the index of the removed name. The number of names stands for none removed,
        // as no index reaches it. The first loop checks the order, the second the lookup by name;
        // they can fail separately if order and index drift apart.
        const auto check = [&](const Json& o, std::size_t erased) {
            QCOMPARE(o.size(), names.size() - (erased < names.size() ? 1 : 0));
            std::size_t i = 0;
            for (auto it = o.begin(); it != o.end(); ++it, ++i) {
                // Steps over the removed name, so that the members after it are compared with
                // their own names: with three names and the second erased, the keys are compared
                // with names 0 and 2.
                if (i == erased) ++i;
                QCOMPARE(it.key(), names[i]);
            }
            for (std::size_t k = 0; k < names.size(); ++k) {
                const Json* found = json_member(o, names[k].c_str());
                if (k == erased) {
                    // The erased name must be unknown to the lookup as well, not just missing from
                    // the walk.
                    QVERIFY(!found);
                } else {
                    QVERIFY(found);
                    // Member 0 was assigned twice and holds -1; the others hold the position at
                    // which they were added.
                    QCOMPARE(found->get<int>(), k == 0 ? -1 : int(k));
                }
            }
            QVERIFY(!json_member(o, "absent"));
        };
        check(object, names.size());
        // A failed QCOMPARE in the lambda returns from the lambda only, so the test itself has to
        // ask and stop.
        if (QTest::currentTestFailed()) return;

        // Taken before the erase and checked after it: the copy must have members and an index of
        // its own, untouched by changes to the first object.
        const Json copy = object;
        // From three members on, the middle one is neither the first nor the last, so the members
        // on both sides of the gap are checked.
        if (members > 2) {
            const std::size_t middle = names.size() / 2;
            QCOMPARE(object.erase(names[middle]), std::size_t(1));
            check(object, middle);
            if (QTest::currentTestFailed()) return;
        }
        check(copy, names.size());
        if (QTest::currentTestFailed()) return;
        // After clearing, an old name must not be found through an index that was left behind.
        object.clear();
        QVERIFY(object.empty());
        QVERIFY(members == 0 || !json_member(object, names[0].c_str()));
    }

    // The reader counts every object, array, scalar and member name, and refuses a text
    // with more; the count of the parsed value is the same.
    void json_value_bound_data() {
        // The expected counts are made by hand. An object, a list and a scalar count one each, and
        // so does a member name, apart from its value.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("values");
        QTest::newRow("empty list") << QByteArray("[]") << 1;
        // The object, the name "a", 1, the name "b" and the empty object make five.
        QTest::newRow("member names count") << QByteArray(R"({"a": 1, "b": {}})") << 5;
        QTest::newRow("literals") << QByteArray("[true, false, null]") << 4;
        QTest::newRow("numbers, exponents and signs") << QByteArray("[-1.5e3, 2E-2, 0]") << 4;
        // The list and two strings make three; the brackets, digits and letters that open a
        // literal must not count while inside a string.
        QTest::newRow("brackets and letters in strings")
            << QByteArray("[\"[{tfn\", \"a\\\"[0\"]") << 3;
        QTest::newRow("empty objects") << QByteArray("[{},{},{}]") << 4;
        // Object, "a", list, two numbers, "b" and its number make seven. A number that has to be
        // replaced must count once, not again when reading resumes.
        QTest::newRow("numbers past a double's range")
            << QByteArray(R"({"a": [1e400, -1e999], "b": 1e400})") << 7;
    }
    void json_value_bound() {
        QFETCH(QByteArray, text);
        QFETCH(int, values);
        const std::string_view view(text.constData(), std::size_t(text.size()));
        // The bound is inclusive: it passes at exactly `values`, and one less must fail below. For
        // the empty list that is a bound of 0, which allows no text at all.
        const std::optional<Json> parsed = parse_json_text(view, std::size_t(values));
        QVERIFY(parsed);
        QCOMPARE(json_value_count(*parsed), std::size_t(values));
        QVERIFY(!parse_json_text(view, std::size_t(values - 1)));
        // The check that builds no value must draw the line at the same count as the reader, or a
        // save and a load would judge one file differently.
        QCOMPARE(is_json_object_text(view, std::size_t(values)), parsed->is_object());
        QVERIFY(!is_json_object_text(view, std::size_t(values - 1)));
    }

    // A number no double can hold keeps the file readable; the member reads as its fallback.
    void out_of_range_number_keeps_the_file() {
        // 1e400 is valid JSON syntax, so it must not cost the user the other members. The getter
        // gives its fallback of 10, and the file keeps the number as written.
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

    // An id that is absent, empty, null, false or zero is replaced by a new one. Others are kept
    // whatever their type, even a text of one blank.
    void client_id_rule_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("assigned");
        // A default QByteArray is null, which the test tells from an empty one by isNull(), and so
        // leaves the member out.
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
            // The same id at a second load, together with the other member, shows that the new id
            // went into the user's file and did not replace the file with defaults.
            const AppSettings reread = load_settings(path());
            QCOMPARE(reread.client_id(), loaded.client_id());  // written at once
            QCOMPARE(json_string(reread.data, "monitor", {}), QStringLiteral("all"));
        } else {
            // The dump keeps the type: 7 must stay a number and not become "7".
            QCOMPARE(QByteArray::fromStdString(loaded.data["client_id"].dump()), value);
            QCOMPARE(read_bytes(path()), file);
        }
        QVERIFY(!QFile::exists(path() + ".bak"));
    }

    void settings_path_follows_appdata() {
        QTemporaryDir home;
        const auto old_appdata = scoped_env("APPDATA", dir.filePath("roaming/nested").toUtf8());
        const auto old_home = scoped_env("HOME", home.path().toUtf8());

        // Neither "roaming" nor "nested" has to exist before: asking for the path makes the
        // missing folders, as the next line checks.
        QCOMPARE(get_settings_path(), dir.filePath("roaming/nested/Tessarine/clock_settings.json"));
        QVERIFY(QDir(dir.filePath("roaming/nested/Tessarine")).exists());

        // An empty APPDATA counts as none, so the path moves to the folder below the user's home.
        qputenv("APPDATA", "");
#ifdef Q_OS_WIN
        // Windows names the home folder from the user's profile, not from HOME.
        const QDir profile(QDir::homePath());
        // The folder may be the real one of whoever runs the test, so it is removed afterwards
        // only if it was not there before.
        const bool existed = profile.exists(".Tessarine");
        const auto tidy = qScopeGuard([&] {
            if (!existed) QDir(profile.filePath(".Tessarine")).removeRecursively();
        });
        QCOMPARE(get_settings_path(), profile.filePath(".Tessarine/clock_settings.json"));
        QVERIFY(profile.exists(".Tessarine"));
#else
        // The home folder is the temporary one set through HOME above, so nothing of the real home
        // is touched here.
        QCOMPARE(get_settings_path(), home.filePath(".Tessarine/clock_settings.json"));
        QVERIFY(QDir(home.filePath(".Tessarine")).exists());
#endif
    }

    void write_failures_are_quiet() {
        // A regular file where the folder belongs: nothing can be created below it.
        write_bytes(dir.filePath("blocker"), "x");
        // The path goes through a regular file as if it were a folder, which fails for any user,
        // root included; taking away permissions would not stop root.
        const QString impossible = dir.filePath("blocker/clock_settings.json");
        QVERIFY(!save_settings(DEFAULT_SETTINGS, impossible));
        const AppSettings loaded = load_settings(impossible);
        QVERIFY(is_uuid_v4(loaded.client_id()));
        // Nothing could be written, yet the second load gives the same id, so the id is kept in
        // the process and not drawn again at each load.
        QCOMPARE(load_settings(impossible).client_id(), loaded.client_id());
        QCOMPARE(read_bytes(dir.filePath("blocker")), QByteArray("x"));
    }

#ifdef Q_OS_WIN
    // A virus scanner or indexer holding the file (no sharing of delete) makes the rename
    // fail: the save tries again, then reports the failure with the file and the folder as
    // they were; once the file is let go, a save succeeds.
    void held_file_fails_the_save_and_is_left_whole() {
        // A first save, so that there is a file to hold and known bytes to compare with.
        QVERIFY(save_settings(DEFAULT_SETTINGS, path()));
        const QByteArray before = read_bytes(path());
        const auto files = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); };
        const QStringList files_before = files();
        // The handle shares reading but not deletion, so read_bytes below still works while a
        // rename over the file is refused. The converted path is a temporary that lives until the
        // call returns, long enough for its pointer.
        HANDLE held = CreateFileW(
            reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path()).utf16()),
            GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
        // Closes the handle if a check below fails and returns early; otherwise the held file
        // would get in the way of the tests after it.
        auto release = qScopeGuard([&] { CloseHandle(held); });
        AppSettings changed = DEFAULT_SETTINGS;
        changed.set("monitor", "all");
        QVERIFY(!save_settings(changed, path()));
        QCOMPARE(read_bytes(path()), before);
        QCOMPARE(files(), files_before);  // no temporary file left
        // The handle is closed by hand on the next line, so the guard is dismissed first and does
        // not close it a second time.
        release.dismiss();
        CloseHandle(held);
        QVERIFY(save_settings(changed, path()));
        QCOMPARE(json_string(load_settings(path()).data, "monitor", {}), QStringLiteral("all"));
    }
#endif

    void unopenable_file_is_left_alone() {
        // A folder stands at the settings path, so there is nothing the load could open as a file.
        QVERIFY(QDir(dir.path()).mkdir("clock_settings.json"));
        const AppSettings loaded = load_settings(path());
        QVERIFY(is_uuid_v4(loaded.client_id()));
        QVERIFY(QFileInfo(path()).isDir());
        // Takes the folder away for the next tests, which init() cannot do. As rmdir refuses a
        // folder with anything in it, it also shows that the load put nothing inside.
        QVERIFY(QDir(dir.path()).rmdir("clock_settings.json"));
    }

    // The documented bound, 8 MiB, written out: a file of that size is read, one byte
    // more is not (the other tests take the size from the constant that sets it).
    void eight_mib_is_the_largest_file_read_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("read");
        // 8 x 1024 x 1024 = 8388608, given as a figure so that a changed constant is noticed here.
        QTest::newRow("8 MiB") << qint64(8388608) << true;
        QTest::newRow("8 MiB and a byte") << qint64(8388609) << false;
    }
    void eight_mib_is_the_largest_file_read() {
        QFETCH(qint64, size);
        QFETCH(bool, read);
        const QByteArray id = "0f8e7d6c-5b4a-4392-8170-6a5b4c3d2e1f";
        QByteArray bytes = "{\"client_id\": \"" + id + "\"}";
        // JSON allows blanks after the value, so the file reaches the exact size without a change
        // to what it says, and the size alone can decide. It relies on the row's size being larger
        // than the text.
        bytes.append(QByteArray(size - bytes.size(), ' '));  // blanks after the value
        write_bytes(path(), bytes);
        QCOMPARE(QFileInfo(path()).size(), size);
        // The id is fixed in the file. A refused file gives a random one instead, so equality
        // tells whether it was read.
        QCOMPARE(load_settings(path()).client_id() == QString::fromLatin1(id), read);
        QVERIFY(QFile::remove(path()));
    }

    // What cannot be read is left alone, and every load of the process carries one id.
    void unreadable_path_is_left_alone_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
#ifndef Q_OS_WIN
        // Opening a FIFO for reading normally waits for a writer, and none comes here: a load that
        // did not look at the kind of file first would hang.
        QTest::newRow("FIFO") << "fifo";
        // This one never ends, so reading until the end of the file would go on until memory ran
        // out.
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("unreadable file") << "no-permission";
#endif
        QTest::newRow("larger than the cap") << "large";
    }
    void unreadable_path_is_left_alone() {
        QFETCH(QString, kind);
        // One of the two calls fits what was made and the other fails without harm. For a link the
        // first removes the link and leaves /dev/zero alone.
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
            // Root can open the file in spite of its mode, so the case cannot be made and is
            // skipped.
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
        // The path could not be written, so the id cannot come from the disk; both loads must take
        // it from the process.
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

    // What a save writes, the next load reads: the writer's layout (indentation, CR LF)
    // grows a compact file several times, so a save past the cap fails instead. Shown with
    // a cap of 4 KiB in place of 64 MiB.
    // The load accepts only what the save can write back within both caps, so whatever
    // Save writes from an accepted file is accepted again; a file refused so is kept as
    // the backup and the defaults written in its place are accepted in turn.
    void what_save_writes_is_read_again_data() {
        // A row gives a file, the two caps in force and whether the load should take the file
        // under them. The cap that is not under test is left at its normal value.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qint64>("byte_cap");
        QTest::addColumn<int>("value_cap");
        QTest::addColumn<bool>("accepted");
        const int values = int(MAX_JSON_VALUES);
        const QByteArray non_ascii = "{\"client_id\":\"x\",\"monitors\":{},\"t\":\"" +
                                     QString(1000, QChar(0x65e5)).toUtf8() + "\"}";
        // In the written form a list entry takes about 43 bytes with its indentation and CR LF
        // instead of 8: 30 of them come to some 1300 bytes, well within 4096.
        QTest::newRow("compact, its written form within the byte cap")
            << many_small_objects(30) << qint64(4096) << values << true;
        // The file has only 2440 bytes, but the list alone would be written as nearly 13000.
        QTest::newRow("compact, its written form past the byte cap")
            << many_small_objects(300) << qint64(4096) << values << false;
        QTest::newRow("texts whose escapes pass the byte cap")
            << non_ascii << qint64(4096) << values << false;
        // A file as the program writes it, every member present: what it holds is what
        // the load keeps.
        AppSettings full = DEFAULT_SETTINGS;
        full.set("client_id", "x");
        Json list = Json::array();
        for (int i = 0; i < 30; ++i) list.push_back(Json::object({{"a", i}}));
        full.set("list", list);
        // Counted from the value itself, so this row and the next stand exactly at the cap and one
        // past it, whatever the defaults hold.
        const int full_values = int(json_value_count(full.data));
        QTest::newRow("values at the cap")
            << serialize_settings(full) << MAX_SETTINGS_FILE_BYTES << full_values << true;
        QTest::newRow("one value past the cap")
            << serialize_settings(full) << MAX_SETTINGS_FILE_BYTES << full_values - 1 << false;
        // 8 values as read; copied to ten displays beside the defaults, far more.
        QTest::newRow("the old layout, past the cap once migrated")
            << QByteArray(R"({"client_id":"x","clocks":[{"label":"A"}]})")
            << MAX_SETTINGS_FILE_BYTES << 60 << false;
        // The same file as above with more room. The migrated settings thus hold more than 60
        // values and at most 200.
        QTest::newRow("the old layout, within the cap once migrated")
            << QByteArray(R"({"client_id":"x","clocks":[{"label":"A"}]})")
            << MAX_SETTINGS_FILE_BYTES << 200 << true;
    }
    void what_save_writes_is_read_again() {
        QFETCH(QByteArray, file);
        QFETCH(qint64, byte_cap);
        QFETCH(int, value_cap);
        QFETCH(bool, accepted);
        // Set before the load, which measures the file against them.
        set_settings_file_cap(byte_cap);
        set_settings_value_cap(std::size_t(value_cap));
        // A failed check returns at once, so the restoring is left to a guard; a cap of 4096 left
        // in force would make later tests fail.
        const auto restore = qScopeGuard([] {
            set_settings_file_cap(MAX_SETTINGS_FILE_BYTES);
            set_settings_value_cap(MAX_JSON_VALUES);
        });
        // Keeps the rows honest: a file past the cap as it stands would be refused for its own
        // size and would not test the written form.
        QVERIFY(file.size() <= byte_cap);
        write_bytes(path(), file);

        const AppSettings loaded = load_settings(path());
        QCOMPARE(loaded.client_id() == QLatin1String("x"), accepted);
        // Must hold for a refused file too, as the defaults that took its place are what the user
        // would save next. In the row with 60 values they have to fit into that number.
        QVERIFY(within_settings_caps(loaded));
        if (accepted) {
            QCOMPARE(read_bytes(path()), file);  // the load wrote nothing
            QVERIFY(!QFile::exists(path() + ".bak"));
        } else {
            QCOMPARE(read_bytes(path() + ".bak"), file);
        }
        // Save, as the dialog does with what it was opened with.
        QVERIFY(save_settings(loaded, path()));
        const QByteArray written = read_bytes(path());
        QCOMPARE(written, serialize_settings(loaded));
        // The round trip is closed: what was saved is read as the same value, and the next line
        // shows that this load did not touch the file either.
        QCOMPARE(load_settings(path()), loaded);
        QCOMPARE(read_bytes(path()), written);
        QCOMPARE(QDir(dir.path()).entryList({"*tessarine-tmp*"}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // The save refuses what the load would refuse, and leaves the file as it was.
    void save_refuses_what_the_load_would_data() {
        QTest::addColumn<qint64>("byte_cap");
        QTest::addColumn<int>("value_cap");
        // A row lowers one of the two caps. The list of 300 objects set below passes either: about
        // 13000 bytes written, or 900 values of its own, three for each object.
        QTest::newRow("written form past the byte cap") << qint64(4096) << int(MAX_JSON_VALUES);
        QTest::newRow("values past the cap") << MAX_SETTINGS_FILE_BYTES << 99;
    }
    void save_refuses_what_the_load_would() {
        QFETCH(qint64, byte_cap);
        QFETCH(int, value_cap);
        const auto restore = qScopeGuard([] {
            set_settings_file_cap(MAX_SETTINGS_FILE_BYTES);
            set_settings_value_cap(MAX_JSON_VALUES);
        });
        write_bytes(path(), many_small_objects(30));
        // Loaded under the normal caps. They are lowered after the list has been replaced, so that
        // it is the save that meets the limit and not the load.
        AppSettings loaded = load_settings(path());
        QCOMPARE(loaded.client_id(), QStringLiteral("x"));
        Json list = Json::array();
        for (int i = 0; i < 300; ++i) list.push_back(Json::object({{"a", 1}}));
        loaded.set("list", list);
        set_settings_file_cap(byte_cap);
        set_settings_value_cap(std::size_t(value_cap));
        QVERIFY(!within_settings_caps(loaded));
        QVERIFY(!save_settings(loaded, path()));
        // The refusal must come before the file is touched; the compact bytes are still the ones
        // written by the test.
        QCOMPARE(read_bytes(path()), many_small_objects(30));
    }

    // Names and separators are shown whole in the editor's fields, so their characters
    // together are bounded as the values are: at the bound a file is kept and saved, one
    // character past it is refused by the load (kept as .bak) and by Save.
    void clock_texts_are_bounded_data() {
        // The lengths are in characters. The bound is on their sum, so rows split it between names
        // and separator or put it all into the separator.
        QTest::addColumn<int>("label_chars");
        QTest::addColumn<int>("separator_chars");
        QTest::addColumn<bool>("accepted");
        const int bound = int(MAX_CLOCK_TEXT_CHARS);
        // 5 x 32767 = 163835 characters, which stay within the bound.
        QTest::newRow("five names of 32 767") << 5 * 32767 << 0 << true;
        QTest::newRow("name and separator at the bound") << bound - 1000 << 1000 << true;
        QTest::newRow("one character past it") << bound - 1000 << 1001 << false;
        QTest::newRow("a separator alone past it") << 0 << bound + 1 << false;
    }
    void clock_texts_are_bounded() {
        QFETCH(int, label_chars);
        QFETCH(int, separator_chars);
        QFETCH(bool, accepted);
        // Kana are three bytes in the file and one character each.
        const QString kana(1, QChar(0x3042));
        AppSettings s = DEFAULT_SETTINGS;
        s.set("client_id", "x");
        Json clocks = Json::array();
        // Cuts the total into names of at most 32767 characters, the last one taking the rest:
        // 40000 would give 32767 and 7233. With 0 the loop is skipped and the list of clocks stays
        // empty.
        for (int left = label_chars; left > 0; left -= 32767)
            clocks.push_back(
                Json::object({{"label", kana.repeated(std::min(left, 32767)).toStdString()}}));
        s.data["monitors"]["0"] = Json::object(
            {{"separator", kana.repeated(separator_chars).toStdString()}, {"clocks", clocks}});
        // Counting bytes would give three times this sum, so the comparison also fixes the unit.
        QCOMPARE(clock_text_chars(s), std::size_t(label_chars + separator_chars));
        QCOMPARE(within_settings_caps(s), accepted);

        const QByteArray file = serialize_settings(s);
        // Written past save_settings, which would refuse the text over the bound, so that the load
        // can be tested on it.
        write_bytes(path(), file);
        const AppSettings loaded = load_settings(path());
        QCOMPARE(loaded.client_id() == QLatin1String("x"), accepted);
        QCOMPARE(QFile::exists(path() + ".bak"), !accepted);
        if (!accepted) QCOMPARE(read_bytes(path() + ".bak"), file);
        // In the refused case the defaults now stand at the path, and the save of the long texts
        // must still fail.
        QCOMPARE(save_settings(s, path()), accepted);
        if (accepted) QCOMPARE(read_bytes(path()), file);
    }

    void writer_cap_is_inclusive() {
        AppSettings s = DEFAULT_SETTINGS;
        s.set("client_id", "x");
        // The size is measured first; one byte less must refuse the save without making a file,
        // and the exact size must let it through.
        const qint64 size = serialize_settings(s).size();
        const auto restore = qScopeGuard([] { set_settings_file_cap(MAX_SETTINGS_FILE_BYTES); });
        set_settings_file_cap(size - 1);
        QVERIFY(!save_settings(s, path()));
        QVERIFY(!QFile::exists(path()));
        set_settings_file_cap(size);
        QVERIFY(save_settings(s, path()));
        QCOMPARE(load_settings(path()), s);
    }

    // A file the load did not read stays the user's: the save that replaces it keeps it
    // as the backup, byte for byte.
    void save_keeps_a_file_the_load_refused_data() {
        // Both rows make a file that the load cannot take in, one by its size and one by its mode,
        // although its content is good JSON with the id "x".
        QTest::addColumn<QString>("kind");
        QTest::newRow("larger than the cap") << "large";
#ifndef Q_OS_WIN
        QTest::newRow("not readable") << "no-permission";
#endif
    }
    void save_keeps_a_file_the_load_refused() {
        QFETCH(QString, kind);
        const auto restore = qScopeGuard([] { set_settings_file_cap(MAX_SETTINGS_FILE_BYTES); });
        const QByteArray file = many_small_objects(100);
        write_bytes(path(), file);
        // The file has 840 bytes and the cap becomes 839. The cap stays in force for the save
        // below, so the written defaults must fit into it as well.
        if (kind == "large") set_settings_file_cap(file.size() - 1);
#ifndef Q_OS_WIN
        if (kind == "no-permission") {
            QVERIFY(QFile::setPermissions(path(), QFileDevice::WriteOwner));
            if (QFile(path()).open(QIODevice::ReadOnly)) QSKIP("running as a user who reads all");
        }
#endif
        AppSettings loaded = load_settings(path());
        QVERIFY(loaded.client_id() != QLatin1String("x"));  // defaults in memory
        // The load left the file in place and made no backup; that falls to the save, which is
        // about to replace the file.
        QVERIFY(!QFile::exists(path() + ".bak"));
        loaded.set("hover_fade", true);

        QVERIFY(save_settings(loaded, path()));
        // The backup may still carry the write-only mode of the original, and read_bytes could not
        // open it then.
        QFile::setPermissions(path() + ".bak", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(read_bytes(path() + ".bak"), file);
        QCOMPARE(read_bytes(path()), serialize_settings(loaded));
    }

    void save_makes_the_deleted_folder_again() {
        // The folder is removed between two saves, so the second cannot rely on what the first one
        // made or found.
        const QString folder = dir.filePath("roaming/Tessarine");
        const QString file = folder + "/clock_settings.json";
        const auto cleanup =
            qScopeGuard([&] { QDir(dir.filePath("roaming")).removeRecursively(); });
        QVERIFY(save_settings(DEFAULT_SETTINGS, file));
        QVERIFY(QDir(dir.filePath("roaming")).removeRecursively());
        AppSettings s = DEFAULT_SETTINGS;
        s.set("client_id", "after-deletion");
        QVERIFY(save_settings(s, file));
        QCOMPARE(load_settings(file).client_id(), QStringLiteral("after-deletion"));
    }

#ifndef Q_OS_WIN
    void home_comes_from_the_user_database_without_home() {
        const passwd* entry = ::getpwuid(::getuid());
        QVERIFY(entry && entry->pw_dir);
        // The entry may lie in static storage that a later lookup overwrites, so the name is
        // copied before any other code runs.
        const QString user_home = QFile::decodeName(entry->pw_dir);
        const QString folder = QDir(user_home).filePath(".Tessarine");
        // This is the real home of whoever runs the test. The clean-up removes the folder only if
        // it was not there before, and rmdir takes it only while it is empty.
        const bool existed = QFileInfo::exists(folder);
        const auto no_appdata = scoped_env("APPDATA", QByteArray());
        const auto remove_ours = qScopeGuard([&] {
            if (!existed) QDir().rmdir(folder);
        });
        // HOME is tried with a null value and with an empty one; both must lead to the folder from
        // the user database.
        for (const QByteArray& home : {QByteArray(), QByteArray("")}) {
            const auto env = scoped_env("HOME", home);
            QCOMPARE(get_settings_path(), QDir(folder).filePath("clock_settings.json"));
            QVERIFY(QFileInfo(folder).isDir());
        }
    }

    // The client id is nobody else's business: our files 0600, the folders we make 0700.
    void files_and_folders_are_private() {
        // The folder starts out readable by others, unlike the ones made below it, so that the
        // checks can tell a folder that was left alone from one that was made.
        const QString root = dir.filePath("private");
        const auto cleanup = qScopeGuard([&] { QDir(root).removeRecursively(); });
        QVERIFY(QDir().mkdir(root));
        QVERIFY(QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther));
        // The lambda runs at once: it sets the mask and returns the guard that puts the old one
        // back. Under 022 new files and folders would normally get 0644 and 0755, so the 0600 and
        // 0700 checked below cannot come from a strict mask of the user's.
        const auto umask_guard = [] {
            const mode_t old = ::umask(022);
            return qScopeGuard([old] { ::umask(old); });
        }();
        const auto env = scoped_env("APPDATA", (root + "/roaming/nested").toUtf8());

        const QString file = get_settings_path();
        QCOMPARE(mode_of(root), 0705);  // not ours: left as it was
        // The folders on the way are made private as well, not just the last one.
        QCOMPARE(mode_of(root + "/roaming"), 0700);
        QCOMPARE(mode_of(root + "/roaming/nested/Tessarine"), 0700);
        load_settings(file);
        QCOMPARE(mode_of(file), 0600);

        // A file another program made readable to all is ours again after a save.
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
        QVERIFY(save_settings(load_settings(file), file));
        QCOMPARE(mode_of(file), 0600);
        // Makes the load move the file aside; the backup holds the user's bytes and has to be as
        // private as the file.
        write_bytes(file, "not JSON");
        load_settings(file);
        QCOMPARE(mode_of(file + ".bak"), 0600);
    }

    // A settings file kept elsewhere through a link stays linked.
    void save_writes_through_a_link() {
        const QString elsewhere = dir.filePath("dotfiles.json");
        const auto cleanup = qScopeGuard([&] { QFile::remove(elsewhere); });
        write_bytes(elsewhere, R"({"client_id": "linked"})");
        QVERIFY(QFile::link(elsewhere, path()));
        AppSettings s = load_settings(path());
        QCOMPARE(s.client_id(), QStringLiteral("linked"));
        s.set("hover_fade", true);
        QVERIFY(save_settings(s, path()));
        // A rename onto the path itself would put a plain file in the link's place. The new file
        // has to go to the link's target, so the link is checked as well as the bytes.
        QVERIFY(QFileInfo(path()).isSymLink());
        QCOMPARE(read_bytes(elsewhere), serialize_settings(s));
    }

    // A link into a folder that is not there yet (a sync folder or a drive mounted later)
    // is the user's way to the file: the start runs on the defaults and leaves the link,
    // and a Save writes through it once the folder is there, else fails.
    void link_to_nothing_yet_is_kept_data() {
        // The first flag says whether the target's folder is there when the program starts, the
        // second whether it is there at the save. The save must succeed exactly when the second is
        // true.
        QTest::addColumn<QString>("link");  // "absolute", "relative" or "second link"
        QTest::addColumn<bool>("folder_at_start");
        QTest::addColumn<bool>("folder_at_save");
        QTest::newRow("folder absent") << "absolute" << false << false;
        QTest::newRow("folder mounted before Save") << "absolute" << false << true;
        QTest::newRow("folder there, file not yet") << "absolute" << true << true;
        QTest::newRow("relative link") << "relative" << false << true;
        QTest::newRow("relative link, folder absent") << "relative" << false << false;
        QTest::newRow("through a second link") << "second link" << false << true;
    }
    void link_to_nothing_yet_is_kept() {
        QFETCH(QString, link);
        QFETCH(bool, folder_at_start);
        QFETCH(bool, folder_at_save);
        // A root of its own, so that nothing from other tests shows up in the listings of whole
        // folders below.
        QTemporaryDir root;
        const QString folder = root.filePath("Tessarine");
        const QString settings = folder + "/clock_settings.json";
        const QString sync = root.filePath("sync");
        const QString target = sync + "/tessarine.json";
        const auto make_private = [](const QString& path) {
            // mkdir is subject to the umask, so the mode is set again explicitly.
            return QDir().mkdir(path) && ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
        };
        QVERIFY(make_private(folder));
        if (link == "absolute") QVERIFY(QFile::link(target, settings));
        // A relative link is resolved from the folder that holds it: from Tessarine up to the
        // root, then into sync.
        if (link == "relative") QVERIFY(QFile::link("../sync/tessarine.json", settings));
        if (link == "second link") {
            // Two hops, settings to hop.json to the target. A save that followed only the first
            // would replace hop.json with a file, which link_kept looks for.
            QVERIFY(QFile::link(target, root.filePath("hop.json")));
            QVERIFY(QFile::link(root.filePath("hop.json"), settings));
        }
        if (folder_at_start) QVERIFY(make_private(sync));
        const QString link_target = QFileInfo(settings).symLinkTarget();
        const auto link_kept = [&] {
            const QFileInfo now(settings);
            return now.isSymLink() && now.symLinkTarget() == link_target &&
                   (link != "second link" || QFileInfo(root.filePath("hop.json")).isSymLink());
        };
        // QDir::System is needed for the list to show a link whose target does not exist.
        const auto listing = [&] {
            return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                          QDir::NoDotAndDotDot);
        };

        AppSettings loaded = load_settings(settings);
        QVERIFY(is_uuid_v4(loaded.client_id()));
        AppSettings without_id = loaded;
        without_id.set("client_id", "");
        QCOMPARE(without_id, DEFAULT_SETTINGS);
        QVERIFY(link_kept());
        // Even where the folder is there, the start writes nothing through the link; the file
        // first comes with a Save.
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(QFileInfo::exists(sync), folder_at_start);
        QCOMPARE(listing(), QStringList{"clock_settings.json"});
        remove_stale_temporary_files(settings);
        // The clean-up follows the link to look for temporaries and must not take the dangling
        // link itself for a leftover.
        QVERIFY(link_kept());

        if (folder_at_save && !folder_at_start) QVERIFY(make_private(sync));
        loaded.set("hover_fade", true);
        QCOMPARE(save_settings(loaded, settings), folder_at_save);
        QVERIFY(link_kept());
        QCOMPARE(listing(), QStringList{"clock_settings.json"});
        if (folder_at_save) {
            QCOMPARE(read_bytes(target), serialize_settings(loaded));
            // The settings file stands alone in the target's folder, so the temporary used on the
            // way is gone.
            QCOMPARE(QDir(sync).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{"tessarine.json"});
            QCOMPARE(load_settings(settings).client_id(), loaded.client_id());
        } else {
            QVERIFY(!QFileInfo::exists(sync));  // a Save makes no folder at the far end
        }
    }
#endif

#ifndef Q_OS_WIN
    // Whether anyone but the user (and root) could make, swap or remove what is in the
    // folder: its owner, its mode, the folders on the way and the links followed.
    void folder_is_users_own_data() {
        // The steps are separated by semicolons and done in order. A path can come twice: "a
        // 0700;a other" makes the folder and then gives it to another user.
        QTest::addColumn<QString>(
            "made");  // steps below a private root: "path mode", "path -> target"
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("own");
        QTest::newRow("private") << "a 0700"
                                 << "a" << true;
        QTest::newRow("readable by all") << "a 0755"
                                         << "a" << true;
        QTest::newRow("group-writable") << "a 0770"
                                        << "a" << false;
        QTest::newRow("world-writable") << "a 0777"
                                        << "a" << false;
        // In a sticky folder others cannot remove or rename what is not theirs, but they can still
        // add entries, so the folder itself does not count as the user's own.
        QTest::newRow("sticky and world-writable") << "a 1777"
                                                   << "a" << false;
        // Here the sticky folder is only on the way: others can neither rename nor replace the
        // private folder in it, so that one counts.
        QTest::newRow("inside a sticky shared folder") << "s 1777;s/a 0700"
                                                       << "s/a" << true;
        // Without the sticky bit others could move the private folder away and put their own in
        // its place, so its own mode does not help.
        QTest::newRow("inside a world-writable folder") << "w 0777;w/a 0700"
                                                        << "w/a" << false;
        QTest::newRow("inside a group-writable folder") << "g 0770;g/a 0700"
                                                        << "g/a" << false;
        QTest::newRow("through a link of ours") << "a 0700;l -> a"
                                                << "l" << true;
        // l leads to a/b, so l/.. is a, and the path ends at a/b. Shortening the text l/../b to b
        // first would name a folder that does not exist.
        QTest::newRow("through a relative link and ..") << "a 0700;a/b 0700;l -> a/b"
                                                        << "l/../b" << true;
        QTest::newRow("a link into a world-writable folder") << "w 0777;w/a 0700;l -> w/a"
                                                             << "l" << false;
        QTest::newRow("missing") << ""
                                 << "a" << false;
        QTest::newRow("another user's") << "a 0700;a other"
                                        << "a" << false;
        QTest::newRow("inside another user's folder") << "o 0755;o other;o/a 0700"
                                                      << "o/a" << false;
        QTest::newRow("through another user's link") << "a 0700;l -> a;l other"
                                                     << "l" << false;
    }
    void folder_is_users_own() {
        QFETCH(QString, made);
        QFETCH(QString, asked);
        QFETCH(bool, own);
        QTemporaryDir root;
        for (const QString& step : made.split(';', Qt::SkipEmptyParts)) {
            // The first word is the path and the rest what to do: "l -> a/b" gives "l" and "->
            // a/b", from which mid(3) takes the target.
            const QString path = root.filePath(step.section(' ', 0, 0));
            const QString what = step.section(' ', 1);
            const QByteArray native = QFile::encodeName(path);
            if (what.startsWith("->")) {
                QVERIFY(QFile::link(what.mid(3), path));
            } else if (what == "other") {
                if (::geteuid() != 0) QSKIP("a folder or link of another user needs root");
                // lchown changes the link itself; chown would follow it and change the folder
                // behind it.
                QCOMPARE(::lchown(native.constData(), 65534, 65534), 0);
            } else {
                QVERIFY(QDir().mkdir(path));
                // Set apart from mkdir, as the umask would take bits away there. The digits are
                // read as octal: "1777" is the sticky bit with all permissions.
                QCOMPARE(::chmod(native.constData(), what.toInt(nullptr, 8)), 0);
            }
        }
        // The slot has the same name as the function under test, so the call has to name the
        // namespace to reach it.
        QCOMPARE(tessarine::folder_is_users_own(root.filePath(asked)), own);
    }

    // A settings folder that another user can write (theirs, as made first in a shared
    // APPDATA, or open to all): nothing is written there, no link in it is followed, and
    // no backup is left there. The user's own plain file in it is still read.
    void folder_of_others_is_never_written_data() {
        QTest::addColumn<QString>("folder");  // the settings folder's owner and mode
        QTest::addColumn<QString>("file");    // what stands at the settings path
        // Four kinds of folder with two states of the file make eight rows; the two below add the
        // plain file and the hard link.
        for (const QString folder : {"other 0777", "other 0755", "ours 0777", "ours 0770"}) {
            for (const QString file : {"link to a file of ours", "none"})
                QTest::newRow(qPrintable(folder + ", " + file)) << folder << file;
        }
        QTest::newRow("ours 0777, our own file") << "ours 0777"
                                                 << "our own file";
        QTest::newRow("ours 0777, our file under two names") << "ours 0777"
                                                             << "hard link";
    }
    void folder_of_others_is_never_written() {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        if (folder.startsWith("other") && ::geteuid() != 0)
            QSKIP("a folder of another user needs root");
        QTemporaryDir root;
        // A file of the user's outside the folder, to which the links lead. It holds a valid
        // settings object, so a load that followed a link would betray itself by this id.
        const QString todo = root.filePath("todo.txt");
        const QByteArray todo_bytes = R"({"client_id": "from todo"})";
        write_bytes(todo, todo_bytes);
        QCOMPARE(::chmod(QFile::encodeName(todo).constData(), 0600), 0);
        const QString shared = root.filePath("Tessarine");
        const QString settings = shared + "/clock_settings.json";
        QVERIFY(QDir().mkdir(shared));
        if (file == "link to a file of ours") QVERIFY(QFile::link(todo, settings));
        if (file == "hard link")
            QCOMPARE(::link(QFile::encodeName(todo).constData(), QFile::encodeName(settings)), 0);
        if (file == "our own file") write_bytes(settings, R"({"client_id": "mine"})");
        // The mode and the owner are changed last, once the entries are in place.
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(),
                         folder.section(' ', 1).toInt(nullptr, 8)),
                 0);
        if (folder.startsWith("other"))
            QCOMPARE(::lchown(QFile::encodeName(shared).constData(), 65534, 65534), 0);
        const auto listing = [&] {
            return QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                          QDir::NoDotAndDotDot);
        };
        const QStringList before = listing();

        AppSettings loaded = load_settings(settings);
        QCOMPARE(loaded.client_id() == "mine", file == "our own file");
        QVERIFY(loaded.client_id() != "from todo");
        QCOMPARE(load_settings(settings).client_id(), loaded.client_id());
        loaded.set("hover_fade", true);
        // Fails in all rows, even when the user may write the folder, and the listing below shows
        // neither a temporary nor a backup.
        QVERIFY(!save_settings(loaded, settings));
        remove_stale_temporary_files(settings);
        QCOMPARE(listing(), before);
        QCOMPARE(read_bytes(todo), todo_bytes);
        // The mode is compared too, because a save that makes its file private could have changed
        // it through a link.
        QCOMPARE(mode_of(todo), 0600);
        if (file == "our own file")
            QCOMPARE(read_bytes(settings), QByteArray(R"({"client_id": "mine"})"));
    }

    // A settings file that is a link has its temporaries beside the link's target; a save
    // cut short there leaves one, and the next start's clean-up removes it.
    void temporaries_beside_a_links_target_are_removed() {
        const QString elsewhere = dir.filePath("dotfiles/tessarine.json");
        const auto cleanup = qScopeGuard([&] {
            set_file_step_hook({});
            QDir(dir.filePath("dotfiles")).removeRecursively();
        });
        QVERIFY(QDir().mkpath(dir.filePath("dotfiles")));
        write_bytes(elsewhere, R"({"client_id": "linked"})");
        QVERIFY(QFile::link(elsewhere, path()));
        QString temporary;
        // The hook is asked before a rename or link step and lets it go on by returning true. The
        // source it was given last is the temporary about to replace the target.
        set_file_step_hook([&](const QString& from, const QString&) {
            temporary = from;
            return true;
        });
        QVERIFY(save_settings(load_settings(path()), path()));
        set_file_step_hook({});
        // A rename works only within one file system, so the temporary has to be in the target's
        // folder and not in the link's.
        QCOMPARE(QFileInfo(temporary).absolutePath(), QFileInfo(elsewhere).absolutePath());
        // Puts a file back under the very name the save used, as if it had been killed just before
        // the rename.
        write_bytes(temporary, "left by a save killed before its rename");
        // The ending has seven letters where a temporary of ours has six, so it must be left
        // alone.
        write_bytes(elsewhere + ".tessarine-tmp-notOurs", "a look-alike");

        remove_stale_temporary_files(path());
        QVERIFY(!QFile::exists(temporary));
        QCOMPARE(QDir(dir.filePath("dotfiles")).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"tessarine.json", "tessarine.json.tessarine-tmp-notOurs"}));
        QFile::remove(path());
    }
#endif

    // The load could not make the backup of an unparsable file (its rename failed): the
    // file is left, and a later save keeps it as the backup before replacing it.
    void save_keeps_an_unparsable_file_the_load_could_not_back_up() {
        const QByteArray broken = "{\"client_id\": \"x\", \"monitors\": {";
        write_bytes(path(), broken);
        const auto unhook = qScopeGuard([] { set_file_step_hook({}); });
        // Refuses just the steps that would put something at the backup's name; the others go on
        // as usual.
        set_file_step_hook(
            [&](const QString&, const QString& to) { return to != path() + ".bak"; });
        AppSettings loaded = load_settings(path());
        // Taken away before the save, which now has to make the backup that the load could not.
        set_file_step_hook({});
        QCOMPARE(read_bytes(path()), broken);
        QVERIFY(!QFile::exists(path() + ".bak"));

        loaded.set("hover_fade", true);
        QVERIFY(save_settings(loaded, path()));
        QCOMPARE(read_bytes(path() + ".bak"), broken);
        QCOMPARE(read_bytes(path()), serialize_settings(loaded));
    }

    // A save that keeps the former file as the backup, with each of its renames and links
    // failing in turn: before every step the file or the backup holds the former bytes;
    // a failed save leaves the file and the former backup as they were, and nothing else.
    void every_step_of_keeping_a_backup_may_fail_data() {
        QTest::addColumn<int>("failing");  // 1-based step, 0 for none
        QTest::addColumn<bool>("former_backup");
        // With a former backup: its second name, the file's second name, that name over
        // the backup, the new file over the file; without one, the first is left out.
        for (int step = 0; step <= 4; ++step) {
            QTest::newRow(qPrintable(QStringLiteral("step %1, a former backup").arg(step)))
                << step << true;
            // Without a former backup there are only three steps, so a row for a fourth would have
            // nothing to fail.
            if (step < 4)
                QTest::newRow(qPrintable(QStringLiteral("step %1, no backup yet").arg(step)))
                    << step << false;
        }
    }
    void every_step_of_keeping_a_backup_may_fail() {
        QFETCH(int, failing);
        QFETCH(bool, former_backup);
        // Not readable as settings, so the save has to keep it as the backup and takes the longest
        // way through its steps.
        const QByteArray former = "not JSON, but the user's";
        const QByteArray older = "an older backup";
        write_bytes(path(), former);
        if (former_backup) write_bytes(path() + ".bak", older);
        const QStringList files_before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        AppSettings s = DEFAULT_SETTINGS;
        s.set("client_id", "new");
        int steps = 0;
        bool former_kept = true;
        const auto unhook = qScopeGuard([] { set_file_step_hook({}); });
        // Called before a step is done, so it sees the files just as a crash at that moment would
        // leave them. It has to return a bool and so cannot use QVERIFY; a flag carries the
        // finding out, and one breach keeps it false.
        set_file_step_hook([&](const QString&, const QString&) {
            former_kept = former_kept &&
                          (read_bytes(path()) == former || read_bytes(path() + ".bak") == former);
            // Counts from 1 and refuses the step whose number equals `failing`: with 2 the first
            // call passes and the second fails. 0 is never reached, so then all steps go on.
            return ++steps != failing;
        });
        const bool saved = save_settings(s, path());
        set_file_step_hook({});
        QVERIFY(former_kept);
        QCOMPARE(saved, failing == 0);
        if (saved) {
            QCOMPARE(read_bytes(path()), serialize_settings(s));
            QCOMPARE(read_bytes(path() + ".bak"), former);
            QStringList expected = files_before;
            if (!former_backup) expected << "clock_settings.json.bak";
            // entryList gives names in order, so the added backup has to be sorted in before the
            // lists are compared.
            expected.sort();
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), expected);
        } else {
            QCOMPARE(read_bytes(path()), former);
            QCOMPARE(QFile::exists(path() + ".bak"), former_backup);
            if (former_backup) QCOMPARE(read_bytes(path() + ".bak"), older);
            // The second names and temporaries made before the failing step have been cleaned up
            // again.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), files_before);
        }
    }

    // Only the temporaries our own saves make go; a user's look-alike files stay.
    void stale_temporary_files_data() {
        // A name of ours is the settings file or its backup, then ".tessarine-tmp-" and exactly
        // six letters or digits. The rows that must stay miss one of these conditions each.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("removed");
        QTest::newRow("ours") << "clock_settings.json.tessarine-tmp-AbCd3f" << true;
        QTest::newRow("ours, of the backup")
            << "clock_settings.json.bak.tessarine-tmp-q1W2e3" << true;
        QTest::newRow("the file") << "clock_settings.json" << false;
        QTest::newRow("the backup") << "clock_settings.json.bak" << false;
        QTest::newRow("user's .backup") << "clock_settings.json.backup" << false;
        QTest::newRow("user's .orig01") << "clock_settings.json.orig01" << false;
        QTest::newRow("user's .2024ok") << "clock_settings.json.2024ok" << false;
        QTest::newRow("user's .bak.042024") << "clock_settings.json.bak.042024" << false;
        QTest::newRow("seven letters") << "clock_settings.json.tessarine-tmp-AbCd3fG" << false;
        QTest::newRow("five letters") << "clock_settings.json.tessarine-tmp-AbCd3" << false;
        QTest::newRow("not letters") << "clock_settings.json.tessarine-tmp-AbC-3f" << false;
        QTest::newRow("another file's") << "other.json.tessarine-tmp-AbCd3f" << false;
    }
    void stale_temporary_files() {
        QFETCH(QString, name);
        QFETCH(bool, removed);
        const QString file = dir.filePath(name);
        const auto cleanup = qScopeGuard([&] { QFile::remove(file); });
        // The content plays no part; the clean-up goes by the name alone.
        write_bytes(file, "x");
        remove_stale_temporary_files(path());
        QCOMPARE(QFile::exists(file), !removed);
    }

    // Loads and saves from several threads; a load that saw a partly written file
    // would fall back to fresh defaults and so change the client id.
    void concurrent_loads_never_see_partial_files() {
        // The file has an id and a "monitors" member, so a load has no reason of its own to write
        // or migrate it, and changes come from the saves below.
        write_bytes(path(), R"({"client_id": "stable-id", "monitors": {"0": {"font_size": 30}}})");
        // Failures are counted and checked at the end: a QVERIFY within a thread would only leave
        // that thread's function. The counter is atomic because several threads may raise it at
        // once.
        std::atomic<int> bad{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            // t is captured by value, since the loop changes it while the thread may not have
            // started yet; the others are shared by reference.
            threads.emplace_back([&, t] {
                for (int i = 0; i < 40; ++i) {
                    AppSettings s = load_settings(path());
                    if (s.client_id() != QLatin1String("stable-id")) ++bad;
                    // Threads 0, 2 and 4 save and the others only load. The padding runs through
                    // 0, 4000 and so on up to 24000 characters and back to 0, so the file's length
                    // keeps changing under the readers.
                    if (t % 2 == 0) {
                        // Grow and shrink the file so a torn read would show.
                        s.set("padding_text",
                              std::string(static_cast<std::size_t>((i % 7) * 4000), 'x'));
                        if (!save_settings(s, path())) ++bad;
                    }
                }
            });
        }
        // All threads must have ended before the count is read and before the variables they refer
        // to go out of scope.
        for (auto& th : threads) th.join();
        QCOMPARE(bad.load(), 0);
        // A backup would mean that some load found the file unreadable, even if the id came out
        // right afterwards.
        QVERIFY(!QFile::exists(path() + ".bak"));
    }
};

// Makes a main() with a QCoreApplication, so no display is needed. The moc output is included
// after it because the class with Q_OBJECT stands in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "test_settings_file.moc"
