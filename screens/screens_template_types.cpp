/*
 * Fills a template registry with the names of the tween eases and of the screen components. The
 * three panels are registered with PanelView as their base, the other components without one.
 */
#include "screens/screens_template_types.h"

#include <string>
#include <utility>
#include <vector>

#include "navigation/panel_view.h"
#include "platform/resources/template_registry.h"
#include "platform/tween/ease.h"
#include "screens/currency_element.h"
#include "screens/game_over_panel.h"
#include "screens/in_game_panel.h"
#include "screens/loading_panel.h"
#include "screens/moving_coin_animator.h"
#include "screens/multiply_element.h"
#include "screens/rewarded_button.h"
#include "screens/success_words_element.h"

void RegisterScreensTemplateTypes(engine::TemplateRegistry& registry) {
  std::vector<std::pair<std::string, engine::Ease>> eases;
  // The cast needs ease values that run from 0 to kEaseCount - 1 without gaps. Names come from
  // EaseName, so the list follows the enum.
  for (int i = 0; i < engine::kEaseCount; ++i) {
    const auto ease = static_cast<engine::Ease>(i);
    eases.emplace_back(std::string(engine::EaseName(ease)), ease);
  }
  registry.Enum<engine::Ease>(std::move(eases));

  // The strings are the names templates refer to, so renaming one breaks the templates that use
  // it.
  registry.Component<LoadingPanel, TovanNavigation::PanelView>("LoadingPanel");
  registry.Component<InGamePanel, TovanNavigation::PanelView>("InGamePanel");
  registry.Component<GameOverPanel, TovanNavigation::PanelView>("GameOverPanel");
  registry.Component<SuccessWordsElement>("SuccessWordsElement");
  registry.Component<RewardedButton>("RewardedButton");
  registry.Component<MultiplyElement>("MultiplyElement");
  registry.Component<CurrencyElement>("CurrencyElement");
  registry.Component<MovingCoinAnimator>("MovingCoinAnimator");
}
