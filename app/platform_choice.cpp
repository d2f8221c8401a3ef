#include "app/platform_choice.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace tessarine {

QByteArray choose_qpa_platform(const PlatformEnvironment& env) {
    if (!env.qt_qpa_platform.isEmpty() || env.platform_argument) return QByteArray();
    const bool wayland =
        !env.wayland_display.isEmpty() || env.xdg_session_type.toLower() == "wayland";
    // Without an X server to reach, xcb would not start at all; Wayland at least runs.
    if (!wayland || env.display.isEmpty()) return QByteArray();
    return QByteArrayLiteral("xcb");
}

bool lacks_display(const PlatformEnvironment& env) {
    // The argument wins over the variable; either may list platforms to try in turn.
    const QByteArray chosen = env.platform_argument ? env.platform_name : env.qt_qpa_platform;
    QList<QByteArray> names;
    for (const QByteArray& entry : chosen.split(';')) {
        const QByteArray name = entry.split(':').first().trimmed();  // options follow a colon
        if (!name.isEmpty()) names << name;
    }
    if (names.isEmpty()) names = {"xcb", "wayland"};  // Qt's own choice
    for (const QByteArray& name : names) {
        if (name == "xcb") {
            if (!env.display.isEmpty()) return false;
        } else if (name.startsWith("wayland")) {
            if (!env.wayland_display.isEmpty() || env.xdg_session_type.toLower() == "wayland")
                return false;
        } else {
            return false;
        }
    }
    return true;
}

namespace {

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QMutex held_messages_mutex;
QList<HeldMessage> held_messages;

void hold_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // Nothing has been taken yet (the instance lock comes later): ending here is safe.
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        std::fprintf(stderr, "tessarine: ディスプレイを開けません（Qt platform %s, DISPLAY=%s）\n",
                     platform.isEmpty() ? "default" : platform.constData(),
                     qgetenv("DISPLAY").constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    const QMutexLocker lock(&held_messages_mutex);
    held_messages.append({type, QByteArray(context.category), text});
}

}  // namespace

PlatformStartWatch::PlatformStartWatch() : previous_(qInstallMessageHandler(hold_message)) {}

PlatformStartWatch::~PlatformStartWatch() {
    end();
}

void PlatformStartWatch::end() {
    if (!active_) return;
    active_ = false;
    qInstallMessageHandler(previous_);
    QList<HeldMessage> messages;
    {
        const QMutexLocker lock(&held_messages_mutex);
        messages.swap(held_messages);
    }
    for (const HeldMessage& message : messages) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        previous_(message.type, context, message.text);
    }
}

}  // namespace tessarine
