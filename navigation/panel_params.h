#pragma once

#include <memory>

#include "navigation/content_params.h"
#include "platform/core/ref.h"

namespace engine {
class Image;
}

namespace TovanNavigation {

class PanelParams : public ContentParams {
 public:
  PanelParams() = default;
  explicit PanelParams(std::string contentType) : ContentParams(std::move(contentType)) {}

  // An image for a panel's transition; the framework does not use it.
  engine::Ref<engine::Image> TransitionImage;

  // A member-wise copy (same content type, callbacks and references); derived records keep their
  // derived fields by overriding it.
  [[nodiscard]] virtual std::shared_ptr<PanelParams> CreateShallowCopy() const {
    return std::make_shared<PanelParams>(*this);
  }
  [[nodiscard]] std::string ToString() const override { return "PanelParams(" + ContentType + ")"; }
};

using PanelParamsPtr = std::shared_ptr<PanelParams>;

}  // namespace TovanNavigation
