// The native executable builder: response-file quoting (read back by the
// host compiler itself), link flags, the response files and the script, the
// log excerpt, the checks of a request, and whole builds through a fake
// compiler that records its arguments.
#include "compiler/jit/NativeExecutableBuilder.h"

#include "tests/unit/driver/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string readText(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Only a runtime_error becomes text; an exception of another kind leaves the function and fails
// the test. The fixed text at the end makes a missing error visible in the comparison.
std::string errorOf(const std::function<void()> &action) {
  try {
    action();
  } catch (const std::runtime_error &error) {
    return error.what();
  }
  return "(no error)";
}

// The exit status is dropped, so callers judge by the output alone. It is also empty when the pipe
// can't be opened.
std::string commandOutput(const std::string &command) {
  std::string output;
  FILE *pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  ::pclose(pipe);
  return output;
}

TEST(NativeExecutableBuilder, ResponseFileQuoting) {
  struct Case {
    std::string token, quoted;
  };
  const Case cases[] = {
      {"-O2", "-O2"},
      {"/srv/app/zolv-x/fib.o", "/srv/app/zolv-x/fib.o"},
      {"", "''"},
      {"/srv/My Dir/a.o", "/srv/My\\ Dir/a.o"},
      {"a\tb", "a\\\tb"},
      {"it's", "it\\'s"},
      {"say \"hi\"", "say\\ \\\"hi\\\""},
      {"C:\\x\\", "C:\\\\x\\\\"},
      {"%PATH%$HOME", "%PATH%$HOME"},
  };
  for (const Case &c : cases) EXPECT_EQ(quoteResponseFileToken(c.token), c.quoted) << c.token;
}

// The host compiler reads the quoted tokens back unchanged: each -D token of a
// response file becomes one macro whose text the preprocessor prints.
TEST(NativeExecutableBuilder, HostCompilerReadsQuotedTokensBack) {
  if (commandOutput("command -v c++").empty()) GTEST_SKIP() << "no host c++";
  zolv::testing::TempTree tree;
  // Between them the values hold a blank, a backslash, both kinds of quote and characters special
  // to a shell.
  const std::vector<std::pair<std::string, std::string>> macros = {
      {"ZOLV_Q1", "a b"}, {"ZOLV_Q2", "x\\y"}, {"ZOLV_Q3", "it's \"quoted\""}, {"ZOLV_Q4", "$HOME `x` %d"}};
  std::ofstream rsp(tree / "t.rsp", std::ios::binary);
  for (const auto &[name, value] : macros) writeResponseFileLine(rsp, "-D" + name + "=" + value);
  // Closing flushes the stream; the compiler, a separate process, would otherwise read a file that
  // may still be incomplete.
  rsp.close();
  const std::string output =
      commandOutput("c++ -E -dM -x c++ @" + (tree / "t.rsp").string() + " /dev/null 2>&1 | grep ZOLV_Q");
  for (const auto &[name, value] : macros) {
    // The newline is part of the search, so a value with anything added at its end doesn't match.
    EXPECT_NE(output.find("#define " + name + " " + value + "\n"), std::string::npos) << name << " in " << output;
  }
}

TEST(NativeExecutableBuilder, ShellWords) {
  EXPECT_EQ(quoteShellWord("/tmp/a b"), "'/tmp/a b'");
  // Nothing can be escaped inside single quotes, so the word is closed, an escaped quote is added,
  // and the word is opened again: 'it', \', 's'.
  EXPECT_EQ(quoteShellWord("it's"), "'it'\\''s'");
  EXPECT_EQ(quoteShellWord("$HOME `x` %d"), "'$HOME `x` %d'");
}

