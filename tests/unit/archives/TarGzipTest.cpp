// TAR and gzip-TAR: our archives judged by tar, gzip and python3's tarfile;
// theirs (ustar, every gzip level, optional gzip header fields) unpacked as
// tar unpacks them; each refusal with its message and nothing left behind.
#include <gtest/gtest.h>

#include "runtime/lib/archives/ArchivePaths.h"
#include "runtime/lib/archives/Crc32.h"
#include "runtime/lib/archives/Extraction.h"
#include "runtime/lib/archives/Gzip.h"
#include "runtime/lib/archives/Inflate.h"
#include "runtime/lib/archives/Tar.h"
#include "tests/unit/archives/ArchiveTestSupport.h"

#include <cstring>

namespace zolv::runtime::archives {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;
using testing::ScratchFolder;
using Bytes = std::vector<unsigned char>;

// Tests the TAR and gzip code in both directions: archives written here are read by outside tools,
// and archives from those tools or built by hand are read here. Reading takes separate steps: load
// the file into memory, unwrap the gzip member if there is one, then unpack the TAR bytes into a
// destination. Hand-built archives come from a header whose fields a test may alter and must then
// reseal, joined with data and zero blocks. Refusals are compared by exact message, followed by
// checks that no destination or temporary entry remains. The comparisons need tar, gzip, cmp, diff
// and python3 to be available.
Bytes bytesOf(const std::string &text) { return Bytes(text.begin(), text.end()); }
std::string textOf(const Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

// A header block for the entry, its checksum made again after any change.
struct Header {
  unsigned char block[512];
  // The type byte is set after the header is made, which spoils its checksum, hence the reseal.
  // The check is an EXPECT because ASSERT returns from the function, which a constructor does not
  // allow.
  Header(const std::string &name, std::uint64_t size, char type = '0') {
    std::string error;
    EXPECT_TRUE(makeUstarHeader(name, size, block, error)) << error;
    block[156] = static_cast<unsigned char>(type);
    reseal();
  }
  void reseal() {
    // The checksum is defined with its own eight bytes read as spaces, so they are blanked before
    // summing; otherwise the old digits would count.
    std::memset(block + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : block) sum += c;
    // Writes six octal digits and a NUL into bytes 148 to 154, leaving 155 for the space below.
    // Six digits suffice: 512 bytes of 255 add up to 130560, octal 377000.
    std::snprintf(reinterpret_cast<char *>(block + 148), 8, "%06o", sum);
    block[155] = ' ';
  }
};

// An archive of the entries (header, data, padding) and the given number of zero blocks.
Bytes tarOf(const std::vector<std::pair<Header, std::string>> &entries, int zeroBlocks = 2) {
  Bytes archive;
  for (const auto &[header, data] : entries) {
    archive.insert(archive.end(), header.block, header.block + 512);
    archive.insert(archive.end(), data.begin(), data.end());
    // Pads to a full block: 513 bytes get 511 zeros and 600 get 424. The outer remainder turns 512
    // into 0, so empty data and exact multiples get no extra block. The size in the header is not
    // compared with the data, so callers keep the two in step.
    archive.resize(archive.size() + (512 - data.size() % 512) % 512, 0);
  }
  archive.resize(archive.size() + 512 * static_cast<std::size_t>(zeroBlocks), 0);
  return archive;
}

std::string tarFailure(const Bytes &archive, const fs::path &destination) {
  std::string error;
  // Success becomes an empty string, so one comparison covers result and message. Overwriting is
  // off: a destination can be used again after a refusal only because the refusal left nothing
  // there.
  return unpackTarIntoDestination(archive, destination, false, kDefaultMaxExtractedBytes, error) ? "" : error;
}

TEST(Tar, HeadersAndNames) {
  unsigned char header[512];
  std::string error;
  const std::string hundred(100, 'n');
  // A size of 513 is octal 1001, stored as eleven digits and a NUL. The name fills its 100 bytes
  // exactly, which leaves no room for a terminator.
  ASSERT_TRUE(makeUstarHeader(hundred, 513, header, error));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(header), 100), hundred) << "stored whole, no NUL";
  EXPECT_EQ(std::string(reinterpret_cast<char *>(header + 124), 12), std::string("00000001001\0", 12));
  // The literal is in two pieces because \0 followed by the digits 00 would be read as one octal
  // escape.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(header + 257), 8), std::string("ustar\0" "00", 8));
  // At 40 + 1 + 60 = 101 characters the name is one too long for its field, so it is split at the
  // slash: the first part goes to the prefix at offset 345 and the slash itself is not stored. The
  // name of 101 characters further down has no slash to split at and is refused.
  const std::string split = std::string(40, 'p') + "/" + std::string(60, 'q');
  ASSERT_TRUE(makeUstarHeader(split, 0, header, error));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(header + 345)), std::string(40, 'p'));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(header), 60), std::string(60, 'q'));
  EXPECT_EQ(header[60], 0);
  EXPECT_FALSE(makeUstarHeader(std::string(101, 'x'), 0, header, error));
  EXPECT_EQ(error, "TAR entry name is too long");
  for (const char *name : {"../x", "/x", "a\\b", "C:x", ".", "a/../../b", ""})
    EXPECT_FALSE(isSafeTarEntryName(name)) << name;
  // Stepping up is allowed while the path stays inside: this one comes down to "b", whereas
  // "a/../../b" above ends one level outside.
  EXPECT_TRUE(isSafeTarEntryName("a/../b"));
}

