#include "settings/settings_file.h"

#include "settings/file_system.h"
#include "settings/json_reader.h"
#include "settings/json_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUuid>

#include <atomic>

namespace tessarine {

namespace {

constexpr const char* LEGACY_HOVER_KEY = "hover_opacity";

std::atomic<qint64>& cap_in_force() {
    static std::atomic<qint64> cap{MAX_SETTINGS_FILE_BYTES};
    return cap;
}

std::atomic<std::size_t>& value_cap_in_force() {
    static std::atomic<std::size_t> cap{MAX_JSON_VALUES};
    return cap;
}

QString backup_path(const QString& path) {
    return path + QStringLiteral(".bak");
}

// An id that cannot be stored is minted once per process, so that every load in this
// process (each analytics event among them) carries the same one.
const std::string& unsaved_client_id() {
    static const std::string id = to_utf8(new_client_id());
    return id;
}

// Nothing is written into a folder another user can write: they could swap what is
// written, or where it goes. A link's target counts as well.
bool may_write_at(const QString& path) {
    if (!folder_is_users_own(QFileInfo(path).absolutePath())) return false;
    const QString target = replaced_file(path);
    return target == path || folder_is_users_own(QFileInfo(target).absolutePath());
}

// Gives `settings` a new client id and writes it; when the write fails, the process's
// own id stands in.
void assign_client_id(AppSettings& settings, const QString& path, bool may_write) {
    if (may_write) {
        settings.set("client_id", to_utf8(new_client_id()));
        if (save_settings(settings, path)) return;
    }
    settings.set("client_id", unsaved_client_id());
}

// Fresh defaults replace a file that is absent or cannot be parsed. The bytes of a
// file that exists are kept as a backup first; without a backup it is not overwritten.
AppSettings fallback(const QString& path, const QByteArray* unreadable_bytes, bool exists,
                     bool writable_place) {
    AppSettings fresh = DEFAULT_SETTINGS;
    const bool may_write =
        writable_place && (!exists || (unreadable_bytes &&
                                       replace_file_durably(backup_path(path), *unreadable_bytes)));
    assign_client_id(fresh, path, may_write);
    return fresh;
}

// Reads the whole file when it is a regular file of at most settings_file_cap() bytes.
// A FIFO would block and a device (a link to /dev/zero) never ends, so neither is read.
// With `only_own`, only the user's own file, no link and under one name, is read: in a
// folder another user can write, anything else may be theirs or lead to someone's file.
bool read_regular_file(const QString& path, QByteArray& bytes, bool only_own = false) {
    const qint64 cap = settings_file_cap();
    QFile file;
    if (!open_regular_file(path, cap, only_own, file)) return false;
    // In pieces, since the file may have grown since its size was read (and a read of the
    // cap at once would allocate all of it).
    bytes.clear();
    bytes.reserve(static_cast<qsizetype>(file.size()));
    char chunk[16384];
    for (;;) {
        const qint64 n = file.read(chunk, sizeof chunk);
        if (n < 0) return false;
        if (n == 0) return true;
        bytes.append(chunk, static_cast<qsizetype>(n));
        if (bytes.size() > cap) return false;
    }
}

}  // namespace

void remove_stale_temporary_files(const QString& path) {
    if (!may_write_at(path)) return;
    // A link's temporaries lie beside its target.
    const QString target = replaced_file(path);
    remove_own_temporaries(target);
    if (target != path) remove_own_temporaries(path);
    remove_own_temporaries(backup_path(path));
}

qint64 settings_file_cap() {
    return cap_in_force().load();
}

void set_settings_file_cap(qint64 bytes) {
    cap_in_force().store(bytes);
}

std::size_t settings_value_cap() {
    return value_cap_in_force().load();
}

void set_settings_value_cap(std::size_t values) {
    value_cap_in_force().store(values);
}

std::recursive_mutex& settings_file_mutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

QString get_settings_path() {
    const QString appdata = qEnvironmentVariable("APPDATA");
    const QString folder = appdata.isEmpty()
                               ? QDir(home_folder()).filePath(QStringLiteral(".Tessarine"))
                               : QDir(appdata).filePath(QStringLiteral("Tessarine"));
    make_folder(folder);
    return QDir(folder).filePath(QStringLiteral("clock_settings.json"));
}

const QString& SETTINGS_FILE() {
    static const QString path = get_settings_path();
    return path;
}

QString new_client_id() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

bool client_id_missing(const AppSettings& settings) {
    return !json_truthy(settings.get("client_id"));
}

namespace {

// The file's text, when it may be read as JSON at all: nlohmann would skip a byte-order
// mark, which the file format does not allow, and the file is UTF-8.
std::optional<std::string_view> settings_text(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(bytes));
    if (utf8.hasError()) return std::nullopt;
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

ParsedSettings parse_settings_bytes(const QByteArray& bytes) {
    ParsedSettings result;
    const std::optional<std::string_view> text = settings_text(bytes);
    if (!text) return result;
    std::optional<Json> parsed = parse_json_text(*text, settings_value_cap());
    if (!parsed || !parsed->is_object()) return result;
    result.ok = true;
    result.object = std::move(*parsed);
    return result;
}

namespace {

// The display record that the migration gives every display of a file without "monitors".
Json legacy_display_record(const Json& loaded) {
    Json record = Json::object();
    for (auto it = DEFAULT_MONITOR_SETTINGS.data.begin(); it != DEFAULT_MONITOR_SETTINGS.data.end();
         ++it) {
        auto found = loaded.find(it.key());
        if (found != loaded.end()) record[it.key()] = *found;
    }
    if (record.empty()) record = DEFAULT_MONITOR_SETTINGS.data;
    return record;
}

// Whether the ten copies that the migration makes could still be saved: tested before
// they are made, since a file near the bounds would otherwise take ten times its cost
// only to be refused.
bool migration_within_caps(const Json& loaded) {
    if (loaded.contains("monitors")) return true;
    const Json record = legacy_display_record(loaded);
    const std::size_t copies = EVERY_DISPLAY_COUNT * (1 + json_value_count(record));
    // Each copy is written at least as long as the record on its own.
    return json_value_count(loaded) + copies <= settings_value_cap() &&
           write_pretty_json_within(
               record, static_cast<std::size_t>(settings_file_cap()) / EVERY_DISPLAY_COUNT);
}

}  // namespace

AppSettings migrate_and_merge(Json loaded) {
    if (loaded.contains(LEGACY_HOVER_KEY) && !loaded.contains("hover_bg_opacity"))
        loaded["hover_bg_opacity"] = loaded[LEGACY_HOVER_KEY];

    if (!loaded.contains("monitors")) {
        // Older files kept one display's look at the top level; it becomes every display's.
        loaded["monitors"] = every_display_map(legacy_display_record(loaded));
    }

    AppSettings merged = DEFAULT_SETTINGS;
    for (auto it = loaded.begin(); it != loaded.end(); ++it)
        merged.data[it.key()] = std::move(it.value());
    return merged;
}

AppSettings load_settings(const QString& path) {
    std::lock_guard<std::recursive_mutex> lock(settings_file_mutex());

    const bool writable_place = may_write_at(path);
    const QFileInfo info(path);
    // A link to nothing yet (a sync folder not mounted) is the user's way to the file:
    // it is read as unreadable, never replaced by the defaults.
    if (!info.exists() && !info.isSymLink()) return fallback(path, nullptr, false, writable_place);

    QByteArray bytes;
    if (!read_regular_file(path, bytes, !writable_place))
        return fallback(path, nullptr, true, writable_place);

    ParsedSettings parsed = parse_settings_bytes(bytes);
    if (!parsed.ok || !migration_within_caps(parsed.object))
        return fallback(path, &bytes, true, writable_place);

    AppSettings merged = migrate_and_merge(std::move(parsed.object));
    // A failed write keeps the user's settings in memory rather than swapping them for
    // defaults; the file itself is still whole.
    if (client_id_missing(merged)) assign_client_id(merged, path, writable_place);
    // A record that could not be saved again (the migration copies a display ten times,
    // the writer's layout grows a compact file) is refused like an unparsable one.
    if (!within_settings_caps(merged)) return fallback(path, &bytes, true, writable_place);
    return merged;
}

namespace {

bool defined_member(const std::string& key) {
    return DEFAULT_SETTINGS.data.contains(key);
}

// Whether the members stand in the file's order already: the defined members first, in
// the defaults' order, then the others. So they do in every record that the load made
// (the merge starts from the defaults) and the dialog edited.
bool in_file_order(const Json& record) {
    auto defined = DEFAULT_SETTINGS.data.begin();
    bool others = false;
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (!defined_member(it.key())) {
            others = true;
            continue;
        }
        if (others) return false;
        while (defined != DEFAULT_SETTINGS.data.end() && defined.key() != it.key()) ++defined;
        if (defined == DEFAULT_SETTINGS.data.end()) return false;
        ++defined;
    }
    return true;
}

// The file's bytes, or nothing when they would be more than `limit`.
std::optional<QByteArray> serialize_within(const AppSettings& settings, std::size_t limit) {
    std::optional<std::string> text;
    if (in_file_order(settings.data)) {
        text = write_pretty_json_within(settings.data, limit);
    } else {
        // The defined members come first in the defaults' order, then the others as stored.
        Json ordered = Json::object();
        for (auto it = DEFAULT_SETTINGS.data.begin(); it != DEFAULT_SETTINGS.data.end(); ++it) {
            if (const Json* v = settings.get(it.key().c_str())) ordered[it.key()] = *v;
        }
        for (auto it = settings.data.begin(); it != settings.data.end(); ++it) {
            if (!defined_member(it.key())) ordered[it.key()] = it.value();
        }
        text = write_pretty_json_within(ordered, limit);
    }
    if (!text) return std::nullopt;
    return QByteArray(text->data(), static_cast<qsizetype>(text->size()));
}

// A file that the load would not take (too large, not to be opened, not parsable) is
// the user's still: a save keeps it as the backup rather than replacing it. So does a
// file whose backup the load could not make.
bool load_would_refuse(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) return false;
    QByteArray bytes;
    if (!read_regular_file(path, bytes)) return true;
    // As parse_settings_bytes tells it, without building what the save replaces anyway.
    const std::optional<std::string_view> text = settings_text(bytes);
    return !text || !is_json_object_text(*text, settings_value_cap());
}

}  // namespace

