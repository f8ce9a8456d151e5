#pragma once
// NumberExtensions: small number helpers of the screens.

class NumberExtensions {
 public:
  // `value` limited to the range between the smaller and the larger edge; the edges may come in
  // either order.
  [[nodiscard]] static float Clamp(float value, float edge1, float edge2);
};
