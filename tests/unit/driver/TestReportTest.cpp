/*
 * Drives the test-report recorder through its free functions and checks the JSON it produces. The
 * recorder keeps process-wide state: beginTestReport sets the target path and source, the
 * Zolv_test* calls open and close classes and methods, and the record* calls attach failures to
 * whatever is open at that moment. A test then renders the report in memory or writes it to a
 * private directory and compares the text, usually after normalizedJson has set the durations to
 * 0. A successful writeTestReport ends the report, while an incremental write leaves it open.
 */
#include "compiler/base/TestReport.h"

#include "DriverTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

namespace zolv {
namespace {

using drivertest::normalizedJson;
using drivertest::readFile;
using drivertest::TempTree;

// The "durationMs" that follows `"name":"<name>"` in a rendered document.
double durationAfterName(const std::string &json, const std::string &name) {
  // The closing quote is part of the key, so a search for "C" cannot stop at a longer name that
  // starts with C.
  const std::string key = "\"name\":\"" + name + "\"";
  const std::size_t at = json.find(key);
  if (at == std::string::npos) return -1;
  // Searching from the name onward relies on the field order in the report: an entry writes its
  // name before its own duration, and a class writes its duration before its methods.
  const std::size_t value = json.find("\"durationMs\":", at);
  // 13 is the length of "durationMs": with both quotes and the colon. stod then stops at the comma
  // after the number.
  return std::stod(json.substr(value + 13));
}

// Each test gets its own directory, but the recorder state is shared by the whole process and has
// to be reset between tests.
class TestReportTest : public ::testing::Test {
protected:
  // An empty path makes the recorder inactive. This runs before the directory member is destroyed,
  // so no active report still points into a removed tree.
  void TearDown() override { beginTestReport("", ""); }
  TempTree directory;
  std::string reportPath() const { return (directory / "report.json").string(); }
};

TEST_F(TestReportTest, ScriptWithoutTestsGivesEmptyLists) {
  beginTestReport(reportPath(), "app.zv");
  EXPECT_TRUE(isTestReportActive());
  ASSERT_TRUE(writeTestReport());
  const std::string raw = readFile(reportPath());
  // The raw text is matched here because normalizing would hide the duration format: digits, a
  // point and exactly six decimals.
  EXPECT_TRUE(std::regex_match(raw, std::regex(R"(\{"formatVersion":1,"source":"app\.zv","durationMs":\d+\.\d{6},)"
                                               R"("infrastructureErrors":\[\],"classes":\[\]\})")))
      << raw;
  EXPECT_EQ(normalizedJson(reportPath()),
            R"({"formatVersion":1,"source":"app.zv","durationMs":0,"infrastructureErrors":[],"classes":[]})");
  EXPECT_FALSE(std::filesystem::exists(reportPath() + ".tmp"));
  // The report has ended: the state is fresh and inactive.
  EXPECT_FALSE(isTestReportActive());
  // Nothing is active after the successful write, so a second write reports false.
  EXPECT_FALSE(writeTestReport());
}

// A failure goes to the innermost open scope: the current method, else the current class, else the
// document's infrastructureErrors. The messages m0, bad, m1 and m2 mark which of these each call
// reached.
TEST_F(TestReportTest, ClassesMethodsAndWhereFailuresLand) {
  beginTestReport(reportPath(), "t.zv");
  recordTestFailure("before any class", "E", "m0", "");
  // With no class open the method start is dropped; its name appears nowhere in the expected
  // document.
  Zolv_testMethodStarted("ignored without a class");
  Zolv_testClassStarted("pkg", "Suite", "t.zv");
  Zolv_testMethodStarted("passes");
  Zolv_testMethodFinished();
  Zolv_testMethodStarted("fails");
  recordTestFailure("Test failed in Suite.fails: unexpected error", "ValueException", "bad", "    at f(t.zv:1:2)");
  Zolv_testMethodFinished();
  // The method was finished above but the class is still open, so this lands in the class's own
  // errors list.
  recordTestFailure("class level", "E", "m1", "");
  Zolv_testClassFinished();
  recordTestFailure("after the class", "E", "m2", "");
  // Null names are accepted and become empty strings. The entry still counts as a class, and with
  // no failures its status is passed.
  Zolv_testClassStarted(nullptr, nullptr, nullptr);
  Zolv_testClassFinished();
  EXPECT_EQ(testReportClassCount(), 2u);
  EXPECT_TRUE(testReportHasClasses());
  ASSERT_TRUE(writeTestReport());
  // One piece of the expected text uses the raw-string delimiter j because the stack trace
  // contains a parenthesis followed by a quote, which would end a plain raw string early.
  EXPECT_EQ(normalizedJson(reportPath()),
            R"({"formatVersion":1,"source":"t.zv","durationMs":0,"infrastructureErrors":[)"
            R"({"failureMessage":"before any class","errorType":"E","message":"m0","stackTrace":""},)"
            R"({"failureMessage":"after the class","errorType":"E","message":"m2","stackTrace":""}],"classes":[)"
            R"({"package":"pkg","name":"Suite","source":"t.zv","status":"failed","durationMs":0,"output":"",)"
            R"("errorOutput":"","errors":[{"failureMessage":"class level","errorType":"E","message":"m1",)"
            R"("stackTrace":""}],"methods":[{"name":"passes","status":"passed","durationMs":0,"errors":[]},)"
            R"({"name":"fails","status":"failed","durationMs":0,"errors":[{"failureMessage":)"
            R"("Test failed in Suite.fails: unexpected error","errorType":"ValueException","message":"bad",)"
            R"j("stackTrace":"    at f(t.zv:1:2)"}]}]},)j"
            R"({"package":"","name":"","source":"","status":"passed","durationMs":0,"output":"","errorOutput":"",)"
            R"("errors":[],"methods":[]}]})");
}

TEST_F(TestReportTest, AMethodFailureFailsItsClassOnly) {
  beginTestReport(reportPath(), "t.zv");
  Zolv_testClassStarted("", "A", "t.zv");
  Zolv_testMethodStarted("one");
  recordTestFailure("f", "AssertionError", "m", "");
  // Starting a method while another is open closes the first, so the failure stays with "one" and
  // "two" begins clean.
  Zolv_testMethodStarted("two");
  // The class ends with "two" still open; the method is kept and counts as passed because no
  // failure was recorded in it.
  Zolv_testClassFinished();
  const std::string json = renderTestReportJson();
  EXPECT_NE(json.find(R"("name":"A","source":"t.zv","status":"failed")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("name":"one","status":"failed")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("name":"two","status":"passed")"), std::string::npos) << json;
}

// sleep_for waits at least the given time, so the fixed numbers serve as lower bounds and the
// remaining checks compare durations with each other.
TEST_F(TestReportTest, DurationsAreClosedOnceAndNotChangedLater) {
  using namespace std::chrono_literals;
  beginTestReport(reportPath(), "t.zv");
  Zolv_testClassStarted("", "C", "t.zv");
  Zolv_testMethodStarted("first");
  std::this_thread::sleep_for(5ms);
  Zolv_testMethodStarted("second"); // closes "first"
  std::this_thread::sleep_for(40ms);
  Zolv_testMethodFinished();
  Zolv_testClassFinished();
  Zolv_testClassFinished(); // nothing current: no change
  const std::string json = renderTestReportJson();
  const double first = durationAfterName(json, "first");
  const double second = durationAfterName(json, "second");
  EXPECT_GE(first, 5.0);
  // Had "first" stayed open until the class ended, it would cover both sleeps and exceed "second".
  EXPECT_LT(first, second);
  EXPECT_GE(second, 40.0);
  // The two methods do not overlap and both lie inside the class, so the class lasts at least as
  // long as their sum.
  EXPECT_GE(durationAfterName(json, "C"), first + second);
  // Rendering again must repeat the same numbers; a duration still measured against the clock
  // would have grown.
  const std::string again = renderTestReportJson();
  EXPECT_EQ(durationAfterName(again, "first"), first);
  EXPECT_EQ(durationAfterName(again, "C"), durationAfterName(json, "C"));
}

TEST_F(TestReportTest, JsonStringEscapes) {
  struct Case {
    // A std::string built with an explicit length can hold a NUL byte: the 7 bytes of nul\0end
    // would otherwise stop after 3.
    std::string text;
    std::string expected;
  };
  // EF BF BD is U+FFFD in UTF-8. E2 82 begins a valid sequence, so the pair gives one replacement
  // before the x, while in E0 80 AF the 80 may not follow E0, so each of the three bytes gives its
  // own. Literals such as "a\xFF" "b" are split because the b would otherwise be read as another
  // hex digit.
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a\nb\tc\"d\\e", R"("a\nb\tc\"d\\e")"},
      {std::string("\b\f\r\x01\x1f", 5), R"("\b\f\r\u0001\u001f")"},
      {std::string("nul\0end", 7), R"("nul\u0000end")"},
      {"\x7f", "\"\x7f\""},
      // Well-formed UTF-8 passes unchanged.
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      // Ill-formed bytes become U+FFFD, one per maximal subpart.
      {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"\xC3", "\"\xEF\xBF\xBD\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},           // overlong lead
      {"\xE0\x80\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}, // overlong
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}, // surrogate
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}, // above U+10FFFF
      {"\xE2\x82x", "\"\xEF\xBF\xBDx\""},                      // truncated sequence
      {"\xF0\x9F\x98", "\"\xEF\xBF\xBD\""},
      {"\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case &c : cases) {
    std::ostringstream out;
    writeJsonString(out, c.text);
    EXPECT_EQ(out.str(), c.expected) << c.expected;
  }
}

TEST_F(TestReportTest, InvalidUtf8InCapturedOutputStillGivesValidJson) {
  beginTestReport(reportPath(), "list\xFF.txt");
  // C3 expects a continuation byte and the parenthesis is not one, so the byte becomes a single
  // U+FFFD and the parenthesis survives.
  recordTestClassRun("", "Broken", "b.zv", "Exception", "bad \xC3(", "at f(b.zv:1:1)");
  // The output texts end up in the record of class Broken, the sole class here. The length 8
  // covers "err ", the 01 byte and the three bytes of an encoded surrogate.
  recordRunListFileResult("out \xFE\xFF\n", std::string("err \x01\xED\xA0\x80", 8));
  ASSERT_TRUE(writeTestReportIncrementally());
  const std::string json = normalizedJson(reportPath());
  // rfind with position 0 is a prefix test: normalizedJson returns a text starting with INVALID
  // when the document does not parse.
  ASSERT_EQ(json.rfind("INVALID", 0), std::string::npos) << json;
  EXPECT_NE(json.find(R"("source":"list\ufffd.txt")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("output":"out \ufffd\ufffd\n","errorOutput":"err \u0001\ufffd\ufffd\ufffd")"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("message":"bad \ufffd(")"), std::string::npos) << json;
  // An outside parser with strict UTF-8 decoding agrees.
  EXPECT_TRUE(drivertest::pythonAcceptsJson(reportPath()));
  // The incremental write keeps the report open.
  EXPECT_TRUE(isTestReportActive());
}

// Python's JSON reader decodes every text of a report back to the bytes that
// were recorded: control characters, quotes, backslashes and non-ASCII text,
// in every place a text stands (document, class, method, failure).
TEST_F(TestReportTest, PythonReadsBackEveryRecordedText) {
  // Source, package, class, method, failure message, error type.
  const std::string texts[] = {
      std::string("src\x01\"q\"\\.zv"),
      std::string("p\xC3\xA9\xE2\x82\xAC"),
      std::string("C\tlass\x7f"),
      std::string("m\xF0\x9F\x98\x80\xE2\x80\xA8"),
      std::string("nul\0\x1f\b\f\r\n", 9),
      std::string("\"\\/\x1b[0m"),
  };
  // Each of the six texts goes into a different field, so an escaping slip in one place shows up
  // as a mismatch in that text.
  beginTestReport(reportPath(), texts[0]);
  Zolv_testClassStarted(texts[1].c_str(), texts[2].c_str(), "t.zv");
  Zolv_testMethodStarted(texts[3].c_str());
  recordTestFailure(texts[4], texts[5], "m", "s");
  ASSERT_TRUE(writeTestReport());
  const std::string decoded = (directory / "decoded").string();
  // The script sits inside single quotes for the shell and therefore uses double quotes
  // throughout. It writes the decoded fields in the order of the array, joined by the byte 1E,
  // which occurs in none of the texts, and uses binary mode so that line ends stay unchanged.
  const std::string command =
      std::string(ZOLV_TEST_PYTHON) +
      " -c 'import json,sys\n"
      "d = json.loads(open(sys.argv[1], \"rb\").read().decode(\"utf-8\"))\n"
      "c = d[\"classes\"][0]; m = c[\"methods\"][0]; f = m[\"errors\"][0]\n"
      "texts = [d[\"source\"], c[\"package\"], c[\"name\"], m[\"name\"], f[\"failureMessage\"], f[\"errorType\"]]\n"
      "open(sys.argv[2], \"wb\").write(\"\\x1e\".join(texts).encode(\"utf-8\"))' '" +
      reportPath() + "' '" + decoded + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << readFile(reportPath());
  std::string expected;
  // The separator goes before every text but the first, matching Python's join.
  for (const std::string &text : texts) expected += (expected.empty() ? "" : "\x1e") + text;
  EXPECT_EQ(readFile(decoded), expected) << readFile(reportPath());
}

// The checks above are only as strict as the reader that makes them.
TEST(JsonNormalizer, RejectsWhatJsonForbids) {
  using drivertest::normalizedJsonText;
  // Whitespace between tokens goes, numbers and escapes keep their spelling, and the duration
  // alone is replaced by 0.
  EXPECT_EQ(normalizedJsonText(" {\"a\" : [1, -0.5e+3, true, null, \"\\u00e9\\ud83d\\ude00\"], \"durationMs\": 12.5}"),
            R"({"a":[1,-0.5e+3,true,null,"\u00e9\ud83d\ude00"],"durationMs":0})");
  // In order: a raw invalid byte, an encoded surrogate, a bare newline in a string, a trailing
  // comma, a leading zero, a lone surrogate escape, text after the document, an unknown escape and
  // a cut-off sequence.
  for (const std::string bad : {"{\"a\":\"\xff\"}", "\"\xed\xa0\x80\"", "\"a\nb\"", "[1,]", "01", "\"\\ud800\"", "{} x",
                                "\"\\x\"", "[\"\xc3\"]"})
    EXPECT_EQ(normalizedJsonText(bad).rfind("INVALID", 0), 0u) << bad;
}

TEST_F(TestReportTest, ClassRunsAndSummaryFailures) {
  beginTestReport(reportPath(), "list.txt");
  Zolv_testClassStarted("p", "Suite", "s.zv");
  for (const char *name : {"a", "b", "c"}) {
    Zolv_testMethodStarted(name);
    // Methods a and b fail and c passes, so the class holds two failures.
    if (name[0] != 'c') recordTestFailure("f", "AssertionError", name, "");
  }
  // The run summary of the same class repeats what the records hold.
  recordTestClassRun("p", "Suite", "s.zv", "AssertionError", "2 test(s) failed", "");
  // The count 3 disagrees with the two recorded failures, so this summary is kept as a class
  // error. The next one has the right value but not the exact spelling "2", so it is kept as well.
  recordTestClassRun("p", "Suite", "s.zv", "AssertionError", "3 test(s) failed", "");
  recordTestClassRun("p", "Suite", "s.zv", "AssertionError", "02 test(s) failed", "");
  // Another class gets a record of its own that is not current.
  recordTestClassRun("p", "Other", "o.zv", "SyntaxError", "x", "");
  // No class is current after the class runs, Suite included, so this failure goes to
  // infrastructureErrors.
  recordTestFailure("after", "E", "m", "");
  ASSERT_TRUE(writeTestReport());
  const std::string json = normalizedJson(reportPath());
  EXPECT_EQ(json.find("\"2 test(s) failed\""), std::string::npos) << json;
  EXPECT_NE(json.find(R"({"failureMessage":"Unable to execute test class","errorType":"AssertionError",)"
                      R"("message":"3 test(s) failed","stackTrace":""})"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"02 test(s) failed\""), std::string::npos) << json;
  EXPECT_NE(json.find(R"("name":"Other","source":"o.zv","status":"failed")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("infrastructureErrors":[{"failureMessage":"after")"), std::string::npos) << json;
}

// The query is made after the class has closed, so finished records must be searched too.
TEST_F(TestReportTest, HoldsFailureSeesIdenticalAndSummaryFailures) {
  beginTestReport(reportPath(), "t.zv");
  Zolv_testClassStarted("", "K", "t.zv");
  Zolv_testMethodStarted("m");
  recordTestFailure("f", "ValueException", "bad value", "");
  // Both failures belong to the one method m. The summary that matches is "2 test(s) failed", not
  // "1", so failures are counted rather than failed methods.
  recordTestFailure("g", "AssertionError", "no", "");
  Zolv_testClassFinished();
  struct Case {
    std::string type;
    std::string message;
    bool expected;
  };
  const Case cases[] = {
      {"ValueException", "bad value", true}, {"ValueException", "other", false}, {"KeyException", "bad value", false},
      {"AssertionError", "2 test(s) failed", true}, {"AssertionError", "1 test(s) failed", false},
      {"Exception", "2 test(s) failed", false},     {"AssertionError", "0 test(s) failed", false},
  };
  for (const Case &c : cases) EXPECT_EQ(testReportHoldsFailure(c.type, c.message), c.expected) << c.message;
}

TEST_F(TestReportTest, CallsWhileInactiveChangeNothing) {
  // A source without a path does not activate the recorder.
  beginTestReport("", "x.zv");
  EXPECT_FALSE(isTestReportActive());
  Zolv_testClassStarted("", "A", "");
  recordInfrastructureError("E", "m", "");
  recordTestClassRun("", "B", "", "E", "m", "");
  EXPECT_EQ(testReportClassCount(), 0u);
  EXPECT_FALSE(testReportHasClasses());
  EXPECT_FALSE(writeTestReportFile());
  EXPECT_FALSE(writeTestReport());
}

TEST_F(TestReportTest, MissingDirectoriesAreCreated) {
  const std::string nested = (directory / "a" / "b" / "r.json").string();
  beginTestReport(nested, "s");
  ASSERT_TRUE(writeTestReport());
  EXPECT_EQ(normalizedJson(nested).rfind("{\"formatVersion\":1", 0), 0u);
}

// Names left beside the report by the writer: none after any write.
std::vector<std::string> temporaryNames(const std::filesystem::path &directory) {
  // Lists direct entries only, which is enough because the tests look for leftovers beside the
  // report and not in its subdirectories.
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".tmp")) names.push_back(name);
  }
  return names;
}

