// ZIP writing judged by unzip, zipinfo and python3's zipfile, and read back
// by our reader; the batch edges of the read-ahead; the archive already
// there kept through every failure, a killed writer included.
#include <gtest/gtest.h>

#include "runtime/lib/archives/ArchiveOutput.h"
#include "runtime/lib/archives/ArchivePaths.h"
#include "runtime/lib/archives/Extraction.h"
#include "runtime/lib/archives/ZipReader.h"
#include "runtime/lib/archives/ZipWriter.h"
#include "tests/unit/runtime/lib/archives/ArchiveTestSupport.h"

#include <csignal>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

namespace zolv::runtime::archives {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;
using testing::ScratchFolder;

// The message makeZipArchive throws; empty when it succeeds.
std::string zipFailure(const fs::path &source, const fs::path &archive, bool overwrite) {
  try {
    makeZipArchive(source, archive, overwrite);
  } catch (const std::runtime_error &error) {
    return error.what();
  }
  return {};
}

std::string patterned(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 17 + i / 251) & 0xFF);
  return bytes;
}

TEST(ZipWriter, ArchivesTheRealToolsAccept) {
  ScratchFolder folder("zip-write-tools");
  const fs::path tree = folder / "tree";
  testing::writeBytes(tree / "d" / "x", "inside d\n");
  testing::writeBytes(tree / "d-x", "beside d\n");
  testing::writeBytes(tree / "empty", "");
  testing::writeBytes(tree / "\xC3\xBC" "ber.txt", "umlaut\n");
  fs::create_directories(tree / "hollow");
  // Times of whole even seconds, which MS-DOS fields hold exactly.
  std::int64_t stamp = 1400000000;
  for (const char *name : {"d/x", "d-x", "empty", "\xC3\xBC" "ber.txt", "hollow", "d"})
    testing::setModificationTime(tree / name, stamp += 86402);
  const fs::path archive = folder / "out" / "tree.zip";
  ASSERT_EQ(zipFailure(tree, archive, false), "");
  EXPECT_EQ(testing::runCommand("unzip -tq " + testing::quoted(archive) + " > /dev/null"), 0);
  EXPECT_EQ(testing::runCommand(testing::python() + " -m zipfile -t " + testing::quoted(archive) + " > /dev/null"), 0);
  EXPECT_EQ(testing::commandOutput("zipinfo -1 " + testing::quoted(archive)),
            "d-x\nd/\nd/x\nempty\nhollow/\n\xC3\xBC" "ber.txt\n");
  // zipinfo -v with every run of spaces made one.
  std::string details;
  for (char c : testing::commandOutput("zipinfo -v " + testing::quoted(archive)))
    if (c != ' ' || details.empty() || details.back() != ' ') details.push_back(c);
  auto count = [&](const std::string &text) {
    std::size_t found = 0;
    for (std::size_t at = details.find(text); at != std::string::npos; at = details.find(text, at + 1)) ++found;
    return found;
  };
  EXPECT_EQ(count("file system or operating system of origin: Unix"), 6u) << details;
  EXPECT_EQ(count("compression method: none (stored)"), 6u);
  EXPECT_EQ(count("Unix file attributes (100644 octal): -rw-r--r--"), 4u);
  EXPECT_EQ(count("Unix file attributes (040755 octal): drwxr-xr-x"), 2u);
  EXPECT_EQ(count("extended local header: yes"), 4u);
  // Flags 0x0808 for files, 0x0800 for folders.
  const std::string flags = testing::commandOutput(
      testing::python() + " -c \"import zipfile,sys\nfor i in zipfile.ZipFile(sys.argv[1]).infolist(): "
                          "print(i.filename, hex(i.flag_bits), hex(i.external_attr))\" " +
      testing::quoted(archive));
  EXPECT_EQ(flags, "d-x 0x808 0x81a40000\n"
                   "d/ 0x800 0x41ed0010\n"
                   "d/x 0x808 0x81a40000\n"
                   "empty 0x808 0x81a40000\n"
                   "hollow/ 0x800 0x41ed0010\n"
                   "\xC3\xBC" "ber.txt 0x808 0x81a40000\n");
  // Each entry dated by its file's modification time, local time to the even
  // second below, as python3 reads the MS-DOS fields.
  EXPECT_EQ(testing::commandOutput(
                testing::python() + " -c \"import os,sys,time,zipfile\nfor i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                    " t=time.localtime(os.stat(os.path.join(sys.argv[2],i.filename)).st_mtime)\n"
                                    " want=tuple(t[:5])+(t[5]//2*2,)\n"
                                    " print(i.filename, 'ok' if i.date_time==want else (i.date_time, want))\" " +
                testing::quoted(archive) + " " + testing::quoted(tree)),
            "d-x ok\nd/ ok\nd/x ok\nempty ok\nhollow/ ok\n\xC3\xBC" "ber.txt ok\n");
  // After each file's data its descriptor, as a reader that streams the
  // archive front to back takes it: signature, CRC-32 and both sizes of the
  // central record.
  EXPECT_EQ(testing::commandOutput(
                testing::python() + " -c \"import struct,sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\n"
                                    "raw=open(sys.argv[1],'rb').read()\nfor i in z.infolist():\n"
                                    " if i.is_dir(): continue\n"
                                    " n,e=struct.unpack('<HH',raw[i.header_offset+26:i.header_offset+30])\n"
                                    " at=i.header_offset+30+n+e+i.compress_size\n"
                                    " d=struct.unpack('<IIII',raw[at:at+16])\n"
                                    " print(i.filename, d==(0x08074b50,i.CRC,i.compress_size,i.file_size))\" " +
                testing::quoted(archive)),
            "d-x True\nd/x True\nempty True\n\xC3\xBC" "ber.txt True\n");
  // Back through our reader, compared with the tree, and dated as unzip dates it.
  std::string error;
  ASSERT_TRUE(unpackZipArchiveTo(archive, folder / "back", false, kDefaultMaxExtractedBytes, error)) << error;
  EXPECT_EQ(testing::runCommand("diff -r " + testing::quoted(tree) + " " + testing::quoted(folder / "back")), 0);
  ASSERT_EQ(testing::runCommand("unzip -q " + testing::quoted(archive) + " -d " + testing::quoted(folder / "theirs")), 0);
  EXPECT_EQ(testing::treeTimes(folder / "back"), testing::treeTimes(folder / "theirs"));
  EXPECT_EQ(testing::treeTimes(folder / "back"), testing::treeTimes(tree));
}

