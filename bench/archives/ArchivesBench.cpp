// bench_archives [megabytes] [files]: a generated tree (256 MiB in 1,000
// files by default, text and noise mixed so that DEFLATE has work) packed
// and unpacked by the archive layer and by the real tools in the same run,
// the times and their ratios printed. Each side takes its best of three runs.
//   unpack zip:  unpackZipArchiveTo of a `zip -6 -r` archive  vs `unzip -q -o`
//   pack zip:    makeZipArchive (stored)                      vs `zip -0 -q -r`
//   unpack tgz:  the gzip-TAR unpacking of a `tar -czf` file   vs `tar -xzf`
//   inflate:     64 MiB decoded in memory                     vs python3 zlib.decompress(data, -15)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "runtime/core/objects/GcFront.h"
#include "runtime/lib/archives/Extraction.h"
#include "runtime/lib/archives/Gzip.h"
#include "runtime/lib/archives/Inflate.h"
#include "runtime/lib/archives/Tar.h"
#include "runtime/lib/archives/ZipReader.h"
#include "runtime/lib/archives/ZipWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace zolv::runtime::archives;
using Clock = std::chrono::steady_clock;

// The steady clock never runs backwards, so a change of the system time during a run cannot
// distort a measurement.
double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The ratio is our time over the yardstick's, so below 1 means the archive layer was faster: 300
// ms against 200 ms prints 1.50. The aim is only printed; missing it does not change the exit
// status.
void report(const char *name, double ours, double yardstick, const char *yardstickName, double aim) {
  std::printf("%-14s %9.1f ms   %-22s %9.1f ms   ratio %5.2f (aim <= %.1f)\n", name, ours, yardstickName, yardstick,
              ours / yardstick, aim);
}

std::string quoted(const fs::path &path) { return "'" + path.string() + "'"; }

// A non-zero status ends the whole benchmark, so a missing tool or a failed check cannot pass for
// a fast time. The exit skips the clean-up at the end of main, which leaves the work directory on
// disk.
void run(const std::string &command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "bench_archives: failed: %s\n", command.c_str());
    std::exit(1);
  }
}

// The best of three runs of the step, each after its preparation.
double bestOf(const std::function<void()> &prepare, const std::function<void()> &step) {
  // Larger than any real time, so the first round always replaces it.
  double best = 1e300;
  for (int round = 0; round < 3; ++round) {
    // Runs before the clock starts, so deleting the previous round's output is not part of the
    // time.
    prepare();
    const auto start = Clock::now();
    step();
    best = std::min(best, millisecondsSince(start));
  }
  return best;
}

// An xorshift generator with a fixed start: the same arguments give the same tree on every run.
// The state must not be zero, because zero would map to itself forever. Callers share one instance
// by reference, so each file continues the sequence and gets different bytes.
struct Noise {
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

// Text lines with a share of noise: about what source trees and documents hold.
std::string generateContent(std::size_t bytes, Noise &noise) {
  static const char *words[] = {"archive", "entry", "folder", "the", "of", "value", "return", "class", "print", "\n"};
  std::string text;
  text.reserve(bytes);
  while (text.size() < bytes) {
    // One draw in eight gives 64 noise bytes, the others a word and a space. Eight draws thus
    // average 64 bytes of noise to about 38 of text, so more than half of the content hardly
    // compresses.
    if (noise.next() % 8 == 0) {
      for (int i = 0; i < 64 && text.size() < bytes; ++i) text.push_back(static_cast<char>(noise.next() & 0xFF));
    } else {
      text += words[noise.next() % 10];
      text.push_back(' ');
    }
  }
  // The last word can run past the end: with 5 bytes left, "archive " adds 8 and 3 are cut off
  // here.
  text.resize(bytes);
  return text;
}

// The error_code overload reports failures without throwing, and a path that does not exist is no
// error, so this also serves before the first round.
void removeQuietly(const fs::path &path) {
  std::error_code error;
  fs::remove_all(path, error);
}

} // namespace

