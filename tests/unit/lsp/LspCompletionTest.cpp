/*
 * Checks what the editor shows while code is typed: short type names and signatures, completion
 * lists and links to documentation pages. The text functions are run from tables. Package
 * completion goes the whole way, from source files on disk through the folder scan and the service
 * to the labels for an import line. The documentation tests build a small page tree and look up
 * its root, its symbol index and its type pages. Fixtures work in a temporary folder named by
 * process id, which they clear before and after each test.
 */
#include "lsp/AnalysisService.h"
#include "lsp/Completion.h"
#include "lsp/DetailText.h"
#include "lsp/DocumentationLinks.h"
#include "lsp/Documents.h"
#include "lsp/PositionAnalysis.h"

#include "compiler/context/ContextRecords.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace zolv::lsp {
namespace {

namespace fs = std::filesystem;

// Makes the missing parent folders first. Binary mode keeps line ends as given, which the index
// test with its mixed "\r\n" and "\n" needs, and the stream closes on return, so the file can be
// read at once.
void writeFile(const fs::path &path, const std::string &text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

TEST(LspDetailText, DetailTypeName) {
  std::string deep = "zolv.Int";
  // Eighteen nested lists, one more than the shortening reaches. The outer seventeen, at depths 0
  // to 16, lose their package, while the innermost stays "a.List<zolv.Int>".
  for (int i = 0; i < 18; ++i) deep = "a.List<" + deep + ">";
  std::string deepShown = "zolv.Int";  // parts below depth 16 stay as written
  for (int i = 0; i < 1; ++i) deepShown = "a.List<" + deepShown + ">";
  for (int i = 0; i < 17; ++i) deepShown = "List<" + deepShown + ">";
  struct Case {
    std::string type;
    std::string shown;
  };
  // Packages are dropped at each level, inside type arguments and function types as well.
  // Malformed names still give a readable text and no failure. The array class is recognized by
  // its full name or by the bare "Array", so "shop.Array" keeps its angle brackets, and array
  // levels add up: two nested arrays and one "[]" give "Int[][][]".
  const std::vector<Case> cases = {
      {"", ""},
      {"  \t", ""},
      {"zolv.String", "String"},
      {"zolv.collections.List<zolv.String>[]", "List<String>[]"},
      {"(zolv.Int, zolv.Int) -> zolv.Bool", "(Int, Int) -> Bool"},
      {"(zolv.Int) -> zolv.Bool[]", "(Int) -> Bool[]"},  // the array levels come off first
      {"zolv.collections.Map<zolv.String, (zolv.Int) -> zolv.Int>", "Map<String, (Int) -> Int>"},
      {"a.Map<zolv.String, a.List<zolv.Int", "Map<String, List<Int>>"},  // missing ">" supplied
      {"x>a.Box<y", "Box"},     // the last ">" before the first "<": the bare name of the head
      {"a>b.C", "C"},           // the only ">" before any "<"
      {"Box__T_String__1f", "Box"},  // an instance name the class loader does not know
      {" zolv.Int[][] ", "Int[][]"},
      // The array class is written as its element with "[]".
      {"zolv.collections.Array<zolv.String>", "String[]"},
      {"Array<zolv.collections.Array<zolv.Int>>[]", "Int[][][]"},
      {"zolv.collections.Array<(zolv.Int) -> zolv.Int>", "(Int) -> Int[]"},
      {"zolv.collections.Map<zolv.String, zolv.collections.Array<zolv.Int>>", "Map<String, Int[]>"},
      {"shop.Array<zolv.Int>", "Array<Int>"},  // a class of a package, named Array
      {"zolv.collections.ArrayList<zolv.Int>", "ArrayList<Int>"},
      {deep, deepShown},
  };
  for (const Case &c : cases) EXPECT_EQ(detailTypeName(c.type), c.shown) << c.type;
  // Arguments come back already shortened, and a type without angle brackets has none. The
  // variadic signatures below show types of this kind.
  EXPECT_EQ(detailTypeArguments("zolv.collections.Map<zolv.String, zolv.Int>"),
            (std::vector<std::string>{"String", "Int"}));
  EXPECT_TRUE(detailTypeArguments("zolv.String").empty());
}

TEST(LspDetailText, MethodSignatureText) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> types;
    std::string returnType;
    int positional;  // -1: none
    int named;
    std::string shown;
  };
  // A parameter without a usable name is called "arg" and its position counted from 1, whether the
  // names run out or one is empty. A positional variadic shows the element type of its list, a
  // named one the key and value types of its map, as in "String:Int". When the type lacks those
  // arguments the whole type is shown, as for the named variadic of type List. An empty return
  // type leaves out the last "as".
  const std::vector<Case> cases = {
      {{}, {}, "", -1, -1, "m()"},
      {{"a", "b"}, {"zolv.Int", "zolv.String"}, "zolv.Bool", -1, -1, "m(a as Int, b as String) as Bool"},
      {{"a"}, {"zolv.Int", "zolv.Int"}, "", -1, -1, "m(a as Int, arg2 as Int)"},        // names shorter than types
      {{"", "b"}, {"zolv.Int", "zolv.Int"}, "", -1, -1, "m(arg1 as Int, b as Int)"},     // an empty name
      {{"xs"}, {"zolv.collections.List<zolv.Int>"}, "zolv.Int", 0, -1, "m(xs ... as Int) as Int"},
      {{"xs"}, {"zolv.Int"}, "", 0, -1, "m(xs ... as Int)"},  // no generic argument: the whole type
      {{"a", "opts"}, {"zolv.String", "zolv.collections.Map<zolv.String, zolv.Int>"}, "", -1, 1,
       "m(a as String, opts ... as String:Int)"},
      {{"opts"}, {"zolv.collections.List<zolv.Int>"}, "", -1, 0, "m(opts ... as List<Int>)"},
  };
  for (const Case &c : cases) {
    compiler::MethodOverload overload;
    overload.parameterNames = c.names;
    overload.parameterTypes = c.types;
    // The table's -1 clears the flag and is also stored as the index; indices count from 0.
    overload.positionalVariadic = c.positional >= 0;
    overload.positionalVariadicIndex = c.positional;
    overload.namedVariadic = c.named >= 0;
    overload.namedVariadicIndex = c.named;
    EXPECT_EQ(methodSignatureText("m", overload, c.returnType), c.shown);
  }
  compiler::GenericMethodDeclaration declaration;
  declaration.name = "same";
  declaration.parameterNames = {"value"};
  declaration.parameterTypes = {"T"};
  declaration.returnType = "T";
  // Type parameters such as "T" have no package to drop and appear as declared.
  EXPECT_EQ(genericMethodSignatureText(declaration), "same(value as T) as T");
}

