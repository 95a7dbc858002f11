// The process natives called by their symbol names: the result object, the
// invalid command lines, list elements as texts, and the recognition of this
// tool and of script arguments beside the calling script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "runtime/lib/process/ProcessNatives.h"
#include "tests/unit/runtime/lib/CollectionsTestSupport.h"

namespace zolv::runtime::testing {
namespace {

// This is a plain copy of the fields of the runtime's result object, so the tests can compare
// values without further field lookups.
struct Results {
  std::int64_t pid;
  std::int64_t exitCode;
  std::string output;
  std::string error;
  bool timedOut;
};

// The check is an EXPECT because the ASSERT macros work only in functions that return void. On
// null the caller gets zeros and empty texts and goes on.
Results readResults(void *results) {
  EXPECT_NE(results, nullptr);
  if (results == nullptr) return {};
  // A null field becomes "<null>", so a missing text cannot pass for an empty one.
  auto text = [&](const char *field) {
    const void *value = Zolv_getField_ptr(results, field);
    return value == nullptr ? std::string("<null>") : std::string(static_cast<const char *>(value));
  };
  return {Zolv_getField_i64(results, "PID"), Zolv_getField_i64(results, "exitCode"), text("output"), text("error"),
          Zolv_getField_i1(results, "timedOut") != 0};
}

TEST(ProcessNatives, ResultsOfARun) {
  // The doubled backslashes leave \r and \n for the shell's printf to expand. All line breaks at
  // the end of both streams are trimmed, and the exit code 4 is an ordinary result, not an error.
  void *command = literalOf({text("sh"), text("-c"), text("printf 'out\\r\\n\\n'; printf 'err\\n' >&2; exit 4")});
  Results results = readResults(zolv_process_Process__execute(command, nullptr));
  EXPECT_GT(results.pid, 0);
  EXPECT_EQ(results.exitCode, 4);
  EXPECT_EQ(results.output, "out");
  EXPECT_EQ(results.error, "err");
  EXPECT_FALSE(results.timedOut);
  // Elements that are not texts are passed as their text; null as empty.
  command = literalOf({text("printf"), text("%s|"), boxedInt(42), nullptr, boxedBool(true)});
  // The program printf repeats its format for each argument, so the bars count them: 42, an empty
  // text and true. A dropped null would give "42|true|".
  EXPECT_EQ(readResults(zolv_process_Process__execute(command, nullptr)).output, "42||true|");
  // Input reaches the child.
  command = literalOf({text("cat")});
  EXPECT_EQ(readResults(zolv_process_Process__execute(command, text("piped"))).output, "piped");
  EXPECT_EQ(takeError(), "");
}

TEST(ProcessNatives, TimeOutAndFailuresAreResults) {
  // A deadline that leaves the shell time to write, also on a loaded machine.
  void *command = literalOf({text("sh"), text("-c"), text("printf x >&2; sleep 30")});
  // The sleep is far longer than the deadline, so the run can end only by the timeout. The exit
  // code is then 124, and the notice follows the program's own error text on a new line.
  Results results = readResults(zolv_process_Process__executeWithTimeout(command, nullptr, 1000));
  EXPECT_EQ(results.exitCode, 124);
  EXPECT_TRUE(results.timedOut);
  EXPECT_EQ(results.error, "x\nProcess timed out after 1000 ms");
  command = literalOf({text("sh"), text("-c"), text("sleep 5")});
  results = readResults(zolv_process_Process__executeWithTimeout(command, nullptr, 50));
  // The shell wrote nothing here, so the notice stands without a line break before it.
  EXPECT_EQ(results.error, "Process timed out after 50 ms");

  // A program that cannot be started still yields a result object: pid 0, exit code 127 and the
  // error number, where 2 is ENOENT.
  results = readResults(zolv_process_Process__execute(literalOf({text("zolv-no-such-program")}), nullptr));
  EXPECT_EQ(results.pid, 0);
  EXPECT_EQ(results.exitCode, 127);
  EXPECT_EQ(results.output, "");
  EXPECT_EQ(results.error, "posix_spawnp failed with code 2");
  EXPECT_FALSE(results.timedOut);

  // The four cases are null, an empty list, an empty program name and a text where a list belongs.
  // They report exit code 1 instead of 127, which keeps a malformed command apart from a failed
  // start.
  for (void *invalid : {static_cast<void *>(nullptr), literalOf({}), literalOf({text("")}), text("sh")}) {
    results = readResults(zolv_process_Process__execute(invalid, nullptr));
    EXPECT_EQ(results.pid, 0);
    EXPECT_EQ(results.exitCode, 1);
    EXPECT_EQ(results.error, "Invalid command line");
  }
  EXPECT_EQ(takeError(), "");
}

TEST(ProcessNatives, SelfExecutableNames) {
  struct Case {
    const char *program;
    bool self;
  };
  // Letter case is ignored and ".exe" may follow the name. A leading "./" is accepted, but a
  // program in any other folder is not taken for this tool, even if its last element matches.
  const Case cases[] = {
      {"zolv", true},      {"zolvw", true},     {"zolv.exe", true},  {"ZOLV.EXE", true},  {"./zolv", true},
      {"bin/zolv", false}, {"/usr/bin/zolv", false}, {"zolv2", false}, {"zolv.sh", false}, {"", false},
  };
  for (const Case &row : cases) EXPECT_EQ(isSelfExecutableName(row.program), row.self) << row.program;
}

TEST(ProcessNatives, ScriptArgumentsBesideTheCallingScript) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("zolv-process-test-" + std::to_string(::getpid()));
  fs::create_directories(root / "scripts");
  std::ofstream(root / "scripts" / "t.zv") << "print(1)\n";
  std::ofstream(root / "scripts" / "T.ZOLV") << "print(1)\n";
  std::ofstream(root / "scripts" / "notes.txt") << "x\n";
  // This file goes to the working directory, not under root, so it needs its own removal at the
  // end.
  std::ofstream("here.zv") << "print(1)\n";
  // The calling script itself is not created; its path serves to name the folder that is searched.
  const std::string script = (root / "scripts" / "main.zv").string();
  struct Case {
    std::string argument;
    std::string expected;
  };
  // An argument is replaced when it is a relative script name found beside the calling script; the
  // "./" then disappears from the result. The extension may be in capitals, as T.ZOLV shows. In
  // every other row the argument comes back unchanged.
  const Case cases[] = {
      {"t.zv", (root / "scripts" / "t.zv").string()},
      {"./t.zv", (root / "scripts" / "t.zv").string()},
      {"T.ZOLV", (root / "scripts" / "T.ZOLV").string()},
      {"notes.txt", "notes.txt"},          // not a script
      {"missing.zv", "missing.zv"},        // not beside the script either
      {"here.zv", "here.zv"},              // exists where the program runs
      {"/abs/t.zv", "/abs/t.zv"},          // absolute
      {".zv", ".zv"},                      // no extension
      {"", ""},
  };
  for (const Case &row : cases) {
    EXPECT_EQ(resolveScriptArgument(row.argument, script), row.expected) << row.argument;
  }
  // Without a calling script there is no folder to search, so the argument stays as it is.
  EXPECT_EQ(resolveScriptArgument("t.zv", ""), "t.zv");
  fs::remove("here.zv");
  fs::remove_all(root);
}

TEST(ProcessNatives, TrailingLineBreaks) {
  // Carriage returns and line feeds are cut in any mixture until another character is met. A space
  // stops the cut, and line breaks inside the text stay.
  EXPECT_EQ(trimTrailingLineBreaks("a\r\n\n\r"), "a");
  EXPECT_EQ(trimTrailingLineBreaks("a\nb \n"), "a\nb ");
  EXPECT_EQ(trimTrailingLineBreaks("\n\n"), "");
}

} // namespace
} // namespace zolv::runtime::testing
