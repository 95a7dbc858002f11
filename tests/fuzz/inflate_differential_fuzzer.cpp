// libFuzzer target comparing the DEFLATE decoder with zlib's: whenever zlib
// decodes the input to its end of stream, our decoder, given the bytes zlib
// consumed and the size zlib produced, decodes them to the same bytes and
// CRC-32. The expected divergences all run the other way (ours accepts what
// zlib refuses): HDIST 30 and 31 are accepted until such a distance code is
// used, incomplete codes are accepted until an unused pattern is read, and
// ours always needs the exact output size.
#include "runtime/lib/archives/Crc32.h"
#include "runtime/lib/archives/Inflate.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kOutputLimit = 1 << 18;

void requireSame(bool condition, const char *what) {
  if (condition) return;
  std::fprintf(stderr, "inflate differential fuzzer: %s\n", what);
  std::abort();
}

class CollectingSink final : public zolv::runtime::archives::InflateSink {
public:
  bool write(const unsigned char *data, std::size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  std::vector<unsigned char> bytes;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace zolv::runtime::archives;
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) return 0;
  std::vector<unsigned char> theirs(kOutputLimit);
  stream.next_in = const_cast<Bytef *>(data);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = theirs.data();
  stream.avail_out = static_cast<uInt>(theirs.size());
  const int result = inflate(&stream, Z_FINISH);
  const std::size_t consumed = size - stream.avail_in;
  theirs.resize(stream.total_out);
  inflateEnd(&stream);

  // Ours never fails to stop: any input with any expected size ends in a
  // result, never reading past the bytes given.
  CollectingSink ours;
  std::uint32_t crc = 0;
  std::string error;
  const bool decoded = inflateDeflateBytes(data, result == Z_STREAM_END ? consumed : size, theirs.size(), ours, crc,
                                           error);
  if (result != Z_STREAM_END) return 0;
  requireSame(decoded, "zlib decoded a stream that ours refused");
  requireSame(ours.bytes == theirs, "the decoded bytes differ");
  requireSame(crc == crc32Of(theirs.data(), theirs.size()), "the CRC-32 differs");
  return 0;
}
