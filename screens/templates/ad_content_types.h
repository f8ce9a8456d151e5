#pragma once
// The content types the ads add to the framework's well-known ones (CommonContentTypes).

namespace TovanTemplates {

struct AdContentTypes {
  static constexpr const char* AdsNotReadyOverlay = "AdsNotReadyOverlay";
};

}  // namespace TovanTemplates
