#include "app/clock_manager.h"
#include "settings/json_reader.h"
#include "settings/settings_file.h"

#include "support/widget_test_main.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace tessarine;

namespace {

// A manager on a fixed clock, so two managers show comparable texts. The constructor's
// build cannot reach these overrides; `settle` restyles once construction is over.
class FixedTimeManager : public ClockManager {
  public:
    QDateTime now_utc() const override {
        return QDateTime(QDate(2025, 1, 15), QTime(3, 4, 5), Qt::UTC);
    }
    std::optional<QTimeZone> local_zone() const override { return QTimeZone(9 * 3600); }
    void settle() { apply_preview(settings); }
};

// Everything a user sees of the overlays, normal and faded.
QStringList snapshot(FixedTimeManager& manager) {
    manager.settle();
    QStringList seen;
    for (ClockWindow* w : manager.windows) {
        seen << w->monitor_idx_str << w->target_screen->name() << w->label->text()
             << QString::number(w->label->font().pointSize()) << w->label->font().family()
             << w->label->styleSheet() << QString::number(int(w->label->alignment()))
             << w->bg_color_obj.name(QColor::HexArgb) << QString::number(w->border_radius)
             << QString::number(int(w->windowFlags())) << QString::number(w->isVisible());
        seen << QStringLiteral("%1,%2 %3x%4")
                    .arg(w->x())
                    .arg(w->y())
                    .arg(w->width())
                    .arg(w->height());
        w->is_hovering = true;
        w->apply_style();
        seen << w->label->styleSheet() << w->bg_color_obj.name(QColor::HexArgb);
        w->is_hovering = false;
        w->apply_style();
    }
    return seen;
}

enum class Kind { Bool, Int, Text, Any, Object, Array };

struct Member {
    const char* name;
    Kind kind;
    int level;  // 0: top level, 1: display record "0", 2: its first clock
};

const Member MEMBERS[] = {
    {"monitor", Kind::Any, 0},
    {"autostart", Kind::Bool, 0},
    {"stay_on_top", Kind::Bool, 0},
    {"hover_fade", Kind::Bool, 0},
    {"hover_bg_opacity", Kind::Int, 0},
    {"hover_text_opacity", Kind::Int, 0},
    {"client_id", Kind::Any, 0},
    {"monitors", Kind::Object, 0},
    {"last_announcement_check", Kind::Text, 0},
    {"announcements", Kind::Array, 0},
    {"position", Kind::Text, 1},
    {"margin_x", Kind::Int, 1},
    {"margin_y", Kind::Int, 1},
    {"bg_color", Kind::Text, 1},
    {"bg_opacity", Kind::Int, 1},
    {"text_color", Kind::Text, 1},
    {"font_size", Kind::Int, 1},
    {"border_radius", Kind::Int, 1},
    {"padding", Kind::Int, 1},
    {"text_alignment", Kind::Text, 1},
    {"show_seconds", Kind::Bool, 1},
    {"use_24hour", Kind::Bool, 1},
    {"line_break", Kind::Bool, 1},
    {"swap_date_time", Kind::Bool, 1},
    {"date_format", Kind::Text, 1},
    {"day_format", Kind::Text, 1},
    {"separator", Kind::Text, 1},
    {"clocks", Kind::Array, 1},
    {"label", Kind::Text, 2},
    {"timezone", Kind::Text, 2},
    {"offset_hours", Kind::Int, 2},
    {"show_date", Kind::Bool, 2},
};

// Values of every JSON type, numbers beyond every range among them.
const char* const VALUES[] = {
    "null",   "true",      "false",       "0",          "-1",
    "100000", "1.5",       "1e400",       "2147483648", "-9e18",
    "\"\"",   "\"x\"",     "\"\\ufeff\"", "[]",         "[1, \"x\", null]",
    "{}",     "{\"a\": 1}"};

bool same_kind(Kind kind, const Json& value) {
    switch (kind) {
        case Kind::Bool:
            return value.is_boolean();
        case Kind::Int:
            // A number beyond the int range reads as the fallback, like a wrong type.
            return value.is_number() && std::fabs(value.get<double>()) <= 2147483647.0;
        case Kind::Text:
            return value.is_string();
        case Kind::Object:
            return value.is_object();
        case Kind::Array:
            return value.is_array() && !value.empty();  // an empty list reads as absent
        case Kind::Any:
            return false;
    }
    return false;
}

// A full file, every member present with a valid value other than its default.
Json valid_file() {
    Json clock = DEFAULT_CLOCK_ENTRY.data;
    clock["label"] = "NY";
    clock["timezone"] = "custom";
    clock["offset_hours"] = -5;
    Json display = DEFAULT_MONITOR_SETTINGS.data;
    display["clocks"] = Json::array({clock});
    display["font_size"] = 30;
    display["position"] = "top-left";
    display["bg_color"] = "#102030";
    Json file = DEFAULT_SETTINGS.data;
    file["client_id"] = "hostile";
    file["monitor"] = "0";
    file["hover_bg_opacity"] = 40;
    file["monitors"] = Json::object({{"0", display}});
    return file;
}

Json& member_parent(Json& file, int level) {
    if (level == 0) return file;
    if (level == 1) return file["monitors"]["0"];
    return file["monitors"]["0"]["clocks"][0];
}

}  // namespace

