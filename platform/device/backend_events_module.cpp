#include "platform/device/backend_events_module.h"

#include <vector>

#include "platform/device/application.h"
#include "platform/device/backend_install.h"

namespace engine {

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
      default: input_.Apply(e); break;
    }
  }
}

}  // namespace engine
