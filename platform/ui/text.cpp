/*
 * Keeps a text's font size at 1 or more; a smaller value leaves the old size.
 */
#include "platform/ui/text.h"

#include <string>

#include "platform/core/log.h"

namespace engine {

void Text::SetFontSize(int size) {
  if (size < 1) {
    Log::Warning("Text: '" + name() + "' ignores the font size " + std::to_string(size));
    return;
  }
  fontSize_ = size;
}

}  // namespace engine