class TestHostileSettings : public QObject {
    Q_OBJECT

  private slots:
    // Every member of the three records with values of every other type and out of
    // range: the program starts, shows what the member's fallback shows, and goes on.
    void every_member_with_hostile_values_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QByteArray>("value");
        for (const Member& m : MEMBERS) {
            for (const char* v : VALUES)
                QTest::newRow(qPrintable(QStringLiteral("%1 = %2").arg(m.name, v)))
                    << QString::fromLatin1(m.name) << QByteArray(v);
        }
    }
    void every_member_with_hostile_values() {
        QFETCH(QString, member);
        QFETCH(QByteArray, value);
        const Member* m = nullptr;
        for (const Member& candidate : MEMBERS)
            if (member == QLatin1String(candidate.name)) m = &candidate;
        QVERIFY(m);
        const std::optional<Json> parsed = parse_json_text(value.toStdString());
        QVERIFY(parsed);
        const Json hostile_value = *parsed;

        Json hostile = valid_file();
        member_parent(hostile, m->level)[m->name] = hostile_value;
        QVERIFY(save_settings(AppSettings(hostile)));
        FixedTimeManager manager;
        const QStringList seen = snapshot(manager);
        QCOMPARE(manager.windows.size(), 1);
        ClockWindow* w = manager.windows.first();
        QVERIFY(w->isVisible());
        // A margin that reaches past the screen puts the whole window off it (placement is
        // not clamped): nothing of it is on show, and nothing is laid out.
        const bool off_screen = member.startsWith("margin_") && value == "100000";
        QCOMPARE(w->label->text().isEmpty(), off_screen);
        QVERIFY(w->label->font().pointSize() >= 10 && w->label->font().pointSize() <= 150);
        QVERIFY(w->target_screen->geometry().contains(w->geometry()) || off_screen);
        manager.update_all_clocks();  // a tick
        QCOMPARE(w->label->text().isEmpty(), off_screen);

        // A value of another type reads exactly as the member's absence.
        if (!same_kind(m->kind, hostile_value)) {
            Json absent = valid_file();
            member_parent(absent, m->level).erase(m->name);
            QVERIFY(save_settings(AppSettings(absent)));
            FixedTimeManager reference;
            QCOMPARE(seen, snapshot(reference));
        }
    }
};

TESSARINE_WIDGET_TEST_MAIN(TestHostileSettings)

#include "test_hostile_settings.moc"
