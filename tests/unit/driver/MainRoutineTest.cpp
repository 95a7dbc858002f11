// The main routine's dispatch, driven through a double of the mode services.
#include "driver/MainRoutine.h"

#include "DriverTestSupport.h"
#include "compiler/base/CompilerException.h"
#include "driver/ModeServices.h"
#include "driver/Runtime.h"
#include "compiler/base/TestReport.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace zolv {
namespace {

using drivertest::ArgumentVector;
using drivertest::normalizedJson;
using drivertest::ScopedEnvironment;
using drivertest::TempTree;

// The comma goes in only once the text is non-empty: a.zv and b.zv give "a.zv,b.zv", but empty
// words at the front leave no trace.
std::string joined(const std::vector<std::string> &words) {
  std::string text;
  for (const std::string &word : words) text += (text.empty() ? "" : ",") + word;
  return text;
}

// Records every call as one line of text.
class RecordingServices final : public ModeServices {
public:
  // Tests compare this list as a whole, so it checks the order of the calls and the absence of
  // others. It grows over several runs of one test unless the test clears it.
  std::vector<std::string> calls;
  int listResult = 0;
  int serverResult = 0;
  // May be left empty. An exception it throws leaves the service call and reaches runMain, which
  // is how the tests stage a failing script.
  std::function<void()> whileRunning; // runs inside the script run or the run list

  void gcInitialize() override { calls.push_back("gcInitialize"); }
  int runLanguageServer(std::uint16_t port) override {
    calls.push_back("runLanguageServer " + std::to_string(port));
    return serverResult;
  }
  void prepareStandardLibraryAfterFirstLaunch(bool enabled) override {
    calls.push_back(std::string("prepare ") + (enabled ? "true" : "false"));
  }
  void runReplLoop() override { calls.push_back("runReplLoop"); }
  // The argument count and vector are not recorded, so expectations on this line cover the paths
  // and the rebuild flag alone.
  int runScriptList(const std::vector<std::string> &paths, bool rebuild, int, char **) override {
    calls.push_back("runScriptList " + joined(paths) + (rebuild ? " rebuild" : ""));
    if (whileRunning) whileRunning();
    return listResult;
  }
  // The bar separates source from output, so a missing output stays visible: "buildExecutable
  // s.zv|".
  void buildExecutable(const std::string &source, const std::string &output, bool force, bool keepSymbols) override {
    calls.push_back("buildExecutable " + source + "|" + output + (force ? " force" : "") + (keepSymbols ? " symbols" : ""));
  }
  // Returns a fixed name unlike the requested output. With -o o.o the tool line must still say
  // obj.o, which proves that it prints the service's result.
  std::string buildObjectFile(const std::string &source, const std::string &output, bool force) override {
    calls.push_back("buildObjectFile " + source + "|" + output + (force ? " force" : ""));
    return "obj.o";
  }
  std::string buildSourceArchive(const std::string &directory, const std::string &output) override {
    calls.push_back("buildSourceArchive " + directory + "|" + output);
    return "a.zar";
  }
  std::string buildBinaryArchive(const std::string &directory, const std::string &output, bool force) override {
    calls.push_back("buildBinaryArchive " + directory + "|" + output + (force ? " force" : ""));
    return "a.zab";
  }
  // Whether a report is active is asked at the moment of the call, so " reporting" shows that the
  // report was begun before the script started. The call is recorded before the hook runs and is
  // therefore kept when the hook throws.
  std::unique_ptr<ScriptCompilation> compileAndRunScript(const std::string &path, bool force) override {
    calls.push_back("compileAndRunScript " + path + (force ? " force" : "") +
                    (isTestReportActive() ? " reporting" : ""));
    if (whileRunning) whileRunning();
    return std::make_unique<ScriptCompilation>();
  }
};

struct Outcome {
  int exitCode = 0;
  std::string out;
  std::string err;
};

class MainRoutineTest : public ::testing::Test {
protected:
  // The cache is moved into the test's own directory, so --clean works on that directory and not
  // on the user's cache. The other variables are unset so that the caller's environment cannot
  // change the results.
  void SetUp() override {
    environment.set("ZOLV_CACHE_HOME", (directory / "cache").string());
    for (const char *name : {"ZOLV_HOME", "ZLASSPATH", "ZOLVPATH"}) environment.unset(name);
    // Derived paths of earlier tests are thrown away, as in a fresh process.
    const char *const program[] = {"zolvw", nullptr};
    compiler::Runtime::getInstance().initialize(1, program, nullptr);
  }
  // The report state is reached through free functions and so outlives the fixture. Beginning one
  // with empty names keeps a report that a test left open from reaching the next test.
  void TearDown() override { beginTestReport("", ""); }

