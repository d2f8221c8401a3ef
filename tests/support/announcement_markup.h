#pragma once

namespace tessarine::test {

// The badges' markup before the message, as the panel's labels hold it.
inline const char* const IMPORTANT_PREFIX =
    "<span style='background-color: #ef4444; color: white;'>&nbsp;<b>重要</b>&nbsp;</span> "
    "<b style='color: #dc2626;'>";
inline const char* const NEW_PREFIX =
    "<span style='color: #f59e0b; font-weight: bold;'>【NEW!】</span> ";

}  // namespace tessarine::test
