#pragma once
// AppLoad: static set-up steps that run once when the app loads, before its first scene is made.
// The SDK's static controllers (the UI template controllers, the Facebook reporter) subscribe to
// the events they listen to here, so no such event can fire before they hear it.
//
// A step registers itself from a source file at static initialization:
//
//   const bool kRegistered = engine::AppLoad::Register("TovanTemplates.CommonUiController",
//                                                      &CommonUiController::Initialize);
//
// and the program calls engine::AppLoad::Run() once at start, before it builds any world.
// Static initializers of different files run in no fixed order, so Run takes the steps in the
// order of their names: every program and test runs them alike.
//
// A static library's object file that nothing refers to is not linked, and its registration
// with it: register from a file the program uses anyway (the one that registers the folder's
// template types, say).
//
// Main thread only (registration happens before main).

#include <cstddef>
#include <string>
#include <vector>

namespace engine {

class AppLoad {
 public:
  using Step = void (*)();

  // Adds a step under a unique name; true, so that it can initialize a constant. A second step
  // under a taken name, or a null step, is refused with an error line (false).
  static bool Register(std::string name, Step step);
  // Runs, in name order, every step that has not run yet. A step that throws is logged as an
  // exception and the others still run; it counts as run.
  static void Run();
  // The registered names, in the order Run takes them.
  [[nodiscard]] static std::vector<std::string> Names();
  [[nodiscard]] static bool HasRun(const std::string& name);

  // Marks every step as not run, so the next Run runs them all again: tests that reset the
  // events the steps subscribe to start the app afresh this way.
  static void ResetForTesting();
};

}  // namespace engine
