// The standard-library cache marker (reader, writer, fingerprint, temporary
// names), the library's source list and the bootstrap over a small library.
#include "compiler/jit/CompilerCacheAbi.h"
#include "compiler/jit/StandardLibraryBootstrap.h"
#include "compiler/jit/StandardLibraryCacheMarker.h"
#include "tests/unit/compiler/jit/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;
using pipeline_test::PipelineTree;

// Sixty-four lower-case hex digits, so it passes for a stored fingerprint as it stands. The cases
// below shorten it or change its case to get a mismatch.
const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Creates the parent directories first, so a test can name a nested path in an empty tree. Binary
// mode keeps CR LF and a missing last line feed exactly as a case spells them, and truncation lets
// a loop reuse one path. The stream closes on return, so the code under test reads the complete
// text.
void writeMarkerText(const fs::path &path, const std::string &text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Reads in binary so that line ends can be compared byte for byte. A file that can't be opened
// gives an empty string, which then fails the caller's comparison.
std::string readMarkerText(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives each test a temporary directory of its own, so markers, fingerprints and libraries from
// one test are never seen by another.
class StandardLibraryMarker : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/zolv-marker-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // Owner rights come back before the removal, because remove_all can't list or empty a
    // directory without them. Both calls report into an ignored error code, so cleaning up never
    // throws.
    fs::permissions(root, fs::perms::owner_all, ignored);
    fs::remove_all(root, ignored);
  }
  // The marker that the tests treat as current. Its "state" directory is not made by SetUp, so the
  // writer has to create it. Each call builds a new value, which a test can copy and alter to get
  // a stale one.
  StandardLibraryCacheMarker expected() const {
    return {root / "state" / ".zolv-stdlib-ready", "0.1.6", 275, kDigest};
  }
  fs::path root;
};

TEST_F(StandardLibraryMarker, ReaderAcceptsOnlyTheExactFiveLines) {
  const std::string header = "ZOLV_STANDARD_LIBRARY_CACHE";
  // The base text of the table. The truncated case cuts 20 characters from it: the final line feed
  // and 19 digits, which leaves 45 of the 64.
  const std::string good = header + "\nformat=1\nversion=0.1.6\nabi=275\nfingerprint=" + kDigest + "\n";
  struct Case {
    const char *what;
    std::string text;
    bool matches;
  };
  // Tolerance ends at the line end: CR, blanks after a value and further lines are accepted. Line
  // order, the first line, the spelling of the keys and the values themselves must match exactly,
  // since an accepted marker means that the library is not prepared again.
  const Case cases[] = {
      {"LF line ends", good, true},
      {"CR LF line ends",
       header + "\r\nformat=1\r\nversion=0.1.6\r\nabi=275\r\nfingerprint=" + kDigest + "\r\n", true},
      {"no line feed after the last line", header + "\nformat=1\nversion=0.1.6\nabi=275\nfingerprint=" + kDigest,
       true},
      {"values followed by spaces and tabs",
       header + "\nformat=1 \nversion=0.1.6\t\nabi=275  \nfingerprint=" + kDigest + " \t\n", true},
      {"a sixth line is ignored", good + "extra=yes\n", true},
      {"only four lines", header + "\nformat=1\nversion=0.1.6\nabi=275\n", false},
      {"a trailing space on the first line",
       header + " \nformat=1\nversion=0.1.6\nabi=275\nfingerprint=" + kDigest + "\n", false},
      {"spaces around the equals sign",
       header + "\nformat = 1\nversion=0.1.6\nabi=275\nfingerprint=" + kDigest + "\n", false},
      {"the ABI with a leading zero", header + "\nformat=1\nversion=0.1.6\nabi=0209\nfingerprint=" + kDigest + "\n",
       false},
      {"another ABI", header + "\nformat=1\nversion=0.1.6\nabi=276\nfingerprint=" + kDigest + "\n", false},
      {"another version", header + "\nformat=1\nversion=0.1.5\nabi=275\nfingerprint=" + kDigest + "\n", false},
      {"another format", header + "\nformat=2\nversion=0.1.6\nabi=275\nfingerprint=" + kDigest + "\n", false},
      {"the fingerprint in upper case",
       header + "\nformat=1\nversion=0.1.6\nabi=275\nfingerprint=0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef\n",
       false},
      {"lines in another order", header + "\nversion=0.1.6\nformat=1\nabi=275\nfingerprint=" + kDigest + "\n", false},
      {"a blank line first", "\n" + good, false},
      {"empty", "", false},
      {"truncated in the fingerprint", good.substr(0, good.size() - 20), false},
  };
  // All cases go through the same path, each overwriting the one before, so only the text differs
  // between them.
  for (const Case &c : cases) {
    writeMarkerText(expected().markerPath, c.text);
    EXPECT_EQ(readStandardLibraryCacheMarker(expected()), c.matches) << c.what;
  }
  // Neither a missing file nor a directory at the marker's path may raise: the reader answers
  // false, the same as for a stale marker.
  fs::remove(expected().markerPath);
  EXPECT_FALSE(readStandardLibraryCacheMarker(expected())) << "missing";
  fs::create_directories(expected().markerPath);
  EXPECT_FALSE(readStandardLibraryCacheMarker(expected())) << "a directory";
}

