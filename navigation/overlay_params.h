#pragma once

#include <memory>

#include "navigation/content_params.h"

namespace TovanNavigation {

class OverlayParams : public ContentParams {
 public:
  OverlayParams() = default;
  explicit OverlayParams(std::string contentType, bool ignoreCloseButton = false, bool showBackgroundImage = true,
                         bool animationEnabled = true)
      : ContentParams(std::move(contentType)),
        IgnoreCloseButton(ignoreCloseButton),
        ShowBackgroundImage(showBackgroundImage),
        AnimationEnabled(animationEnabled) {}

  bool IgnoreCloseButton = false;    // for views; the managers do not read it
  bool ShowBackgroundImage = true;   // for views; the managers do not read it
  bool AnimationEnabled = true;      // whether the overlay scales in and out

  [[nodiscard]] std::string ToString() const override { return "OverlayParams(" + ContentType + ")"; }
};

class LoadingOverlayParams : public OverlayParams {
 public:
  explicit LoadingOverlayParams(bool animationEnabled = true)
      : OverlayParams(CommonContentTypes::LoadingOverlay, false, true, animationEnabled) {}
};

using OverlayParamsPtr = std::shared_ptr<OverlayParams>;

}  // namespace TovanNavigation