// The text after "import" is split at its last dot: what stands before is the package to list,
// what follows is the start of the name being typed. So "a.b.c" gives "a.b" and "c", and a final
// dot gives an empty prefix, which asks for everything in the package.
TEST(LspCompletionSources, ImportTargets) {
  struct Case {
    std::string line;
    bool accepted;
    std::string packagePath;
    std::string prefix;
  };
  // Blanks around the line are ignored, but a space must follow the word; a tab does not do.
  // Characters that cannot be in a package name refuse the whole line.
  const std::vector<Case> cases = {
      {"import zolv.coll", true, "zolv", "coll"},
      {"  import zolv.  ", true, "zolv", ""},
      {"import a.b.c", true, "a.b", "c"},
      {"import sh", true, "", "sh"},
      {"import x ", true, "", "x"},
      {"import", false, "", ""},
      {"import   ", false, "", ""},  // trimmed to the bare word
      {"import zolv.c$", false, "", ""},
      {"import zolv-x", false, "", ""},
      {"imports zolv", false, "", ""},
      {"import\tzolv", false, "", ""},
  };
  for (const Case &c : cases) {
    ImportTarget target;
    ASSERT_EQ(parseImportTarget(c.line, target), c.accepted) << c.line;
    // The target's fields are not checked after a refusal, so callers should look at the return
    // value first.
    if (!c.accepted) continue;
    EXPECT_EQ(target.packagePath, c.packagePath) << c.line;
    EXPECT_EQ(target.prefix, c.prefix) << c.line;
  }
}

