#include "track/time_scale_changer.h"

#include "platform/core/world.h"

void TimeScaleChanger::OnTriggerEnter(engine::Collider& /*other*/) {
  engine::Time& time = world().time();
  _isRuning = true;
  time.SetTimeScale(_timeScale);
  _timer = time.Now() + _duration;
}

// Game time runs slowed, so the duration counts slowed seconds.
void TimeScaleChanger::Update() {
  if (!_isRuning) return;
  engine::Time& time = world().time();
  if (_timer < time.Now()) {
    _isRuning = false;
    time.SetTimeScale(1);
  }
}
