/*
 * Checks a seam, a named slot that points to an implementation owned elsewhere, here by greetings
 * on the test's stack. A seam starts empty, and get() throws a std::logic_error until install() or
 * a ScopedSeamInstall has put a pointer in. The scoped installs nest: each brings back the pointer
 * it found, so they have to end in reverse order.
 */
#include "compiler/base/Seam.h"
#include "compiler/base/Settings.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace zolv::compiler {
namespace {

struct Greeting {
  virtual ~Greeting() = default;
  virtual std::string text() const = 0;
};

struct FixedGreeting final : Greeting {
  explicit FixedGreeting(std::string value) : value(std::move(value)) {}
  std::string text() const override { return value; }
  std::string value;
};

std::string uninstalledMessage(const Seam<Greeting> &seam) {
  try {
    seam.get();
  } catch (const std::logic_error &error) {
    return error.what();
  }
  return "no error";
}

TEST(SeamTest, CallingAnUninstalledSeamIsAnInternalErrorNamingIt) {
  Seam<Greeting> seam("greeting");
  EXPECT_FALSE(seam.isInstalled());
  EXPECT_EQ(uninstalledMessage(seam), "internal error: the seam 'greeting' is used before anything installed it");
}

TEST(SeamTest, ScopedInstallsNestAndPutThePreviousBack) {
  Seam<Greeting> seam("greeting");
  FixedGreeting outer("outer");
  FixedGreeting inner("inner");
  {
    ScopedSeamInstall<Greeting> first(seam, &outer);
    EXPECT_EQ(seam.get().text(), "outer");
    {
      ScopedSeamInstall<Greeting> second(seam, &inner);
      EXPECT_EQ(seam.get().text(), "inner");
    }
    EXPECT_EQ(seam.get().text(), "outer");
  }
  EXPECT_FALSE(seam.isInstalled());
  // install() returns the pointer it replaces: null from the empty seam, then &inner, which
  // passing null takes out again.
  EXPECT_EQ(seam.install(&inner), nullptr);
  EXPECT_EQ(seam.install(nullptr), &inner);
}

TEST(SeamTest, TheSettingsSeamIsNamedSettings) {
  // This binary links no driver: nothing installed the settings.
  EXPECT_EQ(std::string(settingsSeam().name()), "settings");
  EXPECT_THROW(settings(), std::logic_error);
}

} // namespace
} // namespace zolv::compiler