TEST(Tar, OurArchivesAsTarAndGzipReadThem) {
  ScratchFolder folder("tar-ours");
  const fs::path tree = folder / "tree";
  // The sizes 512, 513 and 0 sit on both sides of the padding rule: a full block, one byte more,
  // and no data at all. The slash sorts just before the digit 0, so "a/b" comes ahead of "a0" in
  // the listing.
  testing::writeBytes(tree / "a" / "b", std::string(512, 'b'));
  testing::writeBytes(tree / "a0", std::string(513, 'c'));
  testing::writeBytes(tree / "empty", "");
  std::string big;
  // Gives values from 0 to 250 that repeat every 251 bytes, out of step with the 512-byte blocks,
  // so a swapped or repeated block would show. The total exceeds the 65,535 bytes that one stored
  // DEFLATE block can hold.
  for (int i = 0; i < 200000; ++i) big.push_back(static_cast<char>(i * 37 % 251));
  testing::writeBytes(tree / "deep" / "er" / "big.bin", big);
  fs::create_directories(tree / "hollow");
  std::string error;
  ASSERT_TRUE(makeTarArchiveFile(tree, folder / "t.tar", false, error)) << error;
  ASSERT_TRUE(makeTarArchiveFile(tree, folder / "t.tgz", true, error)) << error;
  EXPECT_EQ(testing::commandOutput("tar -tf " + testing::quoted(folder / "t.tar")), "a/b\na0\ndeep/er/big.bin\nempty\n");
  const std::string listing = testing::commandOutput("tar -tvf " + testing::quoted(folder / "t.tar"));
  // Owner, mode and time are fixed values and not those of the file on disk, so the same tree
  // gives the same archive whoever packs it and whenever.
  EXPECT_NE(listing.find("-rw-r--r-- 0/0             512 1970-01-01 00:00 a/b"), std::string::npos) << listing;
  EXPECT_EQ(testing::runCommand("gzip -t " + testing::quoted(folder / "t.tgz")), 0);
  // The status of a pipeline is that of its last command, so this tests cmp: both archives hold
  // the same TAR bytes.
  EXPECT_EQ(testing::runCommand("gunzip -c < " + testing::quoted(folder / "t.tgz") + " | cmp - " +
                                testing::quoted(folder / "t.tar")),
            0);
  // gzip takes the listed size from the trailer, so this checks the stored length apart from the
  // decoded data.
  EXPECT_NE(testing::commandOutput("gzip -l " + testing::quoted(folder / "t.tgz")).find(
                std::to_string(fs::file_size(folder / "t.tar"))),
            std::string::npos);
  EXPECT_EQ(testing::commandOutput(testing::python() + " -c \"import tarfile,sys\nfor m in tarfile.open(sys.argv[1]): "
                                                       "print(m.name, m.size, oct(m.mode), m.type)\" " +
                                   testing::quoted(folder / "t.tgz")),
            "a/b 512 0o644 b'0'\na0 513 0o644 b'0'\ndeep/er/big.bin 200000 0o644 b'0'\nempty 0 0o644 b'0'\n");
  fs::create_directories(folder / "theirs");
  ASSERT_EQ(testing::runCommand("tar -xf " + testing::quoted(folder / "t.tar") + " -C " +
                                testing::quoted(folder / "theirs")),
            0);
  fs::remove(tree / "hollow"); // folders without files are not archived
  // diff -r also reports a folder found on one side only, which is why the hollow one had to go
  // first.
  EXPECT_EQ(testing::runCommand("diff -r " + testing::quoted(tree) + " " + testing::quoted(folder / "theirs")), 0);

  // Back through our readers.
  Bytes archive;
  ASSERT_TRUE(readArchiveInputFile(folder / "t.tgz", archive, error)) << error;
  Bytes unwrapped;
  ASSERT_TRUE(decodeGzipMember(archive, unwrapped, kDefaultMaxExtractedBytes, error)) << error;
  EXPECT_EQ(unwrapped.size(), fs::file_size(folder / "t.tar"));
  ASSERT_EQ(tarFailure(unwrapped, folder / "ours"), "");
  EXPECT_EQ(testing::runCommand("diff -r " + testing::quoted(tree) + " " + testing::quoted(folder / "ours")), 0);

  // An empty folder: 1,024 zero bytes, unpacked as an empty folder.
  fs::create_directories(folder / "nothing");
  ASSERT_TRUE(makeTarArchiveFile(folder / "nothing", folder / "nothing.tar", false, error)) << error;
  EXPECT_EQ(testing::readBytes(folder / "nothing.tar"), std::string(1024, '\0'));
  ASSERT_TRUE(readArchiveInputFile(folder / "nothing.tar", archive, error));
  ASSERT_EQ(tarFailure(archive, folder / "nothing-out"), "");
  EXPECT_TRUE(fs::is_empty(folder / "nothing-out"));
}

