// TAR and gzip-TAR: our archives judged by tar, gzip and python3's tarfile;
// theirs (ustar, every gzip level, optional gzip header fields) unpacked as
// tar unpacks them; each refusal with its message and nothing left behind.
#include <gtest/gtest.h>

#include "runtime/lib/archives/ArchiveOutput.h"
#include "runtime/lib/archives/ArchivePaths.h"
#include "runtime/lib/archives/Crc32.h"
#include "runtime/lib/archives/Extraction.h"
#include "runtime/lib/archives/Gzip.h"
#include "runtime/lib/archives/Inflate.h"
#include "runtime/lib/archives/Tar.h"
#include "tests/unit/runtime/lib/archives/ArchiveTestSupport.h"

#include <cstring>
#include <fstream>

namespace zolv::runtime::archives {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;
using testing::ScratchFolder;
using Bytes = std::vector<unsigned char>;

// Conversion goes by iterators and not by C strings, so NUL bytes in an archive survive both ways.
Bytes bytesOf(const std::string &text) { return Bytes(text.begin(), text.end()); }
std::string textOf(const Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

// A header block for the entry, its checksum made again after any change.
struct Header {
  // Offsets used in this block by the tests below: name 0 to 99, size 124 to 135, checksum 148 to
  // 155, type 156, magic 257, prefix 345 to 499.
  unsigned char block[512];
  // Starts from the header the production code writes for a regular file, then sets the type byte
  // and seals again, because the type is part of the checksum. A name that makeUstarHeader refuses
  // is reported as a test failure.
  Header(const std::string &name, std::uint64_t size, char type = '0') {
    std::string error;
    EXPECT_TRUE(makeUstarHeader(name, size, block, error)) << error;
    block[156] = static_cast<unsigned char>(type);
    reseal();
  }
  // Must run after any direct change to the block; otherwise a reader stops at the checksum and
  // the test never reaches the field it is about. Tests for a bad checksum skip this call on
  // purpose.
  void reseal() {
    // The checksum is defined over the block with its own field read as eight spaces, so the old
    // digits have to be blanked before the sum.
    std::memset(block + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : block) sum += c;
    // Six octal digits are enough: the largest sum is 512 * 255 = 130560, which is 377000 in
    // octal. snprintf fills bytes 148 to 154, the last with NUL, and the next line puts the
    // closing space at 155.
    std::snprintf(reinterpret_cast<char *>(block + 148), 8, "%06o", sum);
    block[155] = ' ';
  }
};

// An archive of the entries (header, data, padding) and the given number of zero blocks.
Bytes tarOf(const std::vector<std::pair<Header, std::string>> &entries, int zeroBlocks = 2) {
  Bytes archive;
  // The data is appended as given, whatever size its header states, so a caller can build entries
  // whose header and data disagree.
  for (const auto &[header, data] : entries) {
    archive.insert(archive.end(), header.block, header.block + 512);
    archive.insert(archive.end(), data.begin(), data.end());
    // Pads to the next full block: 513 bytes get 511 zeros, while 512 and 0 bytes get none. The
    // outer % 512 is what turns a padding of 512 into 0.
    archive.resize(archive.size() + (512 - data.size() % 512) % 512, 0);
  }
  archive.resize(archive.size() + 512 * static_cast<std::size_t>(zeroBlocks), 0);
  return archive;
}

// A pax header holding the records.
std::pair<Header, std::string> pax(const std::string &records) {
  // Type 'x' marks a header that describes the entry after it. The records are passed on
  // unchecked, so the caller has to count the length in front of each one: "13 path=../x" and its
  // line feed are 3 + 5 + 4 + 1 = 13 bytes.
  return {Header("././@PaxHeader", records.size(), 'x'), records};
}

// Turns the result into one string to compare: empty for success, else the message. The
// destination is left as the unpacker leaves it, so callers can look there for remains.
std::string tarFailure(const Bytes &archive, const fs::path &destination) {
  std::string error;
  return unpackTarIntoDestination(archive, destination, false, kDefaultMaxExtractedBytes, error) ? "" : error;
}

TEST(Tar, HeadersAndNames) {
  unsigned char header[512];
  std::string error;
  const std::string hundred(100, 'n');
  // 513 is 1001 in octal, which the size field holds as eleven digits and a NUL. The name is as
  // long as its field, so the check below gives an explicit length instead of looking for a
  // terminator.
  ASSERT_TRUE(makeUstarHeader(hundred, 513, header, error));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(header), 100), hundred) << "stored whole, no NUL";
  EXPECT_EQ(std::string(reinterpret_cast<char *>(header + 124), 12), std::string("00000001001\0", 12));
  // The literal is in two pieces because "\000" would be read as one octal escape and not as a NUL
  // followed by two zeros.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(header + 257), 8), std::string("ustar\0" "00", 8));
  // 40 + 1 + 60 = 101 bytes, one more than the name field holds. The path is split at the slash,
  // which is stored in neither field; a reader puts it back between prefix and name.
  const std::string split = std::string(40, 'p') + "/" + std::string(60, 'q');
  ASSERT_TRUE(makeUstarHeader(split, 0, header, error));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(header + 345)), std::string(40, 'p'));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(header), 60), std::string(60, 'q'));
  EXPECT_EQ(header[60], 0);
  // Also 101 bytes, but without a slash there is nowhere to split.
  EXPECT_FALSE(makeUstarHeader(std::string(101, 'x'), 0, header, error));
  EXPECT_EQ(error, "TAR entry name is too long");
  for (const char *name : {"../x", "/x", "a\\b", "C:x", ".", "a/../../b", ""})
    EXPECT_FALSE(isSafeTarEntryName(name)) << name;
  // The ".." here only undoes "a" and stays inside the destination, unlike "a/../../b" above,
  // which climbs out of it.
  EXPECT_TRUE(isSafeTarEntryName("a/../b"));

  // Read back whole, as python3 reads them: a name filling its 100 bytes, a
  // prefix filling its 155 bytes.
  ScratchFolder folder("tar-fields");
  // 155 + 1 + 100 = 256 bytes, the longest path a ustar header can hold. Neither field has room
  // for a NUL, so a reader that looks for one without a bound would run into the field behind it.
  const std::string fullPrefix = std::string(155, 'p') + "/" + std::string(100, 'n');
  const Bytes archive = tarOf({{Header(hundred, 3), "100"}, {Header(fullPrefix, 3), "256"}});
  testing::writeBytes(folder / "fields.tar", textOf(archive));
  // The script holds a real line feed because Python does not allow a for statement after a
  // semicolon on the same line.
  EXPECT_EQ(testing::commandOutput(testing::python() + " -c \"import tarfile,sys\nfor m in tarfile.open(sys.argv[1]): "
                                                       "print(len(m.name))\" " +
                                   testing::quoted(folder / "fields.tar")),
            "100\n256\n");
  // An empty string means the unpacker accepted the archive; ASSERT stops here, since the reads
  // below need the files.
  ASSERT_EQ(tarFailure(archive, folder / "out"), "");
  EXPECT_EQ(testing::readBytes(folder / "out" / hundred), "100");
  EXPECT_EQ(testing::readBytes(folder / "out" / fullPrefix), "256");
}

