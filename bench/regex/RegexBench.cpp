// zolv.regex, processes and the metrics batch beside python3 doing the same
// work in the same run, ratios printed (zolv time / python time):
//   - findAll, split and replace over a generated 16 MB UTF-8 text with a
//     digit run, (\w+)@(\w+)\.com and a date (aim: within 2x of re);
//   - 1,000 captured runs of /bin/true against subprocess.run (aim: 1.5x);
//   - metrics of 20,000 files with 8 threads against 1 (recorded).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/ChildProcess.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/LibraryServices.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/regex/RegexNatives.h"
#include "runtime/lib/services/MetricsNatives.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs the body once and returns the elapsed wall time. The body hands results out through its
// captures, as the sink in main does.
template <typename Body> double secondsOf(Body body) {
  const auto start = Clock::now();
  body();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Words, names, mails, numbers and dates, with é, ü and 😀 mixed in.
std::string generatedText(std::size_t bytes) {
  static const char *words[] = {"alpha", "b\xC3\xA9ta", "gamma", "d\xC3\xBC" "nn", "epsilon", "\xF0\x9F\x98\x80",
                                "zeta", "eta", "th\xC3\xA9ta", "iota"};
  std::string text;
  // The loop stops after the first piece that reaches the wanted size, so the text overshoots by
  // at most one piece and a space. The longest piece, a mail, is 19 bytes, so 64 spare bytes rule
  // out a reallocation.
  text.reserve(bytes + 64);
  // The seed is fixed, so the generator gives the same sequence of values in each run. It must not
  // be zero, since shifts and xors of zero stay zero.
  std::uint64_t state = 88172645463325252ULL;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  while (text.size() < bytes) {
    // Of the 16 values, ten give a word, two a number, one a mail, one a date and two a separator.
    const std::uint64_t pick = next() % 16;
    if (pick < 10) {
      text += words[pick];
    } else if (pick < 12) {
      text += std::to_string(next() % 100000);
    } else if (pick == 12) {
      // Only the first five words are used, all made of letters, so both sides of the @ match \w+.
      // The emoji at index 5 would not.
      text += std::string(words[next() % 5]) + "@" + words[next() % 5] + ".com";
    } else if (pick == 13) {
      // Month and day are padded by their fixed first digit, giving for example 2020-07-14, so
      // each date fits the pattern of four, two and two digits.
      text += std::to_string(1990 + next() % 35) + "-0" + std::to_string(1 + next() % 9) + "-1" +
              std::to_string(next() % 10);
    } else {
      text += (next() % 8 == 0) ? "\n" : ",";
    }
    text += ' ';
  }
  return text;
}

// Collects the command's standard output until it closes, then waits for the command to end. The
// exit status is dropped, and a pipe that can't be opened gives an empty text.
std::string runCommand(const std::string &command) {
  std::string out;
  FILE *pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, count);
  ::pclose(pipe);
  return out;
}

// The python side's seconds for each named case, one "name seconds" a line.
double pythonSeconds(const std::string &report, const std::string &name) {
  // The added space ends the name, so a name that is the start of a longer one doesn't match it. A
  // case missing from the report gives -1, which printRow shows with a ratio of 0.00.
  const std::size_t at = report.find(name + " ");
  return at == std::string::npos ? -1.0 : std::atof(report.c_str() + at + name.size() + 1);
}

void *newRegex(const char *pattern) {
  void *regex = Zolv_allocObject("zolv.regex.RegEx");
  zolv_regex_RegEx_ctor(regex, zolv::runtime::newRuntimeString(std::string_view(pattern)), 0);
  return regex;
}

void printRow(const char *name, double zolv, double python) {
  std::printf("%-34s zolv %8.3f s   python %8.3f s   ratio %5.2f\n", name, zolv, python,
              python > 0 ? zolv / python : 0.0);
}

} // namespace

