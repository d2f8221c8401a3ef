#include "settings/settings_file.h"

#include "settings/json_reader.h"
#include "settings/json_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>
#include <QUuid>

namespace tessarine {

namespace {

constexpr const char* LEGACY_HOVER_KEY = "hover_opacity";

// A write through a temporary file and one rename, so a crash or a full disk never
// leaves a truncated file behind.
bool write_atomically(const QString& path, const QByteArray& bytes) {
#ifdef Q_OS_WIN
    // Virus scanners and indexers hold files briefly; the rename then fails.
    constexpr int ATTEMPTS = 5;
#else
    constexpr int ATTEMPTS = 1;
#endif
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        if (attempt > 0) QThread::msleep(100);
        QSaveFile file(path);
        file.setDirectWriteFallback(false);
        if (!file.open(QIODevice::WriteOnly)) continue;
        if (file.write(bytes) != bytes.size()) {
            file.cancelWriting();
            continue;
        }
        if (file.commit()) return true;
    }
    return false;
}

AppSettings fresh_defaults() {
    AppSettings fresh = DEFAULT_SETTINGS;
    fresh.set("client_id", to_utf8(new_client_id()));
    return fresh;
}

// Fresh defaults replace a file that is absent or cannot be parsed. The bytes of a
// file that exists are kept as a backup first; without a backup it is not overwritten.
AppSettings fallback(const QString& path, const QByteArray* unreadable_bytes, bool exists) {
    AppSettings fresh = fresh_defaults();
    if (exists) {
        if (!unreadable_bytes ||
            !write_atomically(path + QStringLiteral(".bak"), *unreadable_bytes))
            return fresh;
    }
    save_settings(fresh, path);
    return fresh;
}

}  // namespace

std::recursive_mutex& settings_file_mutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

QString get_settings_path() {
    const QString appdata = qEnvironmentVariable("APPDATA");
    const QString folder = appdata.isEmpty()
                               ? QDir(QDir::homePath()).filePath(QStringLiteral(".Tessarine"))
                               : QDir(appdata).filePath(QStringLiteral("Tessarine"));
    QDir().mkpath(folder);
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
    const Json* id = settings.get("client_id");
    if (!id || id->is_null()) return true;
    if (id->is_string()) return id->get_ref<const std::string&>().empty();
    if (id->is_array() || id->is_object()) return id->empty();
    if (id->is_boolean()) return !id->get<bool>();
    if (id->is_number()) return id->get<double>() == 0.0;
    return false;
}

ParsedSettings parse_settings_bytes(const QByteArray& bytes) {
    ParsedSettings result;
    // nlohmann would skip a byte-order mark; the file format does not allow one.
    if (bytes.startsWith("\xEF\xBB\xBF")) return result;
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(bytes));
    if (utf8.hasError()) return result;
    std::optional<Json> parsed =
        parse_json_text(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!parsed || !parsed->is_object()) return result;
    result.ok = true;
    result.object = std::move(*parsed);
    return result;
}

AppSettings migrate_and_merge(Json loaded) {
    if (loaded.contains(LEGACY_HOVER_KEY) && !loaded.contains("hover_bg_opacity"))
        loaded["hover_bg_opacity"] = loaded[LEGACY_HOVER_KEY];

    if (!loaded.contains("monitors")) {
        // Older files kept one display's look at the top level; it becomes every display's.
        Json record = Json::object();
        for (auto it = DEFAULT_MONITOR_SETTINGS.data.begin();
             it != DEFAULT_MONITOR_SETTINGS.data.end(); ++it) {
            auto found = loaded.find(it.key());
            if (found != loaded.end()) record[it.key()] = *found;
        }
        if (record.empty()) record = DEFAULT_MONITOR_SETTINGS.data;
        Json monitors = Json::object();
        for (int i = 0; i < 10; ++i) monitors[std::to_string(i)] = record;
        loaded["monitors"] = std::move(monitors);
    }

    AppSettings merged = DEFAULT_SETTINGS;
    for (auto it = loaded.begin(); it != loaded.end(); ++it) merged.data[it.key()] = it.value();
    return merged;
}

AppSettings load_settings(const QString& path) {
    std::lock_guard<std::recursive_mutex> lock(settings_file_mutex());

    const QFileInfo info(path);
    if (!info.exists()) return fallback(path, nullptr, false);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return fallback(path, nullptr, true);
    const QByteArray bytes = file.readAll();
    file.close();

    ParsedSettings parsed = parse_settings_bytes(bytes);
    if (!parsed.ok) return fallback(path, &bytes, true);

    AppSettings merged = migrate_and_merge(std::move(parsed.object));
    if (client_id_missing(merged)) {
        merged.set("client_id", to_utf8(new_client_id()));
        // A failed write keeps the user's settings in memory rather than swapping
        // them for defaults; the file itself is still whole.
        save_settings(merged, path);
    }
    return merged;
}

QByteArray serialize_settings(const AppSettings& settings) {
    // The defined members come first in their fixed order, then the others as stored.
    Json ordered = Json::object();
    for (const char* key : APP_SETTINGS_MEMBERS) {
        if (const Json* v = settings.get(key)) ordered[key] = *v;
    }
    for (auto it = settings.data.begin(); it != settings.data.end(); ++it) {
        if (!ordered.contains(it.key())) ordered[it.key()] = it.value();
    }
    const std::string text = write_pretty_json(ordered);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

bool save_settings(const AppSettings& settings, const QString& path) {
    std::lock_guard<std::recursive_mutex> lock(settings_file_mutex());
    return write_atomically(path, serialize_settings(settings));
}

}  // namespace tessarine