// Long names go into pax records whose length counts its own digits: names
// around a record of 1,000 bytes, as python3 and tar read them, and back.
TEST(Tar, LongNamesAsPaxRecordsOfEveryLength) {
  ScratchFolder folder("tar-pax-lengths");
  const fs::path tree = folder / "tree";
  std::string expected;
  // A record is digits, space, "path=", name and line feed, so it has 7 bytes plus the digits on
  // top of the name. A name of 989 bytes fits a record of 999 with three digits; with 990 the sum
  // would be 1000, which needs a fourth digit and so becomes 1001.
  for (std::size_t length = 988; length <= 994; ++length) {
    std::string name;
    while (name.size() + 51 < length) name += std::string(50, static_cast<char>('a' + name.size() / 51 % 26)) + "/";
    // The loop stops at 19 folders of 51 bytes, 969 in all, for each of these lengths. For 988
    // this adds "988" and 16 letters: 969 + 3 + 16 = 988. The number keeps the seven names apart.
    name += std::to_string(length) + std::string(length - name.size() - 3, 'x');
    ASSERT_EQ(name.size(), length);
    testing::writeBytes(tree / name, name.substr(name.size() - 8));
    // The names share their folders and then differ first in the rising number, so this order is
    // also the one that sort gives below.
    expected += name + "\n";
  }
  std::string error;
  ASSERT_TRUE(makeTarArchiveFile(tree, folder / "t.tar", false, error)) << error;
  // Folder entries are left out with isfile(), since the expected text lists files alone.
  EXPECT_EQ(testing::commandOutput(testing::python() + " -c \"import tarfile,sys\nfor m in tarfile.open(sys.argv[1]): "
                                                       "m.isfile() and print(m.name)\" " +
                                   testing::quoted(folder / "t.tar") + " | sort"),
            expected);
  // tar -C needs a folder that exists, while our own unpacker below is given a path that does not
  // exist yet.
  fs::create_directories(folder / "theirs");
  ASSERT_EQ(testing::runCommand("tar -xf " + testing::quoted(folder / "t.tar") + " -C " + testing::quoted(folder / "theirs")), 0);
  // diff -r returns 0 only if both trees hold the same names and contents, so it checks names and
  // data at once.
  EXPECT_EQ(testing::runCommand("diff -r " + testing::quoted(tree) + " " + testing::quoted(folder / "theirs")), 0);
  Bytes archive;
  ASSERT_TRUE(readArchiveInputFile(folder / "t.tar", archive, error));
  ASSERT_EQ(tarFailure(archive, folder / "ours"), "");
  EXPECT_EQ(testing::runCommand("diff -r " + testing::quoted(tree) + " " + testing::quoted(folder / "ours")), 0);
}

