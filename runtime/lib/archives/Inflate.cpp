// The DEFLATE decoder. Input comes in blocks into a 64-bit bit buffer (least
// significant bit first); codes are decoded through one table look-up of up
// to ten bits (eight for distances), with a second look-up for longer codes;
// output goes into one buffer that holds the 32 KiB history window followed
// by the pending 64 KiB block, so back-references copy within it.
#include "runtime/lib/archives/Inflate.h"

#include "runtime/lib/archives/Crc32.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

namespace zolv::runtime::archives {

namespace {

using namespace inflate_messages;

constexpr std::size_t kWindowSize = 32768;
constexpr std::size_t kFlushSize = 65536;
// The longest match. The output buffer has this much room beyond a full block, because a match is
// copied whole before the block is flushed.
constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kInputBlock = 65536;

constexpr unsigned kMaxCodeLength = 15;
// The lengths of the code-length code are sent in three bits each, so none can exceed 7.
constexpr unsigned kMaxCodeLengthCodeLength = 7;
// Ten bits make a first level of 1,024 entries. Raising this also enlarges secondBits, which is
// sized by it and must cover the widest first level in use.
constexpr unsigned kLiteralPrimaryBits = 10;
constexpr unsigned kDistancePrimaryBits = 8;
// Equal to the longest code-length code, so that table has no second level.
constexpr unsigned kCodeLengthPrimaryBits = 7;

// Indexed by symbol - 257. Symbol 266 gives index 9: base 13 with one extra bit, so a length of 13
// or 14.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by the distance symbol. Symbol 10 has base 33 and four extra bits, which covers 33 to
// 48; symbol 11 goes on at 49.
constexpr std::array<std::uint16_t, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,
                                                         33,   49,   65,   97,   129,  193,   257,   385,   513,   769,
                                                         1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic header sends the code-length lengths. A header may stop early, and
// the symbols it does not reach keep length zero.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A decode table. An entry holds the code length in its low five bits and the
// symbol in its high sixteen; a zero entry matches no code. An entry with bit
// 8 set links to a second-level table: its low five bits are that table's
// index width and its high sixteen its offset.
struct HuffmanDecodeTable {
  // First level at the front, with the second-level tables appended behind it at the offsets held
  // in the links.
  std::vector<std::uint32_t> entries;
  unsigned primaryBits = 0;
};

// Lies above the five length bits and below the sixteen symbol bits, so it cannot be mistaken for
// part of either.
constexpr std::uint32_t kLinkFlag = 0x100;

// Huffman codes arrive with their top bit first, while the bit buffer is read from its low end.
// Reversing a code lets the low buffer bits serve directly as a table index: 1101 becomes 1011.
std::uint32_t reverseBits(std::uint32_t code, unsigned length) {
  std::uint32_t reversed = 0;
  for (unsigned i = 0; i < length; ++i) {
    reversed = (reversed << 1) | (code & 1u);
    code >>= 1;
  }
  return reversed;
}

// Builds a canonical code table (RFC 1951, 3.2.2). An empty code is refused
// unless allowEmpty: then every pattern fails when it is read.
bool buildHuffmanDecodeTable(const std::uint8_t *lengths, std::size_t count, unsigned maxLength,
                             unsigned primaryBits, bool allowEmpty, HuffmanDecodeTable &table, std::string &error) {
  std::array<std::uint32_t, kMaxCodeLength + 1> counts{};
  std::size_t used = 0;
  for (std::size_t symbol = 0; symbol < count; ++symbol) {
    const unsigned length = lengths[symbol];
    if (length == 0) continue;
    if (length > maxLength) {
      error = kCodeTooLong;
      return false;
    }
    ++counts[length];
    ++used;
  }
  table.primaryBits = primaryBits;
  // Assigning also wipes what an earlier block left, as the Inflater reuses its table objects.
  // Entries that no code fills stay zero and make takeSymbol fail.
  table.entries.assign(std::size_t{1} << primaryBits, 0);
  if (used == 0) {
    if (allowEmpty) return true;
    error = kTableEmpty;
    return false;
  }
  // Counts the codes still free at each length. Lengths 1, 1, 1 give 2 * 1 - 3 = -1, more codes
  // than fit, and are refused. A positive rest is accepted; its unused patterns keep their zero
  // entries.
  std::int64_t left = 1;
  for (unsigned length = 1; length <= maxLength; ++length) {
    left = 2 * left - counts[length];
    if (left < 0) {
      error = kTableOversubscribed;
      return false;
    }
  }
  // The first code of each length. Symbols with lengths 2, 1, 3, 3 give first codes 0, 2 and 6 for
  // lengths 1 to 3, and so the codes 10, 0, 110 and 111.
  std::array<std::uint32_t, kMaxCodeLength + 2> nextCode{};
  std::uint32_t code = 0;
  for (unsigned length = 1; length <= maxLength; ++length) {
    code = (code + counts[length - 1]) << 1;
    nextCode[length] = code;
  }
  // Codes within the first level fill every entry that starts with them;
  // longer codes note how wide the second level under their prefix must be.
  const std::uint32_t primaryMask = (1u << primaryBits) - 1;
  // Kept for the second pass, since nextCode has moved on by then. 320 is more than the largest
  // alphabet passed in, the 288 fixed literal/length symbols.
  std::array<std::uint32_t, 320> reversedCodes{};
  std::array<std::uint8_t, 1u << kLiteralPrimaryBits> secondBits{};
  bool hasLongCodes = false;
  for (std::size_t symbol = 0; symbol < count; ++symbol) {
    const unsigned length = lengths[symbol];
    if (length == 0) continue;
    // Codes of equal length are handed out in symbol order, so this loop must run upwards through
    // the symbols.
    const std::uint32_t reversed = reverseBits(nextCode[length]++, length);
    reversedCodes[symbol] = reversed;
    if (length <= primaryBits) {
      // The bits above a short code may hold anything, so the step of 1 << length visits each
      // index that ends in it. A 3-bit code fills 128 of 1,024 entries.
      for (std::uint32_t i = reversed; i <= primaryMask; i += 1u << length)
        table.entries[i] = (static_cast<std::uint32_t>(symbol) << 16) | length;
    } else {
      auto &bits = secondBits[reversed & primaryMask];
      // The longest code under a prefix sets the width of its second level.
      bits = std::max<std::uint8_t>(bits, static_cast<std::uint8_t>(length - primaryBits));
      hasLongCodes = true;
    }
  }
  if (!hasLongCodes) return true;
  for (std::uint32_t prefix = 0; prefix <= primaryMask; ++prefix) {
    if (secondBits[prefix] == 0) continue;
    const std::size_t offset = table.entries.size();
    // Growing the vector may move its storage, so links hold offsets rather than pointers. New
    // entries start at zero, meaning no code.
    table.entries.resize(offset + (std::size_t{1} << secondBits[prefix]), 0);
    table.entries[prefix] = (static_cast<std::uint32_t>(offset) << 16) | kLinkFlag | secondBits[prefix];
  }
  for (std::size_t symbol = 0; symbol < count; ++symbol) {
    const unsigned length = lengths[symbol];
    // This also skips unused symbols, whose length is zero.
    if (length <= primaryBits) continue;
    const std::uint32_t reversed = reversedCodes[symbol];
    const std::uint32_t link = table.entries[reversed & primaryMask];
    const std::uint32_t offset = link >> 16;
    const std::uint32_t width = 1u << (link & 0x1Fu);
    // The same filling, one level down. In a ten-bit table, a 12-bit code whose prefix also leads
    // to a 13-bit one has 8 second-level entries and fills every fourth, two in all. The entry
    // keeps the full length of 12, so takeSymbol can drop the whole code at once.
    for (std::uint32_t i = reversed >> primaryBits; i < width; i += 1u << (length - primaryBits))
      table.entries[offset + i] = (static_cast<std::uint32_t>(symbol) << 16) | length;
  }
  return true;
}

struct FixedTables {
  HuffmanDecodeTable literals;
  HuffmanDecodeTable distances;
};

// Built on first use and only read after; shared by every run.
const FixedTables &fixedHuffmanTables() {
  // A function-local static is initialised once even when several threads arrive together.
  static const FixedTables tables = [] {
    FixedTables built;
    // All 288 symbols are needed for a complete code, although 286 and 287 stand for no length;
    // decodeHuffmanBlock refuses them when read.
    std::array<std::uint8_t, 288> literalLengths{};
    std::fill(literalLengths.begin(), literalLengths.begin() + 144, 8);
    std::fill(literalLengths.begin() + 144, literalLengths.begin() + 256, 9);
    std::fill(literalLengths.begin() + 256, literalLengths.begin() + 280, 7);
    std::fill(literalLengths.begin() + 280, literalLengths.end(), 8);
    // Likewise 32 codes of five bits, of which the distance symbols 30 and 31 are refused on use.
    std::array<std::uint8_t, 32> distanceLengths{};
    distanceLengths.fill(5);
    std::string unused;
    // The results can be ignored: these constant lengths form complete codes, which pass each test
    // in the builder.
    buildHuffmanDecodeTable(literalLengths.data(), literalLengths.size(), kMaxCodeLength, kLiteralPrimaryBits,
                            false, built.literals, unused);
    buildHuffmanDecodeTable(distanceLengths.data(), distanceLengths.size(), kMaxCodeLength, kDistancePrimaryBits,
                            false, built.distances, unused);
    return built;
  }();
  return tables;
}

// Hands out the compressed bytes in spans, never past the compressed size.
class ByteFeed {
public:
  virtual ~ByteFeed() = default;
  // The next bytes, at most maxBytes of them; false at the end of the input.
  virtual bool next(const unsigned char *&begin, const unsigned char *&end, std::uint64_t maxBytes) = 0;
};

// Copies from an InflateSource into a block of its own. A span it hands out is valid until the
// next call, which overwrites the buffer.
class SourceFeed final : public ByteFeed {
public:
  explicit SourceFeed(InflateSource &source) : source_(source), buffer_(new unsigned char[kInputBlock]) {}
  bool next(const unsigned char *&begin, const unsigned char *&end, std::uint64_t maxBytes) override {
    // Capping the request at maxBytes leaves whatever follows the compressed data unread in the
    // source.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(maxBytes, kInputBlock));
    const std::size_t got = source_.read(buffer_.get(), want);
    if (got == 0) return false;
    begin = buffer_.get();
    // Keeps the span inside what was asked for, even if a source reports a larger count.
    end = begin + std::min(got, want);
    return true;
  }

private:
  InflateSource &source_;
  std::unique_ptr<unsigned char[]> buffer_;
};

// Hands out the caller's memory itself without a copy, so that memory must stay valid while
// decoding runs.
class MemoryFeed final : public ByteFeed {
public:
  MemoryFeed(const unsigned char *data, std::size_t size) : data_(data), size_(size) {}
  bool next(const unsigned char *&begin, const unsigned char *&end, std::uint64_t maxBytes) override {
    if (size_ == 0) return false;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(maxBytes, size_));
    begin = data_;
    end = data_ + take;
    data_ += take;
    size_ -= take;
    return true;
  }

private:
  const unsigned char *data_;
  std::size_t size_;
};

class Inflater {
public:
  // The buffer is left uninitialised. The distance check in decodeHuffmanBlock keeps matches from
  // reading history that was never written.
  Inflater(ByteFeed &feed, std::uint64_t compressedSize, std::uint64_t expectedSize, InflateSink &sink)
      : feed_(feed), remaining_(compressedSize), sink_(sink), expected_(expectedSize),
        output_(new unsigned char[kWindowSize + kFlushSize + kMaxMatch]) {}

