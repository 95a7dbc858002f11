// ZIP reading: hand-built hostile archives refused with their exact message
// and nothing left behind; archives of the real zip tool and python3's
// zipfile unpacked as unzip unpacks them.
#include <gtest/gtest.h>

#include "runtime/lib/archives/Extraction.h"
#include "runtime/lib/archives/ZipReader.h"
#include "runtime/lib/archives/ZipWriter.h"
#include "tests/unit/runtime/lib/archives/ArchiveTestSupport.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <algorithm>
#include <map>
#include <sys/resource.h>
#include <memory>
#include <stdexcept>
#include <sstream>

namespace zolv::runtime::archives {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;
using testing::ScratchFolder;

// Runs the Python generator on the folder, then reads the manifest.txt found there into a map from
// archive name to the refusal it must meet. A failed run is reported with EXPECT, since gtest's
// fatal assertions need a function returning void.
std::map<std::string, std::string> fixtureManifest(const fs::path &folder) {
  const std::string command = testing::python() + " " +
                              testing::quoted(testing::testSourceFolder() / "zip_fixtures.py") + " " +
                              testing::quoted(folder);
  EXPECT_EQ(testing::runCommand(command), 0) << command;
  std::map<std::string, std::string> cases;
  std::istringstream lines(testing::readBytes(folder / "manifest.txt"));
  std::string line;
  while (std::getline(lines, line)) {
    // The first tab splits the line, so a message may itself hold tabs. "good" followed by a tab
    // and nothing else gives the name "good" and an empty message. A tab is required: without one,
    // npos + 1 wraps to 0 and the whole line becomes both name and message.
    const auto tab = line.find('\t');
    cases[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return cases;
}

// Each refused archive is tried twice, against a destination that already holds a file and against
// one that does not exist. The error text, the parent folder and the destination are checked after
// the first try, the text and the parent after the second.
TEST(ZipReader, RefusesHostileArchivesAndLeavesNothingBehind) {
  ScratchFolder folder("zip-hostile");
  const auto cases = fixtureManifest(folder / "fixtures");
  // Without this floor an empty manifest would let the loop below pass with nothing tested.
  ASSERT_GE(cases.size(), 30u);
  for (const auto &[name, message] : cases) {
    // An empty message marks an archive with no refusal to check. UnpacksHandBuiltArchives unpacks
    // such archives by name.
    if (message.empty()) continue;
    // Each case has its own parent folder, so whatever the listings below find was left by this
    // case.
    const fs::path work = folder / ("work-" + name);
    fs::create_directories(work);
    // An existing destination survives, whatever the refusal.
    const fs::path kept = work / "kept";
    testing::writeBytes(kept / "old.txt", "old");
    std::string error;
    // The true argument goes with a destination that already exists. The other calls in these
    // tests unpack to a path that does not exist yet and pass false.
    EXPECT_FALSE(unpackZipArchiveTo(folder / "fixtures" / (name + ".zip"), kept, true, kDefaultMaxExtractedBytes, error))
        << name;
    EXPECT_EQ(error, message) << name;
    EXPECT_EQ(namesIn(work), std::vector<std::string>{"kept"}) << name << ": a staging folder or file was left";
    EXPECT_EQ(namesIn(kept), std::vector<std::string>{"old.txt"}) << name;
    // These two paths lie two levels above the destination: from work-name/kept, a name such as
    // ../../x would resolve to x in the scratch folder.
    EXPECT_FALSE(fs::exists(folder / "x")) << name;
    EXPECT_FALSE(fs::exists(folder / "evil")) << name;
    // A new destination is not created.
    error.clear();
    // The error was cleared first, so the message compared below has to come from this second
    // call.
    EXPECT_FALSE(unpackZipArchiveTo(folder / "fixtures" / (name + ".zip"), work / "fresh", false,
                                    kDefaultMaxExtractedBytes, error));
    EXPECT_EQ(error, message) << name;
    EXPECT_EQ(namesIn(work), std::vector<std::string>{"kept"}) << name;
  }
}

TEST(ZipReader, UnpacksHandBuiltArchives) {
  ScratchFolder folder("zip-built");
  const auto cases = fixtureManifest(folder / "fixtures");
  // Unpacks one fixture into its own folder below "out" and returns that path. Nothing in this
  // test creates "out" beforehand, so the first call also covers a destination whose parent is
  // missing. A failure is recorded without ending the test.
  auto unpack = [&](const std::string &name) {
    std::string error;
    const fs::path destination = folder / "out" / name;
    EXPECT_TRUE(unpackZipArchiveTo(folder / "fixtures" / (name + ".zip"), destination, false,
                                   kDefaultMaxExtractedBytes, error))
        << name << ": " << error;
    return destination;
  };
  const fs::path good = unpack("good");
  EXPECT_EQ(testing::readBytes(good / "z.txt"), testing::readBytes(good / "d" / "a.txt"));
  // Both files of "good" hold the same 280 bytes. The limit check at the end of this test rests on
  // that size.
  EXPECT_EQ(testing::readBytes(good / "z.txt").size(), 280u);
  const fs::path prefixed = unpack("script-prefix");
  EXPECT_EQ(testing::runCommand("diff -r " + testing::quoted(good) + " " + testing::quoted(prefixed)), 0);
  EXPECT_EQ(namesIn(unpack("empty")), std::vector<std::string>{});
  EXPECT_EQ(namesIn(unpack("end-in-comment")), std::vector<std::string>{}) << "the end record nearer the end";
  // The literal is split because a hex escape takes every hex digit that follows: in "\xBCber" the
  // letters b and e would be read as part of the escape. The bytes C3 BC are the UTF-8 form of the
  // u with umlaut, so the name must come out as UTF-8.
  EXPECT_EQ(testing::readBytes(unpack("cp437") / "\xC3\xBC" "ber.txt"), "u");
  const fs::path dots = unpack("dot-paths");
  EXPECT_EQ(testing::readBytes(dots / "a" / "b"), "1");
  EXPECT_EQ(testing::readBytes(dots / "c"), "2");
  EXPECT_TRUE(fs::is_directory(unpack("dos-directory") / "plain"));
  EXPECT_EQ(testing::readBytes(unpack("zip64-disk-zero") / "a"), "x");
  EXPECT_EQ(testing::readBytes(unpack("zip64-both-sizes") / "z64.txt"), testing::readBytes(good / "z.txt"));
  // The extracted tree has the usual modes, not the staging folder's 0700.
  EXPECT_EQ(fs::status(good).permissions() & fs::perms::group_read, fs::perms::group_read);

  // The limit is the archiver's: one byte less than the declared sizes is refused.
  std::string error;
  // z.txt and d/a.txt count 280 bytes each, 560 together. The limit is inclusive: 559 is refused,
  // 560 is accepted.
  EXPECT_FALSE(unpackZipArchiveTo(folder / "fixtures" / "good.zip", folder / "limited", false, 559, error));
  EXPECT_EQ(error, kExtractionLimitExceeded);
  EXPECT_FALSE(fs::exists(folder / "limited"));
  // This can reuse the same new destination only because the refusal above left nothing there.
  EXPECT_TRUE(unpackZipArchiveTo(folder / "fixtures" / "good.zip", folder / "limited", false, 560, error)) << error;
}

// Builds one tree, packs it with several tools, and unpacks each archive both with
// unpackZipArchiveTo and with a peer tool. The two results are compared with each other, not with
// the source tree, so the peer's behaviour is the yardstick.
TEST(ZipReader, UnpacksWhatTheRealToolsWriteAsUnzipDoes) {
  ScratchFolder folder("zip-peers");
  const fs::path tree = folder / "tree";
  std::string noise;
  for (int i = 0; i < 300000; ++i) noise.push_back(static_cast<char>((i * 7919 + i / 13) & 0xFF));
  testing::writeBytes(tree / "noise.bin", noise);
  testing::writeBytes(tree / "empty.txt", "");
  std::string text;
  // The lines repeat with a period of 97, which gives deflate long matches to work with.
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i % 97) + " of the archive\n";
  testing::writeBytes(tree / "docs" / "read me.txt", text);
  // No file path implies this folder, so it survives only through a directory entry of its own.
  // diff -r reports a folder found on one side only.
  fs::create_directories(tree / "empty-folder");
  const std::string python = testing::python();
  // Each pair is an archive name and the shell command that makes it. The command must write
  // ../name.zip, because the loop below looks for exactly that file; being outside the tree, the
  // archive cannot pack itself. "python64" has to stay last: its command adds a non-ASCII file to
  // the tree, which the zip commands before it must not see.
  const std::string makers[][2] = {
      {"deflated", "cd " + testing::quoted(tree) + " && zip -q -r ../deflated.zip ."},
      {"stored", "cd " + testing::quoted(tree) + " && zip -q -0 -r ../stored.zip ."},
      {"zip64", "cd " + testing::quoted(tree) + " && zip -q -fz -r ../zip64.zip ."},
      // The zip tool stores names without the UTF-8 flag (read as code page
      // 437, as unzip does not on this system): non-ASCII names only here.
      {"python64", "printf umlaut > " + testing::quoted(tree / "docs" / "\xC3\xBC.txt") + " && cd " + testing::quoted(tree) + " && " + python +
                       " -c \"import os,zipfile\nwith zipfile.ZipFile('../python64.zip','w',zipfile.ZIP_DEFLATED) as z:\n"
                       " for r,ds,fs in os.walk('.'):\n"
                       "  for d in ds: z.write(os.path.join(r,d))\n"
                       "  for f in fs:\n"
                       "   with open(os.path.join(r,f),'rb') as i, z.open(os.path.join(r,f)[2:],'w',force_zip64=True) as o: "
                       "o.write(i.read())\""},
  };
  // Made in one time zone, unpacked in another: zip's extended timestamps
  // (UTC) give the exact times, MS-DOS fields the local reading, as unzip
  // takes them.
  std::int64_t stamp = 1300000000;
  // Every item gets its own time. The odd step makes the seconds alternate between odd and even
  // (1300009999, then 1300019998), which matters because MS-DOS time fields count in steps of two
  // seconds.
  for (const auto &item : fs::recursive_directory_iterator(tree)) testing::setModificationTime(item.path(), stamp += 9999);
  // The old value is copied into a string before setenv, which may invalidate the pointer. The
  // pointer itself is later compared only with null, to tell an unset variable from an empty one
  // when the zone is restored.
  const char *zone = std::getenv("TZ");
  const std::string savedZone = zone == nullptr ? "" : zone;
  ::setenv("TZ", "XST-5:30", 1);
  ::tzset();
  for (const auto &[name, command] : makers) {
    // UTC applies to the making command alone; the unpacking below runs under XST-5:30, which in
    // POSIX notation lies 5:30 ahead of UTC. An MS-DOS field written as 12:00 in UTC is thus read
    // as 12:00 local time, which is 06:30 UTC.
    ASSERT_EQ(testing::runCommand("export TZ=UTC; " + command), 0) << command;
    const fs::path archive = folder / (name + ".zip");
    const fs::path ours = folder / ("ours-" + name);
    const fs::path theirs = folder / ("theirs-" + name);
    std::string error;
    ASSERT_TRUE(unpackZipArchiveTo(archive, ours, false, kDefaultMaxExtractedBytes, error)) << name << ": " << error;
    ASSERT_EQ(testing::runCommand("unzip -q " + testing::quoted(archive) + " -d " + testing::quoted(theirs)), 0);
    EXPECT_EQ(testing::runCommand("diff -r " + testing::quoted(ours) + " " + testing::quoted(theirs)), 0) << name;
    // diff -r compares names and contents but not times, so the modification times need a check of
    // their own.
    EXPECT_EQ(testing::treeTimes(ours), testing::treeTimes(theirs)) << name;
  }
  // A script in front of zip's archive (cat script a.zip), as python3
  // extracts it (unzip warns of the extra bytes, and extracts it too).
  ASSERT_EQ(testing::runCommand("printf '#!/bin/sh\\necho a script in front\\nexit 0\\n' | cat - " +
                                testing::quoted(folder / "deflated.zip") + " > " + testing::quoted(folder / "prefixed.zip")),
            0);
  {
    std::string error;
    // cat does not adjust the offsets stored in the archive. They still count from the archive's
    // own start and fall short by the length of the script, which the reader has to make up for.
    ASSERT_TRUE(unpackZipArchiveTo(folder / "prefixed.zip", folder / "ours-prefixed", false, kDefaultMaxExtractedBytes,
                                   error))
        << error;
    ASSERT_EQ(testing::runCommand(testing::python() + " -m zipfile -e " + testing::quoted(folder / "prefixed.zip") + " " +
                                  testing::quoted(folder / "theirs-prefixed")),
              0);
    EXPECT_EQ(testing::runCommand("diff -r " + testing::quoted(folder / "ours-prefixed") + " " +
                                  testing::quoted(folder / "theirs-prefixed")),
              0);
    // The script must make no difference: the tree equals the one unpacked in the loop from the
    // same archive without it.
    EXPECT_EQ(testing::runCommand("diff -r " + testing::quoted(folder / "ours-prefixed") + " " +
                                  testing::quoted(folder / "ours-deflated")),
              0);
  }
  if (zone == nullptr) ::unsetenv("TZ");
  else ::setenv("TZ", savedZone.c_str(), 1);
  ::tzset();

  // A link stored by zip -y and an entry encrypted by zip -P.
  fs::create_symlink("noise.bin", tree / "link");
  // The link is made only now, after the archives above, so none of them holds it. With -y zip
  // stores the link itself rather than the file it points to.
  ASSERT_EQ(testing::runCommand("cd " + testing::quoted(tree) + " && zip -q -y ../link.zip link"), 0);
  ASSERT_EQ(testing::runCommand("cd " + testing::quoted(tree) + " && zip -q -P secret ../locked.zip empty.txt"), 0);
  std::string error;
  EXPECT_FALSE(unpackZipArchiveTo(folder / "link.zip", folder / "link-out", false, kDefaultMaxExtractedBytes, error));
  EXPECT_EQ(error, "Symbolic links are not allowed in ZIP archives");
  // error still holds the symbolic link message here, so the comparison below also shows that a
  // new refusal replaces the old text.
  EXPECT_FALSE(unpackZipArchiveTo(folder / "locked.zip", folder / "locked-out", false, kDefaultMaxExtractedBytes, error));
  EXPECT_EQ(error, "Encrypted ZIP entries are not supported");
  EXPECT_FALSE(fs::exists(folder / "link-out"));
  EXPECT_FALSE(fs::exists(folder / "locked-out"));

  // Names that would mislead a listing or a terminal, as zip stores them.
  testing::writeBytes(folder / "odd" / "a\nb", "a line feed");
  testing::writeBytes(folder / "odd" / "\x1b[31mred", "an escape sequence");
  // Each pair is the raw name and the form expected in the message. A control byte is shown as a
  // backslash, x and two lower-case hex digits while printable characters stay: the line feed 0x0A
  // between a and b gives a\x0ab.
  for (const auto &[name, shown] : {std::pair<std::string, std::string>{"a\nb", "a\\x0ab"}, {"\x1b[31mred", "\\x1b[31mred"}}) {
    // Inside single quotes the shell passes the line feed and the escape byte through unchanged.
    ASSERT_EQ(testing::runCommand("cd " + testing::quoted(folder / "odd") + " && zip -q ../odd.zip '" + name + "'"), 0);
    EXPECT_FALSE(unpackZipArchiveTo(folder / "odd.zip", folder / "odd-out", false, kDefaultMaxExtractedBytes, error));
    EXPECT_EQ(error, kZipNameControlCharacter + shown);
    EXPECT_FALSE(fs::exists(folder / "odd-out"));
    // zip adds to an archive that already exists, so without this the second round would still
    // find the first name in odd.zip.
    fs::remove(folder / "odd.zip");
  }
}

// 65,535 entries fill the ZIP32 count without a ZIP64 record (python3
// writes none either); 65,536 need one, which our writer does not write.
TEST(ZipReader, SixtyFiveThousandEntriesBothWaysWithPython) {
  ScratchFolder folder("zip-count-edges");
  const std::size_t counts[] = {65534, 65535, 65536};
  // python3 writes slowly: the three archives at once.
  std::string writers;
  // Each command ends in & and runs in the background, and the final wait joins them.
  for (const std::size_t count : counts)
    writers += testing::python() + " -c \"import sys,zipfile\nwith zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                                   " for i in range(" + std::to_string(count) + "): z.writestr('e%05d'%i,b'')\" " +
               testing::quoted(folder / ("py" + std::to_string(count) + ".zip")) + " & ";
  // A plain wait returns 0 even if a background job failed. A failed writer therefore shows up
  // only when its archive is read below.
  ASSERT_EQ(testing::runCommand(writers + "wait"), 0);
  // One empty string is shared by all the entries of all three lists.
  const auto empty = std::make_shared<const std::string>();
  std::string checks;
  for (const std::size_t count : counts) {
    const std::string number = std::to_string(count);
    // Theirs, read by us.
    const std::string theirs = testing::readBytes(folder / ("py" + number + ".zip"));
    // The source is given a pointer and a length, so the string is declared first and outlives it.
    const MemoryZipSource source(theirs.data(), theirs.size());
    std::vector<ZipEntry> entries;
    std::string error;
    ASSERT_TRUE(validateZipArchive(source, theirs.size(), kDefaultMaxExtractedBytes, entries, error))
        << count << ": " << error;
    ASSERT_EQ(entries.size(), count);
    // No padding is needed here: count - 1 has five digits for all three counts, so to_string and
    // %05d agree.
    EXPECT_EQ(entries.back().name, "e" + std::to_string(count - 1));
    // Ours, read by us (and by python3 below).
    std::vector<ArchiveSourceEntry> list;
    for (std::size_t i = 0; i < count; ++i) {
      // The longest name, e65535, takes seven bytes with its terminator.
      char name[16];
      std::snprintf(name, sizeof name, "e%05zu", i);
      list.push_back({fs::path(), name, false, 0, empty});
    }
    const fs::path ours = folder / ("ours" + number + ".zip");
    std::string refusal;
    // A refusal by the writer arrives as an exception. It is turned into text so that success, an
    // empty string, and failure can both be checked after the block.
    try {
      writeZipArchive(std::move(list), ours);
    } catch (const std::runtime_error &failure) {
      refusal = failure.what();
    }
    // At 65,536 the refusal is the expected result. The continue skips reading the file back, so
    // only two commands end up in checks.
    if (count > 65535) {
      EXPECT_EQ(refusal, "ZIP archive contains too many entries for ZIP32");
      EXPECT_FALSE(fs::exists(ours));
      continue;
    }
    ASSERT_EQ(refusal, "") << count;
    const std::string bytes = testing::readBytes(ours);
    const MemoryZipSource back(bytes.data(), bytes.size());
    ASSERT_TRUE(validateZipArchive(back, bytes.size(), kDefaultMaxExtractedBytes, entries, error)) << count << ": " << error;
    // entries still held the result for python3's archive before the call, so this also shows that
    // validation replaces the list: appending would give 131068 instead of 65534.
    EXPECT_EQ(entries.size(), count);
    // Every local header checked (testzip) at the full count, the directory alone below it.
    const std::string test = count == 65535 ? "z.testzip()" : "None";
    checks += testing::python() + " -c \"import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\n"
                                  "print(len(z.namelist()), " + test + ")\" " +
              testing::quoted(ours) + " > " + testing::quoted(folder / ("ours" + number + ".txt")) + " & ";
  }
  ASSERT_EQ(testing::runCommand(checks + "wait"), 0);
  // The two None values differ in meaning: at 65,535 testzip returned it because it found no bad
  // entry, at 65,534 it is the literal put into the command.
  EXPECT_EQ(testing::readBytes(folder / "ours65534.txt"), "65534 None\n");
  EXPECT_EQ(testing::readBytes(folder / "ours65535.txt"), "65535 None\n");
}

// Many small files cost about what unzip spends on them: workers never make
// files side by side in one folder, where they would only wait for each
// other in the system (at many times the processor time), and each worker
// looks a folder up once for all its files.
TEST(ZipReader, ManySmallFilesCostAboutWhatUnzipCosts) {
  ScratchFolder folder("zip-small-files");
  // Makes 3000 small files in one folder, 2000 spread over 40 folders (50 in each), six of at
  // least 300,000 bytes beside the first 3000, and one at the top. "made" is printed last, so
  // seeing it means the script ran to its end.
  const std::string made = testing::commandOutput(
      testing::python() + " -c \"import sys,zipfile\nwith zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                          " for i in range(3000): z.writestr('flat/f%05d.txt'%i, 'file %d\\n'%i)\n"
                          " for i in range(2000): z.writestr('tree/d%02d/f%05d.txt'%(i%40,i), 'file %d\\n'%i)\n"
                          " for i in range(6): z.writestr('flat/large%d.bin'%i, bytes(300000+i))\n"
                          " z.writestr('top.txt', 'top')\n"
                          "print('made')\" " +
      testing::quoted(folder / "small.zip"));
  ASSERT_EQ(made, "made\n");
  // The plan: one unit for the small files of each folder, one for each large file.
  const std::string bytes = testing::readBytes(folder / "small.zip");
  const MemoryZipSource source(bytes.data(), bytes.size());
  std::vector<ZipEntry> entries;
  std::string error;
  ASSERT_TRUE(validateZipArchive(source, bytes.size(), kDefaultMaxExtractedBytes, entries, error)) << error;
  const std::vector<ZipExtractionUnit> units = planZipExtraction(entries);
  // One unit for the small files in flat, 40 for tree/d00 to tree/d39, six for the large files and
  // one for top.txt: 48 in all.
  ASSERT_EQ(units.size(), 1u + 40 + 6 + 1);
  std::map<std::string, int> smallUnits;
  // Counts how many units hold each entry. A 0 would be a file nobody extracts, a 2 a file written
  // twice.
  std::vector<int> claimed(entries.size());
  for (const ZipExtractionUnit &unit : units) {
    for (const std::size_t index : unit.entries) {
      ++claimed[index];
      // Every entry lies directly in its unit's folder, which is what lets a worker look that
      // folder up once.
      EXPECT_EQ(entries[index].relativePath.parent_path(), unit.folder) << entries[index].name;
    }
    // The first entry decides which kind of unit this is, so a unit may not be empty.
    const bool large = entries[unit.entries.front()].uncompressedSize > kZipSmallEntry;
    if (large) EXPECT_EQ(unit.entries.size(), 1u);
    else ++smallUnits[unit.folder.string()];
  }
  // A count of 2 would mean that two workers could create small files in the same folder at once.
  for (const auto &[name, count] : smallUnits) EXPECT_EQ(count, 1) << name;
  // The six large units also lie in flat but are not counted here, which leaves 42 folders.
  EXPECT_EQ(smallUnits.size(), 1u + 40 + 1);
  EXPECT_EQ(std::count(claimed.begin(), claimed.end(), 1), static_cast<std::ptrdiff_t>(entries.size()));
  // The system time it costs, beside unzip's.
  const auto systemSeconds = [](const rusage &usage) {
    // Joins whole seconds and microseconds: 2 s and 500,000 µs give 2.5.
    return static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
  };
  rusage before {};
  rusage after {};
  ::getrusage(RUSAGE_CHILDREN, &before);
  // RUSAGE_CHILDREN covers only children that have ended and been waited for. Taking the
  // difference around this one command leaves out the Python run above.
  ASSERT_EQ(testing::runCommand("unzip -q " + testing::quoted(folder / "small.zip") + " -d " +
                                testing::quoted(folder / "theirs")),
            0);
  ::getrusage(RUSAGE_CHILDREN, &after);
  const double theirs = systemSeconds(after) - systemSeconds(before);
  ::getrusage(RUSAGE_SELF, &before);
  // RUSAGE_SELF adds up all threads of the process, so the time spent in worker threads is
  // included.
  ASSERT_TRUE(unpackZipArchiveTo(folder / "small.zip", folder / "ours", false, kDefaultMaxExtractedBytes, error)) << error;
  ::getrusage(RUSAGE_SELF, &after);
  const double ours = systemSeconds(after) - systemSeconds(before);
  // The fixed 0.1 s keeps the bound usable when unzip's own time is close to zero: 0.05 s for
  // unzip allows 0.25 s here.
  EXPECT_LE(ours, 3 * theirs + 0.1) << "ours " << ours << " s, unzip " << theirs << " s of system time";
  EXPECT_EQ(testing::runCommand("diff -r " + testing::quoted(folder / "theirs") + " " + testing::quoted(folder / "ours")), 0);
}

// Absolute names, however they are spelt, are refused at once: nothing of
// the validation may walk round "/" (each case has seconds to finish).
TEST(ZipReader, AbsoluteNamesAreRefusedPromptly) {
  ScratchFolder folder("zip-absolute");
  // Writes one archive per name, numbered from 0 in argument order. Each starts with the
  // acceptable keep/a.txt, so the refusal must come from the second entry. '/ x' is quoted to
  // reach Python as a single argument.
  const std::string made = testing::commandOutput(
      testing::python() + " -c \"import sys,zipfile\nfor i,n in enumerate(sys.argv[2:]):\n"
                          " with zipfile.ZipFile('%s/%d.zip'%(sys.argv[1],i),'w') as z:\n"
                          "  z.writestr('keep/a.txt','a'); z.writestr(zipfile.ZipInfo(n),'absolute')\n"
                          "print('made')\" " +
      testing::quoted(folder.path()) + " /x //x /keep/a.txt/b /a/../../x /tmp/../x '/ x' /./ /");
  ASSERT_EQ(made, "made\n");
  // The bound must match the number of names passed above.
  for (int i = 0; i < 8; ++i) {
    const std::string bytes = testing::readBytes(folder / (std::to_string(i) + ".zip"));
    const MemoryZipSource source(bytes.data(), bytes.size());
    std::vector<ZipEntry> entries;
    std::string error;
    {
      // The inner block limits the deadline to the validation call; reading the archive and
      // comparing the message stay outside it.
      const testing::Deadline deadline(10, "validating an absolute ZIP entry name, case " + std::to_string(i));
      EXPECT_FALSE(validateZipArchive(source, bytes.size(), kDefaultMaxExtractedBytes, entries, error)) << i;
    }
    EXPECT_EQ(error, "Unsafe ZIP entry name") << i;
  }
}

// The archive path is the faulty argument in each call: empty, then missing, then a folder.
TEST(ZipReader, ArgumentAndFileFaults) {
  ScratchFolder folder("zip-arguments");
  std::string error;
  EXPECT_FALSE(unpackZipArchiveTo("", folder / "out", false, kDefaultMaxExtractedBytes, error));
  EXPECT_EQ(error, "Archive and destination paths are required");
  EXPECT_FALSE(unpackZipArchiveTo(folder / "missing.zip", folder / "out", false, kDefaultMaxExtractedBytes, error));
  EXPECT_EQ(error, "Archive file does not exist");
  // The scratch folder does exist, yet it gets the same message as a missing path: being there is
  // not enough to count as an archive file.
  EXPECT_FALSE(unpackZipArchiveTo(folder.path(), folder / "out", false, kDefaultMaxExtractedBytes, error));
  EXPECT_EQ(error, "Archive file does not exist");
}

} // namespace
} // namespace zolv::runtime::archives