TEST(ZipWriter, SmallAndEmptySources) {
  ScratchFolder folder("zip-write-small");
  fs::create_directories(folder / "nothing");
  ASSERT_EQ(zipFailure(folder / "nothing", folder / "nothing.zip", false), "");
  EXPECT_EQ(testing::readBytes(folder / "nothing.zip"), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  testing::writeBytes(folder / "sub" / "single.txt", "one file");
  ASSERT_EQ(zipFailure(folder / "sub" / "single.txt", folder / "single.zip", false), "");
  EXPECT_EQ(testing::commandOutput("zipinfo -1 " + testing::quoted(folder / "single.zip")), "single.txt\n");
}

TEST(ZipWriter, BatchEdgesOfTheReadAhead) {
  ScratchFolder folder("zip-write-batches");
  const fs::path tree = folder / "tree";
  testing::writeBytes(tree / "exact", patterned(1 << 20, 1));          // read ahead
  testing::writeBytes(tree / "over", patterned((1 << 20) + 1, 2));     // streamed
  for (int i = 0; i < 65; ++i) {                                       // 64 MiB, then one more
    char name[16];
    std::snprintf(name, sizeof name, "many/%02d", i);
    testing::writeBytes(tree / name, patterned(1 << 20, 3 + i));
  }
  const fs::path archive = folder / "batches.zip";
  ASSERT_EQ(zipFailure(tree, archive, false), "");
  EXPECT_EQ(testing::runCommand("unzip -tq " + testing::quoted(archive) + " > /dev/null"), 0);
  std::string error;
  ASSERT_TRUE(unpackZipArchiveTo(archive, folder / "back", false, kDefaultMaxExtractedBytes, error)) << error;
  EXPECT_EQ(testing::runCommand("diff -r " + testing::quoted(tree) + " " + testing::quoted(folder / "back")), 0);
}

TEST(ZipWriter, RefusalsKeepTheArchiveThatWasThere) {
  ScratchFolder folder("zip-write-refusals");
  const fs::path tree = folder / "tree";
  testing::writeBytes(tree / "a.txt", "a");
  const fs::path archive = folder / "kept.zip";
  testing::writeBytes(archive, "the old archive");
  struct Case {
    fs::path source;
    fs::path archive;
    bool overwrite;
    std::string message;
  };
  const Case cases[] = {
      {"", archive, true, "Source and archive paths are required"},
      {tree, "", true, "Source and archive paths are required"},
      {folder / "missing", archive, true, "Archive source does not exist"},
      {tree, archive, false, "Archive already exists"},
      {tree, folder / "tree" / ".." / "tree", true, "Archive path must differ from source path"},
      {archive, archive, true, "Archive path must differ from source path"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(zipFailure(c.source, c.archive, c.overwrite), c.message) << c.source << " " << c.archive;
    EXPECT_EQ(testing::readBytes(archive), "the old archive");
  }
  // A name another system would read as two: refused before anything is written.
  testing::writeBytes(tree / "a\\b", "b");
  EXPECT_EQ(zipFailure(tree, archive, true), std::string(kArchiveNameNotPortable) + "a\\b");
  EXPECT_EQ(testing::readBytes(archive), "the old archive");
  fs::remove(tree / "a\\b");
  // Its bytes that make no UTF-8 character are written out: the message
  // holds no cut one.
  testing::writeBytes(tree / "\xc3\xa9\xe2\x82\\", "b");
  EXPECT_EQ(zipFailure(tree, archive, true), std::string(kArchiveNameNotPortable) + "\xc3\xa9\\xe2\\x82\\");
  EXPECT_EQ(testing::readBytes(archive), "the old archive");
  fs::remove(tree / "\xc3\xa9\xe2\x82\\");
  // Names the reader refuses: a ":", bytes that are no UTF-8, two names
  // that differ only in letter case.
  for (const auto &[name, message] :
       {std::pair<std::string, std::string>{"12:30.txt", std::string(kArchiveNameNotPortable) + "12:30.txt"},
        {"bad\xff.txt", std::string(kArchiveNameNotPortable) + "bad\\xff.txt"},
        {"A.TXT", std::string(kArchiveNamesDifferInCase) + "A.TXT, a.txt"}}) {
    testing::writeBytes(tree / name, "b");
    EXPECT_EQ(zipFailure(tree, archive, true), message) << name;
    EXPECT_EQ(testing::readBytes(archive), "the old archive");
    fs::remove(tree / name);
  }
  // A file that holds more than its size said while it is read.
  fs::create_symlink("/proc/self/status", tree / "growing");
  EXPECT_EQ(zipFailure(tree, archive, true), "ZIP source entry changed while being archived: growing");
  EXPECT_EQ(testing::readBytes(archive), "the old archive");
  EXPECT_EQ(zipFailure(tree, folder / "fresh.zip", true), "ZIP source entry changed while being archived: growing");
  fs::remove(tree / "growing");
  // A link to nothing, named with the reason.
  fs::create_symlink("missing", tree / "gone");
  EXPECT_EQ(zipFailure(tree, archive, true), std::string(kSourceEntryNotInspectable) + "gone: No such file or directory");
  EXPECT_EQ(testing::readBytes(archive), "the old archive");
  fs::remove(tree / "gone");
  // A place where no file can be made, named with the reason.
  const std::string nowhere = zipFailure(tree, "/proc/zolv-test.zip", true);
  EXPECT_EQ(nowhere.rfind(std::string(kCannotCreateArchive) + "/proc/zolv-test.zip: ", 0), 0u) << nowhere;
  EXPECT_GT(nowhere.size(), std::string(kCannotCreateArchive).size() + 21) << nowhere;
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"kept.zip", "tree"}));
  // Overwriting replaces it once the new archive is complete.
  ASSERT_EQ(zipFailure(tree, archive, true), "");
  EXPECT_EQ(testing::commandOutput("zipinfo -1 " + testing::quoted(archive)), "a.txt\n");
}

