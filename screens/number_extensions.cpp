/*
 * Limits a value between two edges sorted first, so Clamp(7, 5, 0) gives 5.
 */
#include "screens/number_extensions.h"

#include <algorithm>

float NumberExtensions::Clamp(float value, float edge1, float edge2) {
  const float low = std::min(edge1, edge2);
  const float high = std::max(edge1, edge2);
  if (value < low) return low;
  if (value > high) return high;
  return value;
}
