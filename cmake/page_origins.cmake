# Where the host serves the page and the player frames: two loopback listeners on the same name, so
# that the frames are of another origin than the page while Twitch's `parent` stays "localhost".
set(TESSELLON_PAGE_PORT 1420)
set(TESSELLON_PLAYER_FRAME_PORT 1421)
set(TESSELLON_PAGE_ORIGIN "http://localhost:${TESSELLON_PAGE_PORT}")
set(TESSELLON_PLAYER_FRAME_ORIGIN "http://localhost:${TESSELLON_PLAYER_FRAME_PORT}")
