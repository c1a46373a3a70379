# Why a build tree must not become a package: a package is for users, so it talks to Twitch itself
# over TLS, carries no test flavour and reports no policy violations to a test service.

# Twitch's own host for each endpoint setting.
set(_tessellon_twitch_hosts
  TWITCH_ID_BASE "https://id.twitch.tv"
  TWITCH_API_BASE "https://api.twitch.tv"
  TWITCH_EVENTSUB_URL "wss://eventsub.wss.twitch.tv"
  TWITCH_PLAYER_BASE "https://player.twitch.tv"
  TWITCH_IMAGE_BASE "https://static-cdn.jtvnw.net")

# Sets `out` to the list of reasons, one line each, from the settings as the variables of the same
# names hold them; an empty list lets the tree be packaged.
function(tessellon_package_refusals out)
  set(reasons "")
  if(TESSELLON_AUTOMATION)
    list(APPEND reasons "it builds the automation flavour (TESSELLON_AUTOMATION=ON)")
  endif()
  if(TESSELLON_DEMO)
    list(APPEND reasons "it is the demo (TESSELLON_DEMO=ON)")
  endif()
  if(NOT "${TESSELLON_CSP_REPORT_URI}" STREQUAL "")
    list(APPEND reasons "its policies report to \"${TESSELLON_CSP_REPORT_URI}\" (TESSELLON_CSP_REPORT_URI)")
  endif()
  set(pairs ${_tessellon_twitch_hosts})
  while(pairs)
    list(POP_FRONT pairs setting origin)
    # The origin exactly, then nothing or a path: no port, no longer host name, no user part.
    string(REGEX REPLACE "([.])" "\\\\\\1" pattern "${origin}")
    if(NOT "${${setting}}" MATCHES "^${pattern}(/[^?#]*)?$")
      list(APPEND reasons "${setting} is \"${${setting}}\", not Twitch's ${origin}")
    endif()
  endwhile()
  set(${out} "${reasons}" PARENT_SCOPE)
endfunction()
