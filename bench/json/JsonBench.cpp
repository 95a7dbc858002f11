// bench_json [megabytes]: a generated JSON document (objects, arrays, escaped
// strings, integers, doubles; 50 MB by default) parsed, written and read
// whole by the natives, and by python3 (json.loads, json.dumps,
// open(p, 'rb').read()) in the same run; the times and their ratios printed.
// Each side takes its best of three runs.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/lib/io/IoNatives.h"

namespace {

using Clock = std::chrono::steady_clock;

// Fractional milliseconds keep short steps from being rounded to zero.
double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A ratio below 1 means the natives were faster: 120 ms against 100 ms prints 1.20. The aim is
// only printed and does not affect the exit status.
void report(const char *name, double ours, double yardstick, const char *yardstickName, double aim) {
  std::printf("%-26s %9.1f ms   %-26s %9.1f ms   ratio %5.2f (aim <= %.1f)\n", name, ours, yardstickName, yardstick,
              ours / yardstick, aim);
}

// A deterministic document of about `bytes` bytes: an array of records.
std::string generateDocument(std::size_t bytes) {
  std::string text = "[";
  // The fixed seed makes each run build the same document. It must not be zero, because the shifts
  // and xors below would then yield zero for ever.
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  char number[64];
  // The size is checked before each record, so the text passes the requested size by at most one
  // record and the closing bracket.
  for (std::size_t record = 0; text.size() < bytes; ++record) {
    if (record > 0) text += ",";
    const std::uint64_t r = next();
    // Seventeen significant digits are enough to carry a double exactly, and give the number
    // parsers long input.
    std::snprintf(number, sizeof number, "%.17g", static_cast<double>(r % 1000000) / 997.0);
    text += "{\"id\": " + std::to_string(record) + ", \"name\": \"record \\\"" + std::to_string(r % 10000) +
            "\\\" caf\\u00e9 \xe2\x82\xac \\n tab\\t\", \"score\": " + number + ", \"tags\": [\"a\", \"bb\", \"ccc\"], " +
            "\"flags\": {\"on\": true, \"off\": false, \"none\": null}, \"values\": [" + std::to_string(r % 97) +
            ", -" + std::to_string(r % 12345) + ", " + std::to_string(static_cast<double>(r % 1000) / 8.0) + "]}";
  }
  text += "]";
  return text;
}

} // namespace

int main(int argc, char **argv) {
  // The collector must be up before the natives below create objects.
  Zolv_gcInitialize();
  // Text that is not a number reads as 0 and is raised to 1, as are negative sizes.
  const std::size_t megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zolv-bench-json-" + std::to_string(::getpid()) + ".json");
  {
    // The block closes the stream, which flushes the file before its size is taken and it is read.
    std::ofstream out(file, std::ios::binary);
    out << generateDocument(megabytes << 20);
  }
  std::printf("document: %s, %.1f MB\n", file.c_str(), std::filesystem::file_size(file) / 1048576.0);

  // The start values exceed any real time, so the first round always replaces them.
  double read = 1e30;
  double parse = 1e30;
  double write = 1e30;
  std::size_t writtenBytes = 0;
  for (int round = 0; round < 3; ++round) {
    auto start = Clock::now();
    const char *text = zolv_io_FileReader__readAllTextPath(file.c_str());
    read = std::min(read, millisecondsSince(start));
    start = Clock::now();
    // Each step works on the result of the one before: the text read is parsed, and the parsed
    // value is written. The clock restarts between them, so no step pays for another.
    void *value = zolv_io_json_JSON__parseNative(text);
    parse = std::min(parse, millisecondsSince(start));
    start = Clock::now();
    const char *written = zolv_io_json_JSON__stringifyNative(value, true, 0);
    write = std::min(write, millisecondsSince(start));
    // The length is taken after the write time, so counting the bytes is not charged to the
    // writer.
    writtenBytes = std::strlen(written);
    if (Zolv_hasPendingError() != 0) {
      std::fprintf(stderr, "bench_json: %s: %s\n", Zolv_lastErrorTypeName(), Zolv_lastErrorMessage());
      return 1;
    }
  }

  const std::string python = std::strlen(ZOLV_BENCH_PYTHON) > 0 ? ZOLV_BENCH_PYTHON : "python3";
  // The script mirrors the rounds above and prints its best times in milliseconds, then the size
  // of the text in bytes. json.loads is given bytes, so decoding them counts as parsing; encoding
  // the result for its size is not timed.
  const std::string script =
      "import json, sys, time\n"
      "p = sys.argv[1]\n"
      "best = [1e30, 1e30, 1e30]\n"
      "for _ in range(3):\n"
      "    t = time.perf_counter(); data = open(p, 'rb').read(); best[0] = min(best[0], time.perf_counter() - t)\n"
      "    t = time.perf_counter(); value = json.loads(data); best[1] = min(best[1], time.perf_counter() - t)\n"
      "    t = time.perf_counter(); text = json.dumps(value, ensure_ascii=False); "
      "best[2] = min(best[2], time.perf_counter() - t)\n"
      "print(' '.join(str(b * 1000) for b in best), len(text.encode()))\n";
  const std::filesystem::path scriptFile = file.string() + ".py";
  // The temporary stream closes at the end of this statement, so the script is complete before
  // python starts.
  std::ofstream(scriptFile) << script;
  const std::string command = python + " " + scriptFile.string() + " " + file.string();
  std::FILE *pipe = ::popen(command.c_str(), "r");
  double pythonTimes[3] = {0, 0, 0};
  unsigned long long pythonBytes = 0;
  // The shell opens a pipe even if the interpreter is missing, so success is judged by reading all
  // four values.
  const bool parsed = pipe != nullptr && std::fscanf(pipe, "%lf %lf %lf %llu", &pythonTimes[0], &pythonTimes[1],
                                                     &pythonTimes[2], &pythonBytes) == 4;
  // pclose waits for python to end, so the files are removed only once it has finished with them.
  // Removing them before the check below cleans up after a failure too.
  if (pipe != nullptr) ::pclose(pipe);
  std::filesystem::remove(scriptFile);
  std::filesystem::remove(file);
  if (!parsed) {
    std::fprintf(stderr, "bench_json: python3 gave no times\n");
    return 1;
  }
  std::printf("written: %zu bytes here, %llu bytes by json.dumps\n", writtenBytes, pythonBytes);
  report("read whole file", read, pythonTimes[0], "open(p, 'rb').read()", 1.2);
  report("parse", parse, pythonTimes[1], "json.loads", 2);
  report("write", write, pythonTimes[2], "json.dumps", 2);
  return 0;
}