TEST(LspCompletionSources, SkippedScanDirectories) {
  // The match is on the folder's own name and is case-sensitive. Some names that begin with
  // "build" are skipped, such as "build-x64" and "buildwin", but "builder" is not, and ".github"
  // is not taken for ".git".
  for (const char *name : {".git", ".cache", ".idea", ".vscode", "_CPack_Packages", "node_modules", "__pycache__",
                           "build", "build-x64", "buildwin"}) {
    EXPECT_TRUE(isSkippedScanDirectory(fs::path("/w") / name)) << name;
  }
  for (const char *name : {"Build", "builder", "src", "buil", ".github"}) {
    EXPECT_FALSE(isSkippedScanDirectory(fs::path("/w") / name)) << name;
  }
}

class LspPackageScan : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zolv-lsp-scan-" + std::to_string(getpid()));
    // A run that was broken off may have left a folder under a process id that is now in use
    // again; its files would add packages to the scan.
    fs::remove_all(dir_);
  }
  // Removal deletes the link made by the scan test without following it, so the loop does no harm
  // here.
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(LspPackageScan, PackagesAndTheirParentsOutsideSkippedFolders) {
  // The package comes from the declaration and not from the folder: this file lies in "src" and
  // still yields "a", "a.b" and "a.b.c". The "hidden" packages below must not turn up, either
  // because their folder is skipped or because the file name does not count: ".zv" is a name
  // without an extension, and ".ZV" differs in case. The file with the unterminated string adds
  // nothing and does not stop the scan.
  writeFile(dir_ / "src" / "C.zv", "# a class\n\npackage a.b.c\nclass C:\n    pass\n");
  writeFile(dir_ / "Build" / "D.zv", "package seen.upper\n");
  writeFile(dir_ / "builder" / "E.zv", "package seen.builder\n");
  writeFile(dir_ / "build" / "F.zv", "package hidden.build\n");
  writeFile(dir_ / "node_modules" / "G.zv", "package hidden.modules\n");
  writeFile(dir_ / ".git" / "H.zv", "package hidden.git\n");
  writeFile(dir_ / "build-x64" / "I.zv", "package hidden.x64\n");
  writeFile(dir_ / "src" / ".zv", "package hidden.dotfile\n");
  writeFile(dir_ / "src" / "J.ZV", "package hidden.capitals\n");
  writeFile(dir_ / "src" / "K.zv", "x = \"unterminated\n");
  fs::create_directory_symlink(dir_, dir_ / "src" / "loop");  // a link back up is visited once
  std::set<std::string> packages;
  scanPackageRoot(dir_, packages);
  EXPECT_EQ(packages, (std::set<std::string>{"a", "a.b", "a.b.c", "seen", "seen.builder", "seen.upper"}));
  // A folder that does not exist adds nothing, and the packages found before stay, since the scan
  // adds to the set it is given.
  scanPackageRoot(dir_ / "missing", packages);
  EXPECT_EQ(packages.size(), 6U);

  AnalysisService service;
  service.addWorkspaceRoot(dir_);
  struct Case {
    std::string line;
    std::vector<std::string> labels;
  };
  // Completion offers the next part of a name and not the full path: after "import a." the label
  // is "b", though "a.b.c" is known too. A package without children gives an empty list.
  const std::vector<Case> cases = {
      {"import a", {"a"}},
      {"import a.", {"b"}},
      {"import a.b.", {"c"}},
      {"import a.b.c.", {}},
      {"import see", {"seen"}},
      {"import seen.", {"builder", "upper"}},
  };
  for (const Case &c : cases) {
    ImportTarget target;
    ASSERT_TRUE(parseImportTarget(c.line, target));
    std::vector<std::string> labels;
    for (const CompletionCandidate &item : service.packageCompletions(target).items) {
      if (item.label.starts_with("zolv") || item.label == "collections") continue;  // the standard library's own
      labels.push_back(item.label);
      EXPECT_EQ(item.kind, 9);
      EXPECT_EQ(item.detail, "package " + item.declaringPackage);
      EXPECT_EQ(item.description, "package");
    }
    // The labels are compared in order, so "builder" has to come before "upper".
    EXPECT_EQ(labels, c.labels) << c.line;
  }
}

