#pragma once

#include <gio/gio.h>

namespace tessellon {

// Request Header Fields Too Large, which libsoup's status list lacks.
inline constexpr unsigned kStatusHeadTooLarge = 431;

// Answers a request on a connection taken over from the HTTP server with a bodiless status and
// closes it, never reading the request's body. A short, bounded drain before the close lets
// a peer that is still sending read the answer instead of a reset; when many such answers are
// under way at once, later ones close at once. Takes over `stream` and the reference to `socket`.
void answer_and_close(GIOStream* stream, GSocket* socket, unsigned status);

}  // namespace tessellon
