// The DEFLATE decoder against python3's zlib (every level and strategy over
// text, noise and runs) and against hand-built bit streams for each limit and
// message.
#include <gtest/gtest.h>

#include "runtime/lib/archives/Crc32.h"
#include "runtime/lib/archives/Inflate.h"
#include "tests/unit/runtime/lib/archives/ArchiveTestSupport.h"

#include <cstring>
#include <sstream>
#include <vector>

namespace zolv::runtime::archives {
namespace {

using namespace inflate_messages;
using testing::ScratchFolder;

// Collects what a run writes and the size of each write; fails on request.
class RecordingSink final : public InflateSink {
public:
  bool write(const unsigned char *data, std::size_t size) override {
    writes.push_back(size);
    if (failWrites) return false;
    bytes.append(reinterpret_cast<const char *>(data), size);
    return true;
  }
  std::string bytes;
  std::vector<std::size_t> writes;
  bool failWrites = false;
};

// Hands out a buffer in pieces of at most `piece` bytes, counting them.
class CountingSource final : public InflateSource {
public:
  CountingSource(std::string data, std::size_t piece) : data_(std::move(data)), piece_(piece) {}
  std::size_t read(unsigned char *buffer, std::size_t maxBytes) override {
    const std::size_t take = std::min({maxBytes, piece_, data_.size() - offset_});
    std::memcpy(buffer, data_.data() + offset_, take);
    offset_ += take;
    return take;
  }
  std::size_t handedOut() const { return offset_; }

private:
  std::string data_;
  std::size_t piece_;
  std::size_t offset_ = 0;
};

struct Result {
  bool ok = false;
  std::string output;
  std::uint32_t crc = 0;
  std::string error;
};

Result inflate(const std::string &stream, std::uint64_t expected) {
  RecordingSink sink;
  Result result;
  result.crc = 0xDEADBEEF;
  result.ok = inflateDeflateBytes(reinterpret_cast<const unsigned char *>(stream.data()), stream.size(), expected,
                                  sink, result.crc, result.error);
  result.output = sink.bytes;
  return result;
}

// Writes DEFLATE bit streams: values least significant bit first, Huffman
// codes most significant bit first.
class BitWriter {
public:
  void bits(std::uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) bit((value >> i) & 1u);
  }
  void code(std::uint32_t value, unsigned length) {
    for (unsigned i = length; i-- > 0;) bit((value >> i) & 1u);
  }
  // The fixed code of a literal/length symbol.
  void fixedLiteral(unsigned symbol) {
    if (symbol < 144) code(0x30 + symbol, 8);
    else if (symbol < 256) code(0x190 + symbol - 144, 9);
    else if (symbol < 280) code(symbol - 256, 7);
    else code(0xC0 + symbol - 280, 8);
  }
  void fixedDistance(unsigned symbol) { code(symbol, 5); }
  void storedBlock(bool final, const std::string &data) {
    bits(final ? 1 : 0, 1);
    bits(0, 2);
    alignToByte();
    bits(static_cast<std::uint32_t>(data.size()), 16);
    bits(static_cast<std::uint32_t>(~data.size()) & 0xFFFFu, 16);
    for (unsigned char c : data) bits(c, 8);
  }
  // A dynamic block header whose code-length code gives lengths 0 to 15 a
  // four-bit code each (the code is the length itself).
  void dynamicHeader(bool final, const std::vector<unsigned> &literalLengths,
                     const std::vector<unsigned> &distanceLengths) {
    bits(final ? 1 : 0, 1);
    bits(2, 2);
    bits(static_cast<std::uint32_t>(literalLengths.size() - 257), 5);
    bits(static_cast<std::uint32_t>(distanceLengths.size() - 1), 5);
    bits(15, 4);
    static const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (unsigned symbol : order) bits(symbol < 16 ? 4 : 0, 3);
    for (unsigned length : literalLengths) code(length, 4);
    for (unsigned length : distanceLengths) code(length, 4);
  }
  void alignToByte() {
    while (count_ % 8 != 0) bit(0);
  }
  std::string bytes() const { return bytes_; }

private:
  void bit(unsigned value) {
    if (count_ % 8 == 0) bytes_.push_back('\0');
    if (value != 0) bytes_.back() = static_cast<char>(bytes_.back() | (1 << (count_ % 8)));
    ++count_;
  }
  std::string bytes_;
  std::size_t count_ = 0;
};

// Literal lengths of a small dynamic code: 'a' one bit (0), end of block
// (10) and length symbol 257 (11) two bits each.
std::vector<unsigned> smallLiteralLengths() {
  std::vector<unsigned> lengths(258, 0);
  lengths['a'] = 1;
  lengths[256] = 2;
  lengths[257] = 2;
  return lengths;
}

TEST(Crc32, MatchesTheStandardCheckValues) {
  EXPECT_EQ(crc32Of("", 0), 0u);
  EXPECT_EQ(crc32Of("123456789", 9), 0xCBF43926u);
  const std::string text = "The quick brown fox jumps over the lazy dog";
  EXPECT_EQ(crc32Of(text.data(), text.size()), 0x414FA339u);
  // Running values continue across pieces of any size.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char c : text) crc = crc32Update(crc, &c, 1);
  EXPECT_EQ(crc ^ 0xFFFFFFFFu, 0x414FA339u);
}

TEST(Inflate, DecodesEveryZlibLevelAndStrategyExactly) {
  ScratchFolder folder("inflate-oracle");
  const std::string command = testing::python() + " " +
                              testing::quoted(testing::testSourceFolder() / "deflate_oracle.py") + " " +
                              testing::quoted(folder.path());
  ASSERT_EQ(testing::runCommand(command), 0) << command;
  std::istringstream manifest(testing::readBytes(folder / "manifest.txt"));
  std::string name;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  int cases = 0;
  while (manifest >> name >> size >> crc) {
    ++cases;
    const std::string stream = testing::readBytes(folder / (name + ".deflate"));
    const std::string data = testing::readBytes(folder / (name + ".data"));
    const Result result = inflate(stream, size);
    ASSERT_TRUE(result.ok) << name << ": " << result.error;
    EXPECT_EQ(result.output.size(), size) << name;
    EXPECT_TRUE(result.output == data) << name;
    EXPECT_EQ(result.crc, crc) << name;

    // The same through standard streams, the input handed out in small pieces.
    std::istringstream input(stream);
    std::ostringstream output;
    std::uint32_t streamCrc = 0;
    std::string error;
    ASSERT_TRUE(inflateDeflateStream(input, stream.size(), size, output, streamCrc, error)) << name << ": " << error;
    EXPECT_TRUE(output.str() == data) << name;
    EXPECT_EQ(streamCrc, crc) << name;
    CountingSource pieces(stream, 7);
    RecordingSink sink;
    ASSERT_TRUE(inflateDeflate(pieces, stream.size(), size, sink, streamCrc, error)) << name << ": " << error;
    EXPECT_TRUE(sink.bytes == data) << name;

    // One byte fewer or more than the stream decodes to.
    if (size > 0) EXPECT_EQ(inflate(stream, size - 1).error, kOutputExceedsSize) << name;
    EXPECT_EQ(inflate(stream, size + 1).error, kSizeMismatch) << name;
  }
  EXPECT_EQ(cases, 5 * 14);
}

TEST(Inflate, EmptyStoredFinalBlockYieldsNothingAndCrcZero) {
  const Result result = inflate(std::string("\x01\x00\x00\xFF\xFF", 5), 0);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.crc, 0u);
}

