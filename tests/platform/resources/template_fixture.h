/*
 * Gives template tests component types that cover many kinds of field, and a fixture that makes
 * them known to the template reader. The constructor fills a registry and points the global
 * Resources at it and at the test's data folder; a test then writes JSON there with WriteFile and
 * loads it by the same path. Because that registry pointer is global, the destructor takes it back
 * before the registry member dies.
 */
#pragma once
// A data folder of its own for template tests, a registry with a few sample components, and a
// world to instantiate into.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/resources/resources.h"
#include "platform/resources/template_registry.h"
#include "tests/support/world_fixture.h"

namespace template_test {

enum class Mode { Walk = 0, Run = 1 };

// A nested value with its own field table; the reference inside it has to be remapped just as one
// held directly by a component.
struct Settings {
  float weight = 1;
  engine::Ref<engine::GameObject> anchor;
  static void DescribeTemplate(engine::FieldBuilder<Settings>& f) { f.Field("weight", &Settings::weight).Field("anchor", &Settings::anchor); }
};

class Mover : public engine::Component {
 public:
  float speed = 0;
  int laps = 0;
  bool loop = false;
  std::string label;
  engine::Vector3 target;
  engine::Color tint = engine::Color::white();
  Mode mode = Mode::Walk;
  std::vector<int> marks;
  engine::Ref<engine::GameObject> follow;
  engine::Ref<Mover> partner;
  std::vector<engine::Ref<Mover>> squad;
  engine::TemplateRef spawn;
  std::shared_ptr<engine::Material> skin;
  Settings settings;
  // What Awake saw: fields are set and the whole tree exists by then.
  float speedAtAwake = -1;
  bool partnerAtAwake = false;

  static void DescribeTemplate(engine::ComponentFields<Mover>& f) {
    f.Field("speed", &Mover::speed)
        .Field("laps", &Mover::laps)
        .Field("loop", &Mover::loop)
        .Field("label", &Mover::label)
        .Field("target", &Mover::target)
        .Field("tint", &Mover::tint)
        .Field("mode", &Mover::mode)
        .Field("marks", &Mover::marks)
        .Field("follow", &Mover::follow)
        .Field("partner", &Mover::partner)
        .Field("squad", &Mover::squad)
        .Field("spawn", &Mover::spawn)
        .Field("skin", &Mover::skin)
        .Field("settings", &Mover::settings);
  }

 protected:
  // Copies what is set at this moment. An instance whose Awake has not run keeps -1 and false,
  // which is how tests tell it apart.
  void Awake() override {
    speedAtAwake = speed;
    partnerAtAwake = static_cast<bool>(partner);
  }
};

class Runner : public Mover {
 public:
  int stamina = 0;
  // Names just the field Runner adds; Mover's fields reach it through the base type given when it
  // is registered.
  static void DescribeTemplate(engine::ComponentFields<Runner>& f) { f.Field("stamina", &Runner::stamina); }
};

class Other : public engine::Component {};

class TemplateTest : public testing_support::WorldFixture {
 protected:
  TemplateTest() {
    registry.Component<Mover>("Mover");
    registry.Component<Runner, Mover>("Runner");
    registry.Component<Other>("Other");
    registry.Enum<Mode>({{"Walk", Mode::Walk}, {"Run", Mode::Run}});
    engine::Resources::SetRoot(dataDir());
    engine::Resources::SetRegistry(&registry);
  }
  // The body runs before members are destroyed, so Resources never holds a pointer to a dead
  // registry.
  ~TemplateTest() override { engine::Resources::SetRegistry(nullptr); }

  // Takes a template path, not a file name, and replaces what was there. The temporary stream
  // closes at the end of its statement, so the text is on disk before a load follows.
  void WriteFile(const std::string& path, const std::string& text) {
    const std::filesystem::path file = engine::Resources::FileOf(path);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }

  engine::TemplateRegistry registry;
};

}  // namespace template_test
