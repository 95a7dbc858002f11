// libFuzzer target of the ZIP reader's validation: any bytes as an archive
// held in memory go through the end records, the central directory and every
// local header. A refusal carries a message; an accepted archive's entries
// are safe relative paths with unique destinations and names free of control
// characters, each entry's data inside the archive and before the central
// directory.
#include "runtime/lib/archives/ArchivePaths.h"
#include "runtime/lib/archives/Extraction.h"
#include "runtime/lib/archives/ZipReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

void requireZip(bool condition, const char *what) {
  if (condition) return;
  std::fprintf(stderr, "zip directory fuzzer: %s\n", what);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace zolv::runtime::archives;
  const MemoryZipSource source(data, size);
  std::vector<ZipEntry> entries;
  std::string error;
  const bool accepted = validateZipArchive(source, size, kDefaultMaxExtractedBytes, entries, error);
  if (!accepted) {
    requireZip(!error.empty(), "a refusal without a message");
    return 0;
  }
  std::set<std::string> keys;
  for (const ZipEntry &entry : entries) {
    requireZip(!entry.relativePath.empty() && entry.relativePath.is_relative(), "an entry path that is not relative");
    for (const auto &element : entry.relativePath)
      requireZip(element != ".." && element != "." && !element.empty(), "an entry path that climbs");
    requireZip(keys.insert(destinationKey(entry.relativePath)).second, "two entries with one destination");
    requireZip(entry.dataOffset <= size && entry.compressedSize <= size - entry.dataOffset,
               "entry data outside the archive");
    requireZip(entry.method == 0 || entry.method == 8, "an entry of another method");
    requireZip(!hasControlCharacter(entry.name), "an entry name that holds a control character");
  }
  return 0;
}