TEST(Inflate, StoredBlockFaults) {
  struct Case {
    std::string stream;
    std::uint64_t expected;
    const char *message;
  };
  const Case cases[] = {
      {std::string("\x01\x03\x00\xFF\xFF", 5), 3, kInvalidStoredBlock},      // NLEN not the complement
      {std::string("\x01\x03\x00\xFC", 4), 3, kInvalidStoredBlock},          // ends inside NLEN
      {std::string("\x01\x03", 2), 3, kInvalidStoredBlock},                  // ends inside LEN
      {std::string("\x01\x03\x00\xFC\xFF" "ab", 7), 3, kTruncatedStoredBlock}, // ends inside the data
      {std::string("\x01\x03\x00\xFC\xFF" "abc", 8), 2, kOutputExceedsSize},
      {std::string("\x01\x00\x00\xFF\xFF\x00", 6), 0, kTrailingData},        // one more byte inside the size
      {std::string(""), 0, kTruncatedBlockHeader},
      {std::string("\x07", 1), 0, kReservedBlockType},
      {std::string("\x00\x00\x00\xFF\xFF", 5), 0, kTruncatedBlockHeader},    // not final, nothing follows
  };
  for (const Case &c : cases) {
    const Result result = inflate(c.stream, c.expected);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.message) << testing::quoted(c.stream);
    EXPECT_EQ(result.crc, 0xDEADBEEFu) << "the CRC is written only on success";
  }
}

