# Fails when a host module includes a header from a module it must not depend on:
#   - the bridge and the page server never include from the program (app/), which composes them;
#   - the leaves (origins/, gobject/) include from no other host module.
# Usage: cmake -DHOST_DIR=<the host folder> -P include_floors.cmake
if(NOT IS_DIRECTORY "${HOST_DIR}")
  message(FATAL_ERROR "HOST_DIR is not a directory: \"${HOST_DIR}\"")
endif()

file(GLOB children RELATIVE "${HOST_DIR}" "${HOST_DIR}/*")
set(modules "")
foreach(child IN LISTS children)
  if(IS_DIRECTORY "${HOST_DIR}/${child}")
    list(APPEND modules "${child}")
  endif()
endforeach()

set(leaves origins gobject)
set(offences "")

# Records every include in `module` of a header under one of `forbidden` (written as from host/,
# or relative with leading "../").
function(check_module module forbidden)
  if(NOT IS_DIRECTORY "${HOST_DIR}/${module}")
    message(FATAL_ERROR "no module \"${module}\" under ${HOST_DIR}")
  endif()
  list(JOIN forbidden "|" alternatives)
  file(GLOB_RECURSE sources RELATIVE "${HOST_DIR}" "${HOST_DIR}/${module}/*")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(h|hpp|c|cc|cpp|in)$")
      continue()
    endif()
    file(STRINGS "${HOST_DIR}/${source}" lines
         REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](\\.\\./)*(${alternatives})/")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      list(APPEND offences "${source}: ${line}")
    endforeach()
  endforeach()
  set(offences "${offences}" PARENT_SCOPE)
endfunction()

check_module(bridge "app")
check_module(page_server "app")
foreach(leaf IN LISTS leaves)
  set(others ${modules})
  list(REMOVE_ITEM others "${leaf}")
  check_module("${leaf}" "${others}")
endforeach()

if(offences)
  list(JOIN offences "\n  " text)
  message(FATAL_ERROR "includes across the host's floors:\n  ${text}")
endif()
message(STATUS "host include floors kept")
