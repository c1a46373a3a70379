#include "app/startup/page_server_component.h"

#include <string>

namespace tessellon {

void PageServerComponent::start(std::span<const PageAsset> bundle, std::string_view content_policy,
                                std::string_view document_query) {
  server_ = std::make_unique<LoopbackPageServer>(bundle, port_, ServerLimits{}, std::string(content_policy),
                                                 std::string(document_query));
  server_->start();
}

bool PageServerComponent::listening() const { return server_ && server_->wait_until_bound(); }

}  // namespace tessellon
