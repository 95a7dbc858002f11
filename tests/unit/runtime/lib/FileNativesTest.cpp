// Whole files, folders, recursive deletion and its safety rule, the atomic
// replacement, the strict TOML read, streams and open writers, the terminal
// width, each native called by its table name.
#include "tests/unit/runtime/lib/IoTestSupport.h"

#include "runtime/lib/io/WholeFiles.h"

#include <csignal>
#include <cstdlib>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

using namespace zolv::runtime;
using namespace zolv::runtime::testing;

// Goes through `unsigned char` so that a byte such as 0xFF is boxed as 255 and not as a negative
// number where `char` is signed. The length comes from the string object, so zero bytes count too:
// `std::string("\0\xff", 2)` gives an array of two elements.
void *byteArray(const std::string &bytes) {
  void *array = arrayOf("Array<Byte>", static_cast<std::int64_t>(bytes.size()));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    zolv_collections_Array_operator_index_eq(array, static_cast<std::int64_t>(i),
                                             boxedAs("Byte", static_cast<unsigned char>(bytes[i])));
  }
  return array;
}

// Each expected failure is followed by `takeError()`, which also clears the pending error; without
// it the next check would see the error of an earlier call.
TEST(WholeFiles, ReadsCheckUtf8AndPrefixesDropACutCharacter) {
  ScratchFolder scratch("read");
  writeRaw(scratch.at("empty"), "");
  writeRaw(scratch.at("bad"), std::string("ab\xff", 3));
  writeRaw(scratch.at("cut"), "\xc3\xa9\xe2\x82\xac");  // é, then €
  // Starts with text in it, so that reading the empty file shows that the old content is replaced.
  std::string out = "x";
  EXPECT_TRUE(readFileText(scratch.at("empty").c_str(), out));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(readFileText(scratch.at("bad").c_str(), out));
  EXPECT_EQ(takeError(), "zolv.io.IOException: File is not valid UTF-8 at byte 2");
  // A bad continuation byte is reported at its own offset, other faults at
  // their lead byte.
  const std::pair<std::string, int> faults[] = {{"ab\xc3(", 3}, {"a\xe2\x82", 1}, {"\xc0\x80", 0},
                                                 {"xy\xed\xa0\x80", 2}, {"\xf4\x90\x80\x80", 0}, {"\x80", 0}};
  // The offsets, traced: in "ab C3 (" the byte at 3 should continue C3, so 3; "a E2 82" ends
  // inside the character begun at 1. C0 80 is an overlong form, ED A0 80 a surrogate, F4 90 80 80
  // lies above U+10FFFF, and a lone 80 has no lead: these are reported where the sequence begins,
  // at 0, 2, 0 and 0.
  for (const auto &[bytes, offset] : faults) {
    writeRaw(scratch.at("fault"), bytes);
    EXPECT_FALSE(readFileText(scratch.at("fault").c_str(), out));
    EXPECT_EQ(takeError(), "zolv.io.IOException: File is not valid UTF-8 at byte " + std::to_string(offset));
  }
  // The file holds é in bytes 0 to 1 and € in bytes 2 to 4. A limit of 4 cuts € after two of its
  // three bytes, so only é is left, without an error; a limit of 5 keeps both.
  EXPECT_TRUE(readFilePrefixText(scratch.at("cut").c_str(), 4, out));
  EXPECT_EQ(out, "\xc3\xa9");
  EXPECT_TRUE(readFilePrefixText(scratch.at("cut").c_str(), 5, out));
  EXPECT_EQ(out, "\xc3\xa9\xe2\x82\xac");
  // With a limit of 0 even a missing file succeeds with no error, while a null path is refused
  // whatever the limit.
  EXPECT_TRUE(readFilePrefixText(scratch.at("missing").c_str(), 0, out));
  EXPECT_EQ(takeError(), "");
  EXPECT_FALSE(readFilePrefixText(nullptr, 0, out));
  EXPECT_EQ(takeError(), "zolv.io.IOException: File path is empty");
  // The native answers a failure with empty text, as it does for an empty file; only the pending
  // error tells the two apart.
  EXPECT_EQ(str(zolv_io_FileReader__readAllTextPath(scratch.at("missing").c_str())), "");
  EXPECT_EQ(takeError(), "zolv.io.IOException: Cannot open file");
  // Files without a size (pipes, /proc) are read to their end.
  EXPECT_NE(str(zolv_io_FileReader__readAllTextPath("/proc/self/status")).find("Name:"), std::string::npos);
  EXPECT_EQ(str(zolv_io_FileReader__readPrefixPath(scratch.at("cut").c_str(), 2)), "\xc3\xa9");
  // A large file is checked piece by piece: a character across a piece's
  // end is whole, a fault after it is reported at its own offset.
  const std::string straddling = std::string((1 << 20) - 1, 'a') + "\xe2\x82\xac" + std::string(10, 'b');
  // € begins on the last byte of the first MiB (offset 1048575) and its other two bytes fall into
  // the second, so a check that judged each MiB by itself would wrongly call it cut.
  writeRaw(scratch.at("large"), straddling);
  EXPECT_EQ(str(zolv_io_FileReader__readAllTextPath(scratch.at("large").c_str())), straddling);
  EXPECT_EQ(takeError(), "");
  // The text before the fault is 1048575 + 3 + 10 = 1048588 bytes, so E2 stands at 1048588 and the
  // wrong continuation byte 0x28 at 1048589, the offset expected below.
  writeRaw(scratch.at("large"), straddling + "\xe2\x28" + std::string(3 << 20, 'c'));
  EXPECT_EQ(str(zolv_io_FileReader__readAllTextPath(scratch.at("large").c_str())), "");
  EXPECT_EQ(takeError(), "zolv.io.IOException: File is not valid UTF-8 at byte " + std::to_string(straddling.size() + 1));
  // Here the lead byte ends the first MiB and the wrong continuation byte opens the second. The
  // offset must be counted from the start of the file, 1048576, and not from the start of a piece.
  writeRaw(scratch.at("large"), std::string((1 << 20) - 1, 'a') + "\xe2\x28\xac");
  EXPECT_EQ(str(zolv_io_FileReader__readAllTextPath(scratch.at("large").c_str())), "");
  EXPECT_EQ(takeError(), "zolv.io.IOException: File is not valid UTF-8 at byte " + std::to_string(1 << 20));
}

