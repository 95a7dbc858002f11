/*
 * Collects the results of a test run in one process-wide state and writes them as a JSON document.
 * Native calls open and close classes and methods, and a recorded test failure is filed under
 * whatever is open at that moment. Entry points that touch the state take the mutex and then call
 * helpers that do not lock, so a helper must not call back into an entry point. beginTestReport
 * comes first: until it is given a path, the recording calls do nothing. Rendering reads the state
 * without changing it, and the file is replaced through a temporary sibling.
 */
#include "compiler/base/TestReport.h"

#include "compiler/base/Utf8.h"
#include "platform/FileReplace.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

namespace zolv {

namespace {

using Clock = std::chrono::steady_clock;

// Does not say what failed: the list that holds the record tells whether it belongs to a method, a
// class or the run.
struct TestFailureRecord {
  std::string failureMessage;
  std::string errorType;
  std::string message;
  std::string stackTrace;
};

struct TestMethodRecord {
  std::string name;
  Clock::time_point start;
  // Stays 0 until the method is closed, and that 0 marks it as not yet timed.
  double durationMs = 0;
  std::vector<TestFailureRecord> errors;
};

struct TestClassRecord {
  std::string packageName;
  std::string name;
  std::string source;
  // Both texts stay empty until recordRunListFileResult fills them.
  std::string output;
  std::string errorOutput;
  Clock::time_point start;
  double durationMs = 0;
  // The class's own errors; those of its methods sit in the method records, and classFailed looks
  // at both.
  std::vector<TestFailureRecord> errors;
  std::vector<TestMethodRecord> methods;
};

// A default-constructed value is the idle report, so assigning one is how the state is reset.
struct TestReportState {
  bool active = false;
  std::string reportPath;
  std::string source;
  std::optional<Clock::time_point> start;
  std::vector<TestFailureRecord> infrastructureErrors;
  std::vector<TestClassRecord> classes;
  // Indexes rather than pointers, because the vectors may move their elements as they grow. -1
  // means none is open; currentMethod counts within the methods of the current class.
  std::int64_t currentClass = -1;
  std::int64_t currentMethod = -1;
};

// The one report of the process and the mutex every operation holds.
struct TestReport {
  std::mutex mutex;
  TestReportState state;
};

TestReport &report() {
  static TestReport instance;
  return instance;
}

// Lets the natives take null for a missing text: making a string_view or string from a null
// pointer is undefined.
std::string_view orEmpty(const char *text) { return text ? std::string_view(text) : std::string_view(); }

// The clock is steady, so a change of the system time cannot distort a duration. The fraction is
// kept: 1500000 ns give 1.5.
double millisecondsSince(Clock::time_point start) {
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
  return static_cast<double>(nanoseconds) / 1000000.0;
}

// Null when no class is open. The pointer holds only until classes grows, so it must not be kept
// beyond the lock.
TestClassRecord *currentClassOf(TestReportState &state) {
  if (state.currentClass < 0 || state.currentClass >= static_cast<std::int64_t>(state.classes.size())) return nullptr;
  return &state.classes[static_cast<std::size_t>(state.currentClass)];
}

// Null as well when no class is open, whatever currentMethod holds.
TestMethodRecord *currentMethodOf(TestReportState &state) {
  TestClassRecord *owner = currentClassOf(state);
  if (!owner || state.currentMethod < 0 || state.currentMethod >= static_cast<std::int64_t>(owner->methods.size()))
    return nullptr;
  return &owner->methods[static_cast<std::size_t>(state.currentMethod)];
}

// Stops the open method's time and leaves none open. A second call changes nothing, since the
// index is -1 by then.
void closeCurrentMethod(TestReportState &state) {
  if (TestMethodRecord *method = currentMethodOf(state); method && !(method->durationMs > 0))
    method->durationMs = millisecondsSince(method->start);
  state.currentMethod = -1;
}

void closeCurrentClass(TestReportState &state) {
  TestClassRecord *owner = currentClassOf(state);
  if (!owner) return;
  // The method must be closed first: it is found through currentClass, which is cleared below.
  closeCurrentMethod(state);
  if (!(owner->durationMs > 0)) owner->durationMs = millisecondsSince(owner->start);
  state.currentClass = -1;
}

bool methodHasErrors(const TestMethodRecord &method) { return !method.errors.empty(); }

bool classFailed(const TestClassRecord &record) {
  if (!record.errors.empty()) return true;
  for (const TestMethodRecord &method : record.methods)
    if (methodHasErrors(method)) return true;
  return false;
}

// N from an AssertionError message "N test(s) failed" (N > 0, digits only), or 0.
std::uint64_t summaryFailureCount(std::string_view errorType, std::string_view message) {
  constexpr std::string_view suffix = " test(s) failed";
  if (errorType != "AssertionError" || !message.ends_with(suffix)) return 0;
  // For "3 test(s) failed" this leaves "3".
  const std::string_view digits = message.substr(0, message.size() - suffix.size());
  if (digits.empty()) return 0;
  std::uint64_t count = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  // Parsing stops at the first character that is no digit, so the end check refuses "3 x". A
  // number beyond 64 bits reports an error, and "0" yields 0, the same as no summary.
  if (error != std::errc() || end != digits.data() + digits.size()) return 0;
  return count;
}

// A summary failure repeats what the class's records already hold.
bool isSummaryAssertionFailure(const TestFailureRecord &failure, const TestClassRecord &record) {
  const std::uint64_t count = summaryFailureCount(failure.errorType, failure.message);
  if (count == 0) return false;
  // Each class error counts once, and a failed method counts once however many errors it holds:
  // one class error and two failed methods match "3 test(s) failed".
  std::uint64_t failed = record.errors.size();
  for (const TestMethodRecord &method : record.methods)
    if (methodHasErrors(method)) ++failed;
  return count == failed;
}

// ---------------------------------------------------------------------------
// JSON rendering

void appendJsonString(std::string &out, std::string_view text) {
  static constexpr char hexDigits[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t index = 0;
  while (index < text.size()) {
    const auto byte = static_cast<unsigned char>(text[index]);
    // Well-formed UTF-8 is copied unescaped and anything else becomes the replacement character,
    // so arbitrary program output cannot make the document invalid UTF-8. Either way the index
    // moves on by the length the decoder reports.
    if (byte >= 0x80) {
      const utf8::Character character = utf8::decodeAt(text, index);
      if (character.wellFormed) {
        out.append(text.substr(index, character.length));
      } else {
        out.append(utf8::kReplacementBytes);
      }
      index += character.length;
      continue;
    }
    ++index;
    switch (byte) {
    case '\b': out.append("\\b"); break;
    case '\t': out.append("\\t"); break;
    case '\n': out.append("\\n"); break;
    case '\f': out.append("\\f"); break;
    case '\r': out.append("\\r"); break;
    case '"': out.append("\\\""); break;
    case '\\': out.append("\\\\"); break;
    default:
      if (byte < 0x20) {
        out.append("\\u00");
        out.push_back(hexDigits[byte >> 4]);
        out.push_back(hexDigits[byte & 0xF]);
      } else {
        out.push_back(static_cast<char>(byte));
      }
    }
  }
  out.push_back('"');
}

// Fixed notation with 6 digits after the point, independent of the locale.
void appendNumber(std::string &out, double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  // A value whose fixed form does not fit the buffer is written as zero, which keeps the document
  // parseable: 1e100 would need 101 digits before the point. An ordinary 12.5 becomes 12.500000.
  if (error != std::errc()) {
    out.append("0.000000");
    return;
  }
  out.append(buffer, end);
}

// One JSON object written member by member: a comma between members, the
// names and texts escaped, numbers in the report's fixed notation, arrays of
// records written by a function per element. close() ends the object.
class JsonObjectWriter {
public:
  // Opens the object at once in the caller's string, which must outlive the writer. Members appear
  // in the order of the calls.
  explicit JsonObjectWriter(std::string &out) : out_(out) { out_.push_back('{'); }
  // A copy would share the string but keep its own first_, and the commas would go wrong.
  JsonObjectWriter(const JsonObjectWriter &) = delete;
  JsonObjectWriter &operator=(const JsonObjectWriter &) = delete;

  void text(std::string_view name, std::string_view value) {
    member(name);
    appendJsonString(out_, value);
  }
  void number(std::string_view name, double value) {
    member(name);
    appendNumber(out_, value);
  }
  void integer(std::string_view name, std::int64_t value) {
    member(name);
    out_.append(std::to_string(value));
  }
  // The callback appends to the same string, so an element can itself be an object. It must write
  // exactly one value and no comma, as the separators are placed here; no items give [].
  template <typename Items, typename WriteElement>
  void array(std::string_view name, const Items &items, WriteElement &&writeElement) {
    member(name);
    out_.push_back('[');
    bool first = true;
    for (const auto &item : items) {
      if (!first) out_.push_back(',');
      first = false;
      writeElement(out_, item);
    }
    out_.push_back(']');
  }
  // Must be called once, after the last member: no destructor writes the brace.
  void close() { out_.push_back('}'); }

private:
  // Leaves the string right after the colon, so the caller must append a value next.
  void member(std::string_view name) {
    if (!first_) out_.push_back(',');
    first_ = false;
    appendJsonString(out_, name);
    out_.push_back(':');
  }

  std::string &out_;
  bool first_ = true;
};

// Serves as the element callback for the errors of the run, of classes and of methods alike.
void appendFailure(std::string &out, const TestFailureRecord &failure) {
  JsonObjectWriter object(out);
  object.text("failureMessage", failure.failureMessage);
  object.text("errorType", failure.errorType);
  object.text("message", failure.message);
  object.text("stackTrace", failure.stackTrace);
  object.close();
}

void appendMethod(std::string &out, const TestMethodRecord &method) {
  JsonObjectWriter object(out);
  object.text("name", method.name);
  // The status is derived from the errors at rendering time, so no separate flag can disagree with
  // them.
  object.text("status", methodHasErrors(method) ? "failed" : "passed");
  object.number("durationMs", method.durationMs);
  object.array("errors", method.errors, appendFailure);
  object.close();
}

void appendClass(std::string &out, const TestClassRecord &record) {
  JsonObjectWriter object(out);
  object.text("package", record.packageName);
  object.text("name", record.name);
  object.text("source", record.source);
  // Failed also when the class has no error of its own but one of its methods has.
  object.text("status", classFailed(record) ? "failed" : "passed");
  object.number("durationMs", record.durationMs);
  object.text("output", record.output);
  object.text("errorOutput", record.errorOutput);
  object.array("errors", record.errors, appendFailure);
  object.array("methods", record.methods, appendMethod);
  object.close();
}

// The caller holds the mutex. Nothing is closed here, so a class or method still open appears with
// duration 0; callers that want its time close it first.
std::string renderLocked(const TestReportState &state) {
  std::string out;
  JsonObjectWriter object(out);
  object.integer("formatVersion", 1);
  object.text("source", state.source);
  // Measured up to this rendering, so a later rendering of the same report shows a longer time.
  object.number("durationMs", state.start ? millisecondsSince(*state.start) : 0.0);
  object.array("infrastructureErrors", state.infrastructureErrors, appendFailure);
  object.array("classes", state.classes, appendClass);
  object.close();
  return out;
}

// ---------------------------------------------------------------------------
// The atomic write

bool writeFileLocked(const TestReportState &state) {
  namespace fs = std::filesystem;
  // Only an active report with a path is written.
  if (!state.active || state.reportPath.empty()) return false;
  // Render the document.
  const std::string document = renderLocked(state);
  const fs::path target(state.reportPath);
  std::error_code error;
  // A directory is never a report: it is neither written into nor removed.
  if (fs::is_directory(fs::symlink_status(target, error))) return false;
  // Create the report's directory with its missing ancestors.
  if (const fs::path parent = target.parent_path(); !parent.empty()) {
    // Directories that exist already are no error. The call clears error on success, so what the
    // status check above left there for a missing target does not count.
    fs::create_directories(parent, error);
    if (error) return false;
  }
  // 3., 5., 6. The document goes into a new temporary file beside the report,
  // created exclusively, so that no file or link already there is written
  // through; a failed write removes it.
  fs::path temporary;
  if (!platform::writeTemporarySibling(target, document, temporary, error)) return false;
  // Move it over the report; on failure delete the report (never a
  //    directory) and try once more.
  std::string failure;
  if (platform::replaceFile(temporary, target, failure)) return true;
  // Checked again because the target may have changed since the first check, and remove would
  // delete an empty directory.
  if (!fs::is_directory(fs::symlink_status(target, error))) {
    // The result is ignored: the second replacement decides whether the write succeeded.
    fs::remove(target, error);
    if (platform::replaceFile(temporary, target, failure)) return true;
  }
  // Both tries failed, so the temporary file is removed rather than left beside the report.
  fs::remove(temporary, error);
  return false;
}

} // namespace

// Discards whatever an earlier report still held. An empty path leaves the report inactive, so
// recording calls are ignored and file writes return false.
void beginTestReport(std::string_view reportPath, std::string_view source) {
  TestReport &shared = report();
  std::lock_guard lock(shared.mutex);
  shared.state = TestReportState{};
  shared.state.reportPath = std::string(reportPath);
  shared.state.source = std::string(source);
  shared.state.active = !reportPath.empty();
  shared.state.start = Clock::now();
}

bool isTestReportActive() {
  TestReport &shared = report();
  std::lock_guard lock(shared.mutex);
  return shared.state.active;
}

// Records are added only to an active report, so an inactive one gives 0.
std::size_t testReportClassCount() {
  TestReport &shared = report();
  std::lock_guard lock(shared.mutex);
  return shared.state.classes.size();
}

bool testReportHasClasses() {
  TestReport &shared = report();
  std::lock_guard lock(shared.mutex);
  return shared.state.active && !shared.state.classes.empty();
}

void recordTestFailure(std::string_view failureMessage, std::string_view errorType, std::string_view message,
                       std::string_view stackTrace) {
  TestReport &shared = report();
  std::lock_guard lock(shared.mutex);
  TestReportState &state = shared.state;
  if (!state.active) return;
  TestFailureRecord failure{std::string(failureMessage), std::string(errorType), std::string(message),
                            std::string(stackTrace)};
  // The innermost open record takes the failure: the method, else the class, else the run itself.
  if (TestMethodRecord *method = currentMethodOf(state)) {
    method->errors.push_back(std::move(failure));
  } else if (TestClassRecord *owner = currentClassOf(state)) {
    owner->errors.push_back(std::move(failure));
  } else {
    state.infrastructureErrors.push_back(std::move(failure));
  }
}

// Records a class that could not be executed. Whatever class was open is closed, so a later
// recordTestFailure without a new class start goes to the infrastructure errors.
void recordTestClassRun(std::string_view packageName, std::string_view name, std::string_view source,
                        std::string_view errorType, std::string_view message, std::string_view stackTrace) {
  TestReport &shared = report();
  std::lock_guard lock(shared.mutex);
  TestReportState &state = shared.state;
  if (!state.active) return;
  // Close the current class.
  closeCurrentClass(state);
  // The failure to record.
  TestFailureRecord failure{std::string(unableToExecuteTestClassMessage), std::string(errorType),
                            std::string(message), std::string(stackTrace)};
  // The same class as the last record: add it there unless it only sums up.
  if (!state.classes.empty() && state.classes.back().name == name && state.classes.back().packageName == packageName) {
    TestClassRecord &last = state.classes.back();
    // Closing a class keeps its record in the list, so the last one may be the class that just
    // ran. If it holds two failed methods, an AssertionError "2 test(s) failed" adds nothing and
    // is dropped, while "3 test(s) failed" is kept.
    if (!isSummaryAssertionFailure(failure, last)) last.errors.push_back(std::move(failure));
    return;
  }
  // Otherwise a new record that does not become the current class.
  TestClassRecord record;
  record.packageName = std::string(packageName);
  record.name = std::string(name);
  record.source = std::string(source);
  // The duration of this record stays 0, because closing times only the class that currentClass
  // names.
  record.start = Clock::now();
  record.errors.push_back(std::move(failure));
  state.classes.push_back(std::move(record));
}

// Goes to the run's list even while a class or method is open, unlike recordTestFailure.
void recordInfrastructureError(std::string_view errorType, std::string_view message, std::string_view stackTrace) {
  TestReport &shared = report();
  std::lock_guard lock(shared.mutex);
  if (!shared.state.active) return;
  shared.state.infrastructureErrors.push_back(TestFailureRecord{
      std::string(infrastructureFailureMessage), std::string(errorType), std::string(message), std::string(stackTrace)});
}

bool testReportHoldsFailure(std::string_view errorType, std::string_view message) {
  TestReport &shared = report();
  std::lock_guard lock(shared.mutex);
  const TestReportState &state = shared.state;
  // The stack trace is left out, so the same error caught at another place still matches.
  const auto same = [&](const TestFailureRecord &failure) {
    return failure.errorType == errorType && failure.message == message;
  };
  std::uint64_t classFailures = 0;
  for (const TestFailureRecord &failure : state.infrastructureErrors)
    if (same(failure)) return true;
  for (const TestClassRecord &record : state.classes) {
    for (const TestFailureRecord &failure : record.errors)
      if (same(failure)) return true;
    // Infrastructure errors are not counted, and a method adds all its errors here, whereas
    // isSummaryAssertionFailure counts a failed method once.
    classFailures += record.errors.size();
    for (const TestMethodRecord &method : record.methods) {
      for (const TestFailureRecord &failure : method.errors)
        if (same(failure)) return true;
      classFailures += method.errors.size();
    }
  }
  const std::uint64_t summarised = summaryFailureCount(errorType, message);
  // A summary is held when its number equals the total over all classes: one failure in one class
  // and two in another match "3 test(s) failed". Without the test for 0, any message that is no
  // summary would match a report without class failures.
  return summarised != 0 && summarised == classFailures;
}

// The texts go to the last record, open or closed, so this must run before another class is
// recorded. A second call replaces the first one's texts.
void recordRunListFileResult(std::string_view output, std::string_view errorOutput) {
  TestReport &shared = report();
  std::lock_guard lock(shared.mutex);
  if (!shared.state.active || shared.state.classes.empty()) return;
  shared.state.classes.back().output = std::string(output);
  shared.state.classes.back().errorOutput = std::string(errorOutput);
}

// Ends the report. The state is reset even when the write fails, so the records are gone and the
// call cannot be repeated.
bool writeTestReport() {
  TestReport &shared = report();
  std::lock_guard lock(shared.mutex);
  TestReportState &state = shared.state;
  bool written = false;
  if (state.active && !state.reportPath.empty()) {
    // Gives a class and method still open their durations before they are rendered.
    closeCurrentClass(state);
    written = writeFileLocked(state);
  }
  state = TestReportState{};
  return written;
}

// Keeps the records so that the run can go on, but closes the open class. It belongs between
// classes: a test failure recorded afterwards without a new class start is filed under the run.
bool writeTestReportIncrementally() {
  TestReport &shared = report();
  std::lock_guard lock(shared.mutex);
  closeCurrentClass(shared.state);
  return writeFileLocked(shared.state);
}

std::string renderTestReportJson() {
  TestReport &shared = report();
  std::lock_guard lock(shared.mutex);
  return renderLocked(shared.state);
}

// Uses neither the report nor its mutex. The reserve covers the text and its two quotes; escapes
// may make the buffer grow.
void writeJsonString(std::ostream &out, std::string_view text) {
  std::string buffer;
  buffer.reserve(text.size() + 2);
  appendJsonString(buffer, text);
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
}

// Writes a snapshot without closing or resetting anything, so an open class stays open and shows
// duration 0.
bool writeTestReportFile() {
  TestReport &shared = report();
  std::lock_guard lock(shared.mutex);
  return writeFileLocked(shared.state);
}

} // namespace zolv

// The natives catch everything: no C++ exception may cross into generated
// code. A record that cannot be allocated is dropped.
extern "C" {

void Zolv_testClassStarted(const char *packageName, const char *name, const char *source) {
  try {
    zolv::TestReport &shared = zolv::report();
    std::lock_guard lock(shared.mutex);
    zolv::TestReportState &state = shared.state;
    if (!state.active) return;
    // A class that was started but not finished ends here, so classes do not nest.
    zolv::closeCurrentClass(state);
    zolv::TestClassRecord record;
    record.packageName = std::string(zolv::orEmpty(packageName));
    record.name = std::string(zolv::orEmpty(name));
    record.source = std::string(zolv::orEmpty(source));
    record.start = zolv::Clock::now();
    state.classes.push_back(std::move(record));
    // Set only once the record is in the list. If an allocation throws before this, no class is
    // open and later test failures go to the run's list.
    state.currentClass = static_cast<std::int64_t>(state.classes.size()) - 1;
  } catch (...) {
  }
}

// Harmless when no class is open. A method still open is closed along with its class.
void Zolv_testClassFinished() {
  zolv::TestReport &shared = zolv::report();
  std::lock_guard lock(shared.mutex);
  if (shared.state.active) zolv::closeCurrentClass(shared.state);
}

void Zolv_testMethodStarted(const char *name) {
  try {
    zolv::TestReport &shared = zolv::report();
    std::lock_guard lock(shared.mutex);
    zolv::TestReportState &state = shared.state;
    if (!state.active) return;
    zolv::TestClassRecord *owner = zolv::currentClassOf(state);
    // A method belongs to a class, so a start outside one is ignored.
    if (!owner) return;
    zolv::closeCurrentMethod(state);
    zolv::TestMethodRecord method;
    method.name = std::string(zolv::orEmpty(name));
    method.start = zolv::Clock::now();
    // May move the earlier method records, but owner stays valid because classes does not grow
    // here.
    owner->methods.push_back(std::move(method));
    state.currentMethod = static_cast<std::int64_t>(owner->methods.size()) - 1;
  } catch (...) {
  }
}

// The class stays open, so a failure recorded between two methods is filed under the class.
void Zolv_testMethodFinished() {
  zolv::TestReport &shared = zolv::report();
  std::lock_guard lock(shared.mutex);
  if (shared.state.active) zolv::closeCurrentMethod(shared.state);
}

} // extern "C"