// A list of entries: files read where they lie, bytes held in memory and
// folders, in any order; the same archive a folder of them gives.
TEST(ZipWriter, EntriesFromAList) {
  ScratchFolder folder("zip-write-list");
  const fs::path tree = folder / "tree";
  testing::writeBytes(folder / "elsewhere" / "b.bin", patterned(5000, 9));
  testing::writeBytes(folder / "elsewhere" / "empty", "");
  const auto memory = std::make_shared<const std::string>("{\"made\": \"in memory\"}\n");
  // A view into bytes that another owner holds: only the viewed part is written.
  const auto held = std::make_shared<const std::string>("a view of it");
  testing::writeBytes(tree / "d" / "b.bin", patterned(5000, 9));
  testing::writeBytes(tree / "empty", "");
  testing::writeBytes(tree / "m.json", *memory);
  testing::writeBytes(tree / "v.txt", "view");
  // The same times in the list as in the tree.
  const std::int64_t day = 1500000000;
  for (const char *name : {"d/b.bin", "empty", "m.json", "v.txt", "d"}) testing::setModificationTime(tree / name, day);
  const auto entries = [&] {
    return std::vector<ArchiveSourceEntry>{
        {folder / "elsewhere" / "b.bin", "d/b.bin", false, 5000, {}, day},
        {fs::path(), "m.json", false, memory->size(), memory, day},
        {fs::path(), "d/", true, 0, {}, day},
        {folder / "elsewhere" / "empty", "empty", false, 0, {}, day},
        {fs::path(), "v.txt", false, 4, {held, std::string_view(*held).substr(2, 4)}, day},
    };
  };
  const fs::path listed = folder / "out" / "listed.zip";
  writeZipArchive(entries(), listed);
  ASSERT_EQ(zipFailure(tree, folder / "tree.zip", false), "");
  EXPECT_EQ(testing::readBytes(listed), testing::readBytes(folder / "tree.zip"));
  EXPECT_EQ(testing::runCommand("unzip -tq " + testing::quoted(listed) + " > /dev/null"), 0);
  // Refusals keep the archive that is there: a name twice, a name another
  // system reads as two, a file longer or shorter than its entry says.
  const auto refusal = [&](std::vector<ArchiveSourceEntry> list) {
    try {
      writeZipArchive(std::move(list), listed);
    } catch (const std::runtime_error &error) {
      return std::string(error.what());
    }
    return std::string();
  };
  const std::string before = testing::readBytes(listed);
  std::vector<ArchiveSourceEntry> twice = entries();
  twice.push_back({fs::path(), "d/", true, 0, {}});
  EXPECT_EQ(refusal(twice), "ZIP archive names an entry twice: d/");
  std::vector<ArchiveSourceEntry> unportable = entries();
  unportable.push_back({fs::path(), "a\\b", false, memory->size(), memory});
  EXPECT_EQ(refusal(unportable), std::string(kArchiveNameNotPortable) + "a\\b");
  std::vector<ArchiveSourceEntry> longer = entries();
  longer[0].size = 4999;
  EXPECT_EQ(refusal(longer), "ZIP source entry changed while being archived: d/b.bin");
  std::vector<ArchiveSourceEntry> shorter = entries();
  shorter[0].size = 5001;
  EXPECT_EQ(refusal(shorter), "ZIP source entry changed while being archived: d/b.bin");
  EXPECT_EQ(testing::readBytes(listed), before);
}

TEST(ZipWriter, AKilledWriterLeavesTheOldArchive) {
  ScratchFolder folder("zip-write-killed");
  // A large sparse file keeps the writer busy until it is killed.
  fs::create_directories(folder / "tree");
  {
    std::ofstream big(folder / "tree" / "big", std::ios::binary);
    big.seekp((std::streamoff{3} << 30) - 1);
    big.put('\0');
  }
  const fs::path archive = folder / "kept.zip";
  testing::writeBytes(archive, "the old archive");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      makeZipArchive(folder / "tree", archive, true);
    } catch (...) {
    }
    ::_exit(0);
  }
  // Killed once it has written a few MiB.
  const std::string io = "/proc/" + std::to_string(child) + "/io";
  for (int attempt = 0; attempt < 2000; ++attempt) {
    std::ifstream counters(io);
    std::string key;
    std::uint64_t value = 0;
    bool enough = false;
    while (counters >> key >> value)
      if (key == "wchar:" && value > (std::uint64_t{4} << 20)) enough = true;
    if (enough) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer finished before it was killed";
  EXPECT_EQ(testing::readBytes(archive), "the old archive");
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"kept.zip", "tree"}));
}

} // namespace
} // namespace zolv::runtime::archives
