// Context member records: defaults, counting defaults and the signature
// equality tests used when the same member is declared twice.
#include "compiler/context/ContextRecords.h"

#include "compiler/context/TypeEquivalence.h"

namespace zolv::compiler {

namespace {

bool sameParameterTypes(const Context &context, const std::vector<std::string> &a,
                        const std::vector<std::string> &b) {
  if (a == b) return true;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!typeNamesEquivalent(&context, a[i], b[i])) return false;
  return true;
}

template <class Record>
bool sameVariadicShape(const Record &a, const Record &b) {
  return a.positionalVariadic == b.positionalVariadic && a.positionalVariadicIndex == b.positionalVariadicIndex &&
         a.namedVariadic == b.namedVariadic && a.namedVariadicIndex == b.namedVariadicIndex;
}

} // namespace

bool isCountingDefault(const TokenRun &run) {
  if (run.empty()) return false;
  if (run.size() == 1 && run.front() && run.front()->type == TokenTypes::KEYWORD && run.front()->text == "null")
    return false;
  return true;
}

std::size_t countingDefaultCount(const DefaultValueRuns &runs) {
  std::size_t count = 0;
  for (const TokenRun &run : runs)
    if (isCountingDefault(run)) ++count;
  return count;
}

FieldInfo::FieldInfo() {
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

bool FieldInfo::sameAs(const Context &, const FieldInfo &a, const FieldInfo &b) { return a == b; }

bool ConstructorOverload::sameSignature(const Context &context, const ConstructorOverload &a,
                                        const ConstructorOverload &b) {
  return sameVariadicShape(a, b) && sameParameterTypes(context, a.parameterTypes, b.parameterTypes);
}

bool FunctionOverload::sameSignature(const Context &context, const FunctionOverload &a, const FunctionOverload &b) {
  return sameVariadicShape(a, b) && sameParameterTypes(context, a.parameterTypes, b.parameterTypes);
}

bool MethodOverload::sameSignature(const Context &context, const MethodOverload &a, const MethodOverload &b) {
  return a.isStatic == b.isStatic && a.isNative == b.isNative && sameVariadicShape(a, b) &&
         sameParameterTypes(context, a.parameterTypes, b.parameterTypes);
}

bool GenericMethodDeclaration::sameSignature(const Context &context, const GenericMethodDeclaration &a,
                                             const GenericMethodDeclaration &b) {
  if (a.isStatic != b.isStatic || a.isNative != b.isNative || !sameVariadicShape(a, b)) return false;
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
  return typeNamesEquivalent(&context, a.returnType, b.returnType);
}

} // namespace zolv::compiler
