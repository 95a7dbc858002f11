// Bounded property test of the type-name grammar: random canonical type names
// from a generator with a fixed seed must survive format and parse unchanged,
// and random texts over the grammar's alphabet must keep every invariant.
#include "compiler/context/TypeEquivalence.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/TypeSpelling.h"
#include "tests/fuzz/TypeNameInvariants.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zolv::compiler {
namespace {

// SplitMix64: the same sequence on every platform and standard library.
class Random {
public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, bound).
  std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
  bool chance(std::size_t percent) { return below(100) < percent; }

private:
  std::uint64_t state_;
};

// Random type names in canonical spelling.
class TypeNameGenerator {
public:
  explicit TypeNameGenerator(Random &random) : random_(random) {}

  std::string identifier() {
    static const char first[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_";
    static const char rest[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_0123456789";
    std::string name(1, first[random_.below(sizeof first - 1)]);
    const std::size_t length = random_.below(6);
    for (std::size_t i = 0; i < length; ++i) name += rest[random_.below(sizeof rest - 1)];
    return name;
  }

  // A (possibly qualified or nested) class name.
  std::string className() {
    std::string name;
    const std::size_t segments = random_.below(3);
    for (std::size_t i = 0; i < segments; ++i) name += identifier() + ".";
    name += identifier();
    if (random_.chance(15)) name += "$" + identifier();
    return name;
  }

  // A type that may stand anywhere: plain, generic, array or function type.
  std::string anyType(int depth) {
    if (depth > 0 && random_.chance(20)) return formatFunctionType(functionParts(depth - 1));
    return plainType(depth);
  }

  // A type that is not a function type at its top level.
  std::string plainType(int depth) {
    std::string type = className();
    if (depth > 0 && random_.chance(40)) {
      type += '<';
      const std::size_t count = 1 + random_.below(3);
      for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) type += ", ";
        type += anyType(depth - 1);
      }
      type += '>';
    }
    const std::size_t arrays = random_.chance(25) ? 1 + random_.below(2) : 0;
    for (std::size_t i = 0; i < arrays; ++i) type += "[]";
    return type;
  }

  FunctionTypeParts functionParts(int depth) {
    FunctionTypeParts parts;
    const std::size_t count = random_.below(4);
    for (std::size_t i = 0; i < count; ++i) parts.parameterTypes.push_back(anyType(depth));
    parts.returnType = anyType(depth);
    return parts;
  }

private:
  Random &random_;
};

constexpr int kIterations = 10000;

TEST(TypeNameProperty, FunctionTypesSurviveFormatAndParse) {
  Random random(0x5a17c0ffeeULL);
  TypeNameGenerator generator(random);
  for (int i = 0; i < kIterations / 2; ++i) {
    const FunctionTypeParts parts = generator.functionParts(3);
    const std::string text = formatFunctionType(parts);
    FunctionTypeParts parsed;
    ASSERT_TRUE(parseFunctionType(text, parsed)) << text;
    ASSERT_EQ(parsed, parts) << text;
    ASSERT_EQ(formatFunctionType(parsed), text);
    ASSERT_EQ(testing::checkTypeNameInvariants(text), "") << text;
  }
}

TEST(TypeNameProperty, PlainTypesAreValidAndStableUnderRewriting) {
  Random random(0xbadc0deULL);
  TypeNameGenerator generator(random);
  const std::vector<std::string> unused = {"#"};
  const std::vector<std::string> replacement = {"X"};
  for (int i = 0; i < kIterations; ++i) {
    const std::string type = generator.plainType(3);
    ASSERT_TRUE(isValidTypeName(type)) << type;
    std::string normalized;
    ASSERT_TRUE(normalizeTypeReference(type, normalized)) << type;
    ASSERT_EQ(normalized, type);
    // Canonical text comes back unchanged from the rewriting operations.
    ASSERT_EQ(rewriteTypeNames(type, unused, replacement), type);
    ASSERT_EQ(substituteGenericParameters(type, unused, replacement), type);
    // A generic instance splits into its base and its arguments.
    std::string base;
    std::vector<std::string> arguments;
    const std::string element(withoutArraySuffixes(type));
    if (splitBaseAndGenericArguments(type, base, arguments)) {
      std::string rebuilt = base + "<";
      for (std::size_t a = 0; a < arguments.size(); ++a) rebuilt += (a == 0 ? "" : ", ") + arguments[a];
      ASSERT_EQ(rebuilt + ">", element) << type;
    } else {
      ASSERT_EQ(type.find('<'), std::string::npos) << type;
    }
    ASSERT_EQ(testing::checkTypeNameInvariants(type), "") << type;
  }
}

TEST(TypeNameProperty, RandomTextKeepsEveryInvariant) {
  // Texts over the grammar's own characters, so that most of them come close
  // to type names, plus a few bytes that never belong in one.
  static const char alphabet[] = "AbT_.$<>()[],-> \t\r\n\v\f*?1\x80\xff";
  Random random(0xf00dULL);
  TypeNameGenerator generator(random);
  for (int i = 0; i < kIterations * 2; ++i) {
    std::string text;
    if (random.chance(50)) {
      // Mutate a well-formed type name.
      text = generator.anyType(3);
      const std::size_t edits = 1 + random.below(3);
      for (std::size_t e = 0; e < edits && !text.empty(); ++e) {
        const std::size_t at = random.below(text.size());
        if (random.chance(50)) {
          text[at] = alphabet[random.below(sizeof alphabet - 1)];
        } else {
          text.erase(at, 1);
        }
      }
    } else {
      const std::size_t length = random.below(24);
      for (std::size_t c = 0; c < length; ++c) text += alphabet[random.below(sizeof alphabet - 1)];
    }
    ASSERT_EQ(testing::checkTypeNameInvariants(text), "") << '"' << text << '"';
  }
}

}  // namespace
}  // namespace zolv::compiler
