// Any bytes as the settings file: load, save, load, save. Nothing may crash, and the
// second save must write what the first wrote (a loaded file is stable).
#include "settings/settings_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace tessarine;

namespace {

const QString& fuzz_path() {
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("clock_settings.json"));
    return path;
}

QByteArray read_all(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) std::abort();
    return f.readAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString& path = fuzz_path();
    QFile::remove(path + QStringLiteral(".bak"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    const AppSettings first = load_settings(path);
    if (!save_settings(first, path)) std::abort();
    const QByteArray first_bytes = read_all(path);

    const AppSettings second = load_settings(path);
    if (!save_settings(second, path)) std::abort();
    if (read_all(path) != first_bytes) std::abort();
    if (second != first) std::abort();
    return 0;
}