// The key must open the line and be followed directly by the equals sign; blanks around the value
// are dropped. Only the first equals sign splits, so "format=1=2" gives "1=2". An empty result
// covers both a line of another key and a key without a value, so callers can't tell the two
// apart.
TEST_F(StandardLibraryMarker, LineValues) {
  struct Case {
    const char *line;
    const char *key;
    const char *value;
  };
  const Case cases[] = {
      {"abi=275", "abi", "275"},      {"abi= 275 \t\r", "abi", "275"}, {"abi=", "abi", ""},
      {"abi= \t", "abi", ""},         {"abi =275", "abi", ""},          {"abix=275", "abi", ""},
      {" abi=275", "abi", ""},        {"ab", "abi", ""},                {"format=1=2", "format", "1=2"},
  };
  for (const Case &c : cases) EXPECT_EQ(markerLineValue(c.line, c.key), c.value) << c.line;
}

TEST_F(StandardLibraryMarker, WriterCreatesItsDirectoriesAndWritesLfLines) {
  const StandardLibraryCacheMarker marker = expected();
  writeStandardLibraryCacheMarker(marker);
  // Compares the complete text rather than reading it back, because the reader would also accept
  // CR LF or trailing blanks and so hide a change in the written format.
  EXPECT_EQ(readMarkerText(marker.markerPath), "ZOLV_STANDARD_LIBRARY_CACHE\nformat=1\nversion=0.1.6\nabi=275\nfingerprint=" +
                                             kDigest + "\n");
  EXPECT_TRUE(readStandardLibraryCacheMarker(marker));
  // A stale marker is replaced; nothing but the marker stays in its directory.
  StandardLibraryCacheMarker other = marker;
  // A negative ABI makes the second marker differ from the first in one field only, and shows that
  // the sign is written and read back.
  other.abi = -7;
  writeStandardLibraryCacheMarker(other);
  // The line feeds on both sides make this match a complete line, not a part of another one.
  EXPECT_NE(readMarkerText(marker.markerPath).find("\nabi=-7\n"), std::string::npos);
  EXPECT_FALSE(readStandardLibraryCacheMarker(marker));
  EXPECT_TRUE(readStandardLibraryCacheMarker(other));
  // Counts what the writer left in the directory. The marker alone gives 1; a temporary file left
  // behind would give 2.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto &entry : fs::directory_iterator(marker.markerPath.parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(StandardLibraryMarker, WriterFailuresLeaveTheMarkerAsItWas) {
  // The cases need the root user, since handing a directory to another owner with chown is a
  // privileged call.
  if (::geteuid() == 0) {
    // Permission bits do not stop root: a regular file stands where the
    // directory must be created instead.
    writeMarkerText(root / "blocked", "file\n");
    StandardLibraryCacheMarker marker{root / "blocked" / "state" / ".zolv-stdlib-ready", "0.1.6", 275, kDigest};
    try {
      writeStandardLibraryCacheMarker(marker);
      FAIL() << "no error";
    } catch (const std::runtime_error &error) {
      // rfind with position 0 tests for a prefix. The text after the colon is left open, as it is
      // the reason for the failure and not part of the fixed wording.
      EXPECT_EQ(std::string(error.what()).rfind("Unable to create standard-library cache directory '" +
                                                    (root / "blocked" / "state").string() + "': ",
                                                0),
                0u)
          << error.what();
    }
    // A directory of another user where the marker belongs is named; the
    // temporary is gone.
    const StandardLibraryCacheMarker marker2 = expected();
    fs::create_directories(marker2.markerPath / "inside");
    // The change of owner is what sets this case apart from the next test: a directory of the
    // calling user is removed, one of another user is refused and stays.
    ASSERT_EQ(::chown(marker2.markerPath.c_str(), 65534, 65534), 0);
    try {
      writeStandardLibraryCacheMarker(marker2);
      FAIL() << "no error";
    } catch (const std::runtime_error &error) {
      EXPECT_EQ(std::string(error.what()), "A directory stands where the standard-library cache marker '" +
                                               marker2.markerPath.string() + "' belongs; remove it");
    }
    // The one entry allowed here is the foreign directory itself.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(marker2.markerPath.parent_path())) ++entries;
    EXPECT_EQ(entries, 1u) << "the temporary file stayed";
  }
}