QByteArray serialize_settings(const AppSettings& settings) {
    return *serialize_within(settings, std::string::npos);
}

std::size_t clock_text_chars(const AppSettings& settings) {
    const auto chars = [](const Json& text) -> std::size_t {
        if (!text.is_string()) return 0;
        std::size_t n = 0;
        // Every byte that does not continue a UTF-8 sequence begins a code point.
        for (const char c : text.get_ref<const std::string&>()) n += (c & 0xC0) != 0x80;
        return n;
    };
    const Json* const monitors = settings.data.is_object() && settings.data.contains("monitors")
                                     ? &settings.data["monitors"]
                                     : nullptr;
    if (!monitors || !monitors->is_object()) return 0;
    std::size_t total = 0;
    for (const auto& display : monitors->items()) {
        const Json& record = display.value();
        if (!record.is_object()) continue;
        if (record.contains(monitor_fields::SEPARATOR.key))
            total += chars(record[monitor_fields::SEPARATOR.key]);
        if (!record.contains(monitor_fields::CLOCKS) || !record[monitor_fields::CLOCKS].is_array())
            continue;
        for (const Json& clock : record[monitor_fields::CLOCKS])
            if (clock.is_object() && clock.contains(clock_fields::LABEL.key))
                total += chars(clock[clock_fields::LABEL.key]);
    }
    return total;
}

bool within_settings_caps(const AppSettings& settings) {
    return json_value_count(settings.data) <= settings_value_cap() &&
           clock_text_chars(settings) <= MAX_CLOCK_TEXT_CHARS &&
           serialize_within(settings, static_cast<std::size_t>(settings_file_cap()));
}

bool save_settings(const AppSettings& settings, const QString& path) {
    std::lock_guard<std::recursive_mutex> lock(settings_file_mutex());
    // The writer's layout grows a compact file several times over; what the next start
    // would refuse to read is not written at all.
    if (json_value_count(settings.data) > settings_value_cap() ||
        clock_text_chars(settings) > MAX_CLOCK_TEXT_CHARS)
        return false;
    const std::optional<QByteArray> bytes =
        serialize_within(settings, static_cast<std::size_t>(settings_file_cap()));
    if (!bytes) return false;
    // The folder may have been deleted since start-up.
    if (!make_folder(QFileInfo(path).absolutePath()) || !may_write_at(path)) return false;
    return replace_file_durably(path, *bytes,
                                load_would_refuse(path) ? backup_path(path) : QString());
}

}  // namespace tessarine
