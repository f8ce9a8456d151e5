#pragma once
// The platform's world modules whose order within a frame matters, made in that order: first
// the backend's events (input, pause, focus, quit), then the UI's pointer routing, which takes
// the pointer events the first one brought in. Apps call it right after making a world; the
// other modules are made when first used.
//
//   engine::World world(clock);
//   engine::AddPlatformModules(world);

namespace engine {

class World;
void AddPlatformModules(World& world);

}  // namespace engine
