/*
 * Passes once sim/controller.h compiles and the test program links and starts.
 */
#include <gtest/gtest.h>

#include "sim/controller.h"
TEST(Smoke, Builds) {
  SUCCEED();
}
