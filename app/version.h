#pragma once

namespace tessarine {

// The project version of the top-level CMakeLists.txt.
inline constexpr char APP_VERSION[] = TESSARINE_APP_VERSION;

}  // namespace tessarine