// A directory of this user where the marker belongs gives way to the marker.
TEST_F(StandardLibraryMarker, ADirectoryOfOursInTheMarkersPlaceIsRemoved) {
  const StandardLibraryCacheMarker marker = expected();
  // Nested content makes sure that the removal is recursive; removing only an empty directory
  // would not be enough to free the path.
  fs::create_directories(marker.markerPath / "inside" / "deeper");
  writeMarkerText(marker.markerPath / "inside" / "file", "x\n");
  writeStandardLibraryCacheMarker(marker);
  // symlink_status doesn't follow links, so this holds only if the marker itself is a regular file
  // and not a link to one.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(marker.markerPath)));
  EXPECT_TRUE(readStandardLibraryCacheMarker(marker));
}

TEST_F(StandardLibraryMarker, FingerprintFiles) {
  const std::string upper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
  const std::string lower = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  struct Case {
    const char *what;
    std::string text;
    std::string result;
  };
  // An accepted file has exactly 64 hex digits on its first line, blanks around them allowed, and
  // comes back in lower case. The cases with a letter past F and with a blank inside keep the
  // length at 64 (63 + 1 and 32 + 1 + 31), so they fail for the character and not for the count.
  // Rejection is reported as an empty string.
  const Case cases[] = {
      {"64 lower-case digits", lower + "\n", lower},
      {"64 upper-case digits come back in lower case", upper + "\n", lower},
      {"blanks around the digits and CR LF", " \t" + lower + " \r\n", lower},
      {"without a line feed", lower, lower},
      {"63 digits", lower.substr(1) + "\n", ""},
      {"65 digits", lower + "0\n", ""},
      {"a letter past F", lower.substr(1) + "g\n", ""},
      {"a blank inside", lower.substr(0, 32) + " " + lower.substr(33) + "\n", ""},
      {"the digest on the second line", "\n" + lower + "\n", ""},
      {"empty", "", ""},
  };
  for (const Case &c : cases) {
    writeMarkerText(root / "fp", c.text);
    EXPECT_EQ(readFingerprintFile(root / "fp"), c.result) << c.what;
  }
  // A missing file gives the same empty string as a rejected one, which lets the caller try its
  // next source without a separate check.
  EXPECT_EQ(readFingerprintFile(root / "missing"), "");
}

