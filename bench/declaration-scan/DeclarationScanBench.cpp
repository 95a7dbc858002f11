// Megabytes per second of the declaration fingerprint and of the text path
// of the declaration metadata, over one large generated source held in the
// source manager's cache (each pass reads the shared line views).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "compiler/sources/DeclarationFingerprint.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceDeclarationScan.h"
#include "compiler/sources/SourceManager.h"

namespace {

namespace fs = std::filesystem;
using namespace zolv::compiler;

// About 4 MB of classes with fields, properties, methods, bodies and comments.
std::string generatedSource() {
  std::string text = "# Generated for the declaration-scan benchmark.\npackage bench.scan\n\nimport zolv.collections\n\n";
  for (int c = 0; c < 4000; ++c) {
    // Class 0 takes the name of the file, Large.zv; the others are Type1, Type2 and so on, so no
    // top-level name repeats.
    const std::string name = c == 0 ? "Large" : "Type" + std::to_string(c);
    text += "/* Class " + std::to_string(c) + "\n   with a block comment. */\n";
    text += (c % 3 == 0 ? "public class " : "class ") + name + " extends Base implements Shape, Named:\n";
    // The quoted # must not be taken for the start of a comment, which the scan has to tell apart.
    text += "    private count as Int = 0\n    public label as String = \"a # b\"\n";
    text += "    property size as Int:\n        get:\n            return count\n        set:\n            count = value\n";
    // The parameter list runs over two lines, so this declaration cannot be read from a single
    // line.
    text += "    def area(width as Int,\n             height as Int = 2) as Double:\n";
    text += "        # the body is not part of the fingerprint\n        return width * height\n";
    text += "    private def helper(values... as String) as Int:\n        return values.size\n";
    text += "    class Inner:\n        def hidden():\n            pass\n";
  }
  text += "def main():\n    pass\n";
  return text;
}

// The source is written once, on the first call, and both benchmarks then share the path. The
// process id in the directory name keeps concurrent runs apart, and bench/scan matches the
// generated package line.
const fs::path &benchFile() {
  static const fs::path path = [] {
    const fs::path dir = fs::temp_directory_path() / ("zolv-scan-bench-" + std::to_string(::getpid())) / "bench/scan";
    fs::create_directories(dir);
    const fs::path file = dir / "Large.zv";
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before the path is returned.
    std::ofstream(file, std::ios::binary) << generatedSource();
    return file;
  }();
  return path;
}

void BM_ComputeSourceApiHash(benchmark::State &state) {
  const fs::path &file = benchFile();
  // Reading before the loop keeps the first load out of the timing and supplies the text size for
  // the byte count below.
  const auto contents = SourceManager::instance().readContentsAtPath(file);
  for (auto _ : state) benchmark::DoNotOptimize(computeSourceApiHash(file));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * contents->text.size()));
}
BENCHMARK(BM_ComputeSourceApiHash)->Unit(benchmark::kMillisecond);

void BM_DeclarationMetadataTextPath(benchmark::State &state) {
  const fs::path &file = benchFile();
  const auto contents = SourceManager::instance().readContentsAtPath(file);
  const std::string pathText = file.string();
  for (auto _ : state) {
    // A new record for each pass keeps declarations from piling up across iterations; its
    // construction and destruction are part of the measured time.
    SourceDeclarationMetadata record;
    scanSourceDeclarationLines(pathText, contents->lines, record);
    benchmark::DoNotOptimize(record);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * contents->text.size()));
}
BENCHMARK(BM_DeclarationMetadataTextPath)->Unit(benchmark::kMillisecond);

} // namespace
// The macro defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