TEST(NativeExecutableBuilder, LinkFlagsAreTrimmedAndKeepTheirSpelling) {
  zolv::testing::TempTree tree;
  // Blank lines, tabs, a carriage return and trailing blanks surround three real flags. Reading
  // removes these but leaves the placeholder alone; replacing it is a later step.
  const fs::path flags = tree.file("native/flags.txt", "\n   \n\t-lgc \r\n  -L@ZOLV_NATIVE_DIR@/x  \n-Wl,-u,sym\n\n");
  const std::vector<std::string> read = readNativeLinkFlags(flags);
  ASSERT_EQ(read, (std::vector<std::string>{"-lgc", "-L@ZOLV_NATIVE_DIR@/x", "-Wl,-u,sym"}));
  // The placeholder stands for the folder of the flags file itself, not for the working directory.
  const std::string folder = (tree / "native").string();
  struct Case {
    std::string flag, mapped;
  };
  // Every occurrence in a flag is replaced, as the row with two of them shows. Without its closing
  // @ the word is ordinary text and stays.
  const Case cases[] = {
      {"-lgc", "-lgc"},
      {"-L@ZOLV_NATIVE_DIR@", "-L" + folder},
      {"@ZOLV_NATIVE_DIR@/a.o:@ZOLV_NATIVE_DIR@", folder + "/a.o:" + folder},
      {"kernel32", "kernel32"},
      {"-Wl,--undefined=zolv_standalone_startup", "-Wl,--undefined=zolv_standalone_startup"},
      {"@ZOLV_NATIVE_DIR", "@ZOLV_NATIVE_DIR"},
  };
  for (const Case &c : cases) EXPECT_EQ(mapNativeLinkFlag(c.flag, flags), c.mapped) << c.flag;
  // A folder whose name holds the placeholder is inserted once, not expanded again.
  const fs::path odd = tree.file("@ZOLV_NATIVE_DIR@/flags.txt", "-lgc\n");
  EXPECT_EQ(expandNativeDirPlaceholder("-L@ZOLV_NATIVE_DIR@", odd), "-L" + (tree / "@ZOLV_NATIVE_DIR@").string());
  // An empty path means that there are no flags, while a path that names a missing file is an
  // error.
  EXPECT_TRUE(readNativeLinkFlags("").empty());
  EXPECT_EQ(errorOf([&] { readNativeLinkFlags(tree / "missing.txt"); }),
            "Unable to read native link flags: " + (tree / "missing.txt").string());
}

TEST(NativeExecutableBuilder, CompilerCommand) {
  struct Case {
    const char *value, *command;
  };
  // Blanks are trimmed first, then one enclosing pair of quotes is removed: ""a"" becomes "a",
  // with one pair left. A lone quote is no pair and stays.
  const Case cases[] = {
      {"c++", "c++"}, {"  g++-12 \t", "g++-12"}, {"\"/opt/my cc/bin/c++\"", "/opt/my cc/bin/c++"},
      {"\"", "\""},   {"   ", ""},                {"\"\"a\"\"", "\"a\""},
  };
  for (const Case &c : cases) EXPECT_EQ(normalizeCompilerCommand(c.value), c.command) << c.value;
  zolv::testing::ScopedEnvironment environment;
  // CXX unset and CXX empty both fall back to c++. A value that is set goes through the same
  // trimming as the cases above.
  environment.unset("CXX");
  EXPECT_EQ(nativeCompilerCommand(), "c++");
  environment.set("CXX", "");
  EXPECT_EQ(nativeCompilerCommand(), "c++");
  environment.set("CXX", " clang++-22 ");
  EXPECT_EQ(nativeCompilerCommand(), "clang++-22");
}

// These paths need not exist, since the functions tested with them only build lists and text. One
// object path holds a blank, to show that tokens are still unquoted at this stage; quoting happens
// when they are written to the file.
NativeExecutableRequest requestIn(const fs::path &work) {
  NativeExecutableRequest request;
  request.bootstrapSource = work / "zolv_executable_bootstrap.cpp";
  request.objectFiles = {"/cache/lib/zolv/Exception.o", "/cache/app/my app/fib.o"};
  request.nativeCoreLibrary = "/opt/zolv/lib/native/libzolvcore.a";
  request.outputExecutable = "/home/u/fib";
  request.temporaryDirectory = work;
  request.programEntrySymbols = {"__zolv_register_types__cache_lib_zolv_Exception", "_home_u_fib_main"};
  return request;
}

