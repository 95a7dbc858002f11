// The text tests start the collector in main, before any thread exists.
#include <gtest/gtest.h>

#include "runtime/core/objects/GcFront.h"

int main(int argc, char **argv) {
  Zolv_gcInitialize();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
