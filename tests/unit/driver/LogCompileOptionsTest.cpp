/*
 * Checks how a log level is parsed, stored and named, and that a list of logging references
 * belongs to one thread. The parser is tested as a plain function with an out value, while the
 * minimum level and the list are static state that the tests write directly. A test that changes
 * such state puts it back at its end, so the tests do not depend on the order they run in.
 */
#include "compiler/base/LogCompileOptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace zolv::compiler {
namespace {

TEST(LogCompileOptions, ParseLevel) {
  struct Case {
    std::string_view text;
    std::optional<CompileTimeLogLevel> expected;
  };
  // Case and white space are ignored, even inside the word, so "W A R N" is WARNING. The rest must
  // match a whole name: "warn" is accepted, "Warnings" is not.
  const Case cases[] = {
      {"TRACE", CompileTimeLogLevel::TRACE},     {"debug", CompileTimeLogLevel::DEBUG},
      {"Info", CompileTimeLogLevel::INFO},       {"WARNING", CompileTimeLogLevel::WARNING},
      {"warn", CompileTimeLogLevel::WARNING},    {" \tWarn\r\n", CompileTimeLogLevel::WARNING},
      {"W A R N", CompileTimeLogLevel::WARNING}, {"\vE\fRROR", CompileTimeLogLevel::ERROR},
      {"fatal", CompileTimeLogLevel::FATAL},     {"off", CompileTimeLogLevel::OFF},
      {"Warnings", std::nullopt},                {"", std::nullopt},
      {"   ", std::nullopt},                     {"OFF1", std::nullopt},
      {"inf o\xC3\xA9", std::nullopt},           {"-1", std::nullopt},
  };
  for (const Case &c : cases) {
    // Fresh for each row, so a failed parse is compared with FATAL and not with the level of the
    // row before.
    CompileTimeLogLevel level = CompileTimeLogLevel::FATAL;
    const bool parsed = LogCompileOptions::parseLevel(c.text, level);
    EXPECT_EQ(parsed, c.expected.has_value()) << c.text;
    // A failed parse leaves the out value unchanged.
    EXPECT_EQ(level, c.expected.value_or(CompileTimeLogLevel::FATAL)) << c.text;
  }
}

TEST(LogCompileOptions, CacheNameFollowsTheThreshold) {
  struct Case {
    std::int32_t level;
    std::string_view expected;
  };
  // Levels 0 to 6 have names of their own; a number on either side of that range gives "dynamic".
  // The setter does not clamp, so 7 is read back as 7.
  const Case cases[] = {{-1, "dynamic"}, {0, "TRACE"}, {1, "DEBUG"},  {2, "INFO"},    {3, "WARNING"},
                        {4, "ERROR"},    {5, "FATAL"}, {6, "OFF"},    {7, "dynamic"}, {-5, "dynamic"}};
  for (const Case &c : cases) {
    LogCompileOptions::setMinimumLevel(c.level);
    EXPECT_EQ(LogCompileOptions::minimumLevel.load(), c.level);
    EXPECT_EQ(logLevelCacheName(), c.expected) << c.level;
  }
  LogCompileOptions::setMinimumLevel(unsetLogLevel);
}

TEST(LogCompileOptions, UnitLoggingReferencesArePerThread) {
  LogCompileOptions::unitLoggingReferences.assign({true, false});
  // Starts at 99 so that the 0 expected below can only come from the other thread, which is joined
  // before the value is read.
  std::size_t otherThreadSize = 99;
  std::thread([&] { otherThreadSize = LogCompileOptions::unitLoggingReferences.size(); }).join();
  EXPECT_EQ(otherThreadSize, 0u);
  EXPECT_EQ(LogCompileOptions::unitLoggingReferences.size(), 2u);
  LogCompileOptions::unitLoggingReferences.clear();
}

} // namespace
} // namespace zolv::compiler