// The sources are tried in order: the file in the library, the file in the generated directory,
// then a text made from version and ABI. The files are added from the last source to the first, so
// each step shows the new one taking over; afterwards they are spoiled one by one to show the way
// back.
TEST_F(StandardLibraryMarker, FingerprintSourcesInOrder) {
  const fs::path library = root / "lib";
  const fs::path generated = root / "generated";
  fs::create_directories(library);
  fs::create_directories(generated);
  const std::string a(64, 'a');
  // Upper case on purpose: the expected value below is in lower case, so digits from the generated
  // file are normalised too.
  const std::string b(64, 'B');
  EXPECT_EQ(standardLibraryFingerprint(library, generated, "0.1.6", 275), "version-0.1.6-abi-275");
  // An empty path stands for having no generated directory and leads to the same fallback.
  EXPECT_EQ(standardLibraryFingerprint(library, {}, "0.1.6", 275), "version-0.1.6-abi-275");
  writeMarkerText(generated / "zolv-stdlib.fingerprint", b + "\n");
  EXPECT_EQ(standardLibraryFingerprint(library, generated, "0.1.6", 275), std::string(64, 'b'));
  writeMarkerText(library / ".zolv-stdlib-fingerprint", a + "\n");
  EXPECT_EQ(standardLibraryFingerprint(library, generated, "0.1.6", 275), a);
  // A library file that is not accepted passes on to the next source.
  writeMarkerText(library / ".zolv-stdlib-fingerprint", a.substr(1) + "\n");
  EXPECT_EQ(standardLibraryFingerprint(library, generated, "0.1.6", 275), std::string(64, 'b'));
  // The leading line feed moves the digest to the second line, where it doesn't count. The
  // library's file still holds 63 digits, so both files are refused and the fallback remains.
  writeMarkerText(generated / "zolv-stdlib.fingerprint", "\n" + b + "\n");
  EXPECT_EQ(standardLibraryFingerprint(library, generated, "0.1.6", 275), "version-0.1.6-abi-275");
}

// The state directory hangs off the parent of the version directory and ends in the last component
// of the cache path. The lock lies beside the state directory and carries its name, so removing
// that directory leaves the lock in place. The paths here are never created; only their
// composition is tested.
TEST_F(StandardLibraryMarker, StateAndLockPaths) {
  EXPECT_EQ(firstLaunchStatePath("/c/home/0.1.6", "/c/home/0.1.6/lib/0123456789abcdef"),
            fs::path("/c/home/.first-launch/0.1.6/0123456789abcdef"));
  EXPECT_EQ(standardLibraryCacheLockPath("/c/home/.first-launch/0.1.6/0123456789abcdef"),
            fs::path("/c/home/.first-launch/0.1.6/.stdlib-bootstrap-0123456789abcdef.lock"));
}

// The thread hash against python3's FNV-1a of the same four bytes.
TEST_F(StandardLibraryMarker, TemporaryNamesHashTheThreadLikePython) {
  const auto threadId = static_cast<std::uint32_t>(::gettid());
  const std::string script =
      "import sys\n"
      "h = 14695981039346656037\n"
      "for b in int(sys.argv[1]).to_bytes(4, 'little'):\n"
      "    h = ((h ^ b) * 1099511628211) % (1 << 64)\n"
      "print(h)\n";
  writeMarkerText(root / "fnv.py", script);
  // Besides the running thread's own identifier, the values cover zero, one and all bits set. The
  // bytes of 0x01020304 all differ, so hashing them in the wrong order would give another result.
  for (const std::uint32_t id : {threadId, 0u, 1u, 0xFFFFFFFFu, 0x01020304u}) {
    const std::string command =
        std::string(ZOLV_TEST_PYTHON) + " " + (root / "fnv.py").string() + " " + std::to_string(id);
    // The pointer closes the pipe on each way out, including the early return of a failed ASSERT
    // below.
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_TRUE(pipe);
    char buffer[64] = {};
    ASSERT_NE(std::fgets(buffer, sizeof buffer, pipe.get()), nullptr);
    // Python's print ends its output with a line feed and fgets keeps it, so the expected text
    // gets one as well.
    EXPECT_EQ(std::to_string(threadIdentifierHash(id)) + "\n", buffer) << id;
  }
  const std::string suffix = temporarySiblingNameForThread();
  // The name has the form ".tmp.<hash>.<digits>". The hash ties it to the calling thread, and the
  // last part must be decimal digits only.
  const std::string prefix = ".tmp." + std::to_string(threadIdentifierHash(threadId)) + ".";
  ASSERT_EQ(suffix.rfind(prefix, 0), 0u) << suffix;
  const std::string clock = suffix.substr(prefix.size());
  // Checked on its own because the search for a non-digit also finds nothing in an empty string.
  EXPECT_FALSE(clock.empty());
  EXPECT_EQ(clock.find_first_not_of("0123456789"), std::string::npos) << suffix;
}

