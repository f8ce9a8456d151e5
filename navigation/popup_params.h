#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "navigation/content_params.h"

namespace engine {
class GameObject;
}

namespace TovanNavigation {

// A popup is known by its content type: two records of one concrete type are equal when their
// content types are.
class PopupParams : public ContentParams {
 public:
  PopupParams() = default;
  explicit PopupParams(std::string contentType, NavigationType navigationType = NavigationType::Queue,
                       bool forceShow = false, bool showBackgroundImage = true)
      : ContentParams(std::move(contentType)),
        NavigationType(navigationType),
        ForceShow(forceShow),
        ShowBackgroundImage(showBackgroundImage) {}

  TovanNavigation::NavigationType NavigationType = NavigationType::Queue;
  // At the front of the wait list, it opens even where the panel's black list would hold it.
  bool ForceShow = false;
  bool ShowBackgroundImage = true;  // for views; the managers do not read it
  std::int32_t SortingOrder = 0;    // set by the manager when the popup opens

  [[nodiscard]] bool Equals(const PopupParams* other) const {
    return other == this || (other != nullptr && other->ContentType == ContentType);
  }
  // Object-level equality: the same concrete record type as well.
  [[nodiscard]] bool EqualsObject(const ContentParams* other) const {
    const auto* popup = dynamic_cast<const PopupParams*>(other);
    return popup != nullptr && typeid(*popup) == typeid(*this) && Equals(popup);
  }
  [[nodiscard]] std::size_t HashCode() const { return std::hash<std::string>{}(ContentType); }

  [[nodiscard]] std::string ToString() const override;
};

using PopupParamsPtr = std::shared_ptr<PopupParams>;

class AsyncPopupParams : public PopupParams {
 public:
  static constexpr const char* kDefaultLoadingOverlay = "LoadingOverlay";
  using OpeningAnimation = std::function<void(engine::GameObject&, std::function<void()>)>;

  explicit AsyncPopupParams(std::string contentType, std::int32_t waitTimeInSeconds = -1, bool showLoadingOverlay = true,
                            std::string loadingOverlayContentType = {}, TovanNavigation::NavigationType navigationType = NavigationType::Queue,
                            OpeningAnimation customOpeningAnimation = {}, bool forceShow = false)
      : PopupParams(std::move(contentType), navigationType, forceShow, true),
        WaitTimeInSeconds(waitTimeInSeconds),
        ShowLoadingOverlay(showLoadingOverlay),
        LoadingOverlayContentType(loadingOverlayContentType.empty() ? kDefaultLoadingOverlay
                                                                    : std::move(loadingOverlayContentType)) {
    (void)customOpeningAnimation;  // accepted, not kept
  }
  // A wrapper of a plain record: its content type, force-show and waiting; not its callbacks.
  explicit AsyncPopupParams(const PopupParams& popupParams, std::int32_t waitTimeInSeconds = -1)
      : PopupParams(popupParams.ContentType, popupParams.NavigationType, popupParams.ForceShow, true),
        WaitTimeInSeconds(waitTimeInSeconds) {}

  std::int32_t WaitTimeInSeconds = -1;  // -1: no limit
  bool ShowLoadingOverlay = true;
  std::string LoadingOverlayContentType = kDefaultLoadingOverlay;

  [[nodiscard]] std::string ToString() const override;
};

using AsyncPopupParamsPtr = std::shared_ptr<AsyncPopupParams>;

}  // namespace TovanNavigation