TEST(LspCompletionOrder, SortAndAnchors) {
  auto make = [](std::string label, std::int32_t kind, std::string detail, std::int32_t rank, std::string page) {
    CompletionCandidate candidate;
    candidate.label = std::move(label);
    candidate.kind = kind;
    candidate.detail = std::move(detail);
    candidate.rank = rank;
    candidate.memberDocumentationUri = std::move(page);
    return candidate;
  };
  // Two entries are doubles when they share a documentation page and a kind. The four with an
  // empty page are of one kind and all stay, so an empty page does not count as shared. Eight
  // entries become six.
  std::vector<CompletionCandidate> list = {
      make("add", 2, "add(x as Object) as Object", 0, "file:///p#add"),
      make("zed", 2, "zed()", 0, ""),
      make("add", 2, "add(x as String) as String", 0, "file:///p#add"),  // fewer " as Object": replaces the first
      make("add", 2, "add(y as String)", 0, "file:///p#add"),            // a tie with the kept one: dropped
      make("add", 5, "add as Object", 0, "file:///p#add"),               // another kind: its own anchor
      make("hidden", 2, "hidden()", 1, ""),
      make("ab", 2, "ab()", 0, ""),
      make("Append", 2, "Append()", 0, ""),
  };
  deduplicateByDocumentationAnchor(list);
  ASSERT_EQ(list.size(), 6U);
  // The better overload takes the place of the one it replaces, so it is still at the front.
  EXPECT_EQ(list[0].detail, "add(x as String) as String");
  // Rank comes first, which puts "hidden" last. Labels then compare by character code, so "Append"
  // stands before "ab". For the two "add" entries the kind decides before the detail: by detail
  // the field would come first, as a blank sorts before "(".
  std::sort(list.begin(), list.end(), completionCandidateLess);
  std::vector<std::string> order;
  for (const CompletionCandidate &candidate : list) order.push_back(candidate.label + "/" + std::to_string(candidate.kind));
  EXPECT_EQ(order, (std::vector<std::string>{"Append/2", "ab/2", "add/2", "add/5", "zed/2", "hidden/2"}));
  // After the sort, entry 0 is "Append" and entry 1 is "ab". An empty prefix fits any label, and a
  // prefix longer than the label fits none.
  EXPECT_TRUE(labelStartsWith(list[1], ""));
  EXPECT_TRUE(labelStartsWith(list[1], "ab"));
  EXPECT_FALSE(labelStartsWith(list[0], "ap"));  // case-sensitive
  EXPECT_FALSE(labelStartsWith(list[1], "abc"));
}

// Inside a query a bare word may be a member of the queried element, so the word at the end of the
// line becomes the prefix and a fixed internal name the receiver. An empty line or a trailing
// blank is accepted with an empty prefix; a line ending in a dot or an opening parenthesis is
// refused.
TEST(LspCompletionOrder, QueryRootAccess) {
  struct Case {
    std::string line;
    bool accepted;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {"        where pr", true, "pr"},
      {"        where ", true, ""},
      {"", true, ""},
      {"        where a.", false, ""},
      {"        where (", false, ""},
  };
  for (const Case &c : cases) {
    MemberAccess access;
    // Set beforehand to show that a refused line leaves the receiver as it was.
    access.receiver = "kept";
    ASSERT_EQ(parseQueryRootAccess(c.line, access), c.accepted) << c.line;
    EXPECT_EQ(access.receiver, c.accepted ? "__zql_root" : "kept") << c.line;
    if (c.accepted) EXPECT_EQ(access.prefix, c.prefix) << c.line;
  }
}

