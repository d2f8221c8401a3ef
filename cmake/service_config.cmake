# Checks the build's service values. The messages never echo them: the secret must not
# reach a build log.

# The address in the variable NAME becomes a C++ string literal and is asked over the
# network: https, or plain http only to this machine (a test's server). With EMPTY_OK an
# empty value passes (no request is made).
function(tessarine_check_service_address name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "EMPTY_OK" "" "")
  set(address "${${name}}")
  if(arg_EMPTY_OK AND address STREQUAL "")
    return()
  endif()
  if(NOT address MATCHES "^https?://[^\"\\\\ \t]+$")
    message(FATAL_ERROR
      "${name} must be an http(s) address without quotes, backslashes or blanks")
  endif()
  # The host must end where the address says so, so that neither 127.0.0.1.example.org
  # nor user information (127.0.0.1@example.org) passes as loopback.
  set(octet "[0-9][0-9]?[0-9]?")
  set(loopback "(127\\.${octet}\\.${octet}\\.${octet}|localhost|\\[::1\\])")
  if(NOT address MATCHES "^https://" AND NOT address MATCHES "^http://${loopback}(:[0-9]+)?(/.*)?$")
    message(FATAL_ERROR "${name} must be an https address; http only to a loopback address")
  endif()
endfunction()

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
  # The address carries the API secret.
  tessarine_check_service_address(TESSARINE_GA4_ENDPOINT)
endfunction()

# The announcement service's reply becomes rich text and link buttons in the dialog: it
# must come from the publisher, not from whoever sits on the network.
function(tessarine_check_announcements_config)
  tessarine_check_service_address(TESSARINE_ANNOUNCEMENTS_URL EMPTY_OK)
endfunction()
