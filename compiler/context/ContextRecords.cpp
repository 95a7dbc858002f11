// Context member records: defaults, counting defaults and the signature
// equality tests used when the same member is declared twice.
#include "compiler/context/ContextRecords.h"

#include "compiler/context/TypeEquivalence.h"

namespace zolv::compiler {

namespace {

// Equal text settles the answer without asking typeNamesEquivalent. Otherwise parameters are
// paired by position, and the first pair that is not equivalent ends the comparison.
bool sameParameterTypes(const Context &context, const std::vector<std::string> &a,
                        const std::vector<std::string> &b) {
  if (a == b) return true;
  // The counts must agree before the loop, which indexes b with the length of a and would
  // otherwise run past a shorter b.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!typeNamesEquivalent(&context, a[i], b[i])) return false;
  return true;
}

} // namespace

ParameterShape ParameterShape::declared(const std::vector<std::string> &names, const std::vector<std::string> &types,
                                        const DefaultValueRuns &defaults, bool positionalVariadic,
                                        std::int32_t positionalVariadicIndex, const std::vector<bool> &notnullBits,
                                        bool namedVariadic, std::int32_t namedVariadicIndex,
                                        const std::vector<char> &passingModes) {
  ParameterShape shape;
  shape.parameterNames = names;
  shape.parameterTypes = types;
  shape.notnullBits = notnullBits;
  shape.passingModes = passingModes;
  shape.defaultValues = defaults;
  shape.positionalVariadic = positionalVariadic;
  // An index given with its flag off is dropped, because sameVariadicShape compares indexes too:
  // two non-variadic declarations passed with 2 and 0 both store -1 and match.
  shape.positionalVariadicIndex = positionalVariadic ? positionalVariadicIndex : -1;
  shape.namedVariadic = namedVariadic;
  shape.namedVariadicIndex = namedVariadic ? namedVariadicIndex : -1;
  return shape;
}

bool ParameterShape::sameVariadicShape(const ParameterShape &other) const {
  return positionalVariadic == other.positionalVariadic && positionalVariadicIndex == other.positionalVariadicIndex &&
         namedVariadic == other.namedVariadic && namedVariadicIndex == other.namedVariadicIndex;
}

bool isCountingDefault(const TokenRun &run) {
  if (run.empty()) return false;
  // Only a lone null keyword is left out. A run of several tokens that begins with null counts,
  // and so does a run holding one null pointer, which the middle test keeps from being
  // dereferenced.
  if (run.size() == 1 && run.front() && run.front()->type == TokenTypes::KEYWORD && run.front()->text == "null")
    return false;
  return true;
}

// For three parameters with no default, null and 5 the result is 1. The merges in registration
// compare these counts to see which declaration offers more.
std::size_t countingDefaultCount(const DefaultValueRuns &runs) {
  std::size_t count = 0;
  for (const TokenRun &run : runs)
    if (isCountingDefault(run)) ++count;
  return count;
}

FieldInfo::FieldInfo() {
  // Flags not named here stay false from the member initialiser. declareField sets none of these
  // three, so a plain field gets them from this constructor.
  flags[Stored] = true;
  flags[Readable] = true;
  flags[Writable] = true;
}

const std::array<const char *, FieldInfo::FlagCount> &fieldInfoFlagNames() {
  static const std::array<const char *, FieldInfo::FlagCount> names{
#define ZOLV_FIELD_FLAG(name, description) description,
#include "compiler/context/FieldInfoFlags.def"
  };
  return names;
}

// Types are compared as text, so two equivalent spellings differ here, unlike in the sameSignature
// tests; the context is not consulted.
bool FieldInfo::sameAs(const Context &, const FieldInfo &a, const FieldInfo &b) { return a == b; }

bool ConstructorOverload::sameSignature(const Context &context, const ConstructorOverload &a,
                                        const ConstructorOverload &b) {
  return a.sameVariadicShape(b) && sameParameterTypes(context, a.parameterTypes, b.parameterTypes);
}

bool FunctionOverload::sameSignature(const Context &context, const FunctionOverload &a, const FunctionOverload &b) {
  return a.sameVariadicShape(b) && sameParameterTypes(context, a.parameterTypes, b.parameterTypes);
}

bool MethodOverload::sameSignature(const Context &context, const MethodOverload &a, const MethodOverload &b) {
  // returnType takes no part: a redeclaration that differs only in it is merged by
  // addMethodOverload instead of becoming a second overload.
  return a.isStatic == b.isStatic && a.isNative == b.isNative && a.sameVariadicShape(b) &&
         sameParameterTypes(context, a.parameterTypes, b.parameterTypes);
}

bool GenericMethodDeclaration::sameSignature(const Context &context, const GenericMethodDeclaration &a,
                                             const GenericMethodDeclaration &b) {
  if (a.isStatic != b.isStatic || a.isNative != b.isNative || !a.sameVariadicShape(b)) return false;
  if (a.parameterTypes.size() != b.parameterTypes.size() ||
      a.genericParameters.size() != b.genericParameters.size())
    return false;
  for (std::size_t i = 0; i < a.parameterTypes.size(); ++i)
    if (!typeNamesEquivalent(&context, a.parameterTypes[i], b.parameterTypes[i])) return false;
  for (std::size_t i = 0; i < a.genericParameters.size(); ++i) {
    if (!typeNamesEquivalent(&context, a.genericParameters[i].constraint, b.genericParameters[i].constraint) ||
        !typeNamesEquivalent(&context, a.genericParameters[i].defaultType, b.genericParameters[i].defaultType))
      return false;
  }
  // Unlike for MethodOverload, the return type separates declarations, so two that differ only
  // there are both kept. The names of generic parameters are not compared.
  return typeNamesEquivalent(&context, a.returnType, b.returnType);
}

} // namespace zolv::compiler
