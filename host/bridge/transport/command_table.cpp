/*
 * Maps a command name to its function through a chain of exact, case-sensitive comparisons. Each
 * match returns, so done is used by one branch only and the refusal at the end is reached just by
 * unknown names.
 */
#include "bridge/transport/command_table.h"

#include <string>

#include "bridge/launch_channels/launch_channels.h"
#include "bridge/network_stats/network_stats_commands.h"
#include "bridge/token_store/token_store.h"
#include "bridge/url_opener/url_opener.h"

namespace tessellon::bridge {

void dispatch_command(std::string_view name, const nlohmann::json& args, ReplyCallback done) {
  if (name == "get_all_network_stats") return get_all_network_stats(std::move(done));
  if (name == "get_network_stats") return get_network_stats(std::move(done));
  // open_url hands back its result directly, so done is called here.
  if (name == "plugin:opener|open_url") return done(open_url(args));
  if (name == "get_stored_token") return get_stored_token(args, std::move(done));
  if (name == "set_stored_token") return set_stored_token(args, std::move(done));
  if (name == "remove_stored_token") return remove_stored_token(args, std::move(done));
  if (name == "take_launch_channels") return done(take_launch_channels());
  done(CommandResult::refuse("Command " + std::string(name) + " not found"));
}

}  // namespace tessellon::bridge
