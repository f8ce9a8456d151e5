#pragma once
// InGamePanel: the panel over a running level; it shows the player's level number.

#include "navigation/panel_view.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"
#include "platform/ui/text.h"

class InGamePanel : public TovanNavigation::PanelView {
 public:
  engine::Ref<engine::Text> _levelText;

  using PanelView::Open;
  // "LEVEL " and the player's level number, then the panel shows.
  void Open(const TovanNavigation::PanelParamsPtr& p) override;
  // Deactivates, then reports closed.
  void Close() override;

  static void DescribeTemplate(engine::ComponentFields<InGamePanel>& f) {
    f.Field("_levelText", &InGamePanel::_levelText);
  }
};