int main(int argc, char **argv) {
  Zolv_gcInitialize();
  const std::size_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
  const std::size_t files = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000;
  // The process id keeps benchmarks running at the same time apart.
  const fs::path work = fs::temp_directory_path() / ("zolv-bench-archives-" + std::to_string(::getpid()));
  removeQuietly(work);
  const fs::path tree = work / "tree";
  Noise noise;
  // Multiplied before dividing to lose little: 268,435,456 / 1,000 gives 268,435 bytes per file,
  // and the remaining 456 bytes are dropped.
  const std::size_t perFile = megabytes * (std::size_t{1} << 20) / files;
  for (std::size_t i = 0; i < files; ++i) {
    // File 21 becomes d1/f21.txt. The tar command below names d0 to d19 one by one, so the 20 here
    // and that list must change together.
    const fs::path file = tree / ("d" + std::to_string(i % 20)) / ("f" + std::to_string(i) + ".txt");
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << generateContent(perFile, noise);
  }
  std::printf("tree: %zu files, %zu MiB\n", files, megabytes);

  // Unpacking a zip -6 archive.
  const fs::path zip6 = work / "tree6.zip";
  // Changing into the tree first makes the entry names relative to it, so both unpackers recreate
  // the same layout and diff can compare them.
  run("cd " + quoted(tree) + " && zip -6 -q -r " + quoted(zip6) + " .");
  const fs::path oursOut = work / "ours";
  const fs::path theirsOut = work / "theirs";
  const double unpackOurs = bestOf([&] { removeQuietly(oursOut); }, [&] {
    std::string error;
    if (!unpackZipArchiveTo(zip6, oursOut, true, kDefaultMaxExtractedBytes, error)) {
      std::fprintf(stderr, "bench_archives: %s\n", error.c_str());
      std::exit(1);
    }
  });
  const double unpackTheirs = bestOf([&] { removeQuietly(theirsOut); },
                                     [&] { run("unzip -q -o " + quoted(zip6) + " -d " + quoted(theirsOut)); });
  // Compares what the last round of each side left behind; a difference ends the run before a
  // ratio is printed.
  run("diff -r " + quoted(oursOut) + " " + quoted(theirsOut));
  report("unpack zip", unpackOurs, unpackTheirs, "unzip -q -o", 2.0);

  // Packing stored.
  const fs::path zipOurs = work / "ours.zip";
  const fs::path zipTheirs = work / "theirs.zip";
  const double packOurs = bestOf([&] { removeQuietly(zipOurs); }, [&] { makeZipArchive(tree, zipOurs, true); });
  // zip updates an archive that already exists, so without the removal the later rounds would
  // measure something other than creating one.
  const double packTheirs = bestOf([&] { removeQuietly(zipTheirs); },
                                   [&] { run("cd " + quoted(tree) + " && zip -0 -q -r " + quoted(zipTheirs) + " ."); });
  run("unzip -tq " + quoted(zipOurs) + " > /dev/null");
  report("pack zip", packOurs, packTheirs, "zip -0 -q -r", 1.0);

  // Unpacking tar -czf.
  const fs::path tgz = work / "tree.tgz";
  run("tar -czf " + quoted(tgz) + " -C " + quoted(tree) + " d0 d1 d2 d3 d4 d5 d6 d7 d8 d9 d10 d11 d12 d13 d14 d15 d16 d17 d18 d19");
  // Reading, decompressing and unpacking are timed together, as tar does all three. The steps stop
  // at the first failure, so the message printed is that step's.
  const double tgzOurs = bestOf([&] { removeQuietly(oursOut); }, [&] {
    std::vector<unsigned char> bytes;
    std::vector<unsigned char> tarBytes;
    std::string error;
    if (!readArchiveInputFile(tgz, bytes, error) ||
        !decodeGzipMember(bytes, tarBytes, kDefaultMaxExtractedBytes, error) ||
        !unpackTarIntoDestination(tarBytes, oursOut, true, kDefaultMaxExtractedBytes, error)) {
      std::fprintf(stderr, "bench_archives: %s\n", error.c_str());
      std::exit(1);
    }
  });
  // tar -C needs an existing directory, unlike unzip -d, so it is created again outside the
  // timing.
  const double tgzTheirs = bestOf([&] { removeQuietly(theirsOut); fs::create_directories(theirsOut); },
                                  [&] { run("tar -xzf " + quoted(tgz) + " -C " + quoted(theirsOut)); });
  report("unpack tgz", tgzOurs, tgzTheirs, "tar -xzf", 3.0);

  // Inflating 64 MiB in memory.
  const fs::path raw = work / "inflate.raw";
  const fs::path plain = work / "inflate.data";
  {
    std::ofstream(plain, std::ios::binary) << generateContent(std::size_t{64} << 20, noise);
  }
  const std::string python = std::string(ZOLV_BENCH_PYTHON).empty() ? "python3" : ZOLV_BENCH_PYTHON;
  // Window bits of -15 make zlib write a raw DEFLATE stream without header or checksum, the form
  // both decoders are given below.
  run(python + " -c \"import sys,zlib\nd=open(sys.argv[1],'rb').read()\nc=zlib.compressobj(6,zlib.DEFLATED,-15)\n"
               "open(sys.argv[2],'wb').write(c.compress(d)+c.flush())\" " +
      quoted(plain) + " " + quoted(raw));
  std::vector<unsigned char> stream;
  {
    std::ifstream in(raw, std::ios::binary);
    stream.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::uint64_t plainSize = fs::file_size(plain);
  std::vector<unsigned char> decoded;
  // clear keeps the capacity, so the buffer is allocated before the clock starts and appending up
  // to plainSize bytes does not reallocate it.
  const double inflateOurs = bestOf([&] { decoded.clear(); decoded.reserve(plainSize); }, [&] {
    struct Sink final : InflateSink {
      std::vector<unsigned char> &out;
      explicit Sink(std::vector<unsigned char> &o) : out(o) {}
      bool write(const unsigned char *data, std::size_t size) override {
        out.insert(out.end(), data, data + size);
        return true;
      }
    } sink(decoded);
    std::uint32_t crc = 0;
    std::string error;
    if (!inflateDeflateBytes(stream.data(), stream.size(), plainSize, sink, crc, error)) {
      std::fprintf(stderr, "bench_archives: %s\n", error.c_str());
      std::exit(1);
    }
  });
  const fs::path timing = work / "python.ms";
  // Python times its own three rounds, so interpreter start and file reading stay out of the
  // figure, which comes back in milliseconds through a file.
  run(python + " -c \"import sys,time,zlib\nd=open(sys.argv[1],'rb').read()\nbest=1e300\n"
               "for _ in range(3):\n t=time.perf_counter(); zlib.decompress(d,-15); best=min(best,time.perf_counter()-t)\n"
               "open(sys.argv[2],'w').write(str(best*1000))\" " +
      quoted(raw) + " " + quoted(timing));
  double inflateTheirs = 0;
  std::ifstream(timing) >> inflateTheirs;
  report("inflate 64 MiB", inflateOurs, inflateTheirs, "zlib.decompress", 3.0);
  removeQuietly(work);
  return 0;
}
