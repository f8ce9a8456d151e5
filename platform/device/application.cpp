#include "platform/device/application.h"

#include <mutex>
#include <utility>

namespace engine {
namespace {

struct ApplicationState {
  std::mutex reachabilityMutex;
  std::function<NetworkReachability()> reachability;
  std::string persistentDataPath;
  std::string identifier = "com.tovan.runner";
};

ApplicationState& State() {
  static ApplicationState state;
  return state;
}

}  // namespace

NetworkReachability Application::internetReachability() {
  std::function<NetworkReachability()> source;
  {
    ApplicationState& state = State();
    std::lock_guard lock(state.reachabilityMutex);
    source = state.reachability;
  }
  // Called outside the lock: a detector may be slow, and a source may itself install another.
  return source ? source() : NetworkReachability::NotReachable;
}

void Application::SetReachabilitySource(std::function<NetworkReachability()> source) {
  ApplicationState& state = State();
  std::lock_guard lock(state.reachabilityMutex);
  state.reachability = std::move(source);
}

void Application::SetInternetReachability(NetworkReachability value) {
  SetReachabilitySource([value] { return value; });
}

const std::string& Application::persistentDataPath() { return State().persistentDataPath; }

void Application::SetPersistentDataPath(std::string path) { State().persistentDataPath = std::move(path); }

const std::string& Application::identifier() { return State().identifier; }

void Application::SetIdentifier(std::string identifier) { State().identifier = std::move(identifier); }

}  // namespace engine
