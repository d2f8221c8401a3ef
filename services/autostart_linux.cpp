// The freedesktop counterpart of the Run key: an entry in the XDG autostart folder.

#include "services/autostart.h"

#include "settings/file_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace tessarine {

namespace {

// $XDG_CONFIG_HOME/autostart; a relative or empty XDG_CONFIG_HOME is ignored, as the
// base directory rules say.
QString autostart_folder() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir(home_folder()).filePath(QStringLiteral(".config"));
    return QDir(config).filePath(QStringLiteral("autostart"));
}

// A value of the string type: backslash, line break, tab and carriage return escaped.
QString string_value(const QString& text) {
    QString value;
    for (const QChar c : text) {
        const char* const escape = c == u'\\'   ? "\\\\"
                                   : c == u'\n' ? "\\n"
                                   : c == u'\t' ? "\\t"
                                   : c == u'\r' ? "\\r"
                                                : nullptr;
        if (escape)
            value += QLatin1String(escape);
        else
            value += c;
    }
    return value;
}

// The executable as one quoted Exec argument, then encoded as a string value: the
// quoting escapes " ` $ \ with a backslash, "%" is doubled against field codes, and the
// string encoding doubles every backslash again.
QString exec_value(const QString& exe_path) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : exe_path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        if (c == u'%') quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    return string_value(quoted);
}

QString entry_path() {
    return QDir(autostart_folder()).filePath(QStringLiteral("Tessarine.desktop"));
}

}  // namespace

QString autostart_entry_for(const QString& exe_path) {
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Tessarine\n"
               "TryExec=%1\n"
               "Exec=%2\n")
        .arg(string_value(exe_path), exec_value(exe_path));
}

std::optional<QString> stored_autostart_entry() {
    QFile file;
    // Read at every start: a FIFO or a huge file in its place must not hold the program.
    if (!open_regular_file(entry_path(), 64 * 1024, false, file)) return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

bool autostart_entry_names(const QString& stored, const QString& exe_path) {
    // The two keys we write, in the main group: a later group's keys are an action's.
    std::optional<QString> try_exec;
    std::optional<QString> exec;
    bool in_main_group = false;
    for (const QString& line : stored.split(u'\n')) {
        if (line.startsWith(u'[')) {
            in_main_group = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!in_main_group) continue;
        if (!try_exec && line.startsWith(QLatin1String("TryExec=")))
            try_exec = line.mid(8);
        else if (!exec && line.startsWith(QLatin1String("Exec=")))
            exec = line.mid(5);
    }
    return try_exec == string_value(exe_path) && exec == exec_value(exe_path);
}

bool set_autostart_entry(bool enable, const QString& exe_path) {
    const QString path = entry_path();
    if (!enable) return QFile::remove(path) || !QFileInfo(path).exists();

    if (!make_folder(autostart_folder())) return false;
    // Readable by its owner only, like the settings file.
    return replace_file_durably(path, autostart_entry_for(exe_path).toUtf8());
}

}  // namespace tessarine