TEST(Inflate, NeverReadsPastTheCompressedSize) {
  const std::string valid("\x01\x03\x00\xFC\xFF" "abc", 8);
  CountingSource source(valid + "more bytes of the next entry", 3);
  RecordingSink sink;
  std::uint32_t crc = 0;
  std::string error;
  ASSERT_TRUE(inflateDeflate(source, valid.size(), 3, sink, crc, error)) << error;
  EXPECT_EQ(sink.bytes, "abc");
  EXPECT_EQ(source.handedOut(), valid.size());
  EXPECT_EQ(crc, crc32Of("abc", 3));
}

TEST(Inflate, BackReferencesReachTheWholeWindowAndNoFurther) {
  // 32,768 stored bytes, then a copy of three from exactly 32,768 back.
  std::string history(32768, '\0');
  for (std::size_t i = 0; i < history.size(); ++i) history[i] = static_cast<char>('A' + i % 26);
  BitWriter far;
  far.storedBlock(false, history.substr(0, 32767));
  far.storedBlock(false, history.substr(32767));
  far.bits(1, 1);
  far.bits(1, 2);
  far.fixedLiteral(257);
  far.fixedDistance(29);
  far.bits(32768 - 24577, 13);
  far.fixedLiteral(256);
  Result result = inflate(far.bytes(), 32771);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.output, history + history.substr(0, 3));

  // Distance 2 after one byte.
  BitWriter near;
  near.bits(1, 1);
  near.bits(1, 2);
  near.fixedLiteral('a');
  near.fixedLiteral(257);
  near.fixedDistance(1);
  near.fixedLiteral(256);
  EXPECT_EQ(inflate(near.bytes(), 4).error, kInvalidDistance);

  // Length 258 at distance 1 repeats the last byte.
  BitWriter run;
  run.bits(1, 1);
  run.bits(1, 2);
  run.fixedLiteral('z');
  run.fixedLiteral(285);
  run.fixedDistance(0);
  run.fixedLiteral(256);
  result = inflate(run.bytes(), 259);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.output, std::string(259, 'z'));
}

TEST(Inflate, FixedTableReservedSymbols) {
  BitWriter length;
  length.bits(1, 1);
  length.bits(1, 2);
  length.fixedLiteral('a');
  length.fixedLiteral(286);
  EXPECT_EQ(inflate(length.bytes(), 10).error, kReservedLengthCode);
  BitWriter distance;
  distance.bits(1, 1);
  distance.bits(1, 2);
  distance.fixedLiteral('a');
  distance.fixedLiteral(257);
  distance.fixedDistance(30);
  EXPECT_EQ(inflate(distance.bytes(), 10).error, kInvalidDistanceCode);
  BitWriter cut;
  cut.bits(1, 1);
  cut.bits(1, 2);
  cut.fixedLiteral('a');
  cut.fixedLiteral(257);
  cut.fixedDistance(29); // its thirteen extra bits are missing
  EXPECT_EQ(inflate(cut.bytes(), 10).error, kTruncatedDistance);
}