TEST(NativeExecutableBuilder, ResponseFileTokens) {
  const NativeExecutableRequest request = requestIn("/tmp/zolv-executable-AbC123");
  EXPECT_EQ(compileResponseTokens(request),
            (std::vector<std::string>{"-c", "-std=c++20", "-O2", "-DNDEBUG", "-o",
                                      "/tmp/zolv-executable-AbC123/zolv_executable_bootstrap.o",
                                      "/tmp/zolv-executable-AbC123/zolv_executable_bootstrap.cpp"}));
  // The prelink joins the script's objects into one relocatable file with -r, and -nostdlib keeps
  // the libraries out of it. That single file is what objcopy then works on, so the bootstrap
  // object is not among its inputs.
  EXPECT_EQ(prelinkResponseTokens(request),
            (std::vector<std::string>{"-r", "-nostdlib", "-o", "/tmp/zolv-executable-AbC123/zolv-program.o",
                                      "/cache/lib/zolv/Exception.o", "/cache/app/my app/fib.o"}));
  // Without flags the core library is followed by the staged executable,
  // stripped unless its symbols are asked for.
  EXPECT_EQ(linkResponseTokens(request, {}),
            (std::vector<std::string>{"/tmp/zolv-executable-AbC123/zolv_executable_bootstrap.o",
                                      "/tmp/zolv-executable-AbC123/zolv-program.o",
                                      "/opt/zolv/lib/native/libzolvcore.a", "-s", "-o", "/tmp/zolv-executable-AbC123/zolv-executable"}));
  // The flags follow the core library because a linker commonly searches libraries in order: -lgc
  // has to come after the archive whose undefined symbols it resolves.
  EXPECT_EQ(linkResponseTokens(request, {"-lgc", "-ldl"}),
            (std::vector<std::string>{"/tmp/zolv-executable-AbC123/zolv_executable_bootstrap.o",
                                      "/tmp/zolv-executable-AbC123/zolv-program.o",
                                      "/opt/zolv/lib/native/libzolvcore.a", "-lgc", "-ldl", "-s", "-o", "/tmp/zolv-executable-AbC123/zolv-executable"}));
  NativeExecutableRequest keeping = request;
  // Keeping the symbols removes -s and changes nothing else in the list.
  keeping.keepSymbols = true;
  EXPECT_EQ(linkResponseTokens(keeping, {"-lgc"}),
            (std::vector<std::string>{"/tmp/zolv-executable-AbC123/zolv_executable_bootstrap.o",
                                      "/tmp/zolv-executable-AbC123/zolv-program.o",
                                      "/opt/zolv/lib/native/libzolvcore.a", "-lgc", "-o", "/tmp/zolv-executable-AbC123/zolv-executable"}));
}

TEST(NativeExecutableBuilder, ScriptText) {
  // The first three commands end the script with their own exit code if they fail. The last needs
  // no such clause, as its status becomes the script's. The first redirection replaces the log and
  // the later ones append, so a log from an earlier run doesn't survive.
  EXPECT_EQ(linkerScriptText("/usr/bin/c++", "objcopy", "/tmp/z 1"),
            "#!/bin/sh\n"
            "'/usr/bin/c++' @'/tmp/z 1/zolv-compile.rsp' >'/tmp/z 1/zolv-link.log' 2>&1 || exit $?\n"
            "'/usr/bin/c++' @'/tmp/z 1/zolv-prelink.rsp' >>'/tmp/z 1/zolv-link.log' 2>&1 || exit $?\n"
            "'objcopy' --keep-global-symbols='/tmp/z 1/zolv-program-symbols.txt' '/tmp/z 1/zolv-program.o' "
            ">>'/tmp/z 1/zolv-link.log' 2>&1 || exit $?\n"
            "'/usr/bin/c++' @'/tmp/z 1/zolv-link.rsp' >>'/tmp/z 1/zolv-link.log' 2>&1\n");
  // A folder holding a quote, a dollar and a percent sign stays one word.
  EXPECT_NE(linkerScriptText("c++", "objcopy", "/tmp/it's $x%").find("@'/tmp/it'\\''s $x%/zolv-compile.rsp'"),
            std::string::npos);
}