  bool run(std::uint32_t &crc, std::string &error);

private:
  // Input side.
  bool fetch() {
    // Called when the current span is used up, as it replaces in_ and inEnd_. Once the feed has
    // ended it is not asked again.
    if (remaining_ == 0 || ended_) return false;
    const unsigned char *begin = nullptr;
    const unsigned char *end = nullptr;
    if (!feed_.next(begin, end, remaining_) || begin == end) {
      ended_ = true;
      return false;
    }
    remaining_ -= static_cast<std::uint64_t>(end - begin);
    in_ = begin;
    inEnd_ = end;
    return true;
  }

  // Fills the bit buffer to 56 bits or more unless the input ends first.
  void refill() {
    // With eight bytes at hand, one load replaces the byte loop. Callers reach refill() with fewer
    // than 64 bits held, which keeps the shift by bitCount_ defined.
    if (inEnd_ - in_ >= 8) {
      std::uint64_t word;
      std::memcpy(&word, in_, 8);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      bits_ |= word << bitCount_;
      // Moves on by the whole bytes that fitted. With 13 bits held, (63 - 13) >> 3 = 6 bytes are
      // taken, and 13 | 56 = 61 = 13 + 48 is the new count.
      in_ += (63 - bitCount_) >> 3;
      bitCount_ |= 56;
      // Clears bits loaded beyond the count. Later bytes are ORed into those places, and a stored
      // block may have moved in_ on by then, so leftovers would corrupt them.
      bits_ &= (std::uint64_t{1} << bitCount_) - 1;
      return;
    }
    // Near the end of a span, bytes are added singly while a whole one still fits, across spans if
    // need be. Running out of input is no error here; callers compare bitCount_ with what they
    // need.
    while (bitCount_ <= 56) {
      if (in_ == inEnd_ && !fetch()) return;
      bits_ |= static_cast<std::uint64_t>(*in_++) << bitCount_;
      bitCount_ += 8;
    }
  }

