// The value records that the tables of a Context hold: fields and properties,
// constructor, method and function overloads, function signatures, generic
// method declarations and templates, and the entries of two resolution caches.
// Every record is a plain value; the declaring scope is observed through a
// weak pointer so that a record never keeps a scope tree alive.
#pragma once

#include "compiler/base/Token.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;
class MethodNode;

// The tokens of one parameter's default value; empty when it has none.
using TokenRun = std::vector<TokenPtr>;
// One token run per parameter.
using DefaultValueRuns = std::vector<TokenRun>;

// Visibility codes of member records. Any other value counts as public.
enum VisibilityCode : std::int32_t {
  VisibilityPublic = 0,
  VisibilityPackage = 1,
  VisibilityProtected = 2,
  VisibilityPrivate = 3,
};

// The type text of a declaration whose type is still to be inferred.
inline constexpr const char *AutoTypedMarker = "### auto typed var ###";

// A default value counts when its run is non-empty and is not exactly the
// keyword null.
bool isCountingDefault(const TokenRun &run);
// The number of counting defaults among the runs.
std::size_t countingDefaultCount(const DefaultValueRuns &runs);

// One field or property (value of the member table).
struct FieldInfo {
  enum Flag : std::size_t {
#define ZOLV_FIELD_FLAG(name, description) name,
#include "compiler/context/FieldInfoFlags.def"
    FlagCount
  };

  std::string type;
  // Indexed by Flag; a default record is readable, writable and stored.
  std::array<bool, FlagCount> flags{};
  std::int32_t visibility = VisibilityPublic;

  FieldInfo();

  bool flag(Flag which) const { return flags[which]; }
  void setFlag(Flag which, bool value) { flags[which] = value; }

  // Type, all thirteen flags and the visibility are equal.
  static bool sameAs(const Context &context, const FieldInfo &a, const FieldInfo &b);
  friend bool operator==(const FieldInfo &a, const FieldInfo &b) = default;
};

// Names of the FieldInfo flags in record order (for dumps and tests).
const std::array<const char *, FieldInfo::FlagCount> &fieldInfoFlagNames();

// The parameters every callable record carries: names, types, notnull bits
// and passing modes by position, the default-value runs, and the variadic
// shape (an index is -1 when its flag is off).
struct ParameterShape {
  std::vector<std::string> parameterNames;
  std::vector<std::string> parameterTypes;
  std::vector<bool> notnullBits;
  std::vector<char> passingModes;
  bool positionalVariadic = false;
  std::int32_t positionalVariadicIndex = -1;
  bool namedVariadic = false;
  std::int32_t namedVariadicIndex = -1;
  DefaultValueRuns defaultValues;

  // The shape of a declaration as the registration operations take it; a
  // variadic index counts only when its flag is set.
  static ParameterShape declared(const std::vector<std::string> &names, const std::vector<std::string> &types,
                                 const DefaultValueRuns &defaults, bool positionalVariadic,
                                 std::int32_t positionalVariadicIndex, const std::vector<bool> &notnullBits,
                                 bool namedVariadic, std::int32_t namedVariadicIndex,
                                 const std::vector<char> &passingModes);
  // Same variadic flags and indexes.
  bool sameVariadicShape(const ParameterShape &other) const;
};

// One constructor overload of a class.
struct ConstructorOverload : ParameterShape {
  std::weak_ptr<Context> declaringScope;
  std::uint64_t overloadIndex = 1;
  std::int32_t visibility = VisibilityPublic;

  // Same variadic shape; parameter types equal as lists, or of equal count
  // and pairwise equivalent.
  static bool sameSignature(const Context &context, const ConstructorOverload &a, const ConstructorOverload &b);
};

// One method overload.
struct MethodOverload : ParameterShape {
  std::string returnType;
  bool isStatic = false;
  bool isNative = false;
  bool isAbstract = false;
  bool isFinal = false;
  bool isOverride = false;
  std::weak_ptr<Context> declaringScope;
  std::uint64_t overloadIndex = 1;
  std::int32_t visibility = VisibilityPublic;

  // Same static and native flags and variadic shape; parameter types equal
  // or pairwise equivalent.
  static bool sameSignature(const Context &context, const MethodOverload &a, const MethodOverload &b);
};

// One overload of a free or local function.
struct FunctionOverload : ParameterShape {
  std::string returnType;
  std::weak_ptr<Context> declaringScope;
  std::string emittedSymbol;
  std::uint64_t overloadIndex = 1;

  // Same variadic shape; parameter types equal or pairwise equivalent.
  static bool sameSignature(const Context &context, const FunctionOverload &a, const FunctionOverload &b);
};

// Where a function is declared and how it is called.
struct FunctionSignature : ParameterShape {
  std::string sourcePath;
  std::int32_t line = 0;
  std::uint64_t parameterCount = 0;
};

// One generic type parameter of a generic method declaration.
struct GenericParameterEntry {
  std::string name;
  std::string constraint;
  std::string defaultType;
  bool variadic = false;

  friend bool operator==(const GenericParameterEntry &a, const GenericParameterEntry &b) = default;
};

// One declared generic method.
struct GenericMethodDeclaration : ParameterShape {
  std::string owner;
  std::string name;
  std::string sourcePath;
  std::int32_t line = 0;
  std::vector<GenericParameterEntry> genericParameters;
  std::uint64_t parameterCount = 0;
  std::string returnType;  // as written; the parser passes "Void" when none is written
  bool isStatic = false;
  bool isNative = false;
  std::uint64_t overloadIndex = 1;
  std::int32_t visibility = VisibilityPublic;

  // Same flags and variadic shape; parameter types, generic constraints and
  // defaults, and the return types pairwise equivalent.
  static bool sameSignature(const Context &context, const GenericMethodDeclaration &a,
                            const GenericMethodDeclaration &b);
};

// A generic method template (or specialisation) kept for generic specialisation.
struct GenericMethodTemplate {
  std::string owner;
  std::string name;
  std::shared_ptr<MethodNode> method;
  // Supplied by generic specialisation and returned to it unchanged.
  std::string extraText;
};

// Cached answer of a method overload resolution.
struct MethodResolutionEntry {
  bool found = false;
  std::string owner;
  MethodOverload overload;
};

// Cached answer of a function overload resolution.
struct FunctionResolutionEntry {
  bool found = false;
  FunctionOverload overload;
};

// Splits a member table key ("Owner.member") at its last '.'; false for a
// key without one.
inline bool splitMemberKey(const std::string &key, std::string &owner, std::string &member) {
  const std::size_t dot = key.rfind('.');
  if (dot == std::string::npos) return false;
  owner = key.substr(0, dot);
  member = key.substr(dot + 1);
  return true;
}

} // namespace zolv::compiler