TEST_F(TestReportTest, FailedWritesLeaveThePreviousReport) {
  namespace fs = std::filesystem;
  // This file plays two parts: the earlier report that must survive, and a plain file standing
  // where the next path needs a directory.
  directory.file("report.json", "previous");
  // The parent is a file: no directory can be made.
  const std::string underFile = (directory / "report.json" / "r.json").string();
  beginTestReport(underFile, "s");
  EXPECT_FALSE(writeTestReport());
  EXPECT_EQ(readFile(reportPath()), "previous");
  // A non-empty directory at the target: nothing is written into it or removed.
  const std::string blocked = (directory / "blocked").string();
  directory.file("blocked/keep", "k");
  beginTestReport(blocked, "s");
  EXPECT_FALSE(writeTestReport());
  EXPECT_EQ(readFile(directory / "blocked" / "keep"), "k");
  // An empty directory at the target stays a directory.
  const std::string empty = (directory / "empty").string();
  fs::create_directory(empty);
  beginTestReport(empty, "s");
  EXPECT_FALSE(writeTestReport());
  EXPECT_TRUE(fs::is_directory(empty));
  // The blocked and empty targets both lie directly in the root, so a temporary file left by
  // either failed write would show up here.
  EXPECT_EQ(temporaryNames(directory.root()), std::vector<std::string>{});
  // A report that exists is replaced whole.
  beginTestReport(reportPath(), "new");
  EXPECT_TRUE(writeTestReport());
  EXPECT_NE(readFile(reportPath()).find("\"source\":\"new\""), std::string::npos);
}

