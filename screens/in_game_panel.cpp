/*
 * Writes the player's current level into the text at each opening, before the base panel opens,
 * and reports closed after the base close.
 */
#include "screens/in_game_panel.h"

#include <string>

#include "game/player_data.h"

void InGamePanel::Open(const TovanNavigation::PanelParamsPtr& p) {
  if (engine::Text* text = _levelText.Get()) text->SetText("LEVEL " + std::to_string(PlayerData::Instance().PlayerLevel()));
  PanelView::Open(p);
}

void InGamePanel::Close() {
  PanelView::Close();
  OnClosed();
}
