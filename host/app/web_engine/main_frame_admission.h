#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessellon {

// Which documents the main frame may show: only those the host loads itself (the first document,
// the page server's root, a reload after a loss). Each load the host starts admits one main-frame
// response for its address; any other main-frame navigation, to our own origin included, is
// refused, so no script or frame can replace or reset the page.
class MainFrameAdmission {
 public:
  // With `driver_navigates`, a WebDriver session may also move the main frame between our own
  // documents (the automation flavour's test documents); nothing else changes.
  explicit MainFrameAdmission(bool driver_navigates = false) : driver_navigates_(driver_navigates) {}

  // The host is about to load `uri` in the main frame; replaces any load still expected.
  void expect(std::string uri);

  // A main-frame response for `uri` has arrived: whether to show it.
  bool admit(std::string_view uri);

  // The main frame has committed to a document at `uri`: whether it is one admitted above. Some
  // documents ("about:blank", "data:" addresses) never come with a response to decide on; this
  // catches them after the fact.
  bool committed(std::string_view uri);

  // A load the host started has not yet had its document admitted: what commits meanwhile (the
  // document of an earlier load) is not that load's.
  bool expecting() const { return expected_.has_value(); }

 private:
  bool driver_navigates_;
  std::optional<std::string> expected_;  // normalised
  std::optional<std::string> admitted_;  // normalised
};

}  // namespace tessellon
