# Whether each test may run in a network namespace of its own, with a private loopback: as root `unshare -n`,
# otherwise in a user namespace too (`unshare -rn`) where the kernel allows it. OWN_NETWORK is the command prefix that
# does it, or empty when neither works here (the tests that listen on fixed ports then take turns). Probed once.
set(OWN_NETWORK_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/../testing/harness/own-network.sh")
if(NOT DEFINED OWN_NETWORK)
  find_program(UNSHARE_EXECUTABLE unshare)
  set(own_network "")
  if(UNSHARE_EXECUTABLE)
    foreach(flags "-n" "-rn")
      execute_process(COMMAND "${UNSHARE_EXECUTABLE}" ${flags} sh "${OWN_NETWORK_SCRIPT}" true
        RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
      if(status EQUAL 0)
        message(STATUS "Tests on fixed ports run side by side, each with its own loopback (unshare ${flags})")
        set(own_network "${UNSHARE_EXECUTABLE};${flags};sh;${OWN_NETWORK_SCRIPT}")
        break()
      endif()
    endforeach()
  endif()
  if(NOT own_network)
    message(STATUS "No network namespaces here: tests on fixed ports take turns")
  endif()
  set(OWN_NETWORK "${own_network}" CACHE INTERNAL "Command prefix giving a test a loopback of its own")
endif()

# Runs test `name` in a loopback of its own, or, where there is none, one at a time with the other tests on fixed ports.
# Side by side, each such test counts as `cores` (default 2) of ctest's -j: a real window, a web engine and the fake
# Twitch each take a core's share, and a machine packed with more of them than it has cores stretches every wait.
# On a small machine (under 8 cores where this tree is configured) each counts half that: two journeys that mostly
# wait on the page's timers then still share its two cores.
execute_process(COMMAND nproc OUTPUT_VARIABLE configure_cores OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
function(on_own_loopback name)
  set(cores 2)
  if(ARGC GREATER 1)
    set(cores "${ARGV1}")
  endif()
  if(configure_cores AND configure_cores LESS 8)
    math(EXPR cores "(${cores} + 1) / 2")
  endif()
  if(NOT OWN_NETWORK)
    set_tests_properties("${name}" PROPERTIES RESOURCE_LOCK loopback_fixed_ports)
  else()
    set_tests_properties("${name}" PROPERTIES PROCESSORS "${cores}")
  endif()
endfunction()
