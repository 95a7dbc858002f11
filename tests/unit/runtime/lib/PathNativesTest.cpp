// The path natives by their table names: the lexical text natives against
// typed rows and python3's posixpath, Path objects (classes, kind hints,
// traversal), the getters and the three natives that change the disk.
#include "runtime/core/objects/RuntimeStrings.h"
#include "tests/unit/runtime/lib/IoTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using namespace zolv::runtime;
using namespace zolv::runtime::testing;

// The native field selects the function in callTextNative. The second argument is read by the
// resolvePath rows; the other rows leave it null.
struct TextRow {
  const char *native;
  const char *first;  // null stands for a null text
  const char *second;
  const char *expected;
};

// An unlisted name gives a text that equals no expected column, so a misspelled row fails instead
// of being skipped. A further native needs its own line here before rows can use it.
std::string callTextNative(const TextRow &row) {
  const std::string native = row.native;
  if (native == "normalizePath") return str(zolv_io_Path__normalizePath(row.first));
  if (native == "parentPath") return str(zolv_io_Path__parentPath(row.first));
  if (native == "pathName") return str(zolv_io_Path__pathName(row.first));
  if (native == "pathExtension") return str(zolv_io_Path__pathExtension(row.first));
  if (native == "resolvePath") return str(zolv_io_Path__resolvePath(row.first, row.second));
  if (native == "absolutePath") return str(zolv_io_Path__absolutePath(row.first));
  if (native == "pathKindPath") return str(zolv_io_Path__pathKindPath(row.first));
  return "unknown native " + native;
}

TEST(PathNatives, TextNativesFollowTheirRows) {
  // The rows fix the edge rules of the lexical form. In "a/./b/../c" the "." goes and ".." cancels
  // b, giving "a/c"; a ".." with nothing before it stays in a relative path and vanishes at the
  // root. A trailing slash survives normalizing, so parentPath cuts "a/b/" to "a/b" and pathName
  // finds an empty name behind it. For normalizePath, empty and null texts give an empty text, not
  // ".". An extension needs a dot that is neither the first nor the last character of the name.
  const TextRow rows[] = {
      {"normalizePath", "a/./b/../c", nullptr, "a/c"},
      {"normalizePath", "a/..", nullptr, "."},
      {"normalizePath", "../x", nullptr, "../x"},
      {"normalizePath", "/..", nullptr, "/"},
      {"normalizePath", "a/b/", nullptr, "a/b/"},
      {"normalizePath", "a//b", nullptr, "a/b"},
      {"normalizePath", "a\\b", nullptr, "a\\b"},  // a backslash is a name byte
      {"normalizePath", "", nullptr, ""},
      {"normalizePath", nullptr, nullptr, ""},
      {"parentPath", "a/b", nullptr, "a"},
      {"parentPath", "x", nullptr, ""},
      {"parentPath", "/", nullptr, "/"},
      {"parentPath", "a/b/", nullptr, "a/b"},
      {"parentPath", "", nullptr, ""},
      {"pathName", "a/b.txt", nullptr, "b.txt"},
      {"pathName", "a/b/", nullptr, ""},
      {"pathName", "c:d", nullptr, "c:d"},
      {"pathExtension", "archive.tar.gz", nullptr, "gz"},
      {"pathExtension", ".profile", nullptr, ""},
      {"pathExtension", "README", nullptr, ""},
      {"pathExtension", "name.", nullptr, ""},
      {"pathExtension", "x", nullptr, ""},
      {"pathExtension", "..", nullptr, ""},
      {"pathExtension", "a.b:c", nullptr, "b:c"},  // no stream suffix: a colon is a name byte
      {"resolvePath", "a/b", "../c", "a/c"},
      {"resolvePath", "a/b", "/x", "/x"},
      {"resolvePath", "", "x", "x"},
      {"resolvePath", nullptr, nullptr, ""},
      {"resolvePath", "x", "", "x"},
      {"absolutePath", "", nullptr, ""},
      {"absolutePath", "/home/ann/./x", nullptr, "/home/ann/x"},
      {"pathKindPath", "/", nullptr, "directory"},
      {"pathKindPath", "/proc/self/status", nullptr, "file"},
      {"pathKindPath", "/no/such/entry", nullptr, "unknown"},
      {"pathKindPath", "", nullptr, "unknown"},
  };
  for (const TextRow &row : rows) {
    SCOPED_TRACE(std::string(row.native) + "(" + str(row.first) + ", " + str(row.second) + ")");
    EXPECT_EQ(callTextNative(row), row.expected);
    // takeError also clears the pending error, so taking it in each round ties an error to the row
    // that raised it.
    EXPECT_EQ(takeError(), "");
  }
}