TEST(Tar, TheirArchivesUnpackAsTarUnpacksThem) {
  ScratchFolder folder("tar-theirs");
  const fs::path tree = folder / "tree";
  std::string text;
  // The repeating rows compress well, so the gzip levels below have matches to encode and the
  // decoder has to copy from earlier output.
  for (int i = 0; i < 20000; ++i) text += "row " + std::to_string(i % 313) + "\n";
  testing::writeBytes(tree / "docs" / "rows.txt", text);
  testing::writeBytes(tree / "one", "1");
  fs::create_directories(tree / "hollow");
  // Named one by one: an archive of "." holds the entry "./", which is refused.
  ASSERT_EQ(testing::runCommand("tar --format=ustar -cf " + testing::quoted(folder / "u.tar") + " -C " +
                                testing::quoted(tree) + " docs one hollow"),
            0);
  std::string error;
  Bytes archive;
  ASSERT_TRUE(readArchiveInputFile(folder / "u.tar", archive, error));
  ASSERT_EQ(tarFailure(archive, folder / "ours-ustar"), "");
  EXPECT_EQ(testing::runCommand("diff -r " + testing::quoted(tree) + " " + testing::quoted(folder / "ours-ustar")), 0);
  // Each level searches for matches differently and so yields another DEFLATE stream for the same
  // bytes. With -N the header also carries the file name, which the decoder has to step over.
  for (int level = 1; level <= 9; ++level) {
    const fs::path member = folder / ("u" + std::to_string(level) + ".tar.gz");
    ASSERT_EQ(testing::runCommand("gzip -" + std::to_string(level) + " -N -c " + testing::quoted(folder / "u.tar") +
                                  " > " + testing::quoted(member)),
              0);
    ASSERT_TRUE(readArchiveInputFile(member, archive, error));
    Bytes unwrapped;
    ASSERT_TRUE(decodeGzipMember(archive, unwrapped, kDefaultMaxExtractedBytes, error)) << level << ": " << error;
    EXPECT_EQ(textOf(unwrapped), testing::readBytes(folder / "u.tar")) << level;
  }
  // Optional header fields written by python3: extra field, name, comment and header CRC.
  const std::string made = testing::commandOutput(
      testing::python() + " -c \"import sys,zlib,struct\ndata=open(sys.argv[1],'rb').read()\n"
                          "c=zlib.compressobj(6,zlib.DEFLATED,-15)\npayload=c.compress(data)+c.flush()\n"
                          "head=bytes([0x1f,0x8b,8,0x1e,0,0,0,0,0,3])+struct.pack('<H',4)+b'ab\\x00\\x00'+b'u.tar\\x00'+b'a note\\x00'\n"
                          "head+=struct.pack('<H',zlib.crc32(head)&0xffff)\n"
                          "open(sys.argv[2],'wb').write(head+payload+struct.pack('<II',zlib.crc32(data),len(data)))\n"
                          "bad=bytearray(head); bad[-2:]=struct.pack('<H',zlib.crc32(head[:10])&0xffff)\n"
                          "open(sys.argv[3],'wb').write(bytes(bad)+payload+struct.pack('<II',zlib.crc32(data),len(data)))\n"
                          "print('made')\" " +
      testing::quoted(folder / "u.tar") + " " + testing::quoted(folder / "fields.gz") + " " +
      testing::quoted(folder / "bad-hcrc.gz"));
  // The script prints this word last, so it proves that both files were written. Flags 0x1e
  // announce all four optional parts. The header checksum covers every header byte before it; the
  // bad file has one taken over the first ten bytes alone, so a decoder that summed just those
  // would accept the wrong file.
  ASSERT_EQ(made, "made\n");
  EXPECT_EQ(testing::runCommand("gzip -t " + testing::quoted(folder / "fields.gz")), 0);
  ASSERT_TRUE(readArchiveInputFile(folder / "fields.gz", archive, error));
  Bytes unwrapped;
  ASSERT_TRUE(decodeGzipMember(archive, unwrapped, kDefaultMaxExtractedBytes, error)) << error;
  EXPECT_EQ(textOf(unwrapped), testing::readBytes(folder / "u.tar"));
  ASSERT_TRUE(readArchiveInputFile(folder / "bad-hcrc.gz", archive, error));
  EXPECT_FALSE(decodeGzipMember(archive, unwrapped, kDefaultMaxExtractedBytes, error));
  EXPECT_EQ(error, "Invalid gzip header checksum");

  // Two members one after the other.
  ASSERT_EQ(testing::runCommand("cat " + testing::quoted(folder / "u1.tar.gz") + " " +
                                testing::quoted(folder / "u2.tar.gz") + " > " + testing::quoted(folder / "two.gz")),
            0);
  ASSERT_TRUE(readArchiveInputFile(folder / "two.gz", archive, error));
  // Each member decoded without error in the loop above, so the refusal is about the second one
  // following the first. The gzip tool itself would accept such a file.
  EXPECT_FALSE(decodeGzipMember(archive, unwrapped, kDefaultMaxExtractedBytes, error));
  EXPECT_EQ(error, inflate_messages::kTrailingData);
  // The buffer still held the archive decoded from the first file, so being empty now means that a
  // failed decode clears its output.
  EXPECT_TRUE(unwrapped.empty());
}

