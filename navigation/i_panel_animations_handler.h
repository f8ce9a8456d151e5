#pragma once
// A panel view that animates may hold popups back until its animations are over.

#include "platform/core/event.h"

namespace TovanNavigation {

class IPanelAnimationsHandler {
 public:
  virtual ~IPanelAnimationsHandler() = default;
  // Raised when the animations end; true when they were skipped.
  engine::Event<bool> AllAnimationsFinished;
  [[nodiscard]] virtual bool IsAnimationsFinished() = 0;
};

}  // namespace TovanNavigation