TEST(PathNatives, TextNativesAgreeWithPosixpath) {
  // Inputs without a trailing "/", a leading "//" or a last ".." element:
  // there posixpath keeps the two slashes or drops the trailing one, while
  // the lexical normal form does the opposite.
  const std::vector<std::string> inputs = {"a/b/c", "a/./b", "a/b/../../c", "/x/../y", "../../a", "a/../b",
                                           "/a/b/.././c.d.e", "x.tar.gz", ".hidden", "a/b/c.", "/", "a//b//c"};
  // The script answers each input with four fields joined by "|": normal form, name, extension
  // without its dot, and the path joined to base/dir. "/x/../y" gives "/y|y||/y", because an
  // absolute path replaces the base. Splitting at line breaks leaves an empty last piece, which
  // [:-1] drops.
  const std::vector<std::string> expected = pythonOracle(
      "posixpath_oracle",
      "import posixpath, sys\n"
      "for line in sys.stdin.read().split('\\n')[:-1]:\n"
      "    name = posixpath.basename(line)\n"
      "    ext = posixpath.splitext(name)[1][1:] if name not in ('.', '..') else ''\n"
      "    print(posixpath.normpath(line), name, ext, posixpath.normpath(posixpath.join('base/dir', line)), sep='|')\n",
      inputs);
  // The loop indexes expected by input, so a script that failed or printed too few lines has to
  // end the test here.
  ASSERT_EQ(expected.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const char *text = inputs[i].c_str();
    SCOPED_TRACE(inputs[i]);
    // The fields must stand in the same order as in the script's print call, since the whole line
    // is compared at once.
    const std::string actual = str(zolv_io_Path__normalizePath(text)) + "|" + str(zolv_io_Path__pathName(text)) +
                               "|" + str(zolv_io_Path__pathExtension(text)) + "|" +
                               str(zolv_io_Path__resolvePath("base/dir", text));
    EXPECT_EQ(actual, expected[i]);
  }
}

// The first argument is the path to reach and the second the base to start from; swapping them
// turns "b/c" into "../..".
TEST(PathNatives, RelativizeLeadsFromTheBaseToThePath) {
  EXPECT_EQ(str(zolv_io_Path__relativizePath("/a/b/c", "/a")), "b/c");
  EXPECT_EQ(str(zolv_io_Path__relativizePath("/a", "/a/b/c")), "../..");
  EXPECT_EQ(str(zolv_io_Path__relativizePath("/a", "/a")), ".");
  // A null path leaves nothing to relate and gives an empty text, while a null base gives the path
  // back unchanged.
  EXPECT_EQ(str(zolv_io_Path__relativizePath(nullptr, "/a")), "");
  EXPECT_EQ(str(zolv_io_Path__relativizePath("x", nullptr)), "x");
  // Both paths are absolute, so the answer does not depend on the folder in which python3 runs.
  // They share /usr, so the way leads up twice and down again: "../../lib/x".
  const std::vector<std::string> oracle =
      pythonOracle("relpath_oracle", "import posixpath\nprint(posixpath.relpath('/usr/lib/x', '/usr/share/doc'))\n", {});
  ASSERT_EQ(oracle.size(), 1u);
  EXPECT_EQ(str(zolv_io_Path__relativizePath("/usr/lib/x", "/usr/share/doc")), oracle[0]);
}

