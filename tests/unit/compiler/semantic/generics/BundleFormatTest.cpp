// Generic method bundle files: the written text, reading it back, the
// defensive reading of malformed and corrupt files, and the name test.
#include "compiler/semantic/generics/GenericMethodBundleFormat.h"
#include "compiler/sources/InMemorySourceRegistry.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

// Feeds bundle text to the parser and compares the fields that come back; the first test takes its
// text from the writer, the later ones spell it out by hand. The records made here are what the
// writer turns into blocks, so their values reappear line by line in the expected text. The valid
// flag and the list of kept blocks are separate results: a bundle can be valid without blocks, or
// invalid and still hold one. The last test works on paths instead of strings and therefore goes
// through the in-memory source registry, which it clears again.
SpecializedGenericMethod specialisation(const std::string &name, std::uint64_t overload, const std::string &symbol,
                                        std::vector<std::string> parameterTypes) {
  SpecializedGenericMethod s;
  s.declaration.name = name;
  s.declaration.overloadIndex = overload;
  // The overload number also picks the shape. With 2 the record is static and positionally
  // variadic at index 1; with another number it is neither and the index is -1. The named variadic
  // fields are left alone, so the 0 and -1 written for them come from the record's defaults.
  s.declaration.isStatic = overload == 2;
  s.declaration.positionalVariadic = overload == 2;
  s.spec.positionalVariadicIndex = overload == 2 ? 1 : -1;
  s.spec.returnType = "Int";
  s.spec.symbolName = symbol;
  s.spec.parameterTypes = std::move(parameterTypes);
  return s;
}

// The text is compared as a whole, so the order of the lines, the spacing and the closing empty
// line are all fixed here. A change to what the writer emits has to be repeated in this literal.
TEST(GenericMethodBundleFormat, WrittenTextIsTheDirectiveLinesAndReadsBack) {
  const std::vector<SpecializedGenericMethod> blocks = {specialisation("find", 1, "__zolv_m_a_B_find__T_1", {"Int"}),
                                                        specialisation("put", 2, "__zolv_m_a_B_put__T_2", {"Int", "Int"})};
  const std::string text = writeGenericMethodBundleHeader("a.B", {"Int"}, {"Int"}, "/src/u.zv", &blocks);
  EXPECT_EQ(text,
            "# @zolv-generic-method-bundle-version 7\n"
            "# @zolv-generic-method-owner a.B\n"
            "# @zolv-generic-caller-source-unit /src/u.zv\n"
            "# @zolv-generic-method-arg Int\n"
            "# @zolv-generic-method-param-type Int\n"
            "# @zolv-generic-method-spec-begin\n"
            "# @zolv-generic-method-name find\n"
            "# @zolv-generic-method-overload 1\n"
            "# @zolv-generic-method-static 0\n"
            "# @zolv-generic-method-variadic 0\n"
            "# @zolv-generic-method-variadic-index -1\n"
            "# @zolv-generic-method-named-variadic 0\n"
            "# @zolv-generic-method-named-variadic-index -1\n"
            "# @zolv-generic-method-return Int\n"
            "# @zolv-generic-method-symbol __zolv_m_a_B_find__T_1\n"
            "# @zolv-generic-method-spec-param-type Int\n"
            "# @zolv-generic-method-spec-end\n"
            "# @zolv-generic-method-spec-begin\n"
            "# @zolv-generic-method-name put\n"
            "# @zolv-generic-method-overload 2\n"
            "# @zolv-generic-method-static 1\n"
            "# @zolv-generic-method-variadic 1\n"
            "# @zolv-generic-method-variadic-index 1\n"
            "# @zolv-generic-method-named-variadic 0\n"
            "# @zolv-generic-method-named-variadic-index -1\n"
            "# @zolv-generic-method-return Int\n"
            "# @zolv-generic-method-symbol __zolv_m_a_B_put__T_2\n"
            "# @zolv-generic-method-spec-param-type Int\n"
            "# @zolv-generic-method-spec-param-type Int\n"
            "# @zolv-generic-method-spec-end\n"
            "\n");
  const GenericMethodBundle bundle = parseGenericMethodBundle(text, "p");
  ASSERT_TRUE(bundle.valid);
  EXPECT_EQ(bundle.owner, "a.B");
  EXPECT_EQ(bundle.callerSourceUnit, "/src/u.zv");
  EXPECT_EQ(bundle.typeArguments, std::vector<std::string>{"Int"});
  // Stops the test here if a block was lost, because the next line indexes the second one.
  ASSERT_EQ(bundle.specializations.size(), 2u);
  // The second block is the telling one. Overload 1, not static and index -1, as in "find", are
  // also what the parser falls back to, so only the values of "put" prove that the lines were
  // really read.
  const GenericMethodSpecialization &put = bundle.specializations[1];
  EXPECT_EQ(put.name, "put");
  EXPECT_EQ(put.overload, 2u);
  EXPECT_TRUE(put.isStatic && put.isVariadic && !put.isNamedVariadic);
  EXPECT_EQ(put.variadicIndex, 1);
  EXPECT_EQ(put.parameterTypes, (std::vector<std::string>{"Int", "Int"}));
  // No caller line without a caller; nothing but the header without blocks.
  EXPECT_EQ(parseGenericMethodBundle(writeGenericMethodBundleHeader("a.B", {"Int"}, {}, "", nullptr), "p").callerSourceUnit,
            "");
  // A value with a line break is never written.
  EXPECT_EQ(writeGenericMethodBundleHeader("a.B", {"Int\r"}, {}, "", nullptr), "");
}