  // Puts the program name in front, runs the main routine in this process and captures both output
  // streams around that call. The same services object is used for each run, so its results, hook
  // and recorded calls carry over.
  Outcome run(std::vector<std::string> words) {
    words.insert(words.begin(), "zolvw");
    // Built after the program name is inserted, and kept as a local so that the argument strings
    // outlive the call to runMain.
    ArgumentVector arguments(std::move(words));
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Outcome outcome;
    outcome.exitCode = runMain(arguments.count(), arguments.vector(), services);
    outcome.out = ::testing::internal::GetCapturedStdout();
    outcome.err = ::testing::internal::GetCapturedStderr();
    return outcome;
  }
  std::string path(const std::string &relative) const { return (directory / relative).string(); }

  // Members are destroyed in reverse order, so the environment object goes before the directory
  // that ZOLV_CACHE_HOME points into.
  TempTree directory;
  ScopedEnvironment environment;
  RecordingServices services;
};

TEST_F(MainRoutineTest, CleanWithRunListCleansThenRunsTheList) {
  // The blank line and the spaces around b.zv test the reading of the list: two clean paths, a.zv
  // and b.zv, must arrive.
  const std::string list = directory.file("list.txt", "a.zv\n\n b.zv \n").string();
  // A list result of 1 has to come back unchanged as the exit code.
  services.listResult = 1;
  const Outcome outcome = run({"--clean", "--run-list", list});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_NE(outcome.out.find("[clean] removed 0 file(s) from " + path("cache/0.1.6")), std::string::npos)
      << outcome.out;
  // Clean does not force the list; only --rebuild does.
  EXPECT_EQ(services.calls,
            (std::vector<std::string>{"gcInitialize", "prepare false", "runScriptList a.zv,b.zv"}));
}

// With nothing to run after the cleaning, not even gcInitialize may be called. The test above
// shows that a run list after --clean does start the collector.
TEST_F(MainRoutineTest, CleanAloneStopsBeforeTheCollector) {
  const Outcome outcome = run({"--clean"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_TRUE(services.calls.empty());
  EXPECT_EQ(outcome.err, "");
}

TEST_F(MainRoutineTest, ModesAndTheirArguments) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> calls;
    std::string out;
  };
  // --clean and --rebuild both force a script to be compiled, but --clean also passes false to the
  // preparation of the standard library, where --rebuild leaves it true. In the row with "a" and
  // "-q", the word after the script is the script's own argument, so it must not end as an unknown
  // option.
  const Case cases[] = {
      {{}, {"gcInitialize", "prepare true", "runReplLoop"}, ""},
      {{"--language-server"}, {"gcInitialize", "runLanguageServer 0"}, ""},
      {{"--language-server", "--port", "4711"}, {"gcInitialize", "runLanguageServer 4711"}, ""},
      {{"--language-server", "--stdio"}, {"gcInitialize", "runLanguageServer 0"}, ""},
      {{"s.zv", "a", "-q"}, {"gcInitialize", "prepare true", "compileAndRunScript s.zv"}, ""},
      {{"--rebuild", "s.zv"}, {"gcInitialize", "prepare true", "compileAndRunScript s.zv force"}, ""},
      {{"--clean", "s.zv"}, {"gcInitialize", "prepare false", "compileAndRunScript s.zv force"}, ""},
      {{"-x", "s.zv"}, {"gcInitialize", "prepare true", "buildExecutable s.zv|"}, ""},
      {{"--debug", "-x", "s.zv"}, {"gcInitialize", "prepare true", "buildExecutable s.zv| symbols"}, ""},
      {{"-c", "-o", "o.o", "--rebuild", "s.zv"},
       {"gcInitialize", "prepare true", "buildObjectFile s.zv|o.o force"},
       "[zolv] object written: obj.o\n"},
      // An archive build starts the collector only when it first needs it.
      {{"--build-zar", "d"}, {"prepare false", "buildSourceArchive d|"}, "[zolv] ZAR written: a.zar\n"},
      {{"--build-zab", "--rebuild", "-o", "x.zab", "d"},
       {"prepare true", "buildBinaryArchive d|x.zab force"},
       "[zolv] ZAB written: a.zab\n"},
  };
  for (const Case &c : cases) {
    // The rows share one services object; without this the calls of earlier rows would be compared
    // too.
    services.calls.clear();
    const Outcome outcome = run(c.words);
    EXPECT_EQ(outcome.exitCode, 0) << ::testing::PrintToString(c.words) << outcome.err;
    EXPECT_EQ(services.calls, c.calls) << ::testing::PrintToString(c.words);
    // Without the cleaning and rebuild announcements.
    std::string out;
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);)
      if (!line.starts_with("[clean] ") && line != "[zolv] Rebuilding standard library cache...") out += line + "\n";
    EXPECT_EQ(out, c.out) << ::testing::PrintToString(c.words);
  }
}

