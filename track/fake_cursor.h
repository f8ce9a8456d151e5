#pragma once
// FakeCursor: a drawn cursor image for recording footage (creative builds only). It follows the
// mouse (SystemCursor::position) every frame; K and L step back and forth through _cursors
// (wrapping), Space switches between the drawn image and the system cursor.

#if RUNNER_CREATIVE_TOOLS

#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"

class FakeCursor : public engine::Component {
 public:
  static void DescribeTemplate(engine::ComponentFields<FakeCursor>& f) {
    f.Field("_cursors", &FakeCursor::_cursors).Field("currentCursor", &FakeCursor::currentCursor);
  }

  std::vector<engine::Ref<engine::GameObject>> _cursors;
  int currentCursor = 0;
  // The drawn image shows (and the system cursor is hidden).
  bool _enabled = false;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void ShowOnly(int index);
  void Step(int by);
};

#endif  // RUNNER_CREATIVE_TOOLS
