#pragma once

#include "bridge/command_result.h"
#include "bridge/launch_channels/channel_arguments.h"

namespace tessellon::bridge {

// The channels that launches have named and the page has not taken yet. Kept for the page until
// it asks, so that a page still starting or signing in misses none. Main thread only.

// Adds a launch's channels to those waiting; a login already waiting is not added twice. Past a
// hundred waiting logins (far more than the grid holds) further ones are reported on standard
// error and left out, as are rejected arguments past twenty.
void queue_launch_channels(const ChannelArguments& channels);

// take_launch_channels: replies {"logins": [...], "rejected": [...]} with everything waiting,
// which is then no longer waiting. Rejected arguments are cut to a length the page can show.
CommandResult take_launch_channels();

}  // namespace tessellon::bridge
