/*
 * Lets templates name the animation components and set their editor values. Each property is bound
 * to a getter and setter pair, so a value read from a template enters a component the same way as
 * one set by game code. The key strings are what template files contain, so changing one breaks
 * the files that use it.
 */
#include "platform/anim/anim_template_types.h"

#include "platform/anim/animator.h"
#include "platform/anim/explodable.h"
#include "platform/anim/particle_system.h"
#include "platform/anim/skinned_mesh_renderer.h"
#include "platform/resources/template_registry.h"

namespace engine {

// The fields sit behind setters that check them, so they are described here.
void RegisterAnimTemplateTypes(TemplateRegistry& registry) {
  // Has no properties here: a template can add this component but sets no values on it.
  registry.Component<Explodable>("Explodable");
  // These two strings are what a parameter's type may hold inside an Animator's controller record.
  registry.Enum<AnimatorParameterType>({{"Bool", AnimatorParameterType::Bool}, {"Trigger", AnimatorParameterType::Trigger}});
  // Applying this property also restarts the parameters and layers, because it goes through
  // SetController. The controller's codec accepts null and checks a record in full before the
  // setter sees it.
  registry.Component<Animator>("Animator").Property("controller", &Animator::controller, &Animator::SetController);

  // The template key is material, but it is bound to the accessors of the shared material.
  registry.Component<SkinnedMeshRenderer>("SkinnedMeshRenderer")
      .Property("blendShapes", &SkinnedMeshRenderer::blendShapes, &SkinnedMeshRenderer::SetBlendShapes)
      .Property("material", &SkinnedMeshRenderer::sharedMaterial, &SkinnedMeshRenderer::SetSharedMaterial);

  registry.Component<ParticleSystem>("ParticleSystem")
      .Property("duration", &ParticleSystem::duration, &ParticleSystem::SetDuration)
      .Property("looping", &ParticleSystem::looping, &ParticleSystem::SetLooping)
      .Property("playOnAwake", &ParticleSystem::playOnAwake, &ParticleSystem::SetPlayOnAwake)
      .Property("startLifetime", &ParticleSystem::startLifetime, &ParticleSystem::SetStartLifetime)
      .Property("startSpeed", &ParticleSystem::startSpeed, &ParticleSystem::SetStartSpeed)
      .Property("startSize", &ParticleSystem::startSize, &ParticleSystem::SetStartSize)
      .Property("startColor", &ParticleSystem::startColor, &ParticleSystem::SetStartColor)
      .Property("gravityModifier", &ParticleSystem::gravityModifier, &ParticleSystem::SetGravityModifier)
      .Property("shapeAngle", &ParticleSystem::shapeAngle, &ParticleSystem::SetShapeAngle)
      .Property("emissionRate", &ParticleSystem::emissionRate, &ParticleSystem::SetEmissionRate)
      .Property("bursts", &ParticleSystem::bursts, &ParticleSystem::SetBursts)
      .Property("maxParticles", &ParticleSystem::maxParticles, &ParticleSystem::SetMaxParticles)
      .Property("useUnscaledTime", &ParticleSystem::useUnscaledTime, &ParticleSystem::SetUseUnscaledTime)
      .Property("randomSeed", &ParticleSystem::randomSeed, &ParticleSystem::SetRandomSeed);
}

}  // namespace engine
