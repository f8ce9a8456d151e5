#pragma once
// TimeScaleChanger: a slow-motion trigger on the track. Whatever enters it sets the game's time
// scale to _timeScale for _duration seconds of scaled (slowed) game time, then back to 1: scale
// 0.3 for 0.5 s lasts about 1.7 s of real time.

#include "platform/core/component.h"
#include "platform/resources/template_registry.h"

namespace engine {
class Collider;
}

class TimeScaleChanger : public engine::Component {
 public:
  [[nodiscard]] bool isRunning() const { return _isRuning; }

  static void DescribeTemplate(engine::ComponentFields<TimeScaleChanger>& f) {
    f.Field("_timeScale", &TimeScaleChanger::_timeScale).Field("_duration", &TimeScaleChanger::_duration);
  }

  float _timeScale = 1;   // scaled seconds per real second while it runs
  float _duration = 0.5f;  // seconds of scaled game time

 protected:
  void OnTriggerEnter(engine::Collider& other) override;
  void Update() override;

 private:
  bool _isRuning = false;
  double _timer = 0;  // scaled game time at which it ends
};
