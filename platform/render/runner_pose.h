#pragma once
// RunnerPose: how a runner's body stands in a gait, as one matrix. The runners are primitive
// shapes without bones, so a gait shows as the whole body moved, turned and squashed in the
// animator object's own space (its origin between the feet, +Y up, +Z the way it runs):
//   model = animator.localToWorld * RunnerPose(state.nameHash, state.normalizedTime)
//           * animator.worldToLocal * renderer.localToWorld
// The states are the runner controller's (Idle, Run, Crawl, ...); any other state, and a layer
// that plays nothing (hash 0), stands still: the identity.

#include "platform/core/math.h"

namespace engine {

// `stateHash` is AnimatorStateInfo::nameHash; `normalizedTime` its normalizedTime (whole turns of
// a looping gait count up; a gait that plays once runs 0 to 1). Pure: no world is read.
[[nodiscard]] Matrix4x4 RunnerPose(int stateHash, float normalizedTime);

}  // namespace engine
