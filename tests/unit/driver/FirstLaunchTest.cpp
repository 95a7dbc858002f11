/*
 * Checks the work done on a first launch: reading version numbers, listing and deleting the caches
 * of older versions, wording the progress display, and running these steps in order. The deletion
 * tests work on real files in a scratch tree, with a second tree beside the cache home that must
 * stay identical whatever links point to it. The step tests replace disk and terminal with two
 * doubles that write to one shared record, so the order of calls across both can be compared as a
 * list of texts. Error messages are compared in full, so a change of wording has to be made here
 * too.
 */
#include "driver/FirstLaunch.h"
#include "driver/FirstLaunchProgressDisplay.h"

#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zolv {
namespace {

namespace fs = std::filesystem;
using compiler::StandardLibraryBootstrapProgress;
using compiler::StandardLibraryBootstrapResult;
using zolv::testing::TempTree;

StandardLibraryBootstrapProgress progressEvent(std::int32_t phase, std::uint64_t completed, std::uint64_t total,
                                               std::string detail = "") {
  StandardLibraryBootstrapProgress event;
  event.phase = phase;
  event.completed = completed;
  event.total = total;
  event.detail = std::move(detail);
  return event;
}

// ---- version texts ----

TEST(FirstLaunchVersionTest, ParseVersionTriple) {
  // The three numbers count only when version is true; for refused texts they are fillers.
  struct Case {
    const char *text;
    bool version;
    std::uint64_t major, minor, patch;
  };
  // Leading zeros are accepted and dropped. The largest 64-bit value passes and one more is
  // refused rather than wrapped. Signs, blanks, hex, and missing or extra parts are refused.
  const Case cases[] = {
      {"0.1.5", true, 0, 1, 5},
      {"0.1.10", true, 0, 1, 10},
      {"00.1.5", true, 0, 1, 5},
      {"0.01.005", true, 0, 1, 5},
      {"18446744073709551615.0.18446744073709551615", true, 18446744073709551615ull, 0, 18446744073709551615ull},
      {"18446744073709551616.0.0", false, 0, 0, 0},
      {"0.0.18446744073709551616", false, 0, 0, 0},
      {"1.0", false, 0, 0, 0},
      {"0.1.", false, 0, 0, 0},
      {"0..5", false, 0, 0, 0},
      {".1.5", false, 0, 0, 0},
      {"0.1.5.1", false, 0, 0, 0},
      {"0.1.5.", false, 0, 0, 0},
      {"lib", false, 0, 0, 0},
      {".first-launch", false, 0, 0, 0},
      {"", false, 0, 0, 0},
      {"0.1.+5", false, 0, 0, 0},
      {"-0.1.5", false, 0, 0, 0},
      {"0.1. 5", false, 0, 0, 0},
      {"0.1.5a", false, 0, 0, 0},
      {"0x1.0.0", false, 0, 0, 0},
  };
  for (const Case &c : cases) {
    // No expected number is 7, so a parser that answers true without storing a part is caught.
    std::uint64_t major = 7, minor = 7, patch = 7;
    EXPECT_EQ(parseVersionTriple(c.text, major, minor, patch), c.version) << c.text;
    // What the outputs hold after a refusal is left open.
    if (!c.version) continue;
    EXPECT_EQ(major, c.major) << c.text;
    EXPECT_EQ(minor, c.minor) << c.text;
    EXPECT_EQ(patch, c.patch) << c.text;
  }
}

// ---- older versions: listing and removal, in a scratch tree of the test ----

std::vector<std::string> names(const std::vector<fs::path> &paths) {
  // Keeps the order of the paths, so comparisons with it check the sorting as well as the
  // selection.
  std::vector<std::string> result;
  for (const fs::path &path : paths) result.push_back(path.filename().string());
  return result;
}

// Every entry below root with its content (files) or target (links), links
// not followed: equal snapshots mean an untouched tree.
std::map<std::string, std::string> snapshot(const fs::path &root) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = it->path().lexically_relative(root).string();
    // Asked first, because is_regular_file() looks through a link and would record the target's
    // content instead of the link.
    if (it->is_symlink()) {
      entries[relative] = "link " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      entries[relative] = "file " + zolv::testing::readFile(it->path());
    } else {
      entries[relative] = "directory";
    }
  }
  return entries;
}

