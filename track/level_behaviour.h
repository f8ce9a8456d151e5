#pragma once
// LevelBehaviour: the root component of every level template. Initialize starts the level (sky,
// body-state bar, the tap tutorial whose tap starts the race); Complete ends it (ending camera,
// the first-win preference, the celebration) and raises Completed after a delay of real time.
//
//   level->Initialize([] { /* level ready: panel, GameStarted */ });
//   level->Complete(true, 0.2f);  // Completed(true) 0.2 s of real time later

#include <functional>
#include <memory>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/material.h"
#include "platform/resources/template_registry.h"

class LevelBehaviour : public engine::Component {
 public:
  // The preference that turns 1 at the first won level.
  static constexpr const char* kPlayedGameKey = "PlayedGame";

  // First thing in Initialize.
  static inline engine::Event<> Started;
  // The run begins (at the tap that ends the tap tutorial).
  static inline engine::Event<> RaceStarted;
  // The level is over, with whether it was won.
  static inline engine::Event<bool> Completed;

  // Raises Started, sets the scene's sky to _skybox, resets the body-state bar if there is one,
  // plays the tap tutorial (its tap raises RaceStarted and shows the body-state buttons), then
  // calls onInitialized if given.
  void Initialize(std::function<void()> onInitialized);
  // Prioritizes the ending camera; on success stores "PlayedGame" = 1 (when it reads 0) and
  // launches the celebration; raises Completed(isSuccess) after `delayTime` seconds of real time.
  void Complete(bool isSuccess, float delayTime);

  // Drops every handler of the static events (between test worlds).
  static void ResetForTesting();

  static void DescribeTemplate(engine::ComponentFields<LevelBehaviour>& f) {
    f.Field("_skybox", &LevelBehaviour::_skybox);
  }

  std::shared_ptr<engine::Material> _skybox;
};