// The list holds plain units only: generic sources, other extensions and linked files are left
// out, while a linked directory is entered. Pair.zv and Box.zv each hold one plain and one generic
// class, in opposite order, and both stay in the list; List.zv, whose only class is generic, does
// not.
TEST_F(StandardLibraryMarker, SourceListAndGenericTypes) {
  const fs::path library = root / "lib";
  writeMarkerText(library / "zolv" / "Application.zv", "class Application\n");
  writeMarkerText(library / "zolv" / "collections" / "List.zv", "# a list\nclass List<T>:\n    pass\n");
  writeMarkerText(library / "zolv" / "collections" / "Pair.zv", "class Pair:\n    pass\nclass Holder<T>:\n    pass\n");
  writeMarkerText(library / "zolv" / "collections" / "Box.zv", "class Helper<T>:\n    pass\nclass Box:\n    pass\n");
  // The extension is compared with its case, so this file is not a source.
  writeMarkerText(library / "zolv" / "Upper.ZV", "class Upper\n");
  writeMarkerText(library / "zolv" / "notes.txt", "class Notes\n");
  writeMarkerText(root / "outside" / "Linked.zv", "class Linked\n");
  // A link to a single file is not listed, although its target is a valid unit.
  fs::create_symlink(root / "outside" / "Linked.zv", library / "zolv" / "Linked.zv");
  // A linked directory is entered once; a loop back to the root ends.
  writeMarkerText(root / "services" / "Service.zv", "class Service\n");
  fs::create_directory_symlink(root / "services", library / "services");
  fs::create_directory_symlink(library, library / "zolv" / "again");

  // The order is part of the result: "services" comes before "zolv", and "Application.zv" before
  // "collections" because capitals sort first. Paths are spelled through the library root, so
  // Service.zv appears under the link and not under its target.
  const std::vector<std::string> expectedList = {
      (library / "services" / "Service.zv").string(),
      (library / "zolv" / "Application.zv").string(),
      (library / "zolv" / "collections" / "Box.zv").string(),
      (library / "zolv" / "collections" / "Pair.zv").string(),
  };
  EXPECT_EQ(enumerateStandardLibrarySources(library), expectedList);
  EXPECT_TRUE(isGenericTypeSource(library / "zolv" / "collections" / "List.zv"));
  EXPECT_FALSE(isGenericTypeSource(library / "zolv" / "collections" / "Pair.zv"));
  EXPECT_FALSE(isGenericTypeSource(library / "zolv" / "collections" / "Box.zv"));
  EXPECT_FALSE(isGenericTypeSource(root / "missing" / "Gone.zv"));
  EXPECT_TRUE(enumerateStandardLibrarySources(root / "no-such-root").empty());

  // A library of generic units only gives an empty list, the condition that the bootstrap reports
  // as an error in the last test.
  const fs::path onlyGeneric = root / "generic-only";
  writeMarkerText(onlyGeneric / "zolv" / "Map.zv", "class Map<K, V>:\n    pass\n");
  EXPECT_TRUE(enumerateStandardLibrarySources(onlyGeneric).empty());
}

