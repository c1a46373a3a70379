#pragma once

namespace tessellon {

// Raises the soft limit on open files to the hard limit. Desktops start programs with a soft
// limit of 1024, far below what the kernel allows; a burst of connections to the page server
// must not leave the bridge's commands without descriptors. A failure leaves the limit as it was.
void raise_open_file_limit();

}  // namespace tessellon