TEST(Tar, OurArchivesAsTarAndGzipReadThem) {
  ScratchFolder folder("tar-ours");
  const fs::path tree = folder / "tree";
  // 512 bytes fill a block with no padding, and the 513 bytes of "a0" need 511 bytes of it. The
  // two names also test the order: "a/" sorts before "a0" because '/' is 0x2F and '0' is 0x30.
  testing::writeBytes(tree / "a" / "b", std::string(512, 'b'));
  testing::writeBytes(tree / "a0", std::string(513, 'c'));
  testing::writeBytes(tree / "empty", "");
  std::string big;
  // The pattern repeats after 251 bytes, which does not divide 512, so a block that is lost,
  // doubled or moved shows up in the comparison.
  for (int i = 0; i < 200000; ++i) big.push_back(static_cast<char>(i * 37 % 251));
  testing::writeBytes(tree / "deep" / "er" / "big.bin", big);
  // Names a ustar header cannot hold: a 120-byte file name, a path of 300 bytes.
  const std::string longName = std::string(116, 'l') + ".txt";
  // The last part alone has 149 bytes, so no split at the slash can make it fit the 100-byte name
  // field.
  const std::string deepPath = std::string(150, 'p') + "/" + std::string(149, 'q');
  testing::writeBytes(tree / "long" / longName, "long");
  testing::writeBytes(tree / deepPath, "deep");
  // Eight folders without files.
  for (const char *hollow : {"hollow", "h/1", "h/2/3", "h/2/4", "h/5"}) fs::create_directories(tree / hollow);
  // Times as a user's files have them, folders last (writing into a folder changes its time).
  std::int64_t stamp = 1600000000;
  // Folders are gathered first and stamped in a second pass, after the files.
  std::vector<fs::path> folders;
  for (const auto &item : fs::recursive_directory_iterator(tree)) {
    if (item.is_directory()) folders.push_back(item.path());
    else testing::setModificationTime(item.path(), stamp += 3671);
  }
  // The iterator visits a folder before its contents, so going backwards reaches inner folders
  // before outer ones. The steps keep the times distinct, so a time given to the wrong entry would
  // be noticed.
  for (auto at = folders.rbegin(); at != folders.rend(); ++at) testing::setModificationTime(*at, stamp += 86401);
  std::string error;
  ASSERT_TRUE(makeTarArchiveFile(tree, folder / "t.tar", false, error)) << error;
  ASSERT_TRUE(makeTarArchiveFile(tree, folder / "t.tgz", true, error)) << error;
  // Pins the order of entries: paths sorted by bytes, each folder with a closing slash ahead of
  // its contents, and no entry for the root itself. Folders without files need entries of their
  // own or they would be lost.
  EXPECT_EQ(testing::commandOutput("tar -tf " + testing::quoted(folder / "t.tar")),
            "a/\na/b\na0\ndeep/\ndeep/er/\ndeep/er/big.bin\nempty\nh/\nh/1/\nh/2/\nh/2/3/\nh/2/4/\nh/5/\nhollow/\nlong/\n"
            "long/" + longName + "\n" + std::string(150, 'p') + "/\n" + deepPath + "\n");
  // The time zone is fixed because tar -tv prints local time. The stamps start at 1600000000,
  // which is 13 September 2020 in UTC, and six files at 3671 seconds each stay within that day.
  const std::string listing = testing::commandOutput("TZ=UTC tar -tvf " + testing::quoted(folder / "t.tar"));
  EXPECT_NE(listing.find("drwxr-xr-x 0/0               0 "), std::string::npos) << listing;
  EXPECT_NE(listing.find("-rw-r--r-- 0/0             512 2020-09-"), std::string::npos) << listing;
  // This date would mean that an entry was written with time zero.
  EXPECT_EQ(listing.find("1970-01-01"), std::string::npos) << listing;
  EXPECT_EQ(testing::runCommand("gzip -t " + testing::quoted(folder / "t.tgz")), 0);
  // The two archives come from separate runs, so equal bytes also show that packing the same tree
  // twice gives the same TAR data.
  EXPECT_EQ(testing::runCommand("gunzip -c < " + testing::quoted(folder / "t.tgz") + " | cmp - " +
                                testing::quoted(folder / "t.tar")),
            0);
  // gzip -l takes the uncompressed size from the trailer, so this checks the trailer and not the
  // data.
  EXPECT_NE(testing::commandOutput("gzip -l " + testing::quoted(folder / "t.tgz")).find(
                std::to_string(fs::file_size(folder / "t.tar"))),
            std::string::npos);
  // python3 reads every entry with its kind, mode, size and time.
  EXPECT_EQ(testing::commandOutput(testing::python() + " -c \"import tarfile,sys\nfor m in tarfile.open(sys.argv[1]): "
                                                       "print(m.name, m.size, oct(m.mode), m.type)\" " +
                                   testing::quoted(folder / "t.tgz") + " | sed -n 1,4p"),
            "a 0 0o755 b'5'\na/b 512 0o644 b'0'\na0 513 0o644 b'0'\ndeep 0 0o755 b'5'\n");
  // Sorting by name and adding a slash to folders gives the text the form that treeTimes returns,
  // so the two strings can be compared whole.
  EXPECT_EQ(testing::commandOutput(testing::python() + " -c \"import tarfile,sys\nfor m in sorted(tarfile.open(sys.argv[1]), "
                                                       "key=lambda m: m.name): print(m.name + ('/' if m.isdir() else ''), "
                                                       "m.mtime)\" " +
                                   testing::quoted(folder / "t.tar")),
            testing::treeTimes(tree));
  fs::create_directories(folder / "theirs");
  ASSERT_EQ(testing::runCommand("tar -xf " + testing::quoted(folder / "t.tar") + " -C " +
                                testing::quoted(folder / "theirs")),
            0);
  EXPECT_EQ(testing::runCommand("diff -r " + testing::quoted(tree) + " " + testing::quoted(folder / "theirs")), 0);
  // diff does not compare times, hence the separate check.
  EXPECT_EQ(testing::treeTimes(folder / "theirs"), testing::treeTimes(tree));

  // Back through our readers: the same tree, the same times.
  Bytes archive;
  ASSERT_TRUE(readArchiveInputFile(folder / "t.tgz", archive, error)) << error;
  Bytes unwrapped;
  // Unpacking a gzip-TAR takes three steps here: read the file, decode the gzip member to plain
  // TAR bytes, then unpack those bytes.
  ASSERT_TRUE(decodeGzipMember(archive, unwrapped, kDefaultMaxExtractedBytes, error)) << error;
  EXPECT_EQ(unwrapped.size(), fs::file_size(folder / "t.tar"));
  ASSERT_EQ(tarFailure(unwrapped, folder / "ours"), "");
  EXPECT_EQ(testing::runCommand("diff -r " + testing::quoted(tree) + " " + testing::quoted(folder / "ours")), 0);
  EXPECT_EQ(testing::treeTimes(folder / "ours"), testing::treeTimes(tree));

  // An empty folder: 1,024 zero bytes, unpacked as an empty folder.
  fs::create_directories(folder / "nothing");
  ASSERT_TRUE(makeTarArchiveFile(folder / "nothing", folder / "nothing.tar", false, error)) << error;
  EXPECT_EQ(testing::readBytes(folder / "nothing.tar"), std::string(1024, '\0'));
  ASSERT_TRUE(readArchiveInputFile(folder / "nothing.tar", archive, error));
  ASSERT_EQ(tarFailure(archive, folder / "nothing-out"), "");
  // is_empty throws for a path that does not exist, so this also requires that the unpacker made
  // the folder although the archive has no entries.
  EXPECT_TRUE(fs::is_empty(folder / "nothing-out"));
}