TEST(NativeExecutableBuilder, LogExcerpt) {
  // The cut is made before the trimming. "head", 65530 blanks and "tail" with two newlines make
  // 65540 bytes; the last 65536 start right after "head" and trim down to "tail". Trimmed first,
  // the text would be 65538 bytes long and the kept part would start with "ad".
  const std::string header = "[... linker output truncated ...]\n";
  EXPECT_EQ(truncateLinkerLog("  \n ld: error \n\n"), "ld: error");
  EXPECT_EQ(truncateLinkerLog(" \n\t\n"), "");
  // This is 1 + 65534 + 1 = 65536 bytes, the longest text kept whole. The letters at both ends
  // would show a cut on either side.
  const std::string exact = "A" + std::string(65534, 'x') + "Z";
  ASSERT_EQ(exact.size(), 65536u);
  EXPECT_EQ(truncateLinkerLog(exact), exact);
  // One byte more, 65537 in all, so just the added A in front is dropped.
  const std::string over = "A" + exact;
  EXPECT_EQ(truncateLinkerLog(over), header + exact);
  // The kept tail is trimmed too.
  EXPECT_EQ(truncateLinkerLog("head" + std::string(65530, ' ') + "tail\n\n"), header + "tail");
  // The cut falls inside a character: the tail starts after it, not in it.
  const std::string euro = "\xE2\x82\xAC";
  // The text has 3 + 65535 = 65538 bytes, so the cut falls at offset 2, on the last byte of the
  // character. That byte is skipped and 65535 bytes remain.
  EXPECT_EQ(truncateLinkerLog(euro + std::string(65535, 'x')), header + std::string(65535, 'x'));
  // Again 65538 bytes with the cut at offset 2, but here a character begins there, so it is kept
  // whole.
  EXPECT_EQ(truncateLinkerLog("xx" + euro + std::string(65533, 'y')), header + euro + std::string(65533, 'y'));
}

// A fixture: a request whose inputs exist, a fake compiler and a fake
// objcopy that record their arguments, one line per call, and exit with the
// code in a file.
class FakeToolChain : public ::testing::Test {
protected:
  void SetUp() override {
    // The blank in the folder's name makes each path below it depend on correct quoting, both in
    // the script and in the response files.
    work = tree.directory("work dir");
    request.bootstrapSource = tree.file("work dir/zolv_executable_bootstrap.cpp", "int main() {}\n");
    request.objectFiles = {tree.file("cache/A.o", "x"), tree.file("cache/b c.o", "x")};
    // This text is the header of an ar archive without members.
    request.nativeCoreLibrary = tree.file("native/libzolvcore.a", "!<arch>\n");
    request.nativeLinkFlagsFile = tree.file("native/zolv-standalone-link-flags.txt", "-lgc\n-L@ZOLV_NATIVE_DIR@\n");
    request.outputExecutable = tree / "out/app";
    request.temporaryDirectory = work;
    request.programEntrySymbols = {"_app_main"};
    record = tree / "calls.txt";
    // Both tools share this script and are told apart by the base name it was called under. It
    // records its arguments in one file and prints a line that should land in the link log. The
    // exit code is read from a file at each call, so a test can choose it without rewriting the
    // tools.
    const std::string script = "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '" + record.string() +
                               "'\necho \"tool output of $1\"\nexit $(cat '" + (tree / "code").string() + "')\n";
    tree.file("bin/fake-c++", script);
    tree.file("bin/fake-objcopy", script);
    ::chmod((tree / "bin/fake-c++").c_str(), 0755);
    ::chmod((tree / "bin/fake-objcopy").c_str(), 0755);
    // These two variables lead the builder to the fakes instead of the tools installed on the
    // host.
    environment.set("CXX", (tree / "bin/fake-c++").string());
    environment.set("OBJCOPY", (tree / "bin/fake-objcopy").string());
  }
  // SetUp doesn't create this file, so each test of the fixture calls this before it builds.
  void exitWith(int code) const { tree.file("code", std::to_string(code) + "\n"); }