class LspDocumentation : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zolv-lsp-docs-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    root_ = dir_ / "docs" / "api";
    // The tests depend on which pages exist, not on what is in them. The gaps matter as well:
    // "zolv.collections" has no summary page, and "Loose" lies in the folder for types without a
    // package.
    writeFile(root_ / "index.html", "<html></html>\n");
    writeFile(root_ / "packages" / "zolv" / "String.html", "<html></html>\n");
    writeFile(root_ / "packages" / "zolv" / "package-summary.html", "<html></html>\n");
    writeFile(root_ / "packages" / "zolv" / "collections" / "ArrayList.html", "<html></html>\n");
    writeFile(root_ / "packages" / "default-package" / "Loose.html", "<html></html>\n");
    writeFile(root_ / "members" / "length.html", "<html></html>\n");
    writeFile(root_ / "members" / "later.html", "<html></html>\n");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  fs::path root_;
};

TEST_F(LspDocumentation, RootCandidates) {
  // The temporary folder may be reached through a symbolic link, so the expected path is made
  // canonical before comparing.
  const fs::path root = fs::weakly_canonical(root_);
  // The documentation is looked for beside the library folder: "lib" need not exist, and its
  // neighbour "docs/api" is the match.
  EXPECT_EQ(findDocumentationRoot(dir_ / "lib", {}, {}), root);
  EXPECT_EQ(findDocumentationRoot({}, {(dir_ / "Lib").string(), (dir_ / "lib").string()}, {}), root);
  EXPECT_EQ(findDocumentationRoot({}, {(dir_ / "lib/").string()}, dir_), root);  // the build folder, last
  fs::remove(root_ / "index.html");                                             // "api" without its index
  // All three sources are given and each leads to the same folder, which no longer counts without
  // its index page; the result is an empty path.
  EXPECT_EQ(findDocumentationRoot(dir_ / "lib", {(dir_ / "lib").string()}, dir_), fs::path());
}

TEST_F(LspDocumentation, SymbolIndexLines) {
  // Of the ten entries four survive. A count must be a number from 1 to 18446744073709551615, so
  // 0, -1 and the next larger value are dropped, while "007" reads as 7 and "1x" as 1. A sixth
  // column and a carriage return are ignored. An entry whose page does not exist or that has too
  // few columns is left out. Blanks after the header are allowed.
  writeFile(root_ / "symbol-index.tsv", "ZOLVDOC_SYMBOL_INDEX_V1 \t\r\n"
                                        "zolv.String\tmethod\tlength\t1\tmembers/length.html\n"
                                        "zolv.String\tmethod\tzero\t0\tmembers/length.html\n"
                                        "zolv.String\tmethod\tminus\t-1\tmembers/length.html\n"
                                        "zolv.String\tmethod\tloose\t1x\tmembers/length.html\textra\n"
                                        "zolv.String\tmethod\tlarge\t007\tmembers/length.html\r\n"
                                        "zolv.String\tmethod\thuge\t18446744073709551616\tmembers/length.html\n"
                                        "zolv.String\tmethod\tmax\t18446744073709551615\tmembers/length.html\n"
                                        "zolv.String\tmethod\tgone\t1\tmembers/missing.html\n"
                                        "zolv.String\tmethod\tshort\t1\n"
                                        "zolv.String\tmethod\tlength\t1\tmembers/later.html\n");
  const SymbolIndex index = readDocumentationSymbolIndex(root_);
  const std::string page = pathToUri(root_ / "members" / "length.html");
  EXPECT_EQ(index.size(), 4U);
  // Two entries have this key, and the later one wins.
  EXPECT_EQ(index.at(symbolIndexKey("zolv.String", "method", "length", 1)), pathToUri(root_ / "members" / "later.html"));
  EXPECT_EQ(index.at(symbolIndexKey("zolv.String", "method", "loose", 1)), page);
  EXPECT_EQ(index.at(symbolIndexKey("zolv.String", "method", "large", 7)), page);
  EXPECT_EQ(index.at(symbolIndexKey("zolv.String", "method", "max", 18446744073709551615ULL)), page);
  // Another version in the header makes the whole index empty, even though the entry below it is
  // well formed. A missing file has the same result.
  writeFile(root_ / "symbol-index.tsv", "ZOLVDOC_SYMBOL_INDEX_V2\nzolv.String\tmethod\tlength\t1\tmembers/length.html\n");
  EXPECT_TRUE(readDocumentationSymbolIndex(root_).empty());
  fs::remove(root_ / "symbol-index.tsv");
  EXPECT_TRUE(readDocumentationSymbolIndex(root_).empty());
}

