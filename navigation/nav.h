#pragma once
// Nav: the static way to the three managers of the UI scene, and the back-button policy.

#include "platform/core/component.h"
#include "platform/core/date_time.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"

namespace TovanNavigation {

class PanelManager;
class PopupManager;
class OverlayManager;

// The scene component that carries the three managers' references (set in the template; the
// lookups of Nav do not use them).
class ZanNavigation : public engine::Component {
 public:
  engine::Ref<TovanNavigation::PanelManager> PanelManager;
  engine::Ref<TovanNavigation::PopupManager> PopupManager;
  engine::Ref<TovanNavigation::OverlayManager> OverlayManager;
};

class Nav : public ZanNavigation {
 public:
  // The cached manager, searched for in the current world when none is cached or it was destroyed;
  // null when the scene has none.
  [[nodiscard]] static TovanNavigation::PopupManager* Popup();
  [[nodiscard]] static TovanNavigation::PanelManager* Panel();
  [[nodiscard]] static TovanNavigation::OverlayManager* Overlay();

  // The back button: closes a closable popup; off the main menu it changes to "MainMenuPanel";
  // on it, a second press within one second quits the application.
  static void HandleEscapeButton();
  // Forgets the cached managers and the last back press: the state at process start. For tests.
  static void ResetForTesting();

  static void DescribeTemplate(engine::ComponentFields<Nav>& f);

 private:
  static inline engine::Ref<TovanNavigation::PopupManager> _popup;
  static inline engine::Ref<TovanNavigation::PanelManager> _panel;
  static inline engine::Ref<TovanNavigation::OverlayManager> _overlay;
  static inline engine::DateTime _lastQuitRequested = engine::DateTime::MinValue();
};

}  // namespace TovanNavigation