TEST_F(StandardLibraryMarker, ProgressDetails) {
  struct Case {
    const char *unit;
    const char *detail;
  };
  // The detail is the unit's directory relative to the library root, with dots for slashes, and
  // empty for a unit directly in the root. A path that is not below the root falls back to the
  // name of its parent directory: "pkg" for the unit elsewhere, "i" for the root itself.
  const Case cases[] = {
      {"/i/lib/zolv/collections/List.zv", "zolv.collections"},
      {"/i/lib/zolv/Application.zv", "zolv"},
      {"/i/lib/Top.zv", ""},
      {"/elsewhere/pkg/Unit.zv", "pkg"},
      {"/i/lib", "i"},
  };
  for (const Case &c : cases) EXPECT_EQ(progressUnitDetail(c.unit, "/i/lib"), c.detail) << c.unit;
}

// The bootstrap over the fixture's library (zolv/Application.zv and two units).
class StandardLibraryBootstrapRun : public PipelineTree {};

TEST_F(StandardLibraryBootstrapRun, CompilesOnceThenOnlyReadsTheMarker) {
  tree.file("inst/lib/zolv/Application.zv", "package zolv\n\nclass Application:\n    pass\n");
  tree.file("inst/lib/zolv/Greeting.zv", "package zolv\n\nclass Greeting:\n    static text() as String:\n        return \"hi\"\n");
  // Generic, so it is left out of the units to compile; the two plain classes account for the
  // lower bound of 2 below.
  tree.file("inst/lib/zolv/Box.zv", "package zolv\n\nclass Box<T>:\n    value as T\n");
  std::vector<StandardLibraryBootstrapProgress> events;
  const auto record = [&events](const StandardLibraryBootstrapProgress &event) { events.push_back(event); };

  const StandardLibraryBootstrapResult first = StandardLibraryBootstrap::ensure(record);
  EXPECT_TRUE(first.compiled);
  EXPECT_EQ(first.completed, first.total);
  EXPECT_GE(first.total, 2u);
  // One event for the start, at least one for a unit and one for the end. This must be an ASSERT,
  // since front and back need a non-empty vector.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().phase, 0);
  EXPECT_EQ(events.front().total, 0u);
  EXPECT_EQ(events.back().phase, 3);
  EXPECT_EQ(events.back().completed, first.total);
  EXPECT_EQ(events.back().total, first.total);
  bool sawGreeting = false;
  // Skips the first and the last event, which were checked above. Writing i + 1 on the left avoids
  // subtracting from an unsigned size.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].phase, 1);
    if (events[i].unitPath.ends_with("Greeting.zv")) {
      sawGreeting = true;
      EXPECT_EQ(events[i].detail, "zolv");
    }
  }
  EXPECT_TRUE(sawGreeting);
  const StandardLibraryCacheMarker marker = expectedStandardLibraryCacheMarker();
  EXPECT_TRUE(readStandardLibraryCacheMarker(marker));
  // Three levels up from the file: the state directory, the version, then ".first-launch".
  EXPECT_EQ(marker.markerPath.parent_path().parent_path().parent_path().filename(), ".first-launch");
  const fs::path lockPath = standardLibraryCacheLockPath(marker.markerPath.parent_path());
  struct stat lockStatus {};
  ASSERT_EQ(::stat(lockPath.c_str(), &lockStatus), 0);
  // The mask drops the file type bits from st_mode; what is left must be read and write for the
  // owner alone.
  EXPECT_EQ(lockStatus.st_mode & 0777, 0600u);

  // A current marker: no event, no compilation, the lock file untouched.
  fs::remove(lockPath);
  events.clear();
  const StandardLibraryBootstrapResult second = StandardLibraryBootstrap::ensure(record);
  EXPECT_FALSE(second.compiled);
  EXPECT_EQ(second.completed, 0u);
  EXPECT_EQ(second.total, 0u);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(fs::exists(lockPath));
}