// Damage in the header makes the whole bundle invalid, while an incomplete block is merely
// dropped. A symbol with a blank in it is the exception: the block is still counted, yet the
// bundle becomes invalid.
TEST(GenericMethodBundleFormat, MalformedAndCorruptFilesAreInvalidOrLoseOnlyTheirBadParts) {
  // The smallest header that is accepted: version, owner and one type argument. The rows "no
  // argument" and "empty owner" show that it fails without either.
  const std::string head = "# @zolv-generic-method-bundle-version 7\n# @zolv-generic-method-owner a.B\n"
                           "# @zolv-generic-method-arg Int\n";
  // A block cut in two, so that a row can leave out an end or put lines in between. Joined, the
  // halves hold just a name and a symbol, which is enough for a block to be kept.
  const std::string begin = "# @zolv-generic-method-spec-begin\n# @zolv-generic-method-name m\n";
  const std::string end = "# @zolv-generic-method-symbol s1\n# @zolv-generic-method-spec-end\n";
  struct Case {
    const char *label;
    std::string text;
    bool valid;
    std::size_t blocks;
  };
  // Versions 6 and 7 are read, 5 and 8 are not. An empty line does not end the reading (row
  // "crlf"), but a package line does, so the block after it is not seen. The "truncated" row keeps
  // 30 characters, which end just before the word "version". In the "binary" row the literal is
  // split after \x7f because E is a hex digit and would otherwise join the escape.
  const Case cases[] = {
      {"version 6", "# @zolv-generic-method-bundle-version 6\n# @zolv-generic-method-owner a.B\n"
                    "# @zolv-generic-method-arg Int\n", true, 0},
      {"version 5", "# @zolv-generic-method-bundle-version 5\n# @zolv-generic-method-owner a.B\n"
                    "# @zolv-generic-method-arg Int\n", false, 0},
      {"version 8", "# @zolv-generic-method-bundle-version 8\n# @zolv-generic-method-owner a.B\n"
                    "# @zolv-generic-method-arg Int\n", false, 0},
      {"version x", "# @zolv-generic-method-bundle-version x\n# @zolv-generic-method-owner a.B\n"
                    "# @zolv-generic-method-arg Int\n", false, 0},
      {"no argument", "# @zolv-generic-method-bundle-version 7\n# @zolv-generic-method-owner a.B\n", false, 0},
      {"empty owner", "# @zolv-generic-method-bundle-version 7\n# @zolv-generic-method-owner \n"
                      "# @zolv-generic-method-arg Int\n", false, 0},
      {"block", head + begin + end, true, 1},
      {"crlf", "# @zolv-generic-method-bundle-version 7\r\n# @zolv-generic-method-owner a.B\r\n"
               "# @zolv-generic-method-arg Int\r\n\r\n" + begin + end, true, 1},
      {"no symbol", head + begin + "# @zolv-generic-method-spec-end\n", true, 0},
      {"cut off", head + begin + "# @zolv-generic-method-symbol s1\n", true, 0},
      {"second begin", head + begin + begin + end, true, 1},
      {"package stops", head + "package demo\n" + begin + end, true, 0},
      {"truncated", head.substr(0, 30), false, 0},
      {"binary", std::string("\x7f" "ELF\x01\x02\xff\n", 8) + head, false, 0},
      {"symbol with blanks", head + begin + "# @zolv-generic-method-symbol s 1\n# @zolv-generic-method-spec-end\n",
       false, 1},
      {"type with control byte", head + "# @zolv-generic-method-param-type In\x01t\n", false, 0},
  };
  for (const Case &c : cases) {
    // Declared outside the macro so that the result can be checked afterwards. If the parser
    // throws, the bundle keeps its default state and the remaining checks still run.
    GenericMethodBundle bundle;
    EXPECT_NO_THROW(bundle = parseGenericMethodBundle(c.text, "p")) << c.label;
    EXPECT_EQ(bundle.valid, c.valid) << c.label;
    EXPECT_EQ(bundle.specializations.size(), c.blocks) << c.label;
  }
}