// Makes a file undeletable (as root too) or deletable again.
bool pinAgainstRemoval(const fs::path &file, bool pin) {
  // Works through the inode's immutable flag, which stops deletion even by root until it is
  // cleared. Returns false where the file system has no such flag or the process may not set it;
  // the tests then skip.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  // Only this one bit changes; the other flags just read are written back as they were.
  flags = pin ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// Google Test builds a new fixture for each test, so a test may delete, rename or replace anything
// in its tree without affecting the next one.
class OlderVersionsTest : public ::testing::Test {
protected:
  // The cache home of the version set, with first-launch state for some of
  // them, and a canary tree beside it that links inside the home point to.
  void SetUp() override {
    home = tree / "cache";
    canary = tree / "canary";
    // Seen from 0.1.6, three of these are older: 0.1.5, 0.0.9 and 00.1.5. 0.1.10 is newer by
    // number although it sorts earlier as text, and "1.0" and "lib" are not version triples.
    for (const char *name : {"0.1.5", "0.0.9", "0.1.6", "0.1.10", "1.0", "lib", "00.1.5"}) {
      tree.file(home / name / "lib" / "unit.o", name);
    }
    tree.file(home / ".first-launch/0.1.5/key/.zolv-stdlib-ready", "ZOLV_STANDARD_LIBRARY_CACHE\n");
    tree.file(home / ".first-launch/0.1.5/.stdlib-bootstrap-key.lock", "");
    tree.file(home / ".first-launch/0.1.6/key/.zolv-stdlib-ready", "ZOLV_STANDARD_LIBRARY_CACHE\n");
    // The state directory carries the branch's exact name, so 00.1.5 and 0.1.5 have separate state
    // although they are the same version by number.
    tree.file(home / ".first-launch/00.1.5/key/.zolv-stdlib-ready", "x");
    // This file and the link 0.1.4 below have names that count as older; only their file type
    // keeps them off the list.
    tree.file(home / "0.1.3", "a file, not a branch");
    tree.file(canary / "0.1.4/unit.o", "canary object");
    tree.file(canary / "0.1.5/keep", "canary state");
    tree.file(canary / "0.0.9/keep", "canary branch");
    fs::create_directory_symlink(canary / "0.1.4", home / "0.1.4");
    // Taken last: a canary file added after this point would make each later comparison fail.
    canaryBefore = snapshot(canary);
  }

  void expectCanaryUntouched() { EXPECT_EQ(snapshot(canary), canaryBefore); }

  TempTree tree;
  fs::path home;
  fs::path canary;
  std::map<std::string, std::string> canaryBefore;
};

TEST_F(OlderVersionsTest, ListsOlderPlainDirectoriesInPathOrder) {
  const std::vector<fs::path> older = listOlderVersionDirectories(home, "0.1.6");
  // The order is that of the paths, not of the numbers: "0.1.5" comes before "00.1.5" because a
  // dot sorts before a zero.
  EXPECT_EQ(names(older), (std::vector<std::string>{"0.0.9", "0.1.5", "00.1.5"}));
  for (const fs::path &path : older) EXPECT_EQ(path.parent_path(), home);
  // A root given with a trailing separator or dot segments lists the same.
  EXPECT_EQ(listOlderVersionDirectories(home.string() + "/", "0.1.6"), older);
  // "lib/.." leads back to the home, and the returned paths must equal the plain ones, without the
  // detour in them.
  EXPECT_EQ(listOlderVersionDirectories(home / "lib" / "..", "0.1.6"), older);
}

TEST_F(OlderVersionsTest, CurrentVersionDecidesWhatIsOlder) {
  struct Case {
    const char *current;
    std::vector<std::string> older;
  };
  // Age is decided by number but the result is sorted as text, so for 0.1.11 the entry 0.1.10
  // stands before 0.1.5. For 0.1.5 itself, 00.1.5 is the same version and not older. A current
  // version that is not a triple makes nothing older.
  const Case cases[] = {
      {"0.0.9", {}},
      {"0.1.5", {"0.0.9"}},
      {"0.1.11", {"0.0.9", "0.1.10", "0.1.5", "0.1.6", "00.1.5"}},
      {"2.0.0", {"0.0.9", "0.1.10", "0.1.5", "0.1.6", "00.1.5"}},
      {"1.0", {}},
      {"", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(names(listOlderVersionDirectories(home, c.current)), c.older) << c.current;
}

TEST_F(OlderVersionsTest, RootThatIsMissingALinkOrAFileListsNothing) {
  // The link's target does hold older versions, so an empty list shows that the root itself is not
  // followed.
  fs::create_directory_symlink(home, tree / "home-link");
  for (const fs::path &root : {tree / "missing", tree / "home-link", home / "0.1.3"}) {
    EXPECT_TRUE(listOlderVersionDirectories(root, "0.1.6").empty()) << root;
  }
}

TEST_F(OlderVersionsTest, RemovesOlderBranchesAndTheirStateOnly) {
  // Counts branches only: the two state directories removed along with them do not add to the 3.
  EXPECT_EQ(removeOlderVersionDirectories(home, "0.1.6"), 3u);
  for (const char *gone : {"0.0.9", "0.1.5", "00.1.5", ".first-launch/0.1.5", ".first-launch/00.1.5"}) {
    // symlink_status() does not follow links, so a leftover link to a deleted target would still
    // be noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(home / gone))) << gone;
  }
  for (const char *kept : {"0.1.6/lib/unit.o", "0.1.10/lib/unit.o", "1.0/lib/unit.o", "lib/lib/unit.o", "0.1.3",
                           ".first-launch/0.1.6/key/.zolv-stdlib-ready"}) {
    EXPECT_TRUE(fs::exists(home / kept)) << kept;
  }
  EXPECT_TRUE(fs::is_symlink(home / "0.1.4"));
  expectCanaryUntouched();
  // Nothing older is left: a second removal finds nothing.
  EXPECT_EQ(removeOlderVersionDirectories(home, "0.1.6"), 0u);
}

TEST_F(OlderVersionsTest, BranchThatBecameALinkIsRefusedAndStopsTheRemoval) {
  const std::vector<fs::path> listed = listOlderVersionDirectories(home, "0.1.6");
  ASSERT_EQ(names(listed), (std::vector<std::string>{"0.0.9", "0.1.5", "00.1.5"}));
  // Between the listing and the removal the first branch turns into a link
  // to the canary tree.
  fs::remove_all(home / "0.0.9");
  // The listing is already made, so only a fresh check at removal time can notice the swap;
  // following the link would reach the canary's files.
  fs::create_directory_symlink(canary / "0.0.9", home / "0.0.9");
  try {
    removeListedVersionDirectories(home, listed);
    // Reached only when nothing was thrown; it records the failure and lets the remaining checks
    // run.
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error &error) {
    EXPECT_EQ(std::string(error.what()),
              "Refusing to remove unsafe Zolv cache path '" + (home / "0.0.9").string() + "'");
  }
  EXPECT_TRUE(fs::is_symlink(home / "0.0.9"));
  // The refused entry is the first of the three, so the later branches show that removal stops
  // there instead of going on to the next.
  EXPECT_TRUE(fs::exists(home / "0.1.5/lib/unit.o"));
  EXPECT_TRUE(fs::exists(home / "00.1.5/lib/unit.o"));
  expectCanaryUntouched();
}

TEST_F(OlderVersionsTest, ListedEntryRefusedUnlessAPlainDirectoryDirectlyUnderTheHome) {
  tree.file(tree / "elsewhere/0.1.1/unit.o", "outside");
  tree.file(home / "lib/0.1.2/unit.o", "nested");
  // In turn: outside the home, one level too deep, a file, a link, and a path that starts with the
  // home but leaves it through dot segments.
  const fs::path cases[] = {tree / "elsewhere/0.1.1", home / "lib/0.1.2", home / "0.1.3", home / "0.1.4",
                            home / "lib/../../elsewhere/0.1.1"};
  for (const fs::path &entry : cases) {
    try {
      // One entry per call, since a refusal ends the call and would hide the entries after it.
      removeListedVersionDirectories(home, {entry});
      ADD_FAILURE() << "no error for " << entry;
    } catch (const std::runtime_error &error) {
      // The message shows the path with its dot segments resolved, so the last case is reported as
      // the elsewhere directory itself.
      EXPECT_EQ(std::string(error.what()),
                "Refusing to remove unsafe Zolv cache path '" + entry.lexically_normal().string() + "'");
    }
  }
  EXPECT_TRUE(fs::exists(tree / "elsewhere/0.1.1/unit.o"));
  EXPECT_TRUE(fs::exists(home / "lib/0.1.2/unit.o"));
  EXPECT_TRUE(fs::exists(home / "0.1.3"));
  expectCanaryUntouched();
}

TEST_F(OlderVersionsTest, VanishedEntryIsSkippedAndMissingStateStillCounts) {
  // 0.0.9 has no first-launch state; 0.0.1 was listed but is gone.
  EXPECT_EQ(removeListedVersionDirectories(home, {home / "0.0.1", home / "0.0.9"}), 1u);
  EXPECT_FALSE(fs::exists(home / "0.0.9"));
}

TEST_F(OlderVersionsTest, StateTreeThatIsALinkIsNeverEntered) {
  fs::rename(home / ".first-launch", tree / "moved-state");
  // The canary has a 0.0.9 directory of its own, so looking up that version's state through this
  // link would find real files to delete.
  fs::create_directory_symlink(canary, home / ".first-launch");
  try {
    removeOlderVersionDirectories(home, "0.1.6");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error &error) {
    // The path named is that of the first older version's state, below the link, and not the link
    // itself.
    EXPECT_EQ(std::string(error.what()),
              "Refusing to remove unsafe Zolv cache path '" + (home / ".first-launch/0.0.9").string() + "'");
  }
  expectCanaryUntouched();
}

TEST_F(OlderVersionsTest, FailedRemovalNamesThePathAndKeepsWhatWasDone) {
  // The pinned file lies in the second of three branches, so the test can tell what happened
  // before the failure from what was never reached.
  const fs::path pinned = home / "0.1.5/lib/unit.o";
  if (!pinAgainstRemoval(pinned, true)) GTEST_SKIP() << "cannot make a file undeletable here";
  std::string message;
  // A missing error needs no check here: message then stays empty and the comparison below fails.
  try {
    removeOlderVersionDirectories(home, "0.1.6");
  } catch (const std::runtime_error &error) {
    message = error.what();
  }
  // Unpinned before any check, so that the scratch tree can be deleted again however the checks
  // turn out.
  pinAgainstRemoval(pinned, false);
  EXPECT_EQ(message, "Unable to remove old Zolv cache '" + (home / "0.1.5").string() + "': Operation not permitted");
  // The earlier branch stays deleted and the later one is untouched. The state of 0.1.5 is still
  // there because a branch goes before its state.
  EXPECT_FALSE(fs::exists(home / "0.0.9"));
  EXPECT_TRUE(fs::exists(home / "00.1.5/lib/unit.o"));
  EXPECT_TRUE(fs::exists(home / ".first-launch/0.1.5/key/.zolv-stdlib-ready"));
  expectCanaryUntouched();
}

TEST_F(OlderVersionsTest, FailedStateRemovalNamesTheStatePath) {
  // This time the branch can be deleted and its state cannot, which leads to the second message
  // and leaves 0.1.5 gone with its state still in place.
  const fs::path pinned = home / ".first-launch/0.1.5/key/.zolv-stdlib-ready";
  if (!pinAgainstRemoval(pinned, true)) GTEST_SKIP() << "cannot make a file undeletable here";
  std::string message;
  try {
    removeOlderVersionDirectories(home, "0.1.6");
  } catch (const std::runtime_error &error) {
    message = error.what();
  }
  pinAgainstRemoval(pinned, false);
  EXPECT_EQ(message, "Unable to remove old Zolv first-launch state '" + (home / ".first-launch/0.1.5").string() +
                         "': Operation not permitted");
  EXPECT_FALSE(fs::exists(home / "0.1.5"));
  EXPECT_TRUE(fs::exists(home / "00.1.5"));
}

TEST(FirstLaunchLibraryTest, PreparationNeededOnlyForADirectoryWithoutCurrentMarker) {
  TempTree tree;
  const fs::path root = tree.standardLibrary("lib");
  tree.file("file", "not a directory");
  // Unlike the cache home, a library root may be a link, as long as it leads to a directory.
  fs::create_directory_symlink(root, tree / "link");
  fs::create_directory_symlink(tree / "missing", tree / "dangling");
  struct Case {
    fs::path root;
    bool markerCurrent;
    bool needed;
    // Whether the marker callback should run at all: it must not be called when the root is
    // missing, dangling, empty or a file.
    bool markerRead;
  };
  const Case cases[] = {
      {root, false, true, true},          {root, true, false, true},
      {tree / "link", false, true, true}, {tree / "missing", false, false, false},
      {tree / "file", false, false, false}, {tree / "dangling", false, false, false},
      {fs::path(), false, false, false},
  };
  for (const Case &c : cases) {
    // Reset for each case, otherwise one call would count for all the later ones.
    bool markerRead = false;
    const bool needed = standardLibraryCacheNeedsPreparation(c.root, [&] {
      markerRead = true;
      return c.markerCurrent;
    });
    EXPECT_EQ(needed, c.needed) << c.root;
    EXPECT_EQ(markerRead, c.markerRead) << c.root;
  }
}

// ---- the display's texts ----

TEST(FirstLaunchDisplayTextTest, Percent) {
  struct Case {
    std::int32_t phase;
    std::uint64_t completed, total;
    int percent;
  };
  // Expected values: python3's math.floor(completed / total * 100), held to
  // 0..99 outside phase 3.
  const Case cases[] = {
      {1, 57, 60, 95},  {1, 59, 60, 98},  {1, 60, 60, 99}, {1, 119, 120, 99}, {1, 29, 100, 28},
      {1, 1, 3, 33},    {1, 0, 5, 0},     {1, 5, 0, 0},    {0, 0, 0, 0},      {1, 10, 3, 99},
      {3, 0, 0, 100},   {3, 57, 60, 100}, {2, 1, 1, 99},   {7, 30, 60, 50},   {1, 1, 18446744073709551615ull, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(runtime::firstLaunchPercent(progressEvent(c.phase, c.completed, c.total)), c.percent)
        << c.phase << " " << c.completed << "/" << c.total;
  }
}

TEST(FirstLaunchDisplayTextTest, PhaseText) {
  struct Case {
    std::int32_t phase;
    const char *detail;
    const char *text;
  };
  // Phases 0, 2 and 3 have fixed texts and ignore the detail; other numbers, even unknown ones
  // such as -1 and 4, read as building, with a general wording when the detail is empty.
  const Case cases[] = {
      {0, "zolv.io", "Analyzing the Zolv standard library"},
      {1, "zolv.collections", "Building zolv.collections"},
      {1, "", "Building the standard library"},
      {2, "", "Removing caches from older Zolv versions"},
      {3, "zolv", "The standard library cache is ready"},
      {-1, "zolv", "Building zolv"},
      {4, "", "Building the standard library"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(runtime::firstLaunchPhaseText(progressEvent(c.phase, 0, 0, c.detail)), c.text) << c.phase;
  }
}

TEST(FirstLaunchDisplayTextTest, TerminalLines) {
  struct Case {
    StandardLibraryBootstrapProgress event;
    std::size_t columns;
    std::string line;
  };
  // The bar has 30 cells and rounds down: 95 percent is 28.5 cells, drawn as 28, and 5 percent is
  // 1.5, drawn as 1. A width of 0 means no cut. At width 46 the line keeps 45 characters: 39 up to
  // the text, then the 6 of "Buildi".
  const Case cases[] = {
      {progressEvent(1, 57, 60, "zolv.collections"), 0,
       "[############################--]  95%  Building zolv.collections"},
      {progressEvent(0, 0, 0), 0, "[------------------------------]   0%  Analyzing the Zolv standard library"},
      {progressEvent(3, 60, 60), 0, "[##############################] 100%  The standard library cache is ready"},
      // Cut to one character less than the width; a UTF-8 sequence is one.
      {progressEvent(1, 3, 60, "zolv.\xc3\xa9t\xc3\xa9"), 46, "[#-----------------------------]   5%  Buildi"},
      {progressEvent(1, 3, 60, "\xc3\xa9t\xc3\xa9"), 50, "[#-----------------------------]   5%  Building \xc3\xa9"},
      // Control characters never reach the terminal.
      {progressEvent(1, 0, 60, "zolv\x1b[2J\r\n\x7f"), 0, "[------------------------------]   0%  Building zolv?[2J???"},
  };
  for (const Case &c : cases) EXPECT_EQ(runtime::firstLaunchProgressLine(c.event, c.columns), c.line);
  // One version is worded in the singular, and the mark in the brackets follows the flag.
  EXPECT_EQ(runtime::firstLaunchRemovalLine(1, false), "[ ] Remove caches from 1 older Zolv version  (Space to toggle)");
  EXPECT_EQ(runtime::firstLaunchRemovalLine(2, true), "[x] Remove caches from 2 older Zolv versions  (Space to toggle)");
}

// ---- the first-launch step over doubles ----

struct StepRecord {
  // Both doubles append here, so the list shows how the display's life interleaves with the steps.
  std::vector<std::string> calls;
  std::vector<StandardLibraryBootstrapProgress> events;
  // Set and cleared by the display's constructor and destructor, so a test can tell whether it was
  // gone when an error arrived.
  bool displayAlive = false;
};

// Borrows the record of the ScriptedSteps that made it, which therefore has to outlive the
// display.
class RecordingDisplay final : public runtime::FirstLaunchProgressDisplay {
public:
  RecordingDisplay(StepRecord &record, bool choice) : record(record), choice(choice) { record.displayAlive = true; }
  ~RecordingDisplay() override {
    record.displayAlive = false;
    // Logging the destruction makes the end of the display a step of its own, whose place in the
    // order can be checked.
    record.calls.push_back("display ended");
  }
  void update(const StandardLibraryBootstrapProgress &progress) override { record.events.push_back(progress); }
  bool wantsOldCacheRemoval() override {
    record.calls.push_back("asked");
    return choice;
  }

private:
  StepRecord &record;
  bool choice;
};

// Tests set the public fields first and then run the step. Each method logs its call before it
// does anything else, so a call that throws is recorded too.
class ScriptedSteps final : public FirstLaunchSteps {
public:
  bool prepared = false;
  bool choice = false;
  std::vector<StandardLibraryBootstrapProgress> bootstrapEvents;
  StandardLibraryBootstrapResult result;
  bool bootstrapFails = false;
  bool removalFails = false;
  StepRecord record;

  bool needsPreparation() override {
    record.calls.push_back("needs");
    return !prepared;
  }
  std::vector<fs::path> listOldVersionCaches() override {
    record.calls.push_back("list");
    // Nothing on disk is touched by these paths; their number, 2, is what shows up again in the
    // display's log entry.
    return {"/cache/0.0.9", "/cache/0.1.5"};
  }
  std::unique_ptr<runtime::FirstLaunchProgressDisplay> createDisplay(std::string version,
                                                                     std::uint64_t oldCacheCount) override {
    record.calls.push_back("display " + version + " " + std::to_string(oldCacheCount));
    return std::make_unique<RecordingDisplay>(record, choice);
  }
  StandardLibraryBootstrapResult ensure(const compiler::StandardLibraryBootstrap::ProgressCallback &progress) override {
    record.calls.push_back("ensure");
    // Events go out before the failure, as from a preparation that breaks partway.
    for (const StandardLibraryBootstrapProgress &event : bootstrapEvents) progress(event);
    if (bootstrapFails) throw std::runtime_error("bootstrap failed");
    return result;
  }
  std::uint64_t removeOldVersionCaches() override {
    record.calls.push_back("remove");
    if (removalFails) throw std::runtime_error("removal failed");
    return 2;
  }
};

std::vector<std::string> eventTexts(const std::vector<StandardLibraryBootstrapProgress> &events) {
  std::vector<std::string> texts;
  for (const StandardLibraryBootstrapProgress &event : events) {
    // Gives "1 1/60 zolv", or "3 60/60" without a trailing blank when there is no detail.
    texts.push_back(std::to_string(event.phase) + " " + std::to_string(event.completed) + "/" +
                    std::to_string(event.total) + (event.detail.empty() ? "" : " " + event.detail));
  }
  return texts;
}

using Texts = std::vector<std::string>;

TEST(FirstLaunchStepTest, DisabledOrPreparedDoesNothingMore) {
  ScriptedSteps disabled;
  prepareStandardLibraryAfterFirstLaunch(false, disabled);
  // Switched off, the step does not even ask whether preparation is needed.
  EXPECT_EQ(disabled.record.calls, Texts{});

  ScriptedSteps prepared;
  prepared.prepared = true;
  prepareStandardLibraryAfterFirstLaunch(true, prepared);
  // A prepared library ends the step after that one question: no listing and no display.
  EXPECT_EQ(prepared.record.calls, Texts{"needs"});
}

TEST(FirstLaunchStepTest, EventsChoiceAndRemoval) {
  struct Case {
    const char *name;
    bool compiled;
    std::uint64_t total;
    bool choice;
    Texts calls;
    Texts events;
  };
  // 0.1.6 is the version that the tested step itself passes to the display, so these texts have to
  // change along with it.
  const Texts compiledCalls{"needs", "list", "display 0.1.6 2", "ensure", "asked", "display ended"};
  // Removal comes while the display is still alive, because its progress is shown there as well.
  const Texts removingCalls{"needs", "list", "display 0.1.6 2", "ensure", "asked", "remove", "display ended"};
  const Texts bootstrapEvents{"0 0/0", "1 1/60 zolv", "1 60/60 zolv.io", "3 60/60"};
  // Removal adds two events, phase 2 and then phase 3 again, both with the bootstrap's total. When
  // the bootstrap compiled nothing it sends no events, so the step sends the closing one itself,
  // and a result of 0 of 0 appears as 1/1.
  const Case cases[] = {
      {"compiled, kept", true, 60, false, compiledCalls, bootstrapEvents},
      {"compiled, removed", true, 60, true, removingCalls,
       {"0 0/0", "1 1/60 zolv", "1 60/60 zolv.io", "3 60/60", "2 60/60", "3 60/60"}},
      // Another process prepared the library while this one waited.
      {"prepared elsewhere, kept", false, 0, false, compiledCalls, {"3 1/1"}},
      {"prepared elsewhere, removed", false, 0, true, removingCalls, {"3 1/1", "2 1/1", "3 1/1"}},
  };
  for (const Case &c : cases) {
    ScriptedSteps steps;
    steps.choice = c.choice;
    steps.result = {c.compiled, c.total, c.total};
    // Without compiling, the scripted bootstrap stays silent, so each event recorded in those
    // cases comes from the step.
    if (c.compiled) {
      steps.bootstrapEvents = {progressEvent(0, 0, 0), progressEvent(1, 1, 60, "zolv"),
                               progressEvent(1, 60, 60, "zolv.io"), progressEvent(3, 60, 60)};
    }
    prepareStandardLibraryAfterFirstLaunch(true, steps);
    EXPECT_EQ(steps.record.calls, c.calls) << c.name;
    EXPECT_EQ(eventTexts(steps.record.events), c.events) << c.name;
  }
}

TEST(FirstLaunchStepTest, ErrorsPassThroughAfterTheDisplayEnded) {
  struct Case {
    bool bootstrapFails;
    const char *message;
    Texts calls;
  };
  // A failed bootstrap ends the step before the user's choice is asked for, so no old cache is
  // removed; a failed removal comes after it. In both cases "display ended" is the last entry.
  const Case cases[] = {
      {true, "bootstrap failed", {"needs", "list", "display 0.1.6 2", "ensure", "display ended"}},
      {false, "removal failed", {"needs", "list", "display 0.1.6 2", "ensure", "asked", "remove", "display ended"}},
  };
  for (const Case &c : cases) {
    ScriptedSteps steps;
    steps.choice = true;
    steps.result = {true, 3, 3};
    steps.bootstrapFails = c.bootstrapFails;
    // Exactly one of the two steps fails in each case.
    steps.removalFails = !c.bootstrapFails;
    try {
      prepareStandardLibraryAfterFirstLaunch(true, steps);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &error) {
      EXPECT_EQ(std::string(error.what()), c.message);
      // Checked inside the handler: the display must already be destroyed when the error reaches
      // the caller, so that a message printed there does not mix with it.
      EXPECT_FALSE(steps.record.displayAlive);
    }
    EXPECT_EQ(steps.record.calls, c.calls) << c.message;
  }
}

} // namespace
} // namespace zolv