int main() {
  Zolv_gcInitialize();
  // The process id keeps the directories of runs at the same time apart.
  const fs::path work = fs::temp_directory_path() / ("zolv-regex-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const std::string text = generatedText(16u << 20);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before python3 opens it. The script below is written the same way.
  std::ofstream(work / "text.txt", std::ios::binary) << text;

  // The python side, in this run.
  const fs::path script = work / "bench.py";
  // The names given to timed are the keys that pythonSeconds looks up below, so a renamed case
  // must change in both places.
  std::ofstream(script) << R"(import re, subprocess, sys, time
text = open(sys.argv[1], encoding='utf-8').read()
def timed(name, body):
    start = time.perf_counter(); body(); print(name, time.perf_counter() - start, flush=True)
timed('findAll-digits', lambda: re.findall(r'\d+', text))
timed('findAll-mail', lambda: re.findall(r'(\w+)@(\w+)\.com', text))
timed('findAll-date', lambda: re.findall(r'\d{4}-\d{2}-\d{2}', text))
timed('split-digits', lambda: re.split(r'\d+', text))
timed('replace-digits', lambda: re.sub(r'\d+', '#', text))
timed('replace-mail', lambda: re.sub(r'(\w+)@(\w+)\.com', r'\2:\1', text))
timed('process-true', lambda: [subprocess.run(['/bin/true'], capture_output=True) for _ in range(1000)])
)";
  // Returns only when python3 has ended, so the two sides never compete for the processor.
  const std::string report = runCommand("python3 " + script.string() + " " + (work / "text.txt").string());

  // The subject and the three patterns are created outside the timed bodies.
  void *subject = zolv::runtime::newRuntimeString(text);
  void *digits = newRegex("\\d+");
  void *mail = newRegex("(\\w+)@(\\w+)\\.com");
  void *date = newRegex("\\d{4}-\\d{2}-\\d{2}");
  // Writes to a volatile can't be dropped, so each result has to be produced.
  volatile std::int64_t sink = 0;
  std::printf("16 MB of UTF-8 text; python3's re in the same run\n");
  printRow("findAll \\d+", secondsOf([&] { sink = zolv_collections_Array_size(zolv_regex_RegEx_findAll(digits, subject)); }),
           pythonSeconds(report, "findAll-digits"));
  printRow("findAll (\\w+)@(\\w+)\\.com",
           secondsOf([&] { sink = zolv_collections_Array_size(zolv_regex_RegEx_findAll(mail, subject)); }),
           pythonSeconds(report, "findAll-mail"));
  printRow("findAll date", secondsOf([&] { sink = zolv_collections_Array_size(zolv_regex_RegEx_findAll(date, subject)); }),
           pythonSeconds(report, "findAll-date"));
  printRow("split \\d+", secondsOf([&] { sink = zolv_collections_Array_size(zolv_regex_RegEx_split(digits, subject)); }),
           pythonSeconds(report, "split-digits"));
  printRow("replace \\d+", secondsOf([&] {
             // The timed part includes creating the replacement text and one strlen over the
             // result, besides the replacement itself.
             sink = static_cast<std::int64_t>(std::strlen(static_cast<const char *>(
                 zolv_regex_RegEx_replace(digits, subject, zolv::runtime::newRuntimeString(std::string_view("#"))))));
           }),
           pythonSeconds(report, "replace-digits"));
  printRow("replace (\\w+)@(\\w+)\\.com", secondsOf([&] {
             // $2:$1 swaps the two groups just as \2:\1 does on the python side.
             sink = static_cast<std::int64_t>(std::strlen(static_cast<const char *>(
                 zolv_regex_RegEx_replace(mail, subject, zolv::runtime::newRuntimeString(std::string_view("$2:$1"))))));
           }),
           pythonSeconds(report, "replace-mail"));
  // Checked once, after all the regex rows, so an error shows below the rows it may have spoilt.
  if (Zolv_hasPendingError() != 0) std::printf("error: %s\n", Zolv_lastErrorMessage());

  const double processes = secondsOf([] {
    zolv::platform::ChildProcessRequest request;
    request.arguments = {"/bin/true"};
    // The runs follow one another, as in the python list comprehension, so the figure is the sum
    // of 1,000 single runs.
    for (int i = 0; i < 1000; ++i) (void)zolv::platform::spawnProcess(request);
  });
  printRow("1,000 captured /bin/true", processes, pythonSeconds(report, "process-true"));

  // Metrics: 20,000 small files, 1 thread against 8.
  const fs::path tree = work / "tree";
  fs::create_directories(tree);
  // paths and languages run in parallel: entry i of one belongs to entry i of the other. All
  // entries of languages are the same object.
  void *paths = Zolv_allocObject("ArrayList");
  void *languages = Zolv_allocObject("ArrayList");
  void *language = Zolv_allocObject("Language");
  Zolv_setField_ptr(language, "_name", zolv::runtime::newRuntimeString(std::string_view("C")));
  for (int i = 0; i < 20000; ++i) {
    const fs::path file = tree / ("f" + std::to_string(i) + ".c");
    std::ofstream(file) << "// file " << i << "\nint main() {\n  if (x == 1) return 0; /* c */\n\n  return "
                        << i << ";\n}\n";
    zolv_collections_ArrayList_add(paths, zolv::runtime::newRuntimeString(file.string()));
    zolv_collections_ArrayList_add(languages, language);
  }
  double byThreads[2] = {0, 0};
  const std::int64_t counts[2] = {1, 8};
  for (int run = 0; run < 2; ++run) {
    void *targets = Zolv_allocObject("ArrayList");
    // Each run gets fresh targets, allocated before the clock starts, so the second run doesn't
    // write into objects the first one filled.
    for (int i = 0; i < 20000; ++i) zolv_collections_ArrayList_add(targets, Zolv_allocObject("FileMetrics"));
    byThreads[run] = secondsOf(
        [&] { services_MetricsScanner__scanBatchFastInto(paths, languages, targets, true, true, counts[run]); });
  }
  // The speed-up is the time with one thread over the time with eight: 2.0 s against 0.5 s prints
  // 4.00.
  std::printf("metrics of 20,000 files: 1 thread %.3f s, 8 threads %.3f s (speed-up %.2f)\n", byThreads[0],
              byThreads[1], byThreads[1] > 0 ? byThreads[0] / byThreads[1] : 0.0);
  fs::remove_all(work);
  return 0;
}
