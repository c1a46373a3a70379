#include "app/startup/page_server_component.h"

#include <string>

namespace tessellon {

void PageServerComponent::start(std::span<const PageAsset> bundle, std::string_view content_policy) {
  server_ = std::make_unique<LoopbackPageServer>(bundle, port_, ServerLimits{}, std::string(content_policy));
  server_->start();
}

bool PageServerComponent::listening() const { return server_ && server_->wait_until_bound(); }

}  // namespace tessellon
