# The demo build's clips, made by the demo service's own maker at build time (ffmpeg), never committed: one look per
# grid channel. scripts/run-demo.sh starts the service with them.
find_program(NODE_EXECUTABLE node REQUIRED)
set(TESSELLON_DEMO_CLIP_DIR "${CMAKE_BINARY_DIR}/demo-clips")
file(GLOB _demo_sources CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/testing/demo/*.mjs" "${CMAKE_SOURCE_DIR}/testing/fake-twitch/player-clip.mjs"
  "${CMAKE_SOURCE_DIR}/testing/world/fixtures.mjs")
add_custom_command(
  OUTPUT "${TESSELLON_DEMO_CLIP_DIR}.stamp"
  COMMAND "${NODE_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/testing/demo/cli.mjs" --make-clips --clips "${TESSELLON_DEMO_CLIP_DIR}"
  COMMAND "${CMAKE_COMMAND}" -E touch "${TESSELLON_DEMO_CLIP_DIR}.stamp"
  DEPENDS ${_demo_sources}
  COMMENT "Making the demo's video clips"
  VERBATIM)
add_custom_target(demo_clips ALL DEPENDS "${TESSELLON_DEMO_CLIP_DIR}.stamp")