// Names from the system that are not UTF-8 become text as python3's
// surrogate escapes make it (each stray byte b the character U+DC00 + b,
// written as UTF-8), and turn back into the same bytes.
TEST(PathNatives, SystemBytesRoundTripAsSurrogateEscapes) {
  // Beside plain text the samples hold a lone Latin-1 byte, cut-off sequences, an encoded
  // surrogate, an overlong form and a value above U+10FFFF. The last one holds raw bytes that look
  // like the escape U+DCFF; they are invalid UTF-8 themselves, so each of the three gets its own
  // escape. Its literal is split because the "b" would otherwise be read as a further digit of
  // \xbf.
  const std::vector<std::string> samples = {
      "plain", "caf\xe9", "\xff\xfe", "\xc3\xa9t\xc3", "\xe2\x82", "\xe2\x82\xac\x80", "\xed\xa0\x80",
      "\xf0\x9f\x98\x80\xf0\x9f", "\xc0\xaf", "\xf5\x80\x80\x80", "a\xed\xb3\xbf" "b"};
  // The samples travel to python3 as hex digits because many are not valid text. The loop variable
  // must be unsigned: a negative char would shift to a negative index into digits.
  auto hex = [](std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) text.append({digits[c >> 4], digits[c & 15]});
    return text;
  };
  std::vector<std::string> input;
  for (const std::string &sample : samples) input.push_back(hex(sample));
  // The surrogatepass handler is needed because a strict UTF-8 encoder refuses surrogates. The
  // byte e9 at the end of "caf\xe9" becomes U+DCE9, which is printed as edb3a9.
  const std::vector<std::string> oracle = pythonOracle(
      "surrogate_escape_oracle",
      "import sys\nfor line in sys.stdin:\n"
      "    b = bytes.fromhex(line.strip())\n"
      "    print(b.decode('utf-8', 'surrogateescape').encode('utf-8', 'surrogatepass').hex())\n",
      input);
  ASSERT_EQ(oracle.size(), samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::string text = textOfSystemBytes(samples[i]);
    EXPECT_EQ(hex(text), oracle[i]) << input[i];
    std::string back;
    // The way back reports success apart from the bytes, so both are checked; the hex form in the
    // message keeps a failure readable.
    EXPECT_TRUE(systemBytesOfText(text, back)) << input[i];
    EXPECT_EQ(back, samples[i]) << input[i];
  }
  // A surrogate that stands for no byte, and raw stray bytes, are refused.
  std::string bytes;
  // These three bytes encode U+D800, which lies outside U+DC80 to U+DCFF, the range that the stray
  // bytes 0x80 to 0xFF map to.
  EXPECT_FALSE(systemBytesOfText("\xed\xa0\x80", bytes));
  EXPECT_FALSE(systemBytesOfText("a\xff", bytes));
}

TEST(PathNatives, TextsThatAreNotUtf8AreRefused) {
  EXPECT_EQ(str(zolv_io_Path__normalizePath("a/\xff")), "");
  // The message is glibc's wording for EILSEQ, so this expectation depends on the C library.
  EXPECT_EQ(takeError(), "zolv.io.IOException: Invalid or incomplete multibyte or wide character");
  // False alone would also mean that the entry is absent; the pending error tells a refused text
  // from a missing file.
  EXPECT_FALSE(zolv_io_FileInputStream__existsPath("\xc3"));
  EXPECT_EQ(takeError(), "zolv.io.IOException: Invalid or incomplete multibyte or wide character");
  // The check looks for a whole element "..", so "a/..b" and "..." do not count. It splits at
  // backslashes as well as slashes, unlike normalizePath, which keeps a backslash as part of a
  // name.
  EXPECT_TRUE(containsParentTraversal("a/../b"));
  EXPECT_TRUE(containsParentTraversal(".."));
  EXPECT_TRUE(containsParentTraversal("a\\..\\b"));
  EXPECT_FALSE(containsParentTraversal("a/..b"));
  EXPECT_FALSE(containsParentTraversal("a.."));
  EXPECT_FALSE(containsParentTraversal("..."));
  EXPECT_TRUE(isAbsolutePathString("/x"));
  EXPECT_FALSE(isAbsolutePathString("x/y"));
  EXPECT_FALSE(isAbsolutePathString(""));
}

