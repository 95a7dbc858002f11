// Test doubles are objects installed into the seams of the stages
// (compiler/base/Seam.h), never functions that replace a product function at
// link time.
#pragma once

#include "compiler/base/Seam.h"

#include <gtest/gtest.h>

namespace zolv::compiler::testing {

// Installs the double for every test of the binary: a test environment puts
// it in before the first test (after whatever the program's start-up
// installed) and puts back the previous implementation after the last.
// Call it from a namespace-scope initialiser of the double's file.
template <typename Interface> bool installDoubleForEveryTest(Seam<Interface> &seam, Interface &implementation) {
  class Installer final : public ::testing::Environment {
  public:
    Installer(Seam<Interface> &seam, Interface &implementation) : seam(seam), implementation(implementation) {}
    void SetUp() override { previous = seam.install(&implementation); }
    void TearDown() override { seam.install(previous); }

  private:
    Seam<Interface> &seam;
    Interface &implementation;
    Interface *previous = nullptr;
  };
  ::testing::AddGlobalTestEnvironment(new Installer(seam, implementation));
  return true;
}

} // namespace zolv::compiler::testing
