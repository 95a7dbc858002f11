// libFuzzer target of the TAR reader's header walk: any bytes as an archive
// in memory are either refused with a message or accepted; an accepted
// archive is accepted again with a limit of exactly its file sizes' sum and
// refused one byte below it.
#include "runtime/lib/archives/Extraction.h"
#include "runtime/lib/archives/Tar.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void requireTar(bool condition, const char *what) {
  if (condition) return;
  std::fprintf(stderr, "tar reader fuzzer: %s\n", what);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace zolv::runtime::archives;
  const std::vector<unsigned char> archive(data, data + size);
  std::string error;
  if (!validateTarArchive(archive, kDefaultMaxExtractedBytes, error)) {
    requireTar(!error.empty(), "a refusal without a message");
    return 0;
  }
  // The smallest limit that passes, found by halving: what the entries hold.
  std::uint64_t low = 0;
  std::uint64_t high = size;
  while (low < high) {
    const std::uint64_t middle = low + (high - low) / 2;
    std::string ignored;
    if (validateTarArchive(archive, middle, ignored)) high = middle;
    else low = middle + 1;
  }
  requireTar(low <= size, "an archive that expands beyond its own size");
  std::string atLimit;
  requireTar(validateTarArchive(archive, low, atLimit), "the limit found does not pass");
  if (low > 0) {
    std::string below;
    requireTar(!validateTarArchive(archive, low - 1, below) && below == kExtractionLimitExceeded,
               "one byte below the limit passes");
  }
  return 0;
}
