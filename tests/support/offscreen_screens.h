#pragma once

#include <qpa/qplatformnativeinterface.h>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScreen>
#include <QTest>

namespace tessarine::test {

inline QJsonObject screen(const char* name, int x, int width, int height) {
    return QJsonObject{{"name", name}, {"x", x}, {"y", 0}, {"width", width}, {"height", height}};
}

// Replaces the offscreen platform's screens while the program runs (links Qt6::GuiPrivate).
// Qt orders them by name; the first is the primary one.
inline bool set_screens(const QJsonArray& screens) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    using SetConfiguration = void (*)(const QJsonObject&, QPlatformNativeInterface*);
    auto set = reinterpret_cast<SetConfiguration>(
        native->nativeResourceForIntegration("setConfiguration"));
    if (!set) return false;
    set(QJsonObject{{"screens", screens}}, native);
    return QGuiApplication::screens().size() == screens.size();
}

}  // namespace tessarine::test
