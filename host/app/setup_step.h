#pragma once

#include <cstdint>
#include <memory>

namespace tessellon {

class Application;
class PageServerComponent;

// Points the main window at the loopback page server once our own server listens.
class SetupStep {
 public:
  SetupStep(std::shared_ptr<const PageServerComponent> server, std::uint16_t port)
      : server_(std::move(server)), port_(port) {}
  void run(Application& app) const;

 private:
  std::shared_ptr<const PageServerComponent> server_;
  std::uint16_t port_;
};

}  // namespace tessellon