TEST(Tar, TheirArchivesUnpackAsTarUnpacksThem) {
  ScratchFolder folder("tar-theirs");
  const fs::path tree = folder / "tree";
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "row " + std::to_string(i % 313) + "\n";
  testing::writeBytes(tree / "docs" / "rows.txt", text);
  testing::writeBytes(tree / "one", "1");
  fs::create_directories(tree / "hollow");
  // The members are named one by one, so their paths carry no "./" in front.
  ASSERT_EQ(testing::runCommand("tar --format=ustar -cf " + testing::quoted(folder / "u.tar") + " -C " +
                                testing::quoted(tree) + " docs one hollow"),
            0);
  std::string error;
  Bytes archive;
  ASSERT_TRUE(readArchiveInputFile(folder / "u.tar", archive, error));
  ASSERT_EQ(tarFailure(archive, folder / "ours-ustar"), "");
  EXPECT_EQ(testing::runCommand("diff -r " + testing::quoted(tree) + " " + testing::quoted(folder / "ours-ustar")), 0);
  for (int level = 1; level <= 9; ++level) {
    const fs::path member = folder / ("u" + std::to_string(level) + ".tar.gz");
    // -N stores the original file name in the header, so the decoder has to step over an optional
    // field before the DEFLATE data at each level.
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
  // The script prints "made" as its last act, so this proves both files were written. Its flags
  // byte 0x1E is 2 + 4 + 8 + 16: header CRC, extra field, name and comment. The header CRC is the
  // low 16 bits of the CRC-32 over the header bytes before it.
  ASSERT_EQ(made, "made\n");
  EXPECT_EQ(testing::runCommand("gzip -t " + testing::quoted(folder / "fields.gz")), 0);
  ASSERT_TRUE(readArchiveInputFile(folder / "fields.gz", archive, error));
  Bytes unwrapped;
  ASSERT_TRUE(decodeGzipMember(archive, unwrapped, kDefaultMaxExtractedBytes, error)) << error;
  EXPECT_EQ(textOf(unwrapped), testing::readBytes(folder / "u.tar"));
  // In this file the header CRC covers only the first ten bytes and leaves out the optional
  // fields; everything else equals the accepted file.
  ASSERT_TRUE(readArchiveInputFile(folder / "bad-hcrc.gz", archive, error));
  EXPECT_FALSE(decodeGzipMember(archive, unwrapped, kDefaultMaxExtractedBytes, error));
  EXPECT_EQ(error, "Invalid gzip header checksum");

  // Two members one after the other.
  ASSERT_EQ(testing::runCommand("cat " + testing::quoted(folder / "u1.tar.gz") + " " +
                                testing::quoted(folder / "u2.tar.gz") + " > " + testing::quoted(folder / "two.gz")),
            0);
  // Both members hold the same u.tar, so the size at the end of the file is also right for the
  // first member's output. What is left to refuse is the data after the first DEFLATE stream.
  ASSERT_TRUE(readArchiveInputFile(folder / "two.gz", archive, error));
  EXPECT_FALSE(decodeGzipMember(archive, unwrapped, kDefaultMaxExtractedBytes, error));
  EXPECT_EQ(error, inflate_messages::kTrailingData);
  // The first member decodes well on its own, yet a refusal must hand back none of its bytes.
  EXPECT_TRUE(unwrapped.empty());
}

// What tar and python3 write by default (GNU and pax headers, "./" of an
// archive of ".", long and non-ASCII names, ustar prefixes) unpacks as tar
// unpacks it, folders and modification times included.
TEST(Tar, WhatTarAndPythonWriteUnpacksAsTarUnpacksIt) {
  ScratchFolder folder("tar-defaults");
  const fs::path tree = folder / "tree";
  // Three names below, one beyond ASCII and two too long for ustar, go into the other tree alone;
  // the ustar makers read from this one.
  const fs::path ustarTree = folder / "ustar-tree"; // what a ustar header can name
  const std::string hundred = std::string(96, 'h') + ".txt";
  // 60 + 1 + 60 + 1 + 8 = 130 bytes: the two folders, 121 bytes with their slash, go into the
  // prefix and "file.txt" into the name field.
  const std::string sixties = std::string(60, 'd') + "/" + std::string(60, 'e') + "/file.txt";
  // The file fits with a prefix of 111 bytes. The folder's own entry does not split that way,
  // since its name has no slash before its end.
  const std::string wideFolder = std::string(111, 'f') + "/file.txt";
  for (const fs::path &root : {tree, ustarTree}) {
    testing::writeBytes(root / "docs" / "rows.txt", std::string(20000, 'r'));
    testing::writeBytes(root / "one", "1");
    fs::create_directories(root / "hollow" / "inner");
    testing::writeBytes(root / hundred, "a name of exactly 100 bytes");
    testing::writeBytes(root / sixties, "under a prefix of two folders");
    testing::writeBytes(root / wideFolder, "under a prefix of 111 bytes");
  }
  // The literal is split after \xBC because a hex escape takes as many hex digits as follow, and
  // the "be" of "ber" would be read as part of it.
  testing::writeBytes(tree / "docs" / "\xC3\xBC" "ber.txt", "umlaut");
  testing::writeBytes(tree / "long" / (std::string(120, 'l') + ".txt"), "long");
  testing::writeBytes(tree / (std::string(150, 'p') + "/" + std::string(149, 'q')), "deep");
  for (const fs::path &root : {tree, ustarTree}) {
    std::int64_t stamp = 1500000000;
    std::vector<fs::path> folders;
    for (const auto &item : fs::recursive_directory_iterator(root)) {
      if (item.is_directory()) folders.push_back(item.path());
      else testing::setModificationTime(item.path(), stamp += 7);
    }
    for (auto at = folders.rbegin(); at != folders.rend(); ++at) testing::setModificationTime(*at, stamp += 100000);
  }
  const std::string in = " -C " + testing::quoted(tree) + " . ";
  const std::string pythonAdd =
      " -c \"import os,sys,tarfile\nt=tarfile.open(sys.argv[1],'w',format=tarfile.%s)\n"
      "for n in sorted(os.listdir(sys.argv[2])): t.add(os.path.join(sys.argv[2],n),arcname=n)\nt.close()\" OUT ";
  // Fills in the format name and adds the source folder. The script gets the archive as argv[1]
  // and the folder as argv[2]; arcname stores each item under its bare name, without the path of
  // the scratch folder.
  const auto python = [&](const char *format, const fs::path &root) {
    std::string command = testing::python() + pythonAdd + testing::quoted(root);
    command.replace(command.find("%s"), 2, format);
    return command;
  };
  struct Maker {
    const char *label;
    std::string command; // writes OUT
    bool gzip;
    fs::path root;
    // The default lets the other rows leave this out; the tar-ustar row alone sets it to false.
    bool wide = true; // holds the 111-byte folder (tar cannot name it in ustar)
  };
  const Maker makers[] = {
      {"tar-czf-dot", "tar czf OUT" + in, true, tree},
      {"tar-gnu", "tar --format=gnu -cf OUT" + in, false, tree},
      {"tar-pax", "tar --format=pax -cf OUT" + in, false, tree},
      {"tar-ustar", "tar --format=ustar -cf OUT -C " + testing::quoted(ustarTree) + " docs one hollow " + hundred + " " +
                        std::string(60, 'd'),
       false, ustarTree, false},
      {"python-pax", python("PAX_FORMAT", tree), false, tree},
      {"python-gnu", python("GNU_FORMAT", tree), false, tree},
      {"python-ustar", python("USTAR_FORMAT", ustarTree), false, ustarTree},
  };
  for (const Maker &maker : makers) {
    const fs::path made = folder / (std::string(maker.label) + ".tar");
    std::string command = maker.command;
    // Replaces the first OUT only, so a command may hold the marker once.
    command.replace(command.find("OUT"), 3, testing::quoted(made));
    ASSERT_EQ(testing::runCommand(command), 0) << command;
    const fs::path theirs = folder / ("theirs-" + std::string(maker.label));
    fs::create_directories(theirs);
    // tar finds out by itself that an archive is compressed, so the gzip case needs no other
    // option, although its file is named .tar as well.
    ASSERT_EQ(testing::runCommand("tar -xf " + testing::quoted(made) + " -C " + testing::quoted(theirs)), 0);
    const std::string leftOut = maker.wide ? "" : " -x " + std::string(111, 'f');
    // The reference is tested before it is used: tar's result must match the source tree, except
    // for the folder that one maker leaves out. Our result is then held against tar's.
    EXPECT_EQ(testing::runCommand("diff -r" + leftOut + " " + testing::quoted(maker.root) + " " + testing::quoted(theirs)), 0)
        << maker.label;
    Bytes archive;
    std::string error;
    ASSERT_TRUE(readArchiveInputFile(made, archive, error)) << error;
    if (maker.gzip) {
      Bytes unwrapped;
      ASSERT_TRUE(decodeGzipMember(archive, unwrapped, kDefaultMaxExtractedBytes, error)) << maker.label << ": " << error;
      // From here on, archive holds plain TAR bytes in both cases, so the checks below need no
      // second path.
      archive.swap(unwrapped);
    }
    const fs::path ours = folder / ("ours-" + std::string(maker.label));
    ASSERT_EQ(tarFailure(archive, ours), "") << maker.label;
    EXPECT_EQ(testing::runCommand("diff -r " + testing::quoted(theirs) + " " + testing::quoted(ours)), 0) << maker.label;
    EXPECT_EQ(testing::treeTimes(ours), testing::treeTimes(theirs)) << maker.label;
    EXPECT_EQ(testing::readBytes(ours / hundred), "a name of exactly 100 bytes") << maker.label;
    EXPECT_EQ(testing::readBytes(ours / sixties), "under a prefix of two folders") << maker.label;
    if (maker.wide) EXPECT_EQ(testing::readBytes(ours / wideFolder), "under a prefix of 111 bytes") << maker.label;
  }
}

TEST(Tar, RefusalsOfEntriesTarCanHold) {
  ScratchFolder folder("tar-refusals");
  fs::create_directories(folder / "tree" / "t");
  fs::create_symlink("x", folder / "tree" / "t" / "link");
  testing::writeBytes(folder / "tree" / "t" / "file", "file");
  // Given both names, tar stores the first as a regular file and the second as a hard link to it.
  // That is why the "hard" command lists t/file before t/hard.
  fs::create_hard_link(folder / "tree" / "t" / "file", folder / "tree" / "t" / "hard");
  ASSERT_EQ(::mkfifo((folder / "tree" / "t" / "fifo").c_str(), 0600), 0);
  testing::writeBytes(folder / "tree" / "t" / "a\nb", "a line feed");
  testing::writeBytes(folder / "tree" / "t" / "\x1b[31mred", "an escape sequence");
  // 130 bytes without a slash do not fit a ustar header, so the name comes from a pax record ahead
  // of the link. The message has to show that full name and not the shortened one in the link's
  // own header.
  const std::string longLink = std::string(130, 'k');
  fs::create_symlink("x", folder / "tree" / "t" / longLink);
  struct Case {
    const char *label;
    std::string command;
    std::string message;
  };
  const std::string at = " -C " + testing::quoted(folder / "tree") + " ";
  // Expected messages show control characters as \x escapes, so that a name from an archive cannot
  // break the line or send a sequence to the terminal. The odd names are in single quotes, which
  // the shell passes on unchanged.
  const Case cases[] = {
      {"link", "tar --format=ustar -cf OUT" + at + "t/link", "Unsupported TAR entry type 2 (a symbolic link): t/link"},
      {"long-link", "tar --format=pax -cf OUT" + at + "t/" + longLink,
       "Unsupported TAR entry type 2 (a symbolic link): t/" + longLink},
      {"hard", "tar -cf OUT" + at + "t/file t/hard", "Unsupported TAR entry type 1 (a hard link): t/hard"},
      {"fifo", "tar -cf OUT" + at + "t/fifo", "Unsupported TAR entry type 6 (a FIFO): t/fifo"},
      {"line-feed", "tar -cf OUT" + at + "'t/a\nb'", std::string(kTarNameControlCharacter) + "t/a\\x0ab"},
      {"escape", "tar --format=pax -cf OUT" + at + "'t/\x1b[31mred'",
       std::string(kTarNameControlCharacter) + "t/\\x1b[31mred"},
  };
  for (const Case &c : cases) {
    const fs::path out = folder / (std::string(c.label) + ".tar");
    std::string command = c.command;
    command.replace(command.find("OUT"), 3, testing::quoted(out));
    ASSERT_EQ(testing::runCommand(command), 0) << command;
    Bytes archive;
    std::string error;
    ASSERT_TRUE(readArchiveInputFile(out, archive, error));
    EXPECT_EQ(tarFailure(archive, folder / "out"), c.message) << c.label;
    // The same destination serves each case, so a refusal that left it behind would also spoil the
    // cases after it.
    EXPECT_FALSE(fs::exists(folder / "out")) << c.label;
  }
  // Hand-built headers.
  Header base256("big", 0);
  // A first byte with the high bit set marks a binary, big-endian size, a form tar uses for very
  // large files. Here it stands for 1, small enough to read, so the refusal is about the form and
  // not the amount.
  std::memset(base256.block + 124, 0, 12);
  base256.block[124] = 0x80;
  base256.block[135] = 1;
  base256.reseal();
  Header spaced("spaced", 1);
  std::memcpy(base256.block, "big", 3);
  std::memcpy(spaced.block + 124, "  1        ", 12);
  spaced.reseal();
  Header trailingDigit("digit", 1);
  // A digit after the space makes the field ambiguous, 1 or 11, so it has to be refused; the field
  // above, with spaces around a single digit, is accepted.
  std::memcpy(trailingDigit.block + 124, "1 1\0\0\0\0\0\0\0\0\0", 12);
  trailingDigit.reseal();
  Header blankChecksum("blank", 0);
  // Eight spaces are what the sum itself assumes, so the block is otherwise right and only the
  // digits are absent. There is no reseal here, as it would write them.
  std::memset(blankChecksum.block + 148, ' ', 8);
  Header symlink("s", 0, '2');
  Header folderEntry("dir/", 0, '5');
  struct Built {
    const char *label;
    Bytes archive;
    const char *message;
  };
  // Apart from the rows about lengths, the pax records carry a correct count, so they fail for
  // their content. In "pax-bad-length" the record says 13 but has 3 + 5 + 3 + 1 = 12 bytes; in
  // "pax-size-beyond" the count 14 is right and the size 99999 runs past the archive.
  const Built built[] = {
      {"base-256", tarOf({{base256, ""}}), "Invalid TAR entry size"},
      {"trailing-digit", tarOf({{trailingDigit, "x"}}), "Invalid TAR entry size"},
      {"blank-checksum", tarOf({{blankChecksum, ""}}), "Invalid TAR header checksum"},
      {"after-a-file", tarOf({{Header("kept", 1), "k"}, {symlink, ""}}), "Unsupported TAR entry type 2 (a symbolic link): s"},
      {"dotdot", tarOf({{Header("../x", 1), "x"}}), "Unsafe TAR entry name"},
      {"no-end", tarOf({{Header("f", 1), "f"}}, 0), "TAR archive has no end marker"},
      {"short", Bytes(511, 0), "TAR archive has no end marker"},
      {"cut-data", [] {
         Bytes cut = tarOf({{Header("f", 600), std::string(600, 'f')}}, 0);
         // The full entry would be 512 + 600 + 424 bytes. Keeping 512 + 599 takes away the padding
         // and the last byte of data.
         cut.resize(512 + 599);
         return cut;
       }(), "Truncated TAR entry"},
      // Extended headers name the entry: their names are checked like any.
      {"pax-dotdot", tarOf({pax("13 path=../x\n"), {Header("x", 1), "x"}}), "Unsafe TAR entry name"},
      {"pax-absolute", tarOf({pax("11 path=/x\n"), {Header("x", 1), "x"}}), "Unsafe TAR entry name"},
      {"gnu-dotdot", tarOf({{Header("././@LongLink", 5, 'L'), std::string("../x\0", 5)}, {Header("x", 1), "x"}}),
       "Unsafe TAR entry name"},
      {"pax-bad-length", tarOf({pax("13 path=abc\n"), {Header("x", 1), "x"}}), "Invalid TAR extended header"},
      {"pax-no-newline", tarOf({pax("11 path=abc "), {Header("x", 1), "x"}}), "Invalid TAR extended header"},
      {"pax-bad-size", tarOf({pax("11 size=1x\n"), {Header("x", 1), "x"}}), "Invalid TAR extended header"},
      {"pax-size-beyond", tarOf({pax("14 size=99999\n"), {Header("x", 1), "x"}}), "Truncated TAR entry"},
      {"pax-alone", tarOf({pax("12 path=abc\n")}), "TAR extended header has no entry"},
      {"pax-sparse", tarOf({pax("22 GNU.sparse.major=1\n"), {Header("x", 1), "x"}}),
       "Unsupported TAR entry type S (a GNU sparse file): x"},
      {"dot-file", tarOf({{Header("./", 1), "x"}}), "Unsafe TAR entry name"},
      {"device", tarOf({{Header("dev", 0, '3'), ""}}), "Unsupported TAR entry type 3 (a character device): dev"},
      {"control-type", tarOf({{Header("odd", 0, '\x01'), ""}}), "Unsupported TAR entry type \\x01 (an unknown type): odd"},
  };
  for (const Built &b : built) {
    EXPECT_EQ(tarFailure(b.archive, folder / "out"), b.message) << b.label;
    // This matters most for "after-a-file": its first entry is good, so the folder stays absent
    // only if the whole archive is checked before the first file is written.
    EXPECT_FALSE(fs::exists(folder / "out")) << b.label;
  }
  // The archives made by the tar commands and the source tree are what remains; a temporary folder
  // left by a refusal would show up in this list.
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"escape.tar", "fifo.tar", "hard.tar", "line-feed.tar",
                                                               "link.tar", "long-link.tar", "tree"}));
  // Accepted forms: spaces around the size digits, one zero block at the end, a folder entry.
  ASSERT_EQ(tarFailure(tarOf({{spaced, "s"}, {folderEntry, ""}}, 1), folder / "accepted"), "");
  EXPECT_EQ(testing::readBytes(folder / "accepted" / "spaced"), "s");
  EXPECT_TRUE(fs::is_directory(folder / "accepted" / "dir"));
  // A later entry of a name replaces the earlier file, as tar -x does with an
  // archive that tar -r appended to.
  ASSERT_EQ(tarFailure(tarOf({{Header("twice", 5), "first"}, {Header("twice", 6), "second"}}), folder / "twice"), "");
  EXPECT_EQ(testing::readBytes(folder / "twice" / "twice"), "second");
  // The limit counts the file sizes before anything is written.
  std::string error;
  // Ten bytes against a limit of nine, one past the boundary.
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
  // Files under /proc report a size of 0 but give data when read. Both forms of archive must stop
  // there, because the entry's size is already stated by its header.
  for (bool gzip : {false, true}) {
    std::string error;
    EXPECT_FALSE(makeTarArchiveFile(tree, archive, gzip, error));
    EXPECT_EQ(error, "Cannot read file: " + (tree / "growing").string());
    // The target must keep its old bytes after a failure that comes while files are being read, so
    // a new archive must not be built in place.
    EXPECT_EQ(testing::readBytes(archive), "the old archive");
  }
  // Each cause is removed before the next is tried; otherwise the message could come from the
  // earlier one.
  fs::remove(tree / "growing");
  // A name another system would read as two.
  testing::writeBytes(tree / "a\\b", "b");
  std::string error;
  EXPECT_FALSE(makeTarArchiveFile(tree, archive, true, error));
  EXPECT_EQ(error, std::string(kArchiveNameNotPortable) + "a\\b");
  EXPECT_EQ(testing::readBytes(archive), "the old archive");
  // Also shows that no half-written file stays beside the archive.
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"kept.tar", "tree"}));
  fs::remove(tree / "a\\b");
  // Names the reader refuses: a ":" and bytes that are no UTF-8 (shown as
  // escapes).
  for (const auto &[name, shown] : {std::pair<std::string, std::string>{"12:30.txt", "12:30.txt"},
                                    {"bad\xff.txt", "bad\\xff.txt"}}) {
    testing::writeBytes(tree / name, "b");
    EXPECT_FALSE(makeTarArchiveFile(tree, archive, true, error));
    // The colon is printable and appears as it is, while the byte 0xFF is written as the four
    // characters \xff.
    EXPECT_EQ(error, std::string(kArchiveNameNotPortable) + shown);
    EXPECT_EQ(testing::readBytes(archive), "the old archive");
    fs::remove(tree / name);
  }
  // A link to nothing, named with the reason.
  fs::create_symlink("missing", tree / "gone");
  EXPECT_FALSE(makeTarArchiveFile(tree, archive, true, error));
  EXPECT_EQ(error, std::string(kSourceEntryNotInspectable) + "gone: No such file or directory");
  EXPECT_EQ(testing::readBytes(archive), "the old archive");
  fs::remove(tree / "gone");
  // A place where no file can be made, named with the reason.
  EXPECT_FALSE(makeTarArchiveFile(tree, "/proc/zolv-test.tar", false, error));
  // rfind with position 0 tests for a prefix; the reason after it comes from the system and is not
  // compared word for word.
  EXPECT_EQ(error.rfind(std::string(kCannotCreateArchive) + "/proc/zolv-test.tar: ", 0), 0u) << error;
  // "/proc/zolv-test.tar: " has 21 characters, so a longer message means that a reason follows the
  // path.
  EXPECT_GT(error.size(), std::string(kCannotCreateArchive).size() + 21) << error;
  // With the refused entries gone, the same tree and target succeed, so the failures above were
  // due to those entries.
  ASSERT_TRUE(makeTarArchiveFile(tree, archive, false, error)) << error;
  EXPECT_EQ(testing::commandOutput("tar -tf " + testing::quoted(archive)), "a.txt\n");
}