TEST(WholeFiles, WritersAppendTruncateAndRefuseWhatIsNotAByteArray) {
  ScratchFolder scratch("write");
  const std::string path = scratch.at("f");
  EXPECT_TRUE(zolv_io_FileWriter__writePath(path.c_str(), "one\r\n"));
  EXPECT_TRUE(zolv_io_FileWriter__appendPath(path.c_str(), "two"));
  EXPECT_TRUE(zolv_io_FileOutputStream__appendBytesPath(path.c_str(), byteArray(std::string("\0\xff", 2))));
  // Five bytes, then three, then two: the line ending stays CR LF, and the explicit length of 10
  // keeps the zero byte in the comparison.
  EXPECT_EQ(readRaw(path), std::string("one\r\ntwo\0\xff", 10));
  // This native replaces the whole file, so the argument's type has to be refused before the file
  // is emptied; the unchanged ten bytes below show that order.
  EXPECT_FALSE(zolv_io_Files__writeBytesPath(path.c_str(), text("not bytes")));
  // `rfind` with position 0 asks only whether the error starts with this text, which leaves the
  // rest of the message free.
  EXPECT_EQ(takeError().rfind("TypeError: ", 0), 0u);
  EXPECT_EQ(readRaw(path), std::string("one\r\ntwo\0\xff", 10));
  EXPECT_TRUE(zolv_io_Files__writeBytesWithPrefixPath(path.c_str(), "P:", byteArray("xy")));
  EXPECT_EQ(readRaw(path), "P:xy");
  EXPECT_TRUE(zolv_io_FileWriter__truncatePath(path.c_str()));
  EXPECT_EQ(readRaw(path), "");
  EXPECT_FALSE(zolv_io_FileWriter__appendPath(scratch.at("no/such/f").c_str(), "x"));
  EXPECT_EQ(takeError(), "zolv.io.IOException: Cannot open file for writing");
  EXPECT_FALSE(zolv_io_FileWriter__truncatePath(""));
  EXPECT_EQ(takeError(), "zolv.io.IOException: File path is empty");
}

