#pragma once

#include "settings/settings.h"

namespace tessarine {

// Receives every live preview of the settings dialog: the clock manager, or a test double.
class PreviewTarget {
  public:
    virtual ~PreviewTarget() = default;
    virtual void apply_preview(const AppSettings& new_settings) = 0;
};

}  // namespace tessarine
