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
endfunction()