TEST(Tar, RefusalsOfEntriesTarCanHold) {
  ScratchFolder folder("tar-refusals");
  fs::create_directories(folder / "tree" / "t");
  fs::create_symlink("x", folder / "tree" / "t" / "link");
  // The last component has 124 characters and cannot be split to fit the 100-byte name field, so
  // the GNU and pax formats put an entry of a special type in front to carry the long name.
  testing::writeBytes(folder / "tree" / "long" / (std::string(120, 'l') + ".txt"), "long");
  struct Case {
    const char *label;
    std::string command;
    const char *message;
  };
  const std::string at = " -C " + testing::quoted(folder / "tree") + " ";
  const Case cases[] = {
      {"gnu", "tar --format=gnu -cf OUT" + at + "long", "Unsupported TAR entry type"},
      {"pax", "tar --format=pax -cf OUT" + at + "long", "Unsupported TAR entry type"},
      {"link", "tar --format=ustar -cf OUT" + at + "t/link", "Unsupported TAR entry type"},
  };
  for (const Case &c : cases) {
    const fs::path out = folder / (std::string(c.label) + ".tar");
    std::string command = c.command;
    // Replaces the first OUT in the command, which stands before the tree's path, so a path
    // containing the same letters is left alone.
    command.replace(command.find("OUT"), 3, testing::quoted(out));
    ASSERT_EQ(testing::runCommand(command), 0) << command;
    Bytes archive;
    std::string error;
    ASSERT_TRUE(readArchiveInputFile(out, archive, error));
    EXPECT_EQ(tarFailure(archive, folder / "out"), c.message) << c.label;
  }
  // Hand-built headers.
  Header base256("big", 0);
  std::memset(base256.block + 124, 0, 12);
  // The high bit of the first size byte marks the binary form of the field. With the last byte set
  // to 1 it is a well-formed size of one, so the refusal is for the form and not the value.
  base256.block[124] = 0x80;
  base256.block[135] = 1;
  base256.reseal();
  Header spaced("spaced", 1);
  std::memcpy(base256.block, "big", 3);
  // Two spaces, the digit, eight spaces and the literal's own NUL make up the twelve bytes of the
  // field.
  std::memcpy(spaced.block + 124, "  1        ", 12);
  spaced.reseal();
  Header trailingDigit("digit", 1);
  // A second digit after a space leaves it open whether 1 or 11 is meant, so the field is refused
  // rather than cut at the space.
  std::memcpy(trailingDigit.block + 124, "1 1\0\0\0\0\0\0\0\0\0", 12);
  trailingDigit.reseal();
  Header blankChecksum("blank", 0);
  // Not resealed on purpose, since that would write the digits back.
  std::memset(blankChecksum.block + 148, ' ', 8);
  Header symlink("s", 0, '2');
  Header folderEntry("dir/", 0, '5');
  struct Built {
    const char *label;
    Bytes archive;
    const char *message;
  };
  // The row with a valid file ahead of a symbolic link matters most: the first entry is fine, yet
  // it must not reach the destination. The row of 511 zeros is one byte short of a block, so it
  // holds no end marker.
  const Built built[] = {
      {"base-256", tarOf({{base256, ""}}), "Invalid TAR entry size"},
      {"trailing-digit", tarOf({{trailingDigit, "x"}}), "Invalid TAR entry size"},
      {"blank-checksum", tarOf({{blankChecksum, ""}}), "Invalid TAR header checksum"},
      {"after-a-file", tarOf({{Header("kept", 1), "k"}, {symlink, ""}}), "Unsupported TAR entry type"},
      {"dotdot", tarOf({{Header("../x", 1), "x"}}), "Unsafe TAR entry name"},
      {"no-end", tarOf({{Header("f", 1), "f"}}, 0), "TAR archive has no end marker"},
      {"short", Bytes(511, 0), "TAR archive has no end marker"},
      {"cut-data", [] {
         Bytes cut = tarOf({{Header("f", 600), std::string(600, 'f')}}, 0);
         // Keeps the header and 599 of the 600 bytes it promises, dropping the padding as well.
         cut.resize(512 + 599);
         return cut;
       }(), "Truncated TAR entry"},
  };
  for (const Built &b : built) {
    EXPECT_EQ(tarFailure(b.archive, folder / "out"), b.message) << b.label;
    EXPECT_FALSE(fs::exists(folder / "out")) << b.label;
  }
  // Staging folders are made beside the destination, so a forgotten one would appear in this list.
  // The check has to come before the accepted archive adds its own folder.
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"gnu.tar", "link.tar", "pax.tar", "tree"}));
  // Accepted forms: spaces around the size digits, one zero block at the end, a folder entry.
  ASSERT_EQ(tarFailure(tarOf({{spaced, "s"}, {folderEntry, ""}}, 1), folder / "accepted"), "");
  EXPECT_EQ(testing::readBytes(folder / "accepted" / "spaced"), "s");
  EXPECT_TRUE(fs::is_directory(folder / "accepted" / "dir"));
  // The limit counts the file sizes before anything is written.
  std::string error;
  EXPECT_FALSE(unpackTarIntoDestination(tarOf({{Header("f", 10), std::string(10, 'f')}}), folder / "limited", false, 9,
                                        error));
  EXPECT_EQ(error, kExtractionLimitExceeded);
  EXPECT_FALSE(fs::exists(folder / "limited"));
}