TEST(WholeFiles, ByteReadsClampTheirBufferAndKeepTheirOffsets) {
  ScratchFolder scratch("bytes");
  const std::string path = scratch.at("f");
  writeRaw(path, "abcdef");
  void *target = byteArray("......");
  // A count of 0 returns before the path matters: null raises no error here.
  EXPECT_EQ(zolv_io_FileInputStream__readBytesPath(nullptr, 0, target, 0), 0);
  EXPECT_EQ(takeError(), "");
  // File offset 2 yields c, d, e, which are 99, 100, 101. They land at the start of the array, not
  // at index 2, and the elements beyond the count keep their 46 (a dot).
  EXPECT_EQ(zolv_io_FileInputStream__readBytesPath(path.c_str(), 2, target, 3), 3);
  EXPECT_EQ(rendered(target), "f:[99, 100, 101, 46, 46, 46]");
  // An offset past the end is an ordinary end of file: nothing read, no error.
  EXPECT_EQ(zolv_io_FileInputStream__readBytesPath(path.c_str(), 10, target, 3), 0);
  EXPECT_EQ(takeError(), "");
  // A count far beyond the file reserves nothing like it.
  EXPECT_EQ(zolv_io_FileInputStream__readBytesPath(path.c_str(), -4, target, INT64_MAX), 6);
  // The offset -4 was taken as 0, and the count was cut to the six bytes that the file has and the
  // array can take.
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(zolv_io_FileInputStream__readBytesPath(path.c_str(), 0, text("x"), 2), 0);
  EXPECT_EQ(takeError().rfind("TypeError: ", 0), 0u);
  // Offset 6 is exactly the end and gives empty text; a negative offset again means the start.
  EXPECT_EQ(str(zolv_io_FileInputStream__readTextFromOffsetPath(path.c_str(), 6)), "");
  EXPECT_EQ(str(zolv_io_FileInputStream__readTextFromOffsetPath(path.c_str(), -1)), "abcdef");
  EXPECT_EQ(str(zolv_io_FileInputStream__readTextFromOffsetPath(path.c_str(), 4)), "ef");
  EXPECT_EQ(zolv_io_FileInputStream__sizePath(path.c_str()), 6);
  EXPECT_TRUE(zolv_io_FileInputStream__isRegularPath(path.c_str()));
  EXPECT_FALSE(zolv_io_FileInputStream__isRegularPath(scratch.path().c_str()));
  EXPECT_FALSE(zolv_io_FileInputStream__existsPath(""));
}