TEST_F(LspDocumentation, TypePages) {
  // Type arguments and array levels are taken off before the page is looked up.
  const TypeDocumentationLinks list = typeDocumentationLinks(root_, "zolv.collections.ArrayList<zolv.String>[][]", nullptr);
  EXPECT_EQ(list.qualifiedTypeName, "zolv.collections.ArrayList");
  EXPECT_EQ(list.documentedPackage, "zolv.collections");
  EXPECT_EQ(list.typePageUri, pathToUri(root_ / "packages" / "zolv" / "collections" / "ArrayList.html"));
  EXPECT_EQ(list.packageSummaryUri, "");  // the package has no summary page
  const TypeDocumentationLinks text = typeDocumentationLinks(root_, "String", nullptr);  // no package: "zolv" first
  EXPECT_EQ(text.qualifiedTypeName, "zolv.String");
  EXPECT_EQ(text.packageSummaryUri, pathToUri(root_ / "packages" / "zolv" / "package-summary.html"));
  // There is no page for "other.Loose", so the lookup falls back to the page without a package,
  // and the name and package in the result describe the page found, not the type asked for.
  const TypeDocumentationLinks loose = typeDocumentationLinks(root_, "other.Loose", nullptr);
  EXPECT_EQ(loose.qualifiedTypeName, "Loose");
  EXPECT_EQ(loose.documentedPackage, "");
  // No page and no documentation root both give an empty link, so a caller can test the text
  // alone.
  EXPECT_EQ(typeDocumentationLinks(root_, "Missing", nullptr).typePageUri, "");
  EXPECT_EQ(typeDocumentationLinks(fs::path(), "zolv.String", nullptr).typePageUri, "");
  // The final dot adds no further folder. The expected path ends in a separator, and path
  // comparison tells "b/" from "b".
  EXPECT_EQ(packageDocumentationFolder(root_, "a.b."), root_ / "packages" / "a" / "b" / "");
}

// The argument is a JSON array with one string, percent-encoded as a whole: "%5B%22" is the
// opening bracket and quote.
TEST(LspDocumentationCommand, EncodedArray) {
  EXPECT_EQ(documentationCommandUri("file:///C:/zolv/docs/api/packages/zolv/String.html"),
            "command:zolv.openDocumentation?%5B%22file%3A%2F%2F%2FC%3A%2Fzolv%2Fdocs%2Fapi%2Fpackages%2Fzolv%2F"
            "String.html%22%5D");
  // A percent sign already in the address is encoded again, "%20" to "%2520", so that decoding the
  // argument once gives back the address unchanged.
  EXPECT_EQ(documentationCommandUri("file:///a%20b"), "command:zolv.openDocumentation?%5B%22file%3A%2F%2F%2Fa%2520b%22%5D");
}

} // namespace
} // namespace zolv::lsp
