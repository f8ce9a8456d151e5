#pragma once
// What opens the tracking-consent overlay: whether the request was made at app start, and
// whether it is the first one. Both travel into the decision report.

#include <memory>
#include <string>

#include "navigation/content_params.h"
#include "navigation/overlay_params.h"

namespace TovanTemplates {

class IDFAAuthorizationOverlayParams : public TovanNavigation::OverlayParams {
 public:
  explicit IDFAAuthorizationOverlayParams(bool openedAtStart = false, bool isInitial = false,
                                          std::string contentType = TovanNavigation::CommonContentTypes::IDFAAuthorizationOverlay,
                                          bool ignoreCloseButton = false, bool showBackgroundImage = true,
                                          bool animationEnabled = true)
      : OverlayParams(std::move(contentType), ignoreCloseButton, showBackgroundImage, animationEnabled),
        OpenedAtStart(openedAtStart),
        IsInitial(isInitial) {}

  bool OpenedAtStart = false;  // the consent request was made at app start
  bool IsInitial = false;      // this is the first request

  [[nodiscard]] std::string ToString() const override {
    return "IDFAAuthorizationOverlayParams(" + ContentType + ", AtStart: " + (OpenedAtStart ? "True" : "False") +
           ", IsInitial: " + (IsInitial ? "True" : "False") + ")";
  }
};

using IDFAAuthorizationOverlayParamsPtr = std::shared_ptr<IDFAAuthorizationOverlayParams>;

}  // namespace TovanTemplates