// On demand: the marker and the ABI stamp, no unit compiled; the whole
// library afterwards only on a stale marker.
TEST_F(StandardLibraryBootstrapRun, OnDemandWritesTheMarkerAndCompilesNothing) {
  tree.file("inst/lib/zolv/Application.zv", "package zolv\n\nclass Application:\n    pass\n");
  tree.file("inst/lib/zolv/Greeting.zv", "package zolv\n\nclass Greeting:\n    static text() as String:\n        return \"hi\"\n");
  std::vector<StandardLibraryBootstrapProgress> events;
  const auto record = [&events](const StandardLibraryBootstrapProgress &event) { events.push_back(event); };
  // Counts the object files below the cache directory, as direct evidence of compilation. The
  // error code overloads make an absent directory count as 0 instead of throwing.
  const auto objects = [] {
    std::size_t count = 0;
    const fs::path cache(settings().standardLibraryCacheDirectory());
    std::error_code error;
    for (fs::recursive_directory_iterator walk(cache, error), end; !error && walk != end; walk.increment(error)) {
      if (walk->path().extension() == ".o") ++count;
    }
    return count;
  };

  const StandardLibraryBootstrapResult first = StandardLibraryBootstrap::ensure(record, StandardLibraryPreparation::OnDemand);
  // True although no unit was compiled: it tells that this call did the preparation, while the
  // counts tell how many units that took.
  EXPECT_TRUE(first.compiled);
  EXPECT_EQ(first.completed, 0u);
  EXPECT_EQ(first.total, 0u);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].phase, 0);
  EXPECT_EQ(events[1].phase, 3);
  EXPECT_EQ(events[1].completed, 0u);
  EXPECT_EQ(events[1].total, 0u);
  EXPECT_TRUE(readStandardLibraryCacheMarker(expectedStandardLibraryCacheMarker()));
  EXPECT_TRUE(compilerAbiStampIsCurrent(compilerAbiStampPath()));
  EXPECT_EQ(objects(), 0u);

  // A current marker: nothing more, on demand or whole.
  events.clear();
  // The marker doesn't record how it came about. One written on demand also satisfies a request
  // for the whole library, so nothing is compiled here.
  EXPECT_FALSE(StandardLibraryBootstrap::ensure(record, StandardLibraryPreparation::WholeLibrary).compiled);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(objects(), 0u);

  // A stale marker and the whole library: every unit compiles.
  fs::remove(expectedStandardLibraryCacheMarker().markerPath);
  const StandardLibraryBootstrapResult whole = StandardLibraryBootstrap::ensure(record);
  EXPECT_TRUE(whole.compiled);
  EXPECT_GE(whole.total, 2u);
  EXPECT_GE(objects(), 2u);
}

TEST_F(StandardLibraryBootstrapRun, WithoutCallbackAndWithoutUnits) {
  // Only generic units: nothing to compile is an error naming the root.
  fs::remove(library / "zolv" / "Application.zv");
  tree.file("inst/lib/zolv/Application.zv", "class Application<T>:\n    pass\n");
  try {
    StandardLibraryBootstrap::ensure({});
    FAIL() << "no error";
  } catch (const std::runtime_error &error) {
    EXPECT_EQ(std::string(error.what()),
              "Zolv standard library contains no compilable source units: " + library.string());
  }
  // A failed run must leave no marker, or the next call would take the library as prepared and
  // skip it.
  EXPECT_FALSE(readStandardLibraryCacheMarker(expectedStandardLibraryCacheMarker()));
  // With a unit again and no callback the library is compiled and marked.
  tree.file("inst/lib/zolv/Plain.zv", "class Plain:\n    pass\n");
  // The generic Application.zv is still there; the one plain unit added beside it is enough for
  // success. The empty callback must not be called on the way.
  EXPECT_TRUE(StandardLibraryBootstrap::ensure({}).compiled);
  EXPECT_TRUE(readStandardLibraryCacheMarker(expectedStandardLibraryCacheMarker()));
}

} // namespace
} // namespace zolv::compiler