// Names that already lie beside the report are never written through: the
// temporary file is a new one, and a link at the report path is replaced, not
// followed.
TEST_F(TestReportTest, LinksBesideTheReportAreNotFollowed) {
  namespace fs = std::filesystem;
  const fs::path precious = directory.file("precious.txt", "keep me");
  // The link occupies the obvious temporary name. A writer that opened that name would overwrite
  // precious.txt through it.
  fs::create_symlink(precious, reportPath() + ".tmp");
  beginTestReport(reportPath(), "s");
  ASSERT_TRUE(writeTestReport());
  EXPECT_EQ(readFile(precious), "keep me");
  // The link is still in place, so the writer neither used nor removed a name it had not created.
  EXPECT_TRUE(fs::is_symlink(reportPath() + ".tmp"));
  EXPECT_FALSE(fs::is_symlink(reportPath()));
  EXPECT_EQ(normalizedJson(reportPath()).rfind("{\"formatVersion\":1", 0), 0u);

  // Now the report path itself is the link; the write must put a new file in its place and leave
  // the link's target alone.
  const std::string linked = (directory / "linked.json").string();
  fs::create_symlink(precious, linked);
  beginTestReport(linked, "s");
  ASSERT_TRUE(writeTestReport());
  EXPECT_EQ(readFile(precious), "keep me");
  EXPECT_FALSE(fs::is_symlink(linked));
  // The single remaining name is the link planted above, so the writer's own temporary files are
  // gone after both writes.
  EXPECT_EQ(temporaryNames(directory.root()), std::vector<std::string>{"report.json.tmp"});
}

// No method is open, so all threads append to the errors of the same class; a lost or torn update
// would change the count or break the JSON.
TEST_F(TestReportTest, ConcurrentRecordsStayConsistent) {
  beginTestReport(reportPath(), "t.zv");
  Zolv_testClassStarted("", "Threads", "t.zv");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) recordTestFailure("f", "E", "m", "s");
    });
  // Joining first makes sure that every record is in before the report is rendered.
  for (std::thread &thread : threads) thread.join();
  const std::string json = renderTestReportJson();
  std::size_t count = 0;
  // The quoted key occurs once per failure and in none of the recorded values, so its occurrences
  // count the failures: 8 threads times 200 gives 1600.
  for (std::size_t at = json.find("\"failureMessage\""); at != std::string::npos;
       at = json.find("\"failureMessage\"", at + 1))
    ++count;
  EXPECT_EQ(count, 1600u);
  ASSERT_TRUE(writeTestReport());
  EXPECT_EQ(normalizedJson(reportPath()).rfind("INVALID", 0), std::string::npos);
}

} // namespace
} // namespace zolv