  zolv::testing::TempTree tree;
  zolv::testing::ScopedEnvironment environment;
  fs::path work, record;
  NativeExecutableRequest request;
};

TEST_F(FakeToolChain, ASuccessfulBuildRunsEachToolOnItsFiles) {
  // The fake tools write no output files, so the test itself puts the staged executable in place
  // before the build.
  exitWith(0);
  // What the fake final link "wrote" replaces the output, a link standing
  // there included, whose target stays as it was.
  tree.file("work dir/zolv-executable", "linked program\n");
  const fs::path victim = tree.file("victim", "keep\n");
  fs::create_directories(request.outputExecutable.parent_path());
  // If the builder wrote through the link, the victim would change. Replacing the link itself
  // leaves a regular file at the output path and the victim untouched.
  fs::create_symlink(victim, request.outputExecutable);
  buildNativeExecutable(request);
  EXPECT_FALSE(fs::is_symlink(request.outputExecutable));
  EXPECT_EQ(readText(request.outputExecutable), "linked program\n");
  EXPECT_EQ(readText(victim), "keep\n");
  // The staged file is gone afterwards: it was moved to the output path, not left behind as a
  // second copy.
  EXPECT_FALSE(fs::exists(work / "zolv-executable"));
  const std::string w = work.string();
  // The order of the lines proves the order of the steps: compile, prelink, objcopy, link. The
  // fakes join their arguments with blanks, so the folder's blank appears here without quotes.
  EXPECT_EQ(readText(record), "fake-c++ @" + w + "/zolv-compile.rsp\n" + "fake-c++ @" + w +
                                  "/zolv-prelink.rsp\n" + "fake-objcopy --keep-global-symbols=" + w +
                                  "/zolv-program-symbols.txt " + w + "/zolv-program.o\n" + "fake-c++ @" + w +
                                  "/zolv-link.rsp\n");
  // Each token stands on its own line, and only those with special characters differ from their
  // plain form, here the paths in the work folder.
  EXPECT_EQ(readText(work / "zolv-compile.rsp"),
            "-c\n-std=c++20\n-O2\n-DNDEBUG\n-o\n" + quoteResponseFileToken(w + "/zolv_executable_bootstrap.o") + "\n" +
                quoteResponseFileToken(w + "/zolv_executable_bootstrap.cpp") + "\n");
  EXPECT_EQ(readText(work / "zolv-link.rsp"),
            quoteResponseFileToken(w + "/zolv_executable_bootstrap.o") + "\n" +
                quoteResponseFileToken(w + "/zolv-program.o") + "\n" + request.nativeCoreLibrary.string() +
                "\n-lgc\n-L" + (tree / "native").string() + "\n-s\n-o\n" + quoteResponseFileToken(w + "/zolv-executable") + "\n");
  EXPECT_EQ(readText(work / "zolv-program-symbols.txt"), "_app_main\n");
  // The compiler's output replaced the log, the later tools' was appended.
  EXPECT_EQ(readText(work / "zolv-link.log"), "tool output of @" + w + "/zolv-compile.rsp\n" +
                                                  "tool output of @" + w + "/zolv-prelink.rsp\n" +
                                                  "tool output of --keep-global-symbols=" + w +
                                                  "/zolv-program-symbols.txt\n" + "tool output of @" + w +
                                                  "/zolv-link.rsp\n");
}