TEST(Folders, ListCreateAndTheirErrors) {
  ScratchFolder scratch("folders");
  void *empty = zolv_io_FolderPath__listNamesNative(scratch.path().c_str());
  EXPECT_EQ(zolv_collections_ArrayList_size(empty), 0);
  EXPECT_EQ(takeError(), "");
  // A folder that cannot be listed still gives a list, an empty one, so a caller has to look at
  // the pending error to tell it from an empty folder.
  EXPECT_EQ(zolv_collections_ArrayList_size(zolv_io_FolderPath__listNamesNative(scratch.at("none").c_str())), 0);
  EXPECT_EQ(takeError(), "zolv.io.IOException: Cannot enumerate directory");
  zolv_io_FolderPath__mkdirNative(scratch.at("d").c_str());
  // Making a folder that is already there is no error; the calls below fail because the path is a
  // file.
  zolv_io_FolderPath__mkdirNative(scratch.at("d").c_str());
  EXPECT_EQ(takeError(), "");
  writeRaw(scratch.at("f"), "");
  zolv_io_FolderPath__mkdirNative(scratch.at("f").c_str());
  EXPECT_EQ(takeError(), "zolv.io.IOException: A non-directory path already exists");
  zolv_io_FolderPath__mkdirsNative(scratch.at("f").c_str());
  EXPECT_EQ(takeError(), "zolv.io.IOException: A non-directory path already exists");
  // This native makes only the last element, and `x` does not exist yet. The `mkdirs` call after
  // it makes the whole chain, which is also why "x" is expected in the listing.
  zolv_io_FolderPath__mkdirNative(scratch.at("x/y").c_str());
  EXPECT_EQ(takeError(), "zolv.io.IOException: Cannot create directory");
  zolv_io_FolderPath__mkdirsNative(scratch.at("x/y/z").c_str());
  EXPECT_EQ(takeError(), "");
  EXPECT_TRUE(std::filesystem::is_directory(scratch.at("x/y/z")));
  // A file in the middle of the path gives a different message from a file at its end.
  zolv_io_FolderPath__mkdirsNative(scratch.at("f/g").c_str());
  EXPECT_EQ(takeError(), "zolv.io.IOException: Cannot create directories");
  zolv_io_FolderPath__mkdirNative("");
  EXPECT_EQ(takeError(), "zolv.io.IOException: Path is empty");
  const std::string listed = listText(zolv_io_FolderPath__listNamesNative(scratch.path().c_str()));
  // The rendered list puts quotes around each text, so searching with the quotes matches a whole
  // name and not part of one. The order of the names is left open.
  for (const char *name : {"\"d\"", "\"f\"", "\"x\""}) EXPECT_NE(listed.find(name), std::string::npos) << listed;
  EXPECT_EQ(listed.find("\".\""), std::string::npos);
  // A name that is not UTF-8 keeps its bytes: the stray byte 0xFF is listed
  // as U+DCFF (ED B3 BF), which names the file again; the rest of the folder
  // is listed as before.
  writeRaw(scratch.at("bad\xff"), "kept");
  // Three stray bytes in one name: C3 is followed by "(" and E2 82 lacks its third byte. Each
  // becomes U+DC00 plus its value: C3 gives U+DCC3 (ED B3 83), E2 gives U+DCE2 (ED B3 A2), 82
  // gives U+DC82 (ED B2 82), while "(" stays as it is.
  writeRaw(scratch.at("mixed\xc3(\xe2\x82"), "also kept");
  const std::string withStray = listText(zolv_io_FolderPath__listNamesNative(scratch.path().c_str()));
  EXPECT_EQ(takeError(), "");
  for (const char *name : {"\"d\"", "\"f\"", "\"x\"", "\"bad\xed\xb3\xbf\"", "\"mixed\xed\xb3\x83(\xed\xb3\xa2\xed\xb2\x82\""})
    EXPECT_NE(withStray.find(name), std::string::npos) << name << " in " << withStray;
  EXPECT_EQ(str(zolv_io_FileReader__readAllTextPath(scratch.at("bad\xed\xb3\xbf").c_str())), "kept");
  EXPECT_EQ(str(zolv_io_FileReader__readAllTextPath(scratch.at("mixed\xed\xb3\x83(\xed\xb3\xa2\xed\xb2\x82").c_str())),
            "also kept");
  EXPECT_EQ(takeError(), "");
  // Read by the raw byte, which shows that the file on disk bears the 0xFF and that the three-byte
  // form exists only in the runtime's texts.
  EXPECT_EQ(readRaw(scratch.at("bad\xff")), "kept");
}

