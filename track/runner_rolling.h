#pragma once
// The roll of a runner on a rail: the rolling trigger plays, the hips spin about their own x axis
// and the animator is switched off so that it does not turn the hips back. The spin is a tween of
// the hips' local rotation by `rollingSpeed` degrees every 0.1 s of game time, repeated for ever
// (600 degrees per second with the rails' default of 60). The animator goes off at the end of the
// frame the roll starts in, once the trigger has been set, and only if the roll still runs then.
//
//   runner_rolling::Start(runner, _rollingSpeed, *this);  // the area hosts the end-of-frame step
//   runner_rolling::Stop(runner);                           // upright hips, animator on, running
//
// The grind rail and the slide rail share it.

class CharController;

namespace engine {
class Component;
}

namespace runner_rolling {

inline constexpr float kTurnSeconds = 0.1f;  // seconds of game time per turn of rollingSpeed degrees

// `host` runs the step at the end of the frame (an active component, usually the area).
void Start(CharController& runner, float rollingSpeed, engine::Component& host);
// Kills every tween of the hips, sets them upright, switches the animator on and restarts the
// run gait. Safe on a runner that is not rolling.
void Stop(CharController& runner);

}  // namespace runner_rolling