TEST_F(FakeToolChain, AFailingToolStopsTheScriptAndIsReportedWithItsLog) {
  exitWith(2);
  // Only the compile step ran, so the log holds a single line, and the message ends without that
  // line's newline because the excerpt is trimmed.
  EXPECT_EQ(errorOf([&] { buildNativeExecutable(request); }),
            "Native linker failed while generating executable: " + request.outputExecutable.string() +
                " (exit code 2)\ntool output of @" + work.string() + "/zolv-compile.rsp");
  // A single recorded call shows that prelink, objcopy and link were not started after the
  // failure.
  EXPECT_EQ(readText(record), "fake-c++ @" + work.string() + "/zolv-compile.rsp\n");
}

TEST_F(FakeToolChain, AMissingCompilerIsNamed) {
  exitWith(0);
  struct Case {
    std::string cxx, named;
  };
  // The rows cover a path that doesn't exist, a bare name to be searched for, the same name with
  // blanks and quotes, which the message gives in its cleaned form, and a file that exists but
  // isn't a program.
  const Case cases[] = {{(tree / "bin/no-such-c++").string(), (tree / "bin/no-such-c++").string()},
                        {"zolv-no-such-compiler", "zolv-no-such-compiler"},
                        {" \"zolv-no-such-compiler\" ", "zolv-no-such-compiler"},
                        {(tree / "native/libzolvcore.a").string(), (tree / "native/libzolvcore.a").string()}};
  for (const Case &c : cases) {
    environment.set("CXX", c.cxx);
    EXPECT_EQ(errorOf([&] { buildNativeExecutable(request); }),
              "Native build tools were not found: no C++ compiler '" + c.named +
                  "'. Install a C++ compiler, or set CXX to one, before using -x")
        << c.cxx;
  }
  // The record is written by the fakes alone, so its absence means that no tool was started,
  // objcopy included.
  EXPECT_FALSE(fs::exists(record));
}

TEST_F(FakeToolChain, RequestChecksInOrder) {
  exitWith(0);
  struct Case {
    const char *name;
    std::function<void(NativeExecutableRequest &)> change;
    std::string message;
  };
  const std::string missingObject = (tree / "cache/gone.o").string();
  // Several rows break two things at once to pin the order of the checks. The first clears the
  // bootstrap and the objects, yet the bootstrap is reported; "no objects" also clears the output,
  // and "no output" also clears the folder. The missing object is added after two good ones, so
  // checking only the first object would not find it.
  const Case cases[] = {
      {"empty bootstrap", [](NativeExecutableRequest &r) { r.bootstrapSource.clear(); r.objectFiles.clear(); },
       "Missing executable bootstrap source: "},
      {"bootstrap is a folder", [&](NativeExecutableRequest &r) { r.bootstrapSource = work; },
       "Missing executable bootstrap source: " + work.string()},
      {"no core library", [](NativeExecutableRequest &r) { r.nativeCoreLibrary = "/nonexistent/libzolvcore.a"; },
       "Missing Zolv native core library: /nonexistent/libzolvcore.a"},
      {"no objects", [](NativeExecutableRequest &r) { r.objectFiles.clear(); r.outputExecutable.clear(); },
       "No Zolv object file was provided to the native linker"},
      {"one empty object path", [](NativeExecutableRequest &r) { r.objectFiles = {""}; },
       "Missing Zolv object file: "},
      {"a missing object", [&](NativeExecutableRequest &r) { r.objectFiles.push_back(missingObject); },
       "Missing Zolv object file: " + missingObject},
      {"no output", [](NativeExecutableRequest &r) { r.outputExecutable.clear(); r.temporaryDirectory.clear(); },
       "No native executable output path was provided"},
      {"no folder", [](NativeExecutableRequest &r) { r.temporaryDirectory.clear(); },
       "No native linker temporary directory was provided"},
  };
  for (const Case &c : cases) {
    // Each case changes a fresh copy, so the faults don't add up from one row to the next.
    NativeExecutableRequest changed = request;
    c.change(changed);
    EXPECT_EQ(errorOf([&] { buildNativeExecutable(changed); }), c.message) << c.name;
  }
  // All these requests are refused before any tool is started.
  EXPECT_FALSE(fs::exists(record));
}

} // namespace
} // namespace zolv::compiler