// A trailer whose size is one off, in a member gzip wrote: gzip -t finds the
// length wrong, and the message speaks of the gzip trailer.
TEST(Gzip, ATrailerSizeOneOffIsALengthError) {
  ScratchFolder folder("gzip-length");
  testing::writeBytes(folder / "data", std::string(70000, 'g') + "tail");
  ASSERT_EQ(testing::runCommand("gzip -9 -c " + testing::quoted(folder / "data") + " > " +
                                testing::quoted(folder / "good.gz")),
            0);
  const std::string good = testing::readBytes(folder / "good.gz");
  // The data has 70004 bytes. With +1 the trailer claims 70005 and the output ends too early; with
  // -1 it claims 70003 and the output goes past it. Hence two different messages.
  for (const auto &[delta, message] : {std::pair<int, const char *>{+1, kGzipSizeMismatch}, {-1, kGzipOutputExceedsSize}}) {
    Bytes member = bytesOf(good);
    // The size is the last four bytes of the member, lowest byte first. It is cut off and appended
    // again with the change, and the CRC before it stays valid.
    std::uint32_t size = readUint32LittleEndianAt(member, member.size() - 4);
    member.resize(member.size() - 4);
    appendUint32LittleEndian(member, static_cast<std::uint32_t>(size + delta));
    const fs::path patched = folder / ("patched" + std::to_string(delta) + ".gz");
    testing::writeBytes(patched, textOf(member));
    EXPECT_NE(testing::runCommand("gzip -t " + testing::quoted(patched) + " 2>/dev/null"), 0) << delta;
    Bytes output;
    std::string error;
    EXPECT_FALSE(decodeGzipMember(member, output, kDefaultMaxExtractedBytes, error)) << delta;
    EXPECT_EQ(error, message) << delta;
    // The search is case-sensitive, so "gzip" passes and only wording about ZIP archives fails.
    EXPECT_EQ(error.find("ZIP"), std::string::npos);
  }
}

