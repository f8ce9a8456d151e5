#pragma once
// ConfettiBehaviour: the win celebration. Launch() makes every enabled confetti component of the
// scene play its batches of particle effects in order, each batch after its own delay of game
// time, and raises LaunchEnd after the sequence and its closing pause. A launch during a sequence
// starts it again from the first batch.

#include <vector>

#include "platform/anim/particle_system.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"
#include "platform/routine/routine.h"

// One step of the sequence: effects restarted together after a pause.
struct ConfettiBatch {
  std::vector<engine::Ref<engine::ParticleSystem>> Confettis;
  float Delay = 0;  // seconds of game time before this batch

  static void DescribeTemplate(engine::FieldBuilder<ConfettiBatch>& f) {
    f.Field("Confettis", &ConfettiBatch::Confettis).Field("Delay", &ConfettiBatch::Delay);
  }
};

class ConfettiBehaviour : public engine::Component {
 public:
  // Delays up to this are played at once.
  static constexpr float kDelayThreshold = 0.01f;

  static inline engine::Event<> LaunchBegin;
  static inline engine::Event<> LaunchEnd;

  // Starts the sequence of every enabled confetti component.
  static void Launch() { LaunchBegin.Invoke(); }
  // Whether an enabled confetti component listens.
  [[nodiscard]] static bool SceneHasConfetti() { return !LaunchBegin.Empty(); }

  std::vector<ConfettiBatch> _batches;
  float _delayAfterSequence = 0;  // seconds of game time after the last batch

  // Drops every handler of both events (between test worlds).
  static void ResetForTesting() {
    LaunchBegin.Clear();
    LaunchEnd.Clear();
  }

  static void DescribeTemplate(engine::ComponentFields<ConfettiBehaviour>& f) {
    f.Field("_batches", &ConfettiBehaviour::_batches)
        .Field("_delayAfterSequence", &ConfettiBehaviour::_delayAfterSequence);
  }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnLaunchBegin();
  engine::Routine LaunchConfettis();

  engine::RoutineHandle _confettiRoutine;
  engine::ScopedSubscription _launchBegin;
};
