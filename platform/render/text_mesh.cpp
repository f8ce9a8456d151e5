/*
 * Holds the checked setters of TextMesh, which log a warning and keep the old value when a size is
 * refused.
 */
#include "platform/render/text_mesh.h"

#include <cmath>

#include "platform/core/log.h"

namespace engine {

void TextMesh::SetCharacterSize(float size) {
  // NaN would pass the size <= 0 test, so isfinite has to catch it.
  if (!std::isfinite(size) || size <= 0) {
    Log::Warning("TextMesh '" + name() + "': SetCharacterSize: " + std::to_string(size) +
                 " is not a size (finite and above 0); it stays " + std::to_string(characterSize_));
    return;
  }
  characterSize_ = size;
}

void TextMesh::SetFontSize(int size) {
  if (size < 1) {
    Log::Warning("TextMesh '" + name() + "': SetFontSize: " + std::to_string(size) + " is below 1; it stays " +
                 std::to_string(fontSize_));
    return;
  }
  fontSize_ = size;
}

}  // namespace engine
