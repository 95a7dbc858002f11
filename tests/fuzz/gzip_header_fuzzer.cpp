// libFuzzer target of the gzip reader: any bytes as one member, read with a
// limit of 1 MiB. A refusal carries a message and leaves no output; an
// accepted member's output has exactly the size and CRC-32 of its trailer,
// and wrapping that output again reads back to it.
#include "runtime/lib/archives/Crc32.h"
#include "runtime/lib/archives/Gzip.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void requireGzip(bool condition, const char *what) {
  if (condition) return;
  std::fprintf(stderr, "gzip header fuzzer: %s\n", what);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace zolv::runtime::archives;
  const std::vector<unsigned char> member(data, data + size);
  std::vector<unsigned char> output;
  std::string error;
  if (!decodeGzipMember(member, output, std::uint64_t{1} << 20, error)) {
    requireGzip(!error.empty() && output.empty(), "a refusal without a message, or with output");
    return 0;
  }
  requireGzip(output.size() == readUint32LittleEndianAt(member, size - 4), "output size differs from ISIZE");
  requireGzip(crc32Of(output.data(), output.size()) == readUint32LittleEndianAt(member, size - 8),
              "output CRC-32 differs from the trailer");
  std::vector<unsigned char> again;
  requireGzip(decodeGzipMember(encodeGzipStored(output), again, std::uint64_t{1} << 20, error) && again == output,
              "a stored member of the output does not read back");
  return 0;
}
