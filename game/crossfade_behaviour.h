#pragma once
// CrossfadeBehaviour: the full-screen cover of the UI. BeginTransition fades it in and calls back
// once the screen is covered (the next level is built behind it); EndTransition fades it out and
// hides it. Both fades run on real time, so a paused game still gets its level.
//
//   CrossfadeBehaviour::Instance()->BeginTransition([] { /* build the level */ });
//
// The cover starts hidden; a second cover in the scene destroys its own object.

#include <functional>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"
#include "platform/ui/image.h"

class CrossfadeBehaviour : public engine::Component {
 public:
  // The one cover; null before it is created and after it is destroyed.
  [[nodiscard]] static CrossfadeBehaviour* Instance() { return _instance.Get(); }

  // Seconds to cover the screen.
  float CrossfadeIn = 0.5f;
  // Seconds to uncover a fully covered screen; a partly covered one takes its share of it.
  float CrossfadeOut = 0.5f;

  // Fades the cover in from transparent; calls `transitionActiveCallback` (if given) when covered.
  void BeginTransition(std::function<void()> transitionActiveCallback);
  // Fades the cover out from where it is; hides it and calls `transitionCompleteCallback` (if given).
  void EndTransition(std::function<void()> transitionCompleteCallback);

  // Forgets the stored instance (between test worlds).
  static void ResetForTesting() { _instance.Reset(); }

  static void DescribeTemplate(engine::ComponentFields<CrossfadeBehaviour>& f) {
    f.Field("CrossfadeIn", &CrossfadeBehaviour::CrossfadeIn).Field("CrossfadeOut", &CrossfadeBehaviour::CrossfadeOut);
  }

 protected:
  void Awake() override;

 private:
  // The cover image of this object, with the two colours read from it on first use; null (with an
  // error entry) when the object has none.
  engine::Image* Image();
  // Ends a running fade, landing it on its end and running its callbacks first.
  void CompleteRunningFade(engine::Image& image);

  static inline engine::Ref<CrossfadeBehaviour> _instance;

  engine::Ref<engine::Image> _image;
  bool _imageRead = false;
  engine::Color _openColor;   // the authored colour: covered
  engine::Color _closeColor;  // the same with alpha 0: uncovered
  bool _triggered = false;
};
