// One call makes every platform type known to templates.

#include <gtest/gtest.h>

#include "platform/resources/template_registry.h"
#include "platform/setup/platform_template_types.h"

namespace {

TEST(PlatformTemplateTypes, EveryModuleRegistersItsTypes) {
  engine::TemplateRegistry registry;
  engine::RegisterPlatformTemplateTypes(registry);
  // A type missing here can't be named in a template, as Find gives null for it. The names span
  // rendering, UI, physics and animation, so one forgotten module shows.
  for (const char* name : {"Transform", "RectTransform", "Canvas", "Image", "Text", "Button", "Camera", "VirtualCamera",
                           "CameraBrain", "BoxCollider", "SphereCollider", "CapsuleCollider", "CharacterController",
                           "Rigidbody", "Animator", "SkinnedMeshRenderer", "ParticleSystem", "Explodable"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(registry.Find(name), nullptr);
  }
  // The same call sets up layer names too.
  EXPECT_EQ(registry.LayerByName("Character"), 8);
}

}  // namespace
