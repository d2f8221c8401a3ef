#include "settings/file_system.h"
#include "settings/file_system_native.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace tessarine {

namespace {

// Our temporaries: the file's name, this mark and six letters or digits.
const QLatin1String TEMPORARY_MARK(".tessarine-tmp-");
constexpr int RANDOM_LETTERS = 6;

FileStepHook& step_hook() {
    static FileStepHook hook;
    return hook;
}

bool step_allowed(const QString& from, const QString& to) {
    return !step_hook() || step_hook()(from, to);
}

QString temporary_name_for(const QString& target) {
    static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name = target + TEMPORARY_MARK;
    for (int i = 0; i < RANDOM_LETTERS; ++i)
        name += QLatin1Char(ALPHABET[QRandomGenerator::global()->bounded(62)]);
    return name;
}

// The platform's steps, with the test hook before each rename and link.
bool move_over(const QString& from, const QString& to) {
    return step_allowed(from, to) && native_files::move_over(from, to);
}

bool link_file(const QString& from, const QString& to, bool& name_taken) {
    return step_allowed(from, to) && native_files::link_file(from, to, name_taken);
}

using native_files::exists;
using native_files::final_path;
using native_files::remove_file;
using native_files::sync_folder_of;
using native_files::write_temporary;

// A second name for `file` under a fresh temporary name of `beside`; empty when none
// could be made.
QString second_name(const QString& file, const QString& beside) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        bool name_taken = false;
        const QString name = temporary_name_for(beside);
        if (link_file(file, name, name_taken)) return name;
        if (!name_taken) break;
    }
    return QString();
}

}  // namespace

bool replace_file_durably(const QString& path, const QByteArray& bytes,
                          const QString& keep_old_as) {
    const QString target = final_path(path);
    QString temporary;
    bool written = false;
    for (int attempt = 0; attempt < 16 && !written; ++attempt) {
        bool name_taken = false;
        temporary = temporary_name_for(target);
        written = write_temporary(temporary, bytes, name_taken);
        if (!written && !name_taken) return false;
    }
    if (!written) return false;

    // The former file becomes the backup through a second name, so that it never leaves
    // `target` before the new file is there; the former backup keeps a second name of
    // its own until then, to be put back if the last step fails.
    QString former_backup;
    const bool keeping = !keep_old_as.isEmpty() && exists(target);
    if (keeping) {
        const auto give_up = [&] {
            remove_file(temporary);
            if (!former_backup.isEmpty()) remove_file(former_backup);
            return false;
        };
        if (exists(keep_old_as)) {
            former_backup = second_name(keep_old_as, keep_old_as);
            if (former_backup.isEmpty()) return give_up();
        }
        const QString held = second_name(target, target);
        if (held.isEmpty()) return give_up();
        if (!move_over(held, keep_old_as)) {
            remove_file(held);
            return give_up();
        }
    }
    if (!move_over(temporary, target)) {
        // The former file is still in place: the backup goes back to what it was.
        if (!former_backup.isEmpty())
            move_over(former_backup, keep_old_as);
        else if (keeping)
            remove_file(keep_old_as);
        remove_file(temporary);
        return false;
    }
    if (!former_backup.isEmpty()) remove_file(former_backup);
    const bool synced = !keeping || sync_folder_of(keep_old_as);
    return sync_folder_of(target) && synced;
}

QString replaced_file(const QString& path) {
    return final_path(path);
}

void remove_own_temporaries(const QString& file) {
    const QFileInfo info(file);
    const QString name = info.fileName();
    const QDir folder = info.absoluteDir();
    const QStringList names = folder.entryList(QStringList{name + QStringLiteral(".*")},
                                               QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& entry : names) {
        if (is_own_temporary_name(entry, name)) remove_file(folder.filePath(entry));
    }
}

void set_file_step_hook(FileStepHook hook) {
    step_hook() = std::move(hook);
}

bool is_own_temporary_name(const QString& name, const QString& target_name) {
    if (!name.startsWith(target_name + TEMPORARY_MARK)) return false;
    static const QRegularExpression letters(
        QStringLiteral("^[A-Za-z0-9]{%1}$").arg(RANDOM_LETTERS));
    return letters.match(name.mid(target_name.size() + TEMPORARY_MARK.size())).hasMatch();
}

}  // namespace tessarine