TEST(Tar, AFailedWriteKeepsTheArchiveThatWasThere) {
  ScratchFolder folder("tar-kept");
  const fs::path tree = folder / "tree";
  testing::writeBytes(tree / "a.txt", "a");
  const fs::path archive = folder / "kept.tar";
  testing::writeBytes(archive, "the old archive");
  // A file that holds more than its size said while it is read.
  fs::create_symlink("/proc/self/status", tree / "growing");
  // The link leads to a proc file, which reports size 0 but yields text when read. It sorts after
  // "a.txt", so the failure comes once packing is under way, with and without gzip.
  for (bool gzip : {false, true}) {
    std::string error;
    EXPECT_FALSE(makeTarArchiveFile(tree, archive, gzip, error));
    EXPECT_EQ(error, "Cannot read file: " + (tree / "growing").string());
    EXPECT_EQ(testing::readBytes(archive), "the old archive");
  }
  // Has to go first, or its read error could hide the refusal of the name.
  fs::remove(tree / "growing");
  // A name another system would read as two.
  testing::writeBytes(tree / "a\\b", "b");
  std::string error;
  EXPECT_FALSE(makeTarArchiveFile(tree, archive, true, error));
  EXPECT_EQ(error, std::string(kArchiveNameNotPortable) + "a\\b");
  EXPECT_EQ(testing::readBytes(archive), "the old archive");
  // Also shows that the failed attempts left no half-written file beside the archive.
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"kept.tar", "tree"}));
  fs::remove(tree / "a\\b");
  ASSERT_TRUE(makeTarArchiveFile(tree, archive, false, error)) << error;
  EXPECT_EQ(testing::commandOutput("tar -tf " + testing::quoted(archive)), "a.txt\n");
}