TEST(PathNatives, PathObjectsTakeTheirClassFromHintsOrTheDisk) {
  ScratchFolder scratch("objects");
  const std::string missing = scratch.at("missing");
  // With no hint, no flag and nothing on the disk, the object stays a plain Path; setting the
  // first flag alone makes it a FilePath.
  EXPECT_EQ(classOf(makePathObject(missing, false, false, false)), "zolv.io.Path");
  EXPECT_EQ(classOf(makePathObject(missing, true, false, false)), "zolv.io.FilePath");
  std::filesystem::create_directory(scratch.at("d"));
  std::filesystem::create_directory(scratch.at("d/x"));
  writeRaw(scratch.at("d/f"), "");
  // Listing the folder also remembers the kind of the entries it found. The checks below depend on
  // this call coming before x is removed.
  void *names = zolv_io_FolderPath__listNamesNative(scratch.at("d").c_str());
  EXPECT_EQ(zolv_collections_ArrayList_size(names), 2);
  // The listing's hint serves once, even after the folder went.
  std::filesystem::remove(scratch.at("d/x"));
  // The doubled slash shows that the hint is found by the normalized path and not by the spelling.
  // The lookup uses the hint up, so the next call has to ask the disk, finds nothing and yields a
  // plain Path.
  EXPECT_EQ(classOf(makePathObject(scratch.at("d//x"), false, false, false)), "zolv.io.FolderPath");
  EXPECT_EQ(classOf(makePathObject(scratch.at("d/x"), false, false, false)), "zolv.io.Path");
  EXPECT_EQ(classOf(makePathObject(scratch.at("d/f"), false, false, false)), "zolv.io.FilePath");
  // The hint map never holds more than 131,072 entries.
  while (pathKindHintCount() < 131072) rememberPathKind("h" + std::to_string(pathKindHintCount()), PathKind::File);
  // The loop above runs on the current count because hints left by earlier calls may already fill
  // part of the map.
  EXPECT_EQ(pathKindHintCount(), 131072u);
  // An entry beyond the limit empties the map before it is stored, which is why the count drops to
  // 1 instead of staying at the limit.
  rememberPathKind("one-more", PathKind::Folder);
  EXPECT_EQ(pathKindHintCount(), 1u);
  // None is not stored, so it neither adds an entry nor replaces the one that is there.
  rememberPathKind("none", PathKind::None);
  EXPECT_EQ(pathKindHintCount(), 1u);
  EXPECT_EQ(classOf(makePathObject("one-more", false, false, false)), "zolv.io.FolderPath");
}

TEST(PathNatives, ResolveParentAndTraversal) {
  ScratchFolder scratch("resolve");
  void *base = pathObject(scratch.path().string());
  EXPECT_EQ(classOf(base), "zolv.io.FolderPath");
  void *file = zolv_io_Path_resolve(base, text("a/../b.txt"));
  EXPECT_EQ(pathTextOf(file), scratch.at("b.txt"));
  EXPECT_EQ(classOf(file), "zolv.io.FilePath");  // missing, defaulted to a file
  // Normalizing has already removed the ".." from the text, so this field is what still tells that
  // the argument contained one.
  EXPECT_EQ(Zolv_getField_i64(file, "_hasParentTraversal"), 1);
  EXPECT_EQ(str(zolv_io_Path_name(file)), "b.txt");
  EXPECT_EQ(str(zolv_io_Path_extension(file)), "txt");
  EXPECT_EQ(pathTextOf(zolv_io_Path_parent(file)), scratch.path().string());
  void *folder = zolv_io_Path_resolve(base, text("sub/"));
  // The trailing slash keeps a missing entry from defaulting to a file, as "b.txt" did above.
  EXPECT_EQ(classOf(folder), "zolv.io.Path");
  // Without a ".." the field is absent, not 0, so the test looks for the slot instead of reading a
  // value.
  EXPECT_EQ(findFieldSlotText(asRuntimeObject(folder), "_hasParentTraversal"), nullptr);
  // A Path argument carries its traversal; an absolute one replaces the base.
  void *other = zolv_io_Path_resolve(base, file);
  // The text of file holds no ".." any more, so the flag checked next can only come from the field
  // of the argument object.
  EXPECT_EQ(pathTextOf(other), scratch.at("b.txt"));
  EXPECT_EQ(Zolv_getField_i64(other, "_hasParentTraversal"), 1);
  EXPECT_EQ(zolv_io_Path_resolve(nullptr, text("x")), nullptr);
  // A null argument gives back the same base object, compared here by address; a null base gives
  // null.
  EXPECT_EQ(zolv_io_Path_resolve(base, nullptr), base);
  // A single relative name has an empty parent text, which becomes a null object, while the root
  // is its own parent.
  EXPECT_EQ(zolv_io_Path_parent(pathObject("x")), nullptr);
  EXPECT_EQ(pathTextOf(zolv_io_Path_parent(pathObject("/"))), "/");
  EXPECT_EQ(pathTextOf(zolv_io_Path_normalize(pathObject("a/./b/"))), "a/b/");
  EXPECT_EQ(pathTextOf(zolv_io_Path_relativize(pathObject("/a/b/c"), pathObject("/a"))), "b/c");
  EXPECT_EQ(takeError(), "");
}

