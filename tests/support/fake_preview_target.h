#pragma once

#include "dialog/preview_target.h"

#include <vector>

namespace tessarine::test {

// Records every preview instead of showing it.
class FakePreviewTarget : public PreviewTarget {
  public:
    void apply_preview(const AppSettings& new_settings) override {
        previews.push_back(new_settings);
    }
    std::vector<AppSettings> previews;
};

}  // namespace tessarine::test