// A TAR or gzip-TAR archive is unpacked from memory: one over 4 GiB is
// refused with its path before a byte of it is read.
TEST(Tar, AnArchiveOverFourGibibytesIsRefusedNamingIt) {
  ScratchFolder folder("tar-huge");
  const fs::path huge = folder / "huge.tgz";
  {
    std::ofstream sparse(huge, std::ios::binary);
    // Seeking to 4 << 30 and writing one byte gives a file of 4 GiB plus one byte, the smallest
    // size that is too large. Where the file system supports holes, it takes up almost no disk
    // space. The inner scope closes the file before it is read.
    sparse.seekp(std::streamoff{4} << 30);
    sparse.put('\0');
  }
  Bytes bytes;
  std::string error;
  EXPECT_FALSE(readArchiveInputFile(huge, bytes, error));
  EXPECT_EQ(error, kArchiveTooLargeToUnpack + huge.string());
  EXPECT_TRUE(bytes.empty());
}

TEST(Gzip, StoredMembersAndTheirLimits) {
  const Bytes empty = encodeGzipStored({});
  // Ten header bytes (method 8, no flags, no time, system 255), a final stored block with length 0
  // and its complement FFFF, then a CRC and a size of zero: 10 + 5 + 8 = 23 bytes.
  EXPECT_EQ(empty, (Bytes{0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 255, 1, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Starts with one byte in it, so the check below also proves that decoding clears earlier
  // content.
  Bytes output{1};
  std::string error;
  ASSERT_TRUE(decodeGzipMember(empty, output, kDefaultMaxExtractedBytes, error)) << error;
  EXPECT_TRUE(output.empty());
  // 65535 is the most that the 16-bit length of a stored block can state, so this input just fits
  // one block and one byte more needs a second.
  const Bytes full(65535, 'f');
  EXPECT_EQ(encodeGzipStored(full).size(), 10u + 5 + 65535 + 8);
  EXPECT_EQ(encodeGzipStored(full)[10], 1) << "one final block";
  const Bytes over(65536, 'o');
  const Bytes two = encodeGzipStored(over);
  EXPECT_EQ(two.size(), 10u + 5 + 65535 + 5 + 1 + 8);
  EXPECT_EQ(two[10], 0);
  // The second block starts after the 10 header bytes, the 5 bytes of the first block's header and
  // its 65535 data bytes. Its first byte is 1 for "final", while the first block has 0.
  EXPECT_EQ(two[10 + 5 + 65535], 1);
  ASSERT_TRUE(decodeGzipMember(two, output, kDefaultMaxExtractedBytes, error)) << error;
  EXPECT_EQ(output, over);

  // ISIZE one short, a wrong CRC, a size past the limit.
  Bytes shortSize = encodeGzipStored(bytesOf("abc"));
  // The lowest byte of the size goes from 3 to 2, so the third byte of output is one too many.
  shortSize[shortSize.size() - 4] = 2;
  EXPECT_FALSE(decodeGzipMember(shortSize, output, kDefaultMaxExtractedBytes, error));
  EXPECT_EQ(error, kGzipOutputExceedsSize);
  Bytes wrongCrc = encodeGzipStored(bytesOf("abc"));
  // The CRC takes the first four of the last eight bytes; one flipped bit leaves the data and the
  // size valid and only the checksum wrong.
  wrongCrc[wrongCrc.size() - 8] ^= 1;
  EXPECT_FALSE(decodeGzipMember(wrongCrc, output, kDefaultMaxExtractedBytes, error));
  EXPECT_EQ(error, "Invalid gzip checksum");
  Bytes huge = encodeGzipStored(bytesOf("abc"));
  // The size becomes 0xFF000003, about 4.28 billion, against a limit of 2 to the power of 30.
  huge[huge.size() - 1] = 0xFF; // ISIZE near 4 GiB: refused before decoding
  EXPECT_FALSE(decodeGzipMember(huge, output, std::uint64_t{1} << 30, error));
  EXPECT_EQ(error, kExtractionLimitExceeded);

  struct Case {
    Bytes member;
    const char *message;
  };
  const Bytes header{0x1F, 0x8B, 8};
  // Makes the fixed ten-byte header with the given flags and appends the rest. The cases put eight
  // filler bytes at the end, where the trailer belongs, so that a cut field is noticed at the
  // trailer and not at the end of the member.
  auto with = [&](unsigned flags, const std::string &rest) {
    Bytes member{0x1F, 0x8B, 8, static_cast<unsigned char>(flags), 0, 0, 0, 0, 0, 255};
    member.insert(member.end(), rest.begin(), rest.end());
    return member;
  };
  // 17 bytes are one fewer than a header and a trailer need. In the extra-field row the length
  // reads 255 with nothing behind it; the name and comment rows have no closing NUL; the
  // header-checksum row has nine bytes, so one is left for a two-byte CRC; the last row has a full
  // name and no data before the trailer.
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
    // Byte 2 is the compression method, which is 8 for DEFLATE. With 7 the member must fail on its
    // first bytes, although its 18 bytes meet the minimum length.
    if (i == 1) member[2] = 7;
    EXPECT_FALSE(decodeGzipMember(member, output, kDefaultMaxExtractedBytes, error)) << i;
    EXPECT_EQ(error, cases[i].message) << i;
  }
}

} // namespace
} // namespace zolv::runtime::archives
