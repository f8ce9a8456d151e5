#pragma once
// The animation types in templates, with their editor fields:
//
//   "Animator"             controller: a record, or null
//       {"name": "Runner",
//        "parameters": [{"name": "IsRunning"}, {"name": "TriggerJumping", "type": "Trigger"}],
//        "layers": [{"name": "Base Layer", "weight": 1, "defaultState": "Idle",
//                    "states": [{"name": "Idle", "length": 2}, {"name": "Run", "length": 0.8},
//                               {"name": "Jump", "length": 1.2, "loop": false}],
//                    "transitions": [
//                      {"to": "Jump", "conditions": [{"parameter": "TriggerJumping"}]},
//                      {"to": "Run", "conditions": [{"parameter": "IsRunning"}], "exitTime": 1},
//                      {"from": "Run", "to": "Idle", "conditions": [{"parameter": "IsRunning", "value": false}]}]}]}
//                          (parameter "type" Bool or Trigger, "default" false; state "length" 1,
//                          "loop" true; layer "weight" 1; transition "from" any state, "exitTime"
//                          none, "toSelf" false; see animator_controller.h for what they mean).
//                          Checked as the file is read: a name that names nothing is an error.
//   "SkinnedMeshRenderer"  blendShapes: [{"name": "Fat", "weight": 0}, ...], material
//   "ParticleSystem"       duration, looping, playOnAwake, startLifetime, startSpeed, startSize,
//                          startColor, gravityModifier, shapeAngle, emissionRate,
//                          bursts: [{"time": 0, "count": 30}, ...], maxParticles,
//                          useUnscaledTime, randomSeed

namespace engine {

class TemplateRegistry;
void RegisterAnimTemplateTypes(TemplateRegistry& registry);

}  // namespace engine
