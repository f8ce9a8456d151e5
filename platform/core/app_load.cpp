#include "platform/core/app_load.h"

#include <algorithm>
#include <exception>

#include "platform/core/log.h"

namespace engine {

namespace {

struct Entry {
  std::string name;
  AppLoad::Step step;
  bool hasRun = false;
};

// Made on first use: registrations run during static initialization, in any file's order.
std::vector<Entry>& Steps() {
  static std::vector<Entry> steps;
  return steps;
}

}  // namespace

bool AppLoad::Register(std::string name, Step step) {
  if (step == nullptr) {
    Log::Error("AppLoad: the step '" + name + "' is null and was not registered");
    return false;
  }
  auto& steps = Steps();
  const auto at = std::lower_bound(steps.begin(), steps.end(), name,
                                   [](const Entry& e, const std::string& n) { return e.name < n; });
  if (at != steps.end() && at->name == name) {
    Log::Error("AppLoad: a step named '" + name + "' is already registered; the second was not");
    return false;
  }
  steps.insert(at, Entry{std::move(name), step});
  return true;
}

void AppLoad::Run() {
  // By index: a step may register another, which then runs in this pass if its name sorts later.
  auto& steps = Steps();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].hasRun) continue;
    steps[i].hasRun = true;
    const Step step = steps[i].step;
    try {
      step();
    } catch (...) {
      Log::Exception(std::current_exception());
    }
  }
}

std::vector<std::string> AppLoad::Names() {
  std::vector<std::string> names;
  for (const auto& e : Steps()) names.push_back(e.name);
  return names;
}

bool AppLoad::HasRun(const std::string& name) {
  for (const auto& e : Steps())
    if (e.name == name) return e.hasRun;
  return false;
}

void AppLoad::ResetForTesting() {
  for (auto& e : Steps()) e.hasRun = false;
}

}  // namespace engine