TEST(Inflate, DynamicHeaderLimits) {
  // HLIT 30 and 31 give more than 286 literal/length codes.
  for (unsigned hlit : {30u, 31u}) {
    BitWriter header;
    header.bits(1, 1);
    header.bits(2, 2);
    header.bits(hlit, 5);
    header.bits(0, 5);
    header.bits(0, 4);
    header.bits(0, 16);
    EXPECT_EQ(inflate(header.bytes(), 1).error, kInvalidDynamicTableSize) << hlit;
  }
  // HDIST 31 passes; distance code 30 fails only where it is used.
  std::vector<unsigned> distances(32, 0);
  distances[0] = 1;
  distances[30] = 1;
  BitWriter usable;
  usable.dynamicHeader(true, smallLiteralLengths(), distances);
  usable.code(0, 1);  // 'a'
  usable.code(3, 2);  // length 3
  usable.code(0, 1);  // distance code 0: distance 1
  usable.code(2, 2);  // end of block
  Result result = inflate(usable.bytes(), 4);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.output, "aaaa");
  BitWriter reserved;
  reserved.dynamicHeader(true, smallLiteralLengths(), distances);
  reserved.code(0, 1);
  reserved.code(3, 2);
  reserved.code(1, 1); // distance code 30
  EXPECT_EQ(inflate(reserved.bytes(), 4).error, kInvalidDistanceCode);

  // No distance code at all: a block of literals decodes, a copy fails.
  BitWriter literalsOnly;
  literalsOnly.dynamicHeader(true, smallLiteralLengths(), {0});
  literalsOnly.code(0, 1);
  literalsOnly.code(0, 1);
  literalsOnly.code(2, 2);
  result = inflate(literalsOnly.bytes(), 2);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.output, "aa");
  BitWriter copyWithoutDistances;
  copyWithoutDistances.dynamicHeader(true, smallLiteralLengths(), {0});
  copyWithoutDistances.code(0, 1);
  copyWithoutDistances.code(3, 2);
  copyWithoutDistances.code(0, 1);
  EXPECT_EQ(inflate(copyWithoutDistances.bytes(), 4).error, kInvalidDistanceCode);

  // The end-of-block symbol needs a code.
  std::vector<unsigned> noEnd = smallLiteralLengths();
  noEnd[256] = 0;
  noEnd[258 - 1] = 1;
  BitWriter withoutEnd;
  withoutEnd.dynamicHeader(true, noEnd, {1});
  EXPECT_EQ(inflate(withoutEnd.bytes(), 1).error, kNoEndMarker);

  // Three codes of one bit.
  std::vector<unsigned> over = smallLiteralLengths();
  over[256] = 1;
  BitWriter oversubscribed;
  oversubscribed.dynamicHeader(true, over, {1});
  EXPECT_EQ(inflate(oversubscribed.bytes(), 1).error, kTableOversubscribed);
}

TEST(Inflate, CodeLengthSequenceFaults) {
  // Code-length code: symbols 0 and 16 of one bit each (0 is "0", 16 is "1").
  auto header = [](BitWriter &writer) {
    writer.bits(1, 1);
    writer.bits(2, 2);
    writer.bits(0, 5);
    writer.bits(0, 5);
    writer.bits(0, 4); // four code-length lengths: 16, 17, 18, 0
    writer.bits(1, 3);
    writer.bits(0, 3);
    writer.bits(0, 3);
    writer.bits(1, 3);
  };
  BitWriter leadingRepeat;
  header(leadingRepeat);
  leadingRepeat.code(1, 1);
  leadingRepeat.bits(0, 2);
  EXPECT_EQ(inflate(leadingRepeat.bytes(), 1).error, kInvalidRepeatedCodeLength);

  BitWriter tooMany; // 258 lengths wanted; zero then repeats run past them
  header(tooMany);
  tooMany.code(0, 1);
  for (int i = 0; i < 43; ++i) {
    tooMany.code(1, 1);
    tooMany.bits(3, 2);
  }
  EXPECT_EQ(inflate(tooMany.bytes(), 1).error, kRepeatExceedsTable);

  BitWriter emptyCodeLengthCode;
  emptyCodeLengthCode.bits(1, 1);
  emptyCodeLengthCode.bits(2, 2);
  emptyCodeLengthCode.bits(0, 14);
  emptyCodeLengthCode.bits(0, 12);
  EXPECT_EQ(inflate(emptyCodeLengthCode.bytes(), 1).error, kTableEmpty);

  BitWriter cutHeader;
  cutHeader.bits(1, 1);
  cutHeader.bits(2, 2);
  cutHeader.bits(0, 5);
  EXPECT_EQ(inflate(cutHeader.bytes(), 1).error, kTruncatedDynamicHeader);
}

TEST(Inflate, WritesWholeBlocksAndStopsOnAFailedWrite) {
  const std::string data(65536, 'q');
  BitWriter writer;
  writer.storedBlock(false, data.substr(0, 65535));
  writer.storedBlock(true, data.substr(65535));
  const std::string stream = writer.bytes();
  RecordingSink sink;
  std::uint32_t crc = 0;
  std::string error;
  ASSERT_TRUE(inflateDeflateBytes(reinterpret_cast<const unsigned char *>(stream.data()), stream.size(), 65536, sink,
                                  crc, error))
      << error;
  EXPECT_EQ(sink.writes, std::vector<std::size_t>{65536});
  EXPECT_EQ(crc, crc32Of(data.data(), data.size()));

  RecordingSink failing;
  failing.failWrites = true;
  EXPECT_FALSE(inflateDeflateBytes(reinterpret_cast<const unsigned char *>(stream.data()), stream.size(), 65536,
                                   failing, crc, error));
  EXPECT_EQ(error, kCannotWrite);
}

} // namespace
} // namespace zolv::runtime::archives