  // Does not check that the bits are there: missing ones read as zero, so callers test bitCount_
  // first.
  std::uint32_t peekBits(unsigned count) const { return static_cast<std::uint32_t>(bits_ & ((1u << count) - 1)); }
  void dropBits(unsigned count) {
    bits_ >>= count;
    bitCount_ -= count;
  }

  // Decodes and consumes one symbol; -1 when no code matches or the input
  // ends first.
  int takeSymbol(const HuffmanDecodeTable &table) {
    // Near the end of the input the index may include bits that are not there. That is harmless,
    // because the length of the code found is compared with bitCount_ before it is accepted.
    std::uint32_t entry = table.entries[bits_ & ((1u << table.primaryBits) - 1)];
    if ((entry & kLinkFlag) != 0) {
      const std::uint32_t width = entry & 0x1Fu;
      // The link gives offset and width of the second level, which is indexed by the bits just
      // above the first-level ones.
      entry = table.entries[(entry >> 16) + ((bits_ >> table.primaryBits) & ((1u << width) - 1))];
    }
    const unsigned length = entry & 0x1Fu;
    if (length == 0 || length > bitCount_) return -1;
    dropBits(length);
    return static_cast<int>(entry >> 16);
  }

  // Output side.
  std::size_t pending() const { return position_ - kWindowSize; }
  // Requires at least kFlushSize pending bytes. A match may have run past the block: with 6 bytes
  // too many, position_ is 98,310, the move keeps 32,774 bytes, and the 6 are pending again.
  bool flushFullBlock(std::string &error) {
    if (!sink_.write(output_.get() + kWindowSize, kFlushSize)) {
      error = kCannotWrite;
      return false;
    }
    // The checksum must be taken before the move below overwrites the front of the buffer.
    crc_ = crc32Update(crc_, output_.get() + kWindowSize, kFlushSize);
    // The last 32 KiB written stay as the history of what follows.
    std::memmove(output_.get(), output_.get() + kFlushSize, position_ - kFlushSize);
    position_ -= kFlushSize;
    return true;
  }
  // Keeps no history, so it fits only after the last block.
  bool flushLast(std::string &error) {
    if (pending() == 0) return true;
    if (!sink_.write(output_.get() + kWindowSize, pending())) {
      error = kCannotWrite;
      return false;
    }
    crc_ = crc32Update(crc_, output_.get() + kWindowSize, pending());
    position_ = kWindowSize;
    return true;
  }

