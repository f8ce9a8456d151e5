/*
 * Gives gtest checks for vectors, one EXPECT_NEAR per component, so a component out of tolerance
 * fails the test without stopping it and the remaining ones are still compared.
 */
#pragma once
// Vector comparisons within a tolerance, component by component.

#include <gtest/gtest.h>

#include "platform/core/math.h"

namespace testing_support {

inline void ExpectNear(engine::Vector2 actual, engine::Vector2 expected, float eps = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, eps);
  EXPECT_NEAR(actual.y, expected.y, eps);
}

inline void ExpectNear(engine::Vector3 actual, engine::Vector3 expected, float eps = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, eps);
  EXPECT_NEAR(actual.y, expected.y, eps);
  EXPECT_NEAR(actual.z, expected.z, eps);
}

}  // namespace testing_support