TEST_F(MainRoutineTest, ScriptRunSetsArgumentsAndWritesTheReport) {
  // The test does not create the "out" directory, so writing the report has to.
  const std::string report = path("out/report.json");
  // The class is started but not finished here. The report below still lists it as passed, so the
  // end of the run has to close it.
  services.whileRunning = [] {
    Zolv_testClassStarted("", "Suite", "s.zv");
    Zolv_testMethodStarted("works");
    Zolv_testMethodFinished();
  };
  // Options end at the script name: --help after s.zv is handed to the script and prints no help.
  const Outcome outcome = run({"--test-report", report, "s.zv", "one", "", "--help"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(services.calls.back(), "compileAndRunScript s.zv reporting");
  compiler::Runtime &runtime = compiler::Runtime::getInstance();
  // The script's own arguments, empty ones kept, and the running executable.
  EXPECT_EQ(runtime.applicationArguments(), (std::vector<std::string>{"one", "", "--help"}));
  // The program name passed in is just "zolvw", so the expected path is taken from the link Linux
  // keeps to the running binary.
  EXPECT_EQ(runtime.executablePath(), std::filesystem::read_symlink("/proc/self/exe").string());
  // The relative name is made absolute against the current directory. No s.zv exists there for
  // this test; the double does not open it.
  EXPECT_EQ(runtime.scriptPath(), (std::filesystem::current_path() / "s.zv").string());
  EXPECT_EQ(normalizedJson(report),
            R"({"formatVersion":1,"source":"s.zv","durationMs":0,"infrastructureErrors":[],"classes":[{"package":"",)"
            R"("name":"Suite","source":"s.zv","status":"passed","durationMs":0,"output":"","errorOutput":"",)"
            R"("errors":[],"methods":[{"name":"works","status":"passed","durationMs":0,"errors":[]}]}]})");
  EXPECT_FALSE(isTestReportActive());
}

// Both runs happen in one process, so the second check shows that the empty path comes from the
// archive mode and that a script run does set it.
TEST_F(MainRoutineTest, ArchivesInitialiseWithoutAScriptPath) {
  run({"--build-zar", "d"});
  EXPECT_EQ(compiler::Runtime::getInstance().scriptPath(), "");
  run({"s.zv"});
  EXPECT_NE(compiler::Runtime::getInstance().scriptPath(), "");
}

// The class is already finished when the exception comes, so no test is open to take the blame.
// The error must appear as an infrastructure error beside the passed class.
TEST_F(MainRoutineTest, AFailedRunAfterTestClassesIsStillRecorded) {
  const std::string report = path("r.json");
  services.whileRunning = [] {
    Zolv_testClassStarted("", "Suite", "s.zv");
    Zolv_testMethodStarted("passes");
    Zolv_testMethodFinished();
    Zolv_testClassFinished();
    throw compiler::CompilerException(nullptr, "Division by zero", 2, "ZeroDivisionException",
                                      "at main(s.zv:3:7)");
  };
  const Outcome outcome = run({"--test-report", report, "s.zv"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, "Exception in thread \"main\" ZeroDivisionException: Division by zero\n"
                         "    at main(s.zv [column 7, line 3])\n");
  const std::string json = normalizedJson(report);
  EXPECT_NE(json.find(R"("infrastructureErrors":[{"failureMessage":"Test infrastructure failure",)"
                      R"("errorType":"ZeroDivisionException","message":"Division by zero",)"
                      R"("stackTrace":"    at main(s.zv [column 7, line 3])\n"}])"),
            std::string::npos)
      << json;
}

// Covers two exceptions that say nothing new: the closing summary "1 test(s) failed" after a
// recorded failure, and an exception with the type and message of a failure already recorded. Both
// still give exit code 1 but leave the list of infrastructure errors empty.
TEST_F(MainRoutineTest, ARecordedFailureOrItsSummaryIsNotRecordedTwice) {
  const std::string report = path("r.json");
  services.whileRunning = [] {
    Zolv_testClassStarted("", "Suite", "s.zv");
    Zolv_testMethodStarted("fails");
    recordTestFailure("Test failed in Suite.fails: unexpected error", "KeyException", "no key", "");
    Zolv_testClassFinished();
    throw compiler::CompilerException(nullptr, "1 test(s) failed", 2, "AssertionError");
  };
  EXPECT_EQ(run({"--test-report", report, "s.zv"}).exitCode, 1);
  const std::string json = normalizedJson(report);
  EXPECT_NE(json.find(R"("infrastructureErrors":[],)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("status":"failed")"), std::string::npos) << json;

  // No method is started, so the failure is recorded with just the class open. The thrown
  // KeyException repeats its type and its message "no key". The report goes to the same path as
  // before and replaces the first one.
  services.whileRunning = [] {
    Zolv_testClassStarted("", "Suite", "s.zv");
    recordTestFailure("f", "KeyException", "no key", "");
    throw compiler::CompilerException(nullptr, "no key", 2, "KeyException");
  };
  EXPECT_EQ(run({"--test-report", report, "s.zv"}).exitCode, 1);
  EXPECT_NE(normalizedJson(report).find(R"("infrastructureErrors":[],)"), std::string::npos);
}

// The report path has been read by the time -q is refused, so the error can still be written to
// the report. No script is known yet, hence the empty source, and no service may have been called.
TEST_F(MainRoutineTest, OptionErrorsAreRecordedWithoutSource) {
  const std::string report = path("r.json");
  const Outcome outcome = run({"--test-report", report, "-q"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, "Exception in thread \"main\" Exception: Unknown option: -q\n");
  EXPECT_EQ(normalizedJson(report),
            R"({"formatVersion":1,"source":"","durationMs":0,"infrastructureErrors":[{"failureMessage":)"
            R"("Test infrastructure failure","errorType":"Exception","message":"Unknown option: -q",)"
            R"("stackTrace":""}],"classes":[]})");
  EXPECT_TRUE(services.calls.empty());
}

TEST_F(MainRoutineTest, RunListWithReport) {
  const std::string list = directory.file("l.txt", "x.zv\n").string();
  const std::string report = path("r.json");
  // Stands in for the real list run, which records its classes itself: one script that failed with
  // a SyntaxError, written out before the run ends.
  services.whileRunning = [] {
    recordTestClassRun("", "x", "x.zv", "SyntaxError", "bad", "");
    writeTestReportIncrementally();
  };
  services.listResult = 1;
  // The words after the list file must not be added to the scripts, so x.zv alone is expected
  // below. The report names the list file as its source.
  const Outcome outcome = run({"--rebuild", "--test-report", report, "--run-list", list, "ignored.zv", "arg"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(services.calls.back(), "runScriptList x.zv rebuild");
  const std::string json = normalizedJson(report);
  EXPECT_NE(json.find("\"source\":\"" + list + "\""), std::string::npos) << json;
  EXPECT_NE(json.find(R"("name":"x","source":"x.zv","status":"failed")"), std::string::npos) << json;
}

TEST_F(MainRoutineTest, AnUnwritableReportFailsTheRun) {
  // Its directory cannot be made: a file holds the name.
  directory.file("blocked", "");
  const std::string report = path("blocked/r.json");
  const Outcome outcome = run({"--test-report", report, "s.zv"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, "Exception in thread \"main\" Exception: Unable to write structured test report: " + report +
                             "\n");
  // A failed write must still end the report, or the next run in this process would start with it
  // active.
  EXPECT_FALSE(isTestReportActive());
}

// A report path that would replace an input or a directory is refused before
// anything runs, and no report is written for the refusal itself.
TEST_F(MainRoutineTest, AReportOverAnInputOrADirectoryIsRefused) {
  // The files have known contents so that the checks at the end can tell whether a report replaced
  // one of them.
  const std::string script = directory.file("s.zv", "print(1)\n").string();
  const std::string list = directory.file("l.txt", "s.zv\n").string();
  directory.file("d/keep", "k");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // The first two rows name the very file that would be read, once as the script and once as the
  // run list; the third names an existing directory.
  const Case cases[] = {
      {{"--test-report", script, script}, "--test-report must not name the script, the run list or a script of the list: " + script},
      {{"--test-report", list, "--run-list", list}, "--test-report must not name the script, the run list or a script of the list: " + list},
      {{"--test-report", path("d"), script}, "--test-report names a directory: " + path("d")},
  };
  for (const Case &c : cases) {
    services.calls.clear();
    const Outcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.err, "Exception in thread \"main\" Exception: " + c.message + "\n");
    // An empty list means that the refusal comes even before gcInitialize.
    EXPECT_EQ(services.calls, std::vector<std::string>{}) << c.message;
  }
  // Read after all rows have run, so damage done by any of them shows here.
  EXPECT_EQ(testing::readFile(script), "print(1)\n");
  EXPECT_EQ(testing::readFile(list), "s.zv\n");
  EXPECT_EQ(testing::readFile(directory / "d" / "keep"), "k");
}

} // namespace
} // namespace zolv
