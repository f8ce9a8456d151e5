#include "platform/device/backend_events_module.h"

#include <exception>
#include <vector>

#include "platform/core/log.h"
#include "platform/device/application.h"
#include "platform/device/backend_install.h"

namespace engine {

bool BackendEventsModule::Filtered(const PlatformEvent& e) {
  if (!filter_) return false;
  try {
    return filter_(e);
  } catch (...) {
    // A filter that fails must not lose the player's input: the event goes on as if unfiltered.
    Log::Exception(std::current_exception());
    return false;
  }
}

void BackendEventsModule::OnPhase(Phase phase) {
  if (phase != Phase::Input) return;
  input_.BeginFrame();
  std::vector<PlatformEvent> events;  // no allocation in the usual frame without events
  if (const auto poll = BackendInstall::Poll()) poll(events);
  for (const PlatformEvent& e : events) {
    switch (e.kind) {
      case PlatformEvent::Kind::Pause: world_.SendApplicationPause(e.on); break;
      case PlatformEvent::Kind::Focus: world_.SendApplicationFocus(e.on); break;
      case PlatformEvent::Kind::Quit: Application::Quit(); break;
      default:
        if (!Filtered(e)) input_.Apply(e);
        break;
    }
  }
}

}  // namespace engine
