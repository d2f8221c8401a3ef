// Fuzzed `monitor` values through display-target resolution. Input: one byte for the
// number of screens, one for the primary screen's position, then the JSON value.
#include "display/screen_targets.h"
#include "settings/json_reader.h"

#include <cstdint>
#include <cstdlib>

using namespace tessarine;

namespace {

void check(const Json* monitor, int screens, int primary) {
    const std::vector<DisplayTarget> targets = resolve_display_targets(monitor, screens, primary);
    if (screens == 0) {
        if (!targets.empty()) std::abort();
        return;
    }
    const bool all = monitor && monitor->is_string() && monitor->get<std::string>() == "all";
    if (targets.size() != (all ? std::size_t(screens) : 1u)) std::abort();
    for (const DisplayTarget& t : targets) {
        if (t.screen < 0 || t.screen >= screens) std::abort();
        if (t.key != QString::number(t.screen)) std::abort();
    }
    if (all) return;
    // A position in range selects that screen; anything else the primary one.
    const std::optional<long long> index =
        monitor ? monitor_value_as_index(*monitor) : std::optional<long long>(primary);
    const bool in_range = index && *index >= 0 && *index < screens;
    const int expected = in_range ? static_cast<int>(*index) : (primary < 0 ? 0 : primary);
    if (targets.front().screen != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int screens = data[0] % 9;
    const int primary = data[1] % (screens + 1) - 1;  // -1: the primary screen is not listed
    const std::optional<Json> parsed =
        parse_json_text(std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));
    if (!parsed) return 0;
    check(&*parsed, screens, primary);
    check(nullptr, screens, primary);
    if (monitor_values_differ(&*parsed, &*parsed) || !monitor_values_differ(&*parsed, nullptr))
        std::abort();
    return 0;
}