// Recursive deletion: the refusals first (the protected folders are read
// from the environment once per process), then trees with links, a FIFO and
// a folder its user cannot read.
TEST(Folders, RecursiveDeletionRefusesUnsafeTargetsAndNeverFollowsLinks) {
  ScratchFolder scratch("remove");
  // The home folder lies one level down so that its parent, `home`, can be a target too: deleting
  // a parent would take the protected folder with it.
  std::filesystem::create_directories(scratch.at("home/ann"));
  std::filesystem::create_directories(scratch.at("zolvhome"));
  ::setenv("HOME", scratch.at("home/ann").c_str(), 1);
  ::setenv("ZOLV_HOME", scratch.at("zolvhome").c_str(), 1);
  // The text of this path names no protected folder; it is refused only if the link is resolved
  // before the comparison.
  std::filesystem::create_symlink(scratch.at("home/ann"), scratch.at("to-home"));
  // The root and texts with a ".." element are asked of the rule alone: a
  // broken rule must not reach the native with them.
  for (const char *target : {"/", "//", "/.", "..", "a/../b", "a\\..\\b", ""}) {
    // A backslash separates elements as a slash does, so `a\..\b` counts as a step to the parent.
    EXPECT_TRUE(isUnsafeRecursiveDeletionTarget(target)) << target;
  }
  EXPECT_TRUE(isUnsafeRecursiveDeletionTarget(nullptr));
  // Nothing exists at this path yet: the rule does not need its target to exist. In the next line
  // "..b" is an ordinary name, since only an element that is exactly ".." is refused.
  EXPECT_FALSE(isUnsafeRecursiveDeletionTarget(scratch.at("tree").c_str()));
  EXPECT_FALSE(isUnsafeRecursiveDeletionTarget("a/..b"));
  // The native with targets inside the scratch folder only.
  const std::string refused = "zolv.io.IOException: Recursive deletion rejects unsafe root or parent traversal";
  for (const std::string &target : {scratch.at("home/ann/x/.."), scratch.at("home/ann"), scratch.at("home/ann/"),
                                    scratch.at("zolvhome"), scratch.at("to-home"), scratch.at("home")}) {
    SCOPED_TRACE(target);
    zolv_io_FolderPath__removeAllNative(target.c_str());
    EXPECT_EQ(takeError(), refused);
  }
  // The rule calls empty text unsafe as well, but the native answers it with a message of its own,
  // so it tests for emptiness first.
  zolv_io_FolderPath__removeAllNative("");
  EXPECT_EQ(takeError(), "zolv.io.IOException: Path is empty");
  EXPECT_TRUE(std::filesystem::is_directory(scratch.at("home/ann")));
  EXPECT_TRUE(std::filesystem::is_symlink(scratch.at("to-home")));

  // A tree with a link to a folder outside, a link to a file outside, a FIFO.
  std::filesystem::create_directories(scratch.at("outside"));
  writeRaw(scratch.at("outside/keep"), "kept");
  std::filesystem::create_directories(scratch.at("tree/a/b"));
  writeRaw(scratch.at("tree/a/b/f"), "x");
  std::filesystem::create_directory_symlink(scratch.at("outside"), scratch.at("tree/a/dirlink"));
  std::filesystem::create_symlink(scratch.at("outside/keep"), scratch.at("tree/filelink"));
  // Opening a FIFO for reading waits for a writer, and none comes here; the deletion has to unlink
  // it without opening it, or the test would hang.
  ASSERT_EQ(::mkfifo(scratch.at("tree/a/fifo").c_str(), 0600), 0);
  zolv_io_FolderPath__removeAllNative(scratch.at("tree").c_str());
  EXPECT_EQ(takeError(), "");
  EXPECT_FALSE(std::filesystem::exists(scratch.at("tree")));
  EXPECT_EQ(readRaw(scratch.at("outside/keep")), "kept");
  // A link itself is removed, its target is not.
  std::filesystem::create_directory_symlink(scratch.at("outside"), scratch.at("onlylink"));
  zolv_io_FolderPath__removeAllNative(scratch.at("onlylink").c_str());
  // Asks about the link itself; `exists` would follow it and answer for the folder behind it.
  EXPECT_FALSE(std::filesystem::is_symlink(scratch.at("onlylink")));
  EXPECT_EQ(readRaw(scratch.at("outside/keep")), "kept");
  // A single file; a missing path is no error.
  writeRaw(scratch.at("single"), "");
  zolv_io_FolderPath__removeAllNative(scratch.at("single").c_str());
  zolv_io_FolderPath__removeAllNative(scratch.at("missing").c_str());
  EXPECT_EQ(takeError(), "");
  EXPECT_FALSE(std::filesystem::exists(scratch.at("single")));
}

