# The content security policies of the page and of the player frames, built from the compiled-in
# Twitch and emote service endpoints, so that a build pointed at another Twitch (the fake one of the tests) gets its own.
# The page carries its policy twice: as the page server's header and as a meta element in the document
# (the first document comes from the private scheme). A meta element cannot carry frame-ancestors or a
# report address, so those are in the header only.

include("${CMAKE_CURRENT_LIST_DIR}/page_origins.cmake")
set(TESSELLON_CSP_REPORT_URI "" CACHE STRING
  "Where both policies report violations (test builds: the fake Twitch's /csp-report); empty for none")

function(_tessellon_origin url out)
  string(REGEX MATCH "^[A-Za-z][A-Za-z0-9+.-]*://[^/?#]+" origin "${url}")
  if(NOT origin)
    message(FATAL_ERROR "not an absolute URL for the content policy: \"${url}\"")
  endif()
  set(${out} "${origin}" PARENT_SCOPE)
endfunction()

_tessellon_origin("${TWITCH_ID_BASE}" _id)
_tessellon_origin("${TWITCH_API_BASE}" _api)
_tessellon_origin("${TWITCH_EVENTSUB_URL}" _eventsub)
_tessellon_origin("${TWITCH_PLAYER_BASE}" _player)
_tessellon_origin("${TWITCH_IMAGE_BASE}" _image)
set(_connect "${_id}" "${_api}" "${_eventsub}")
set(_images "${_image}")
# The emote services: their APIs are read from the page, their images drawn in its chat. The player frames
# show none of them and get none.
foreach(_service SEVENTV BTTV FFZ)
  _tessellon_origin("${${_service}_API_BASE}" _service_api)
  _tessellon_origin("${${_service}_IMAGE_BASE}" _service_image)
  list(APPEND _connect "${_service_api}")
  list(APPEND _images "${_service_image}")
endforeach()
list(REMOVE_DUPLICATES _connect)
list(JOIN _connect " " _connect)
list(REMOVE_DUPLICATES _images)
list(JOIN _images " " _images)

set(_page_common
  "default-src 'none'"
  "script-src 'self'"
  "style-src 'self'"
  "connect-src ${_connect}"
  "img-src 'self' ${_images}"
  "frame-src ${TESSELLON_PLAYER_FRAME_ORIGIN}"
  "media-src data:"
  "base-uri 'none'"
  "form-action 'none'"
  "object-src 'none'")
# Twitch's embed script may style what it builds with style attributes: harmless in a frame that holds
# nothing and may reach only the player host.
set(_frame
  "default-src 'none'"
  "script-src 'self' ${_player}"
  "frame-src ${_player}"
  "connect-src ${_player}"
  "style-src 'self' 'unsafe-inline'"
  "base-uri 'none'"
  "form-action 'none'"
  "object-src 'none'"
  "frame-ancestors ${TESSELLON_PAGE_ORIGIN}")
set(_page_header ${_page_common} "frame-ancestors 'none'")
if(TESSELLON_CSP_REPORT_URI)
  list(APPEND _page_header "report-uri ${TESSELLON_CSP_REPORT_URI}")
  list(APPEND _frame "report-uri ${TESSELLON_CSP_REPORT_URI}")
endif()
list(JOIN _page_common "; " TESSELLON_PAGE_POLICY_META)
list(JOIN _page_header "; " TESSELLON_PAGE_POLICY)
list(JOIN _frame "; " TESSELLON_PLAYER_FRAME_POLICY)
