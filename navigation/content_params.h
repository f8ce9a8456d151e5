#pragma once
// The records and names the navigation framework shares: the parameters that open a content, the
// well-known content types, and the framework's enumerations.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace TovanNavigation {

// How a popup waits for its turn.
enum class NavigationType : std::uint8_t { Queue = 0, Stack = 1 };
// A screen edge for views that need one; nothing in the framework reads it.
enum class LocationType : std::uint8_t { Bottom = 0, Left = 1, Top = 2, Right = 3 };

struct CommonContentTypes {
  static constexpr const char* MainMenuPanel = "MainMenuPanel";
  static constexpr const char* UpdateRequiredPopup = "UpdateRequiredPopup";
  static constexpr const char* LoadingOverlay = "LoadingOverlay";
  static constexpr const char* NoInternetOverlay = "NoInternetOverlay";
  static constexpr const char* IDFAAuthorizationOverlay = "IDFAAuthorizationOverlay";
};

// What opens a content. Records are shared: the manager keeps the active one, the view the one
// it was opened with; derived records carry what their views need.
class ContentParams {
 public:
  ContentParams() = default;
  explicit ContentParams(std::string contentType) : ContentType(std::move(contentType)) {}
  virtual ~ContentParams() = default;

  std::string ContentType;
  // Called by the view after it has closed, with the view's IsSuccess.
  std::function<void(bool)> CloseCallback;
  // Called by the view after it has opened.
  std::function<void()> OpenCallback;

  // The record as the managers' logs show it.
  [[nodiscard]] virtual std::string ToString() const { return "ContentParams(" + ContentType + ")"; }
};

using ContentParamsPtr = std::shared_ptr<ContentParams>;

}  // namespace TovanNavigation
