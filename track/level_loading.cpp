/*
 * Turns a player level into a template path, and a path into a live level. Failures in the second
 * step go through Fail, so the caller gets the same text as the log.
 */
#include "track/level_loading.h"

#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/resources/resources.h"
#include "platform/resources/template.h"
#include "track/level_behaviour.h"

std::string LevelTemplatePath(const std::vector<std::string>& levelList, int playerLevel) {
  if (levelList.empty()) return {};
  const auto count = static_cast<long long>(levelList.size());
  // Widening before the subtraction keeps the lowest int from overflowing. The remainder keeps the
  // sign of a negative level: with 3 names, level -1 gives -2 % 3 = -2, then -2 + 3 = 1, the
  // second name.
  long long index = (static_cast<long long>(playerLevel) - 1) % count;
  if (index < 0) index += count;
  return "Levels/Level_" + levelList[static_cast<std::size_t>(index)];
}

namespace {

LevelLoadResult Fail(std::string error) {
  // Logged before the move below, which leaves the string's content unspecified.
  engine::Log::Error(error);
  return {nullptr, std::move(error)};
}

}  // namespace

LevelLoadResult InstantiateLevel(std::string_view templatePath, engine::World* world) {
  if (world == nullptr) world = engine::World::Current();
  const std::string file = engine::Resources::FileOf(templatePath);
  if (world == nullptr) return Fail("Level '" + std::string(templatePath) + "' (" + file + "): there is no world");
  // A template is checked in full as it is read, so a broken one never reaches the world.
  engine::Resources::LoadResult loaded = engine::Resources::TryLoad(templatePath);
  if (loaded.value == nullptr) return Fail("Level '" + std::string(templatePath) + "': " + loaded.error);
  engine::GameObject* root = engine::Instantiate(*loaded.value, nullptr, world);
  if (root == nullptr) return Fail("Level '" + std::string(templatePath) + "' (" + file + ") made no object");
  if (auto* level = root->GetComponent<LevelBehaviour>()) return {level, {}};
  // Copied first, because the root is destroyed before the message is built.
  const std::string name = root->name();
  world->DestroyImmediate(root);
  return Fail("Level '" + std::string(templatePath) + "' (" + file + "): its root object '" + name +
              "' has no LevelBehaviour; the instance was removed");
}
