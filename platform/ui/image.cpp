/*
 * Keeps an image's fill amount between 0 and 1, storing 1.5 as 1, and leaves it unchanged for
 * not-a-number.
 */
#include "platform/ui/image.h"

#include <cmath>

#include "platform/core/log.h"

namespace engine {

void Image::SetFillAmount(float amount) {
  if (std::isnan(amount)) {
    Log::Warning("Image: '" + name() + "' ignores a fill amount that is not a number");
    return;
  }
  fillAmount_ = Mathf::Clamp01(amount);
}

}  // namespace engine
