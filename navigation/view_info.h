#pragma once
// ViewInfo: an entry of the popup wait list: parameters to open with, or a restore with its
// arguments. Entries are equal when their parameters are (the same content type).

#include <any>
#include <memory>
#include <string>

#include "navigation/popup_params.h"

namespace TovanNavigation {

struct ViewInfo {
  PopupParamsPtr Params;
  bool Restore = false;
  std::any RestoreArgs;

  [[nodiscard]] static ViewInfo CreateOpenInfo(PopupParamsPtr parameters) { return {std::move(parameters), false, {}}; }

  friend bool operator==(const ViewInfo& a, const ViewInfo& b) {
    if (a.Params == nullptr || b.Params == nullptr) return a.Params == b.Params;
    return a.Params->Equals(b.Params.get());
  }
};

}  // namespace TovanNavigation