  bool storedBlock(std::string &error);
  bool readDynamicHuffmanTables(std::string &error);
  bool decodeHuffmanBlock(const HuffmanDecodeTable &literals, const HuffmanDecodeTable &distances,
                          std::string &error);

  ByteFeed &feed_;
  // Compressed bytes not yet fetched. Bytes in the current span or the bit buffer are already
  // subtracted.
  std::uint64_t remaining_;
  bool ended_ = false;
  const unsigned char *in_ = nullptr;
  const unsigned char *inEnd_ = nullptr;
  std::uint64_t bits_ = 0;
  unsigned bitCount_ = 0;

  InflateSink &sink_;
  std::uint64_t expected_;
  // Never exceeds expected_, as each write is checked first; expected_ - produced_ therefore
  // cannot wrap around.
  std::uint64_t produced_ = 0;
  std::uint32_t crc_ = 0xFFFFFFFFu;
  std::unique_ptr<unsigned char[]> output_;
  // Index of the next output byte. It starts behind the history window, whose space is empty until
  // the first flush.
  std::size_t position_ = kWindowSize;

  HuffmanDecodeTable literals_;
  HuffmanDecodeTable distances_;
  HuffmanDecodeTable codeLengths_;
};

bool Inflater::storedBlock(std::string &error) {
  // A stored block starts on a byte boundary. Input enters in whole bytes, so the count modulo 8
  // is what remains of the current byte: of 61 bits, 5 are dropped.
  dropBits(bitCount_ % 8);
  refill();
  if (bitCount_ < 32) {
    error = kInvalidStoredBlock;
    return false;
  }
  const std::uint32_t length = peekBits(16);
  dropBits(16);
  const std::uint32_t complement = peekBits(16);
  dropBits(16);
  // The length is sent twice, the second time inverted; a mismatch reveals damaged data before
  // anything is copied.
  if (complement != (~length & 0xFFFFu)) {
    error = kInvalidStoredBlock;
    return false;
  }
  std::size_t left = length;
  // First the whole bytes still in the bit buffer, then the input itself.
  while (left > 0 && bitCount_ >= 8) {
    if (produced_ >= expected_) {
      error = kOutputExceedsSize;
      return false;
    }
    output_[position_++] = static_cast<unsigned char>(bits_ & 0xFFu);
    dropBits(8);
    ++produced_;
    --left;
    if (pending() >= kFlushSize && !flushFullBlock(error)) return false;
  }
  while (left > 0) {
    if (in_ == inEnd_ && !fetch()) {
      error = kTruncatedStoredBlock;
      return false;
    }
    std::size_t take = std::min<std::size_t>(left, static_cast<std::size_t>(inEnd_ - in_));
    // Stops exactly at the end of the block. Since a full block is flushed at once, there is room
    // for at least one byte on each pass.
    take = std::min(take, kFlushSize - pending());
    if (expected_ - produced_ < take) {
      error = kOutputExceedsSize;
      return false;
    }
    std::memcpy(output_.get() + position_, in_, take);
    in_ += take;
    position_ += take;
    produced_ += take;
    left -= take;
    if (pending() >= kFlushSize && !flushFullBlock(error)) return false;
  }
  return true;
}

bool Inflater::readDynamicHuffmanTables(std::string &error) {
  refill();
  if (bitCount_ < 14) {
    error = kTruncatedDynamicHeader;
    return false;
  }
  const unsigned literalCount = peekBits(5) + 257;
  dropBits(5);
  const unsigned distanceCount = peekBits(5) + 1;
  dropBits(5);
  const unsigned codeLengthCount = peekBits(4) + 4;
  dropBits(4);
  // Five bits can give up to 288, but symbols above 285 have no meaning. The distance count may
  // reach 32, for which the lengths array has room.
  if (literalCount > 286) {
    error = kInvalidDynamicTableSize;
    return false;
  }
  std::array<std::uint8_t, 19> codeLengthLengths{};
  for (unsigned i = 0; i < codeLengthCount; ++i) {
    if (bitCount_ < 3) refill();
    if (bitCount_ < 3) {
      error = kTruncatedCodeLengthTable;
      return false;
    }
    codeLengthLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(peekBits(3));
    dropBits(3);
  }
  if (!buildHuffmanDecodeTable(codeLengthLengths.data(), codeLengthLengths.size(), kMaxCodeLengthCodeLength,
                               kCodeLengthPrimaryBits, false, codeLengths_, error))
    return false;

  // One sequence: a repeat may run on from the literal/length lengths into
  // the distance lengths.
  std::array<std::uint8_t, 286 + 32> lengths{};
  const unsigned total = literalCount + distanceCount;
  unsigned filled = 0;
  while (filled < total) {
    // 16 bits suffice for one step: at most 7 for the symbol and 7 for its repeat count.
    if (bitCount_ < 16) refill();
    const int symbol = takeSymbol(codeLengths_);
    if (symbol < 0) {
      error = kInvalidCodeLengthSymbol;
      return false;
    }
    if (symbol < 16) {
      lengths[filled++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t value = 0;
    unsigned repeat = 0;
    if (symbol == 16) {
      // Symbol 16 repeats the previous length, so it cannot come first.
      if (filled == 0 || bitCount_ < 2) {
        error = kInvalidRepeatedCodeLength;
        return false;
      }
      value = lengths[filled - 1];
      repeat = 3 + peekBits(2);
      dropBits(2);
    } else if (symbol == 17) {
      if (bitCount_ < 3) {
        error = kTruncatedZeroRepeat;
        return false;
      }
      repeat = 3 + peekBits(3);
      dropBits(3);
    } else {
      if (bitCount_ < 7) {
        error = kTruncatedLongZeroRepeat;
        return false;
      }
      repeat = 11 + peekBits(7);
      dropBits(7);
    }
    // Compared with the space left, so the fill stays inside the array. With 260 lengths in all
    // and 255 filled, a run of 11 exceeds the 5 left and is refused.
    if (repeat > total - filled) {
      error = kRepeatExceedsTable;
      return false;
    }
    std::fill_n(lengths.begin() + filled, repeat, value);
    filled += repeat;
  }
  // Without a code for symbol 256 the block could never end. The index is among the literal
  // lengths, as there are at least 257 of them.
  if (lengths[256] == 0) {
    error = kNoEndMarker;
    return false;
  }
  if (!buildHuffmanDecodeTable(lengths.data(), literalCount, kMaxCodeLength, kLiteralPrimaryBits, false, literals_,
                               error))
    return false;
  // A block of literals alone may leave every distance length at zero; a
  // distance read in it then matches no code.
  return buildHuffmanDecodeTable(lengths.data() + literalCount, distanceCount, kMaxCodeLength, kDistancePrimaryBits,
                                 true, distances_, error);
}

bool Inflater::decodeHuffmanBlock(const HuffmanDecodeTable &literals, const HuffmanDecodeTable &distances,
                                  std::string &error) {
  unsigned char *const output = output_.get();
  for (;;) {
    // 48 bits cover the longest length code with its extra bits and the
    // longest distance code with its extra bits; fewer remain only at the
    // end of the input.
    if (bitCount_ < 48) refill();
    const int symbol = takeSymbol(literals);
    if (symbol < 0) {
      error = kInvalidLiteralLengthCode;
      return false;
    }
    if (symbol < 256) {
      // Checked before the byte is stored, so a stream that expands beyond its announced size is
      // stopped at that size.
      if (produced_ >= expected_) {
        error = kOutputExceedsSize;
        return false;
      }
      output[position_++] = static_cast<unsigned char>(symbol);
      ++produced_;
      if (pending() >= kFlushSize && !flushFullBlock(error)) return false;
      continue;
    }
    if (symbol == 256) return true;
    // Reachable through the fixed code alone, because a dynamic table has at most 286 symbols.
    if (symbol > 285) {
      error = kReservedLengthCode;
      return false;
    }
    const unsigned lengthIndex = static_cast<unsigned>(symbol) - 257;
    const unsigned lengthBits = kLengthExtra[lengthIndex];
    // The refill above aimed at 15 + 5 + 15 + 13 = 48 bits, so this and the checks below can lack
    // bits only when the input has ended.
    if (bitCount_ < lengthBits) {
      error = kTruncatedLength;
      return false;
    }
    const std::size_t length = kLengthBase[lengthIndex] + peekBits(lengthBits);
    dropBits(lengthBits);

    const int distanceSymbol = takeSymbol(distances);
    if (distanceSymbol < 0 || distanceSymbol > 29) {
      error = kInvalidDistanceCode;
      return false;
    }
    const unsigned distanceBits = kDistanceExtra[static_cast<std::size_t>(distanceSymbol)];
    if (bitCount_ < distanceBits) {
      error = kTruncatedDistance;
      return false;
    }
    const std::size_t distance = kDistanceBase[static_cast<std::size_t>(distanceSymbol)] + peekBits(distanceBits);
    dropBits(distanceBits);
    // A match may not start before the first output byte. The history kept after a flush is 32
    // KiB, which is also the farthest the tables reach: 24,577 + 8,191 = 32,768.
    if (distance > produced_ || distance > kWindowSize) {
      error = kInvalidDistance;
      return false;
    }
    if (expected_ - produced_ < length) {
      error = kOutputExceedsSize;
      return false;
    }
    unsigned char *to = output + position_;
    const unsigned char *from = to - distance;
    // When the distance is shorter than the length, the match reads bytes that it writes itself,
    // so it must be copied forwards one by one. After "ab", distance 2 and length 5 give "ababa";
    // memcpy does not allow such an overlap.
    if (distance >= length) {
      std::memcpy(to, from, length);
    } else {
      for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
    }
    position_ += length;
    produced_ += length;
    // Before the copy at most 65,535 bytes were pending, so at most 65,793 are now, which fits the
    // spare room behind the block.
    if (pending() >= kFlushSize && !flushFullBlock(error)) return false;
  }
}

// Decodes block after block until one carries the last-block bit, then checks that input and
// output both end where the caller said. Full 64 KiB blocks reach the sink along the way, so after
// a failure it may already hold part of the output.
bool Inflater::run(std::uint32_t &crc, std::string &error) {
  bool last = false;
  while (!last) {
    if (bitCount_ < 3) refill();
    if (bitCount_ < 3) {
      error = kTruncatedBlockHeader;
      return false;
    }
    last = peekBits(1) != 0;
    const unsigned type = (peekBits(3) >> 1) & 3u;
    dropBits(3);
    bool good = false;
    switch (type) {
    case 0:
      good = storedBlock(error);
      break;
    case 1: {
      const FixedTables &fixed = fixedHuffmanTables();
      good = decodeHuffmanBlock(fixed.literals, fixed.distances, error);
      break;
    }
    case 2:
      // The tables are read first, and && keeps a failed header from being decoded with half-built
      // ones.
      good = readDynamicHuffmanTables(error) && decodeHuffmanBlock(literals_, distances_, error);
      break;
    default:
      error = kReservedBlockType;
      break;
    }
    if (!good) return false;
  }
  // Padding bits of the last byte (fewer than eight) are ignored; a whole
  // byte left over is not.
  if (bitCount_ >= 8 || in_ != inEnd_ || remaining_ != 0) {
    error = kTrailingData;
    return false;
  }
  // Too much output has been refused earlier, so a difference here means that too little came out.
  if (produced_ != expected_) {
    error = kSizeMismatch;
    return false;
  }
  if (!flushLast(error)) return false;
  // The caller's crc is set on success alone and keeps its old value otherwise.
  crc = crc_ ^ 0xFFFFFFFFu;
  return true;
}

class StreamSource final : public InflateSource {
public:
  explicit StreamSource(std::istream &input) : input_(input) {}
  std::size_t read(unsigned char *buffer, std::size_t maxBytes) override {
    input_.read(reinterpret_cast<char *>(buffer), static_cast<std::streamsize>(maxBytes));
    // A short read at the end sets the stream's fail state, so the count of bytes delivered is
    // used instead; zero tells SourceFeed that the input has ended.
    return static_cast<std::size_t>(std::max<std::streamsize>(input_.gcount(), 0));
  }

private:
  std::istream &input_;
};

class StreamSink final : public InflateSink {
public:
  explicit StreamSink(std::ostream &output) : output_(output) {}
  bool write(const unsigned char *data, std::size_t size) override {
    output_.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    return !output_.fail();
  }

private:
  std::ostream &output_;
};

} // namespace

// On success the source has been read for exactly compressedSize bytes, so what follows them can
// be read next.
bool inflateDeflate(InflateSource &source, std::uint64_t compressedSize, std::uint64_t expectedSize,
                    InflateSink &sink, std::uint32_t &crc, std::string &error) {
  SourceFeed feed(source);
  Inflater inflater(feed, compressedSize, expectedSize, sink);
  return inflater.run(crc, error);
}

bool inflateDeflateStream(std::istream &input, std::uint64_t compressedSize, std::uint64_t expectedSize,
                          std::ostream &output, std::uint32_t &crc, std::string &error) {
  StreamSource source(input);
  StreamSink sink(output);
  return inflateDeflate(source, compressedSize, expectedSize, sink, crc, error);
}

bool inflateDeflateBytes(const unsigned char *data, std::size_t size, std::uint64_t expectedSize,
                         InflateSink &sink, std::uint32_t &crc, std::string &error) {
  MemoryFeed feed(data, size);
  // The size serves as the compressed size too, so bytes left over after the last block count as
  // trailing data and fail.
  Inflater inflater(feed, size, expectedSize, sink);
  return inflater.run(crc, error);
}

} // namespace zolv::runtime::archives
