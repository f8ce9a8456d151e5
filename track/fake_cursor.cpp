#include "track/fake_cursor.h"

#if RUNNER_CREATIVE_TOOLS

#include "platform/core/transform.h"
#include "platform/device/backend_events_module.h"
#include "track/system_cursor.h"

void FakeCursor::OnEnable() {
  SystemCursor::SetVisible(false);
  ShowOnly(currentCursor);
  _enabled = true;
}

void FakeCursor::OnDisable() { SystemCursor::SetVisible(true); }

void FakeCursor::Update() {
  const engine::Vector2 mouse = SystemCursor::position();
  // Under a screen canvas one unit is one pixel.
  transform().SetPosition({mouse.x, mouse.y, 0});
  const engine::Input& input = world().Module<engine::BackendEventsModule>().input();
  if (input.GetKeyDown(engine::KeyCode::K)) Step(-1);
  if (input.GetKeyDown(engine::KeyCode::L)) Step(1);
  if (input.GetKeyDown(engine::KeyCode::Space)) {
    SystemCursor::SetVisible(_enabled);
    if (_enabled) {
      ShowOnly(-1);
    } else {
      ShowOnly(currentCursor);
    }
    _enabled = !_enabled;
  }
}

// Wraps both ways: back from the first is the last, on from the last is the first.
void FakeCursor::Step(int by) {
  const int count = static_cast<int>(_cursors.size());
  if (count == 0) return;
  currentCursor = ((currentCursor + by) % count + count) % count;
  ShowOnly(currentCursor);
}

// Index -1 (or any outside the list) hides them all.
void FakeCursor::ShowOnly(int index) {
  for (std::size_t i = 0; i < _cursors.size(); ++i)
    if (engine::GameObject* g = _cursors[i].Get()) g->SetActive(static_cast<int>(i) == index);
}

#endif  // RUNNER_CREATIVE_TOOLS