// A bad value costs only its own field, and the block around it survives. The static flag "true"
// reads as false, and the variadic index "x" as -1.
TEST(GenericMethodBundleFormat, BadNumbersAndFlagsFallBackToTheirDefaults) {
  const std::string text = "# @zolv-generic-method-bundle-version 7\n# @zolv-generic-method-owner a.B\n"
                           "# @zolv-generic-method-arg Int\n# @zolv-generic-method-spec-begin\n"
                           "# @zolv-generic-method-name m\n# @zolv-generic-method-static true\n"
                           "# @zolv-generic-method-variadic-index x\n"
                           "# @zolv-generic-method-symbol s1\n# @zolv-generic-method-spec-end\n";
  // Not a number, too large for 64 bits, zero and negative: each gives overload 1, the lowest
  // number there is.
  for (const char *overload : {"abc", "99999999999999999999999", "0", "-3"}) {
    std::string withOverload = text;
    // Puts the overload line between the name and the static line, hence inside the block. Each
    // round edits a fresh copy, so the lines do not pile up.
    withOverload.insert(withOverload.find("# @zolv-generic-method-static"),
                        std::string("# @zolv-generic-method-overload ") + overload + "\n");
    const GenericMethodBundle bundle = parseGenericMethodBundle(withOverload, "p");
    ASSERT_EQ(bundle.specializations.size(), 1u) << overload;
    EXPECT_EQ(bundle.specializations[0].overload, 1u) << overload;
    EXPECT_FALSE(bundle.specializations[0].isStatic);
    EXPECT_EQ(bundle.specializations[0].variadicIndex, -1);
  }
}

TEST(GenericMethodBundleFormat, FilesNamesAndDeclaredSymbols) {
  // The marker counts in upper and lower case, but only in the file name; the third path has it in
  // a directory and is refused.
  EXPECT_TRUE(hasGenericMethodBundleName("C:/x/ArrayList__GM_1f.zv"));
  EXPECT_TRUE(hasGenericMethodBundleName("/x/List__gm_2.zv"));
  EXPECT_FALSE(hasGenericMethodBundleName("C:/x/__GM_dir/List.zv"));
  const std::string path = "/zvtest/bundles/B__GM_1.zv";
  const std::string block = "# @zolv-generic-method-spec-begin\n# @zolv-generic-method-name m\n"
                            "# @zolv-generic-method-symbol s2\n# @zolv-generic-method-spec-end\n";
  // The file exists only in the registry, not on disk. Its blocks declare s2, s2 and s1, in that
  // order.
  registerInMemorySourceText(path, "# @zolv-generic-method-bundle-version 7\n# @zolv-generic-method-owner a.B\n"
                                   "# @zolv-generic-method-arg Int\n" + block + block +
                                   "# @zolv-generic-method-spec-begin\n# @zolv-generic-method-name m\n"
                                   "# @zolv-generic-method-symbol s1\n# @zolv-generic-method-spec-end\n");
  EXPECT_TRUE(isGenericMethodBundleFile(path));
  // The symbols come back sorted and without repeats, so s2, s2, s1 becomes s1, s2.
  EXPECT_EQ(declaredBundleSymbols(path), (std::vector<std::string>{"s1", "s2"}));
  // A fitting name is not enough: without a source behind the path the answer is false, and the
  // symbol list is empty instead of an error.
  EXPECT_FALSE(isGenericMethodBundleFile("/zvtest/bundles/absent__GM_2.zv"));
  EXPECT_TRUE(declaredBundleSymbols("/zvtest/bundles/absent__GM_2.zv").empty());
  // Without this the entry would still be registered for tests that run later in the same process.
  removeInMemorySource(path);
}

}  // namespace
}  // namespace zolv::compiler