TEST(PathNatives, GettersAnswerWithoutRaisingExceptExistsOnNull) {
  // Among the getters called on null here, exists is the one that raises. Its error is taken at
  // once, so that the empty result further down speaks for the other three.
  EXPECT_FALSE(zolv_io_Path__exists(nullptr));
  EXPECT_EQ(takeError(), "NullException: Cannot read Path.exists on null");
  EXPECT_FALSE(zolv_io_Path__isDirectory(nullptr));
  EXPECT_EQ(zolv_io_Path__size(nullptr), 0);
  EXPECT_EQ(str(zolv_io_Path_name(nullptr)), "");
  EXPECT_EQ(takeError(), "");
  ScratchFolder scratch("getters");
  writeRaw(scratch.at("f"), "12345");
  std::filesystem::create_symlink(scratch.at("f"), scratch.at("link"));
  std::filesystem::create_symlink(scratch.at("gone"), scratch.at("dangling"));
  void *file = pathObject(scratch.at("f"));
  void *link = pathObject(scratch.at("link"));
  EXPECT_TRUE(zolv_io_Path__exists(file));
  EXPECT_TRUE(zolv_io_Path__isRegular(file));
  EXPECT_FALSE(zolv_io_Path__isSymlink(file));
  EXPECT_TRUE(zolv_io_Path__isSymlink(link));
  // The size is that of the link's target, the five bytes of "12345", whereas a folder answers 0.
  EXPECT_EQ(zolv_io_Path__size(link), 5);
  EXPECT_EQ(zolv_io_Path__size(pathObject(scratch.path().string())), 0);
  // A link whose target is gone still exists: the question is about the entry itself, not about
  // what it points to.
  EXPECT_TRUE(zolv_io_Path__exists(pathObject(scratch.at("dangling"))));
  EXPECT_FALSE(zolv_io_Path__exists(pathObject(scratch.at("gone"))));
  EXPECT_TRUE(zolv_io_Path__isAbsolute(file));
  EXPECT_FALSE(zolv_io_Path__isAbsolute(pathObject("rel")));
  struct stat status {};
  ASSERT_EQ(::stat(scratch.at("f").c_str(), &status), 0);
  // Times are whole milliseconds with the rest cut off: 12 s and 345,678,901 ns give 12345.
  EXPECT_EQ(zolv_io_Path__lastModified(file), status.st_mtim.tv_sec * 1000 + status.st_mtim.tv_nsec / 1000000);
  // A Path object made by hand keeps its text as given.
  void *raw = Zolv_allocObject("zolv.io.Path");
  Zolv_setField_ptr(raw, "_path", text("a/./b"));
  // The answer is worked out from the text that the object holds now, so it changes as soon as the
  // field is replaced.
  EXPECT_FALSE(zolv_io_Path__isNormalized(raw));
  Zolv_setField_ptr(raw, "_path", text("a/b"));
  EXPECT_TRUE(zolv_io_Path__isNormalized(raw));
  EXPECT_EQ(takeError(), "");
}