TEST(Folders, RecursiveDeletionReportsAFolderItCannotRead) {
  // Root is needed to give the files away and to change user, and root itself would not be stopped
  // by the missing read permission.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const passwd *nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ScratchFolder scratch("unreadable");
  // The other user must be able to enter the scratch folder and to remove `tree` from it, so that
  // the locked folder is the one obstacle.
  std::filesystem::permissions(scratch.path(), std::filesystem::perms::all);
  std::filesystem::create_directories(scratch.at("tree/locked"));
  writeRaw(scratch.at("tree/locked/f"), "x");
  writeRaw(scratch.at("tree/g"), "y");
  for (const char *entry : {"tree", "tree/locked", "tree/locked/f", "tree/g"}) {
    ASSERT_EQ(::chown(scratch.at(entry).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  // With write and search but no read permission, entries could be removed by name but cannot be
  // listed, so the recursion cannot learn what is inside.
  ASSERT_EQ(::chmod(scratch.at("tree/locked").c_str(), 0300), 0);  // writable, not readable
  // The change of user cannot be undone, so a child makes it. It leaves by `_exit`, which runs no
  // exit handlers of the test program, and its code tells the outcome: 3 for a failed change of
  // user, 4 for a wrong error.
  const pid_t child = ::fork();
  if (child == 0) {
    // The group goes first: once the user is no longer root, the process may not change its group.
    if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(3);
    zolv_io_FolderPath__removeAllNative(scratch.at("tree").c_str());
    const std::string error = takeError();
    ::_exit(error == "zolv.io.IOException: Cannot remove directory recursively" ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The parent is still root and can read the file in spite of the folder's mode.
  EXPECT_EQ(readRaw(scratch.at("tree/locked/f")), "x");  // nothing outside the error was lost
}

TEST(AtomicReplacement, ReplacesWholeAndLeavesNoTemporary) {
  ScratchFolder scratch("atomic");
  const std::string target = scratch.at("index.tsv");
  zolv_data_internal_DocumentIndexStore__writeAtomic(target.c_str(), "first");
  zolv_data_internal_DocumentIndexStore__writeAtomic(target.c_str(), "second");
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(readRaw(target), "second");
  // The names the old scheme would take are links planted to a victim: none
  // is followed, the victim keeps its bytes.
  writeRaw(scratch.at("victim"), "victim");
  // The links take the names `index.tsv.tmp-1` to `index.tsv.tmp-4`; a writer that opened one of
  // them would overwrite the victim through it.
  for (int n = 1; n <= 4; ++n) {
    std::filesystem::create_symlink(scratch.at("victim"), target + ".tmp-" + std::to_string(n));
  }
  zolv_data_internal_DocumentIndexStore__writeAtomic(target.c_str(), "third");
  EXPECT_EQ(readRaw(target), "third");
  EXPECT_EQ(readRaw(scratch.at("victim")), "victim");
  // A link at the target is replaced, not written through.
  std::filesystem::remove(target);
  std::filesystem::create_symlink(scratch.at("victim"), target);
  zolv_data_internal_DocumentIndexStore__writeAtomic(target.c_str(), "fourth");
  // A rename puts the new file in the place of the link, whereas opening the target for writing
  // would have changed the victim.
  EXPECT_FALSE(std::filesystem::is_symlink(target));
  EXPECT_EQ(readRaw(target), "fourth");
  EXPECT_EQ(readRaw(scratch.at("victim")), "victim");
  zolv_data_internal_DocumentIndexStore__writeAtomic(scratch.at("no/such/index").c_str(), "x");
  EXPECT_EQ(takeError(), "zolv.io.IOException: Cannot create temporary document index");
  // This fails later than the call before it: the temporary can be made, and only the rename onto
  // a folder is refused. The temporary then has to be removed, which the loop at the end checks.
  zolv_data_internal_DocumentIndexStore__writeAtomic(scratch.path().c_str(), "x");  // a folder: no rename
  EXPECT_EQ(takeError(), "zolv.io.IOException: Cannot atomically publish document index");
  zolv_data_internal_DocumentIndexStore__writeAtomic("", "x");
  EXPECT_EQ(takeError(), "zolv.io.IOException: Document index path and content are required");
  zolv_data_internal_DocumentIndexStore__writeAtomic(target.c_str(), nullptr);
  EXPECT_EQ(takeError(), "zolv.io.IOException: Document index path and content are required");
  // Runs after the failed calls as well as the successful ones. The planted `.tmp-` links are
  // still in the folder and do not contain the text searched for.
  for (const auto &entry : std::filesystem::directory_iterator(scratch.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".zolv-"), std::string::npos) << entry.path();
  }
}

TEST(AtomicReplacement, AWriterKilledMidwayLeavesTheOldContentAndNoTemporary) {
  ScratchFolder scratch("killed");
  const std::string target = scratch.at("index.tsv");
  writeRaw(target, "old");
  // 256 MiB, so that writing takes long enough for the signal, sent after 20, 40 and 60 ms, to
  // have a chance of arriving midway.
  const std::string big(256u << 20, 'n');
  for (int round = 0; round < 3; ++round) {
    const pid_t child = ::fork();
    if (child == 0) {
      zolv_data_internal_DocumentIndexStore__writeAtomic(target.c_str(), big.c_str());
      ::_exit(0);
    }
    ::usleep(20000 + round * 20000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Either content is right, since the signal may come before or after the replacement; any
    // other length would be a partly written target. Once a round has published the big text, the
    // later rounds start from it.
    const std::string content = readRaw(target);
    EXPECT_TRUE(content == "old" || content == big) << content.size();
    // SIGKILL cannot be caught, so the child runs no cleanup; a half-written temporary must
    // disappear without the writer's help.
    for (const auto &entry : std::filesystem::directory_iterator(scratch.path())) {
      EXPECT_EQ(entry.path().filename().string(), "index.tsv");
    }
  }
}

TEST(AtomicReplacement, AWriteThatFailsMidwayKeepsTheOldContentAndLeavesNoTemporary) {
  ScratchFolder scratch("write-fails");
  const std::string target = scratch.at("index.tsv");
  writeRaw(target, "old");
  // A file size limit below the content makes the write fail part of the way
  // (EFBIG), as a full disk would; the child alone carries the limit.
  const std::string content(64 * 1024, 'w');
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Of the 65536 bytes only the first 4096 fit, so the failure comes after some data has been
    // written.
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    // The default action of SIGXFSZ ends the process; with the signal ignored, the write returns
    // an error that the native can report.
    std::signal(SIGXFSZ, SIG_IGN);
    zolv_data_internal_DocumentIndexStore__writeAtomic(target.c_str(), content.c_str());
    ::_exit(takeError() == "zolv.io.IOException: Cannot write temporary document index" ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Tells a child that left with a code from one that a signal ended, whose exit code would mean
  // nothing.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readRaw(target), "old");
  // Unlike a killed writer, this one goes on running after the failure and must clear away its
  // temporary itself.
  for (const auto &entry : std::filesystem::directory_iterator(scratch.path())) {
    EXPECT_EQ(entry.path().filename().string(), "index.tsv");
  }
}

TEST(StrictToml, ReportsTheFirstZeroByteBeforeBadText) {
  ScratchFolder scratch("toml");
  // The bad byte 0xFF is at 4 and the zero byte at 10 (four bytes, 0xFF, then five for the quoted
  // xyz). The later zero byte is the one reported, so the search for it covers the text before
  // UTF-8 is judged. The explicit length carries the text past the zero byte.
  writeRaw(scratch.at("zero"), std::string("a = \xff\"xyz\"\0 rest", 15));
  EXPECT_EQ(str(zolv_io_toml_TOML__readStrictPath(scratch.at("zero").c_str())), "");
  EXPECT_EQ(takeError(), "zolv.io.toml.TOMLParseException: Raw U+0000 is not allowed in TOML input at byte 10");
  // "a = 1" and its line feed fill bytes 0 to 5, so the overlong C0 80 starts at 6.
  writeRaw(scratch.at("bad"), "a = 1\n\xc0\x80");
  EXPECT_EQ(str(zolv_io_toml_TOML__readStrictPath(scratch.at("bad").c_str())), "");
  EXPECT_EQ(takeError(), "zolv.io.toml.TOMLParseException: TOML input is not valid UTF-8 at byte 6");
  writeRaw(scratch.at("good"), "a = \"\xc3\xa9\"\n");
  EXPECT_EQ(str(zolv_io_toml_TOML__readStrictPath(scratch.at("good").c_str())), "a = \"\xc3\xa9\"\n");
  EXPECT_EQ(takeError(), "");
}

TEST(OpenWriters, HandlesCountUpAndClosedHandlesAreRefused) {
  ScratchFolder scratch("handles");
  const std::string path = scratch.at("f");
  writeRaw(path, "kept:");
  // A second argument of 1 keeps the content and appends; 0, used further down, empties the file
  // on opening.
  const std::int64_t first = zolv_io_FileWriter__openPath(path.c_str(), 1);
  ASSERT_GT(first, 0);
  zolv_io_FileWriter__writeHandle(first, "a");
  // The file is read through another descriptor while the writer is open, so the text must have
  // left the writer's buffer by then.
  zolv_io_FileWriter__flushHandle(first);
  EXPECT_EQ(readRaw(path), "kept:a");
  zolv_io_FileWriter__closeHandle(first);
  const std::int64_t second = zolv_io_FileWriter__openPath(path.c_str(), 0);
  // The number of a closed handle is not given out again, so a stale handle cannot reach a newer
  // writer. The exact step of one holds because nothing else opens a writer in between.
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(readRaw(path), "");  // emptied at once
  for (const std::int64_t handle : {std::int64_t(0), std::int64_t(-3), first}) {
    zolv_io_FileWriter__writeHandle(handle, "x");
    EXPECT_EQ(takeError(), "zolv.io.IOException: File writer is closed");
    zolv_io_FileWriter__flushHandle(handle);
    EXPECT_EQ(takeError(), "zolv.io.IOException: File writer is closed");
    // Closing is the exception: on a handle that is not open it does nothing and raises no error,
    // so closing twice is allowed.
    zolv_io_FileWriter__closeHandle(handle);
    EXPECT_EQ(takeError(), "");
  }
  zolv_io_FileWriter__writeHandle(second, "b");
  zolv_io_FileWriter__closeHandle(second);
  EXPECT_EQ(readRaw(path), "b");
  // A failed open returns 0, which is itself one of the handles refused above.
  EXPECT_EQ(zolv_io_FileWriter__openPath(scratch.at("no/such").c_str(), 0), 0);
  EXPECT_EQ(takeError(), "zolv.io.IOException: Cannot open file for writing");
  EXPECT_EQ(zolv_io_FileWriter__openPath(nullptr, 0), 0);
  EXPECT_EQ(takeError(), "zolv.io.IOException: File path is empty");
  // A writer on a full device fails its flush, and keeps failing.
  if (std::filesystem::exists("/dev/full")) {
    const std::int64_t full = zolv_io_FileWriter__openPath("/dev/full", 1);
    // Writes to this device fail for lack of space, but one byte only enters the buffer, so the
    // error first shows at the flush.
    zolv_io_FileWriter__writeHandle(full, "x");
    zolv_io_FileWriter__flushHandle(full);
    EXPECT_EQ(takeError(), "zolv.io.IOException: Failed to flush file");
    // After the failed flush the next write fails at once, and closing reports the failure once
    // more, so a caller that missed the first error still learns of the loss.
    zolv_io_FileWriter__writeHandle(full, "y");
    EXPECT_EQ(takeError(), "zolv.io.IOException: Failed to write file");
    zolv_io_FileWriter__closeHandle(full);
    EXPECT_EQ(takeError(), "zolv.io.IOException: Failed to flush file before closing");
  }
}

TEST(OpenWriters, ExitKeepsTheBytesOfAWriterLeftOpen) {
  ScratchFolder scratch("exit");
  const std::string path = scratch.at("f");
  const pid_t child = ::fork();
  if (child == 0) {
    const std::int64_t handle = zolv_io_FileWriter__openPath(path.c_str(), 0);
    zolv_io_FileWriter__writeHandle(handle, "buffered");
    // Leaves by `std::exit`, not `_exit`, with the writer neither flushed nor closed: the buffered
    // text reaches the file only through work done at normal process exit, which `_exit` would
    // skip.
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(readRaw(path), "buffered");
}

TEST(Terminal, WidthFromColumnsWhenNoTerminalAnswers) {
  // Standard output, error and input of the test are not terminals when the
  // suite runs under ctest; a terminal's own width wins otherwise.
  if (::isatty(0) || ::isatty(1) || ::isatty(2)) GTEST_SKIP() << "a terminal answers";
  // Leading space and a plus sign are accepted, but the whole text must be a positive number that
  // fits: "120x" has a rest, "0" and "-5" are not positive, and twenty nines exceed 64 bits. These
  // fall back to 80, as do an empty and an unset variable.
  const struct {
    const char *columns;
    std::int64_t expected;
  } rows[] = {{"120", 120}, {" +120", 120}, {"120x", 80}, {"0", 80}, {"-5", 80},
              {"99999999999999999999", 80}, {"", 80}, {nullptr, 80}};
  for (const auto &row : rows) {
    SCOPED_TRACE(str(row.columns));
    // A null row stands for the variable being absent, which is a different case from its being
    // empty.
    if (row.columns == nullptr) {
      ::unsetenv("COLUMNS");
    } else {
      ::setenv("COLUMNS", row.columns, 1);
    }
    // The rows change the variable within one process, so the native has to read it anew on each
    // call; a remembered width would fail from the third row on.
    EXPECT_EQ(zolv_unittest_TestConsoleReporter__terminalColumnsNative(), row.expected);
  }
  ::unsetenv("COLUMNS");
}

} // namespace
