#include "app/startup/page_server_component.h"

namespace tessellon {

void PageServerComponent::start(std::span<const PageAsset> bundle) {
  server_ = std::make_unique<LoopbackPageServer>(bundle, port_);
  server_->start();
}

bool PageServerComponent::listening() const { return server_ && server_->wait_until_bound(); }

}  // namespace tessellon