TEST(Gzip, StoredMembersAndTheirLimits) {
  const Bytes empty = encodeGzipStored({});
  // Ten header bytes, a final stored block of length 0 with its complement FFFF, then a zero
  // checksum and a zero size: 10 + 5 + 8 = 23 bytes.
  EXPECT_EQ(empty, (Bytes{0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 255, 1, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Starts with a byte in it, so the check for empty output proves that decoding replaces the old
  // content and does not append.
  Bytes output{1};
  std::string error;
  ASSERT_TRUE(decodeGzipMember(empty, output, kDefaultMaxExtractedBytes, error)) << error;
  EXPECT_TRUE(output.empty());
  // A stored block keeps its length in 16 bits, so 65,535 bytes still fit in one block and one
  // byte more needs a second with its own five-byte head. The first byte of a block is 1 on the
  // last and 0 before it.
  const Bytes full(65535, 'f');
  EXPECT_EQ(encodeGzipStored(full).size(), 10u + 5 + 65535 + 8);
  EXPECT_EQ(encodeGzipStored(full)[10], 1) << "one final block";
  const Bytes over(65536, 'o');
  const Bytes two = encodeGzipStored(over);
  EXPECT_EQ(two.size(), 10u + 5 + 65535 + 5 + 1 + 8);
  EXPECT_EQ(two[10], 0);
  EXPECT_EQ(two[10 + 5 + 65535], 1);
  ASSERT_TRUE(decodeGzipMember(two, output, kDefaultMaxExtractedBytes, error)) << error;
  EXPECT_EQ(output, over);

  // ISIZE one short, a wrong CRC, a size past the limit.
  Bytes shortSize = encodeGzipStored(bytesOf("abc"));
  // The trailer is a four-byte checksum and then a four-byte size, lowest byte first. This lowers
  // the size from 3 to 2, so the third decoded byte is one too many.
  shortSize[shortSize.size() - 4] = 2;
  EXPECT_FALSE(decodeGzipMember(shortSize, output, kDefaultMaxExtractedBytes, error));
  EXPECT_EQ(error, inflate_messages::kOutputExceedsSize);
  Bytes wrongCrc = encodeGzipStored(bytesOf("abc"));
  // Changes the lowest checksum byte and leaves the size right, so that the size check passes and
  // the checksum is what fails.
  wrongCrc[wrongCrc.size() - 8] ^= 1;
  EXPECT_FALSE(decodeGzipMember(wrongCrc, output, kDefaultMaxExtractedBytes, error));
  EXPECT_EQ(error, "Invalid gzip checksum");
  Bytes huge = encodeGzipStored(bytesOf("abc"));
  huge[huge.size() - 1] = 0xFF; // ISIZE near 4 GiB: refused before decoding
  EXPECT_FALSE(decodeGzipMember(huge, output, std::uint64_t{1} << 30, error));
  EXPECT_EQ(error, kExtractionLimitExceeded);

  struct Case {
    Bytes member;
    const char *message;
  };
  const Bytes header{0x1F, 0x8B, 8};
  // Puts a well-formed ten-byte header with the given flags in front of the rest. The last eight
  // bytes of the rest stand in for the trailer, so what comes before them is all that the optional
  // fields can use.
  auto with = [&](unsigned flags, const std::string &rest) {
    Bytes member{0x1F, 0x8B, 8, static_cast<unsigned char>(flags), 0, 0, 0, 0, 0, 255};
    member.insert(member.end(), rest.begin(), rest.end());
    return member;
  };
  // A member needs at least 10 + 8 bytes, so 17 is one too few. The extra field claims 255 bytes
  // that are not there, the name and comment have no closing NUL, and nine bytes leave one for a
  // two-byte header checksum. In the last row the name ends properly but nothing lies between it
  // and the trailer.
  const Case cases[] = {
      {Bytes(17, 0), "Invalid gzip stream"},
      {with(0, std::string(8, '\0')), "Invalid gzip stream"}, // 18 bytes, but the wrong magic below
      {with(0x20, std::string(8, '\0')), "Invalid gzip flags"},
      {with(0x04, std::string("\xFF\x00", 2) + std::string(8, '\0')), "Truncated gzip extra field"},
      {with(0x08, "name" + std::string(8, 'x')), "Truncated gzip file name"},
      {with(0x10, "note" + std::string(8, 'x')), "Truncated gzip comment"},
      {with(0x02, std::string(9, '\0')), "Truncated gzip header checksum"},
      {with(0x08, std::string("n\0", 2) + std::string(8, '\0')), "Missing gzip DEFLATE payload"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Bytes member = cases[i].member;
    // The helper writes a valid start, so the third byte, the compression method, is changed here.
    // The index ties this to the second row: a row added above it would move the change to the
    // wrong case.
    if (i == 1) member[2] = 7;
    EXPECT_FALSE(decodeGzipMember(member, output, kDefaultMaxExtractedBytes, error)) << i;
    EXPECT_EQ(error, cases[i].message) << i;
  }
}

} // namespace
} // namespace zolv::runtime::archives