TEST(PathNatives, RenameRemoveAndTouchChangeTheDisk) {
  ScratchFolder scratch("disk");
  writeRaw(scratch.at("a"), "new");
  writeRaw(scratch.at("b"), "old");
  void *a = pathObject(scratch.at("a"));
  // The relative target is resolved beside the old path, not in the working directory, and it
  // replaces the existing b. The same object then carries the new path.
  zolv_io_Path_rename(a, "b");
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(pathTextOf(a), scratch.at("b"));
  EXPECT_EQ(classOf(a), "zolv.io.FilePath");
  EXPECT_EQ(readRaw(scratch.at("b")), "new");
  EXPECT_FALSE(std::filesystem::exists(scratch.at("a")));
  // A refused rename must leave the object as it was: the removal of b through a further down
  // relies on that.
  zolv_io_Path_rename(a, "");
  EXPECT_EQ(takeError(), "zolv.io.IOException: Invalid path");
  zolv_io_Path_rename(pathObject(scratch.at("none")), "z");
  EXPECT_EQ(takeError(), "zolv.io.IOException: Cannot rename path");
  zolv_io_Path_remove(pathObject(scratch.at("none")));
  EXPECT_EQ(takeError(), "zolv.io.IOException: Cannot remove path");
  zolv_io_Path_remove(pathObject(""));
  EXPECT_EQ(takeError(), "zolv.io.IOException: Path is empty");
  // The folder holds an entry, so this shows that remove does not delete recursively.
  std::filesystem::create_directories(scratch.at("full/x"));
  zolv_io_Path_remove(pathObject(scratch.at("full")));
  EXPECT_EQ(takeError(), "zolv.io.IOException: Cannot remove path");
  zolv_io_Path_remove(a);
  EXPECT_EQ(takeError(), "");
  EXPECT_FALSE(std::filesystem::exists(scratch.at("b")));
  // touch: creates an empty file, refreshes a file's time, refuses a folder.
  zolv_io_FilePath_touch(pathObject(scratch.at("t")));
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(readRaw(scratch.at("t")), "");
  // Both times are set to 1000 s, which is 1,000,000 ms. Any refresh to the present is then far
  // above the bound checked below, with no need to wait for the clock to advance.
  const struct timespec past[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, scratch.at("t").c_str(), past, 0), 0);
  zolv_io_FilePath_touch(pathObject(scratch.at("t")));
  EXPECT_GT(zolv_io_Path__lastModified(pathObject(scratch.at("t"))), 1000000);
  zolv_io_FilePath_touch(pathObject(scratch.path().string()));
  EXPECT_EQ(takeError(), "zolv.io.IOException: Path is a directory");
  // The missing parent folders are not created on the way to the file.
  zolv_io_FilePath_touch(pathObject(scratch.at("no/such/t")));
  EXPECT_EQ(takeError(), "zolv.io.IOException: Cannot create file");
}

// The system call rename fails between file systems, so the tree has to be copied to its target
// and then removed at its source.
TEST(PathNatives, RenameAcrossFileSystemsCopies) {
  struct stat here {};
  struct stat there {};
  ScratchFolder scratch("across");
  // The process id keeps test runs that overlap from sharing this folder.
  const std::string away = "/dev/shm/zolv-io-across-" + std::to_string(::getpid());
  // Equal device numbers mean that a plain rename would do, and the copying would go untested; the
  // test is then skipped.
  if (::stat(scratch.path().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev) {
    GTEST_SKIP() << "no second file system";
  }
  // The nested folder makes sure that the copy descends into the tree.
  std::filesystem::create_directories(scratch.at("tree/sub"));
  writeRaw(scratch.at("tree/sub/f"), "moved");
  void *tree = pathObject(scratch.at("tree"));
  zolv_io_Path_rename(tree, away.c_str());
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(pathTextOf(tree), away);
  EXPECT_EQ(readRaw(away + "/sub/f"), "moved");
  EXPECT_FALSE(std::filesystem::exists(scratch.at("tree")));
  // The target lies outside the scratch folder, so the test clears it itself.
  std::filesystem::remove_all(away);
}

TEST(PathNatives, CurrentDirectoryAndRoots) {
  const std::string current = std::filesystem::current_path().string();
  EXPECT_EQ(str(zolv_io_Path__cwdPath()), current);
  void *cwd = __zolv_propget_zolv_io_Path_cwd();
  EXPECT_EQ(pathTextOf(cwd), current);
  EXPECT_EQ(classOf(cwd), "zolv.io.FolderPath");
  // A POSIX system has a single tree, so the list of roots holds just "/".
  EXPECT_EQ(listText(zolv_io_Path__rootStringsNative()), "[\"/\"]");
}

} // namespace
