#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "page_server/loopback_page_server.h"
#include "page_server/page_asset.h"

namespace tessellon {

// Holds one of the host's loopback servers (the page's, or the player frames') from its creation
// (port only) to the end of the process.
class PageServerComponent {
 public:
  explicit PageServerComponent(std::uint16_t port) : port_(port) {}

  // Starts serving the bundle, each answer under this content policy, its documents only to
  // requests with this query when one is given; the bind happens on the server's thread.
  void start(std::span<const PageAsset> bundle, std::string_view content_policy, std::string_view document_query = {});
  // Blocks until the bind outcome is known; false when it failed or never started.
  bool listening() const;

 private:
  std::uint16_t port_;
  std::unique_ptr<LoopbackPageServer> server_;
};

}  // namespace tessellon
