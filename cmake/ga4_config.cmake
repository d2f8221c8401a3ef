# Checks the TESSARINE_GA4_* values. The messages never echo them: the secret must not
# reach a build log.
function(tessarine_check_ga4_config)
  string(REPEAT "[A-Z0-9]" 10 id_form)
  if(NOT TESSARINE_GA4_MEASUREMENT_ID MATCHES "^(G-${id_form})?$")
    message(FATAL_ERROR
      "TESSARINE_GA4_MEASUREMENT_ID must be empty or G- and 10 upper-case letters or digits")
  endif()
  string(REPEAT "[-_A-Za-z0-9]" 22 secret_form)
  if(NOT TESSARINE_GA4_API_SECRET MATCHES "^(${secret_form})?$")
    message(FATAL_ERROR "TESSARINE_GA4_API_SECRET must be empty or 22 letters, digits, - or _")
  endif()
  # It becomes a C++ string literal.
  if(NOT TESSARINE_GA4_ENDPOINT MATCHES "^https?://[^\"\\\\ \t]+$")
    message(FATAL_ERROR
      "TESSARINE_GA4_ENDPOINT must be an http(s) address without quotes, backslashes or blanks")
  endif()
  # The address carries the API secret: plain http only to this machine (a test's server).
  # The host must end where the address says so, so that neither 127.0.0.1.example.org
  # nor user information (127.0.0.1@example.org) passes as loopback.
  set(octet "[0-9][0-9]?[0-9]?")
  set(loopback "(127\\.${octet}\\.${octet}\\.${octet}|localhost|\\[::1\\])")
  if(NOT TESSARINE_GA4_ENDPOINT MATCHES "^https://"
     AND NOT TESSARINE_GA4_ENDPOINT MATCHES "^http://${loopback}(:[0-9]+)?(/.*)?$")
    message(FATAL_ERROR
      "TESSARINE_GA4_ENDPOINT must be an https address; http only to a loopback address")
  endif()
endfunction()
