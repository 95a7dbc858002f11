// Programs on pseudo-terminals through the natives: the window size the
// program sees after start and after a resize, reads that never block,
// writes, the end of the program, ids and failed starts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "runtime/lib/process/PseudoTerminalNatives.h"
#include "tests/unit/runtime/lib/CollectionsTestSupport.h"

namespace zolv::runtime::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Reads until the output holds `wanted` or two seconds pass.
std::string readUntil(std::int64_t id, const std::string &wanted) {
  std::string seen;
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (seen.find(wanted) == std::string::npos && Clock::now() < deadline) {
    seen += static_cast<const char *>(zolv_process_PseudoTerminal__readNative(id));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return seen;
}

TEST(PseudoTerminalNatives, WindowSizeAtStartAndAfterResize) {
  struct Case {
    std::int64_t columns, rows;
    const char *seen;
  };
  for (const Case row : {Case{100, 30, "30 100"}, Case{5, 2, "6 20"}}) {
    const std::int64_t id = zolv_process_PseudoTerminal__startNative(text("stty size"), nullptr, row.columns, row.rows);
    ASSERT_GT(id, 0);
    EXPECT_NE(readUntil(id, row.seen).find(row.seen), std::string::npos) << row.seen;
    zolv_process_PseudoTerminal__closeNative(id);
  }
  // The program reads its size after the resize.
  const std::int64_t id = zolv_process_PseudoTerminal__startNative(text("read x; stty size"), nullptr, 80, 24);
  zolv_process_PseudoTerminal__resizeNative(id, 120, 40);
  zolv_process_PseudoTerminal__writeNative(id, text("go\n"));
  EXPECT_NE(readUntil(id, "40 120").find("40 120"), std::string::npos);
  zolv_process_PseudoTerminal__resizeNative(id, 10, 3);  // clamped: no failure
  zolv_process_PseudoTerminal__closeNative(id);
  EXPECT_EQ(takeError(), "");
}

TEST(PseudoTerminalNatives, ReadsNeverBlockAndTheEndIsSeen) {
  const std::int64_t id = zolv_process_PseudoTerminal__startNative(text("read line; echo got:$line"), nullptr, 80, 24);
  ASSERT_GT(id, 0);
  const auto start = Clock::now();
  for (int i = 0; i < 5; ++i) (void)zolv_process_PseudoTerminal__readNative(id);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_TRUE(zolv_process_PseudoTerminal__isRunningNative(id));
  zolv_process_PseudoTerminal__writeNative(id, text("hello\n"));
  EXPECT_NE(readUntil(id, "got:hello").find("got:hello"), std::string::npos);
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (zolv_process_PseudoTerminal__isRunningNative(id) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(zolv_process_PseudoTerminal__isRunningNative(id));
  zolv_process_PseudoTerminal__writeNative(id, text("ignored\n"));  // after the end: nothing
  zolv_process_PseudoTerminal__closeNative(id);
  zolv_process_PseudoTerminal__closeNative(id);  // a second close does nothing
  EXPECT_STREQ(static_cast<const char *>(zolv_process_PseudoTerminal__readNative(id)), "");
  EXPECT_FALSE(zolv_process_PseudoTerminal__isRunningNative(id));
  EXPECT_EQ(takeError(), "");
}

TEST(PseudoTerminalNatives, IdsAndFailedStarts) {
  const std::int64_t first = zolv_process_PseudoTerminal__startNative(text("true"), nullptr, 80, 24);
  EXPECT_EQ(zolv_process_PseudoTerminal__startNative(text("true"), text("/nonexistent/folder"), 80, 24), 0);
  EXPECT_EQ(takeError(), "Exception: PseudoTerminal: failed to create child process");
  const std::int64_t second = zolv_process_PseudoTerminal__startNative(text("pwd"), text("/tmp"), 80, 24);
  EXPECT_EQ(second, first + 1);  // the failed start took no id
  EXPECT_NE(readUntil(second, "/tmp").find("/tmp"), std::string::npos);
  // A long-running program is killed by the close.
  const std::int64_t sleeper = zolv_process_PseudoTerminal__startNative(text("sleep 30"), nullptr, 80, 24);
  const auto start = Clock::now();
  zolv_process_PseudoTerminal__closeNative(sleeper);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  zolv_process_PseudoTerminal__closeNative(first);
  zolv_process_PseudoTerminal__closeNative(second);
  EXPECT_STREQ(static_cast<const char *>(zolv_process_PseudoTerminal__readNative(12345678)), "");
  EXPECT_EQ(takeError(), "");
}

} // namespace
} // namespace zolv::runtime::testing
