#pragma once

#include <functional>
#include <string_view>

#include <webkit2/webkit2.h>

#include "app/page_recovery/recovery_limits.h"

namespace tessellon {

// What differs between the product and the build that WebDriver may drive.
struct Flavour {
  bool single_instance_guard;
  bool controlled_by_automation;
  // The remote inspector is how WebDriver talks to the web view; the product never opens it.
  bool keep_inspector_environment;
  // The product keeps the compiled-in limits; tests of recovery shorten them.
  RecoveryLimits recovery_limits;
  // Whether this process and those it starts may write a core file.
  bool core_dumps;
  // Appended to the product's identifier: a test build keeps its own data directories and keyring
  // items, so that it never reads or replaces a user's.
  std::string_view identifier_suffix;
  // Called once the web context exists; main_view yields the main window's web view, or null
  // once it is gone, and may be kept for as long as the context lives.
  std::function<void(WebKitWebContext*, std::function<WebKitWebView*()> main_view)> configure_context;
};

const Flavour& build_flavour();

}  // namespace tessellon
