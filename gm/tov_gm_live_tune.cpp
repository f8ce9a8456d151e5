#include "gm/tov_gm_live_tune.h"

#include "platform/device/screen.h"

namespace TovanGM {

TovGmLiveTune::TovGmLiveTune() { RecordInitialSize(); }

void TovGmLiveTune::RecordInitialSize() {
  const engine::Resolution resolution = engine::Screen::currentResolution();
  _initialWidth = resolution.width;
  _initialHeight = resolution.height;
}

}  // namespace TovanGM
