/*
 * Turns an owner, its type arguments and its specialisation records into the line-based text of a
 * bundle, and copies a block's signature onto a function spec. Writing runs in two passes: every
 * free-text value is first checked for line breaks, and only then is the text built, so a rejected
 * value never leaves partial output. The text starts with the version, then the lines shared by
 * the bundle, then one delimited block per record.
 */
#include "compiler/semantic/generics/GenericMethodBundleFormat.h"

#include <algorithm>
#include <sstream>

namespace zolv::compiler {

namespace bundle_format_detail {

bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace bundle_format_detail

std::string writeGenericMethodBundleHeader(const std::string &owner, const std::vector<std::string> &typeArguments,
                                           const std::vector<std::string> &parameterTypes,
                                           const std::string &callerSourceUnit,
                                           const std::vector<SpecializedGenericMethod> *specializations) {
  using namespace bundle_format_detail;
  using namespace generic_method_bundle_lines;
  // The views borrow from the arguments and records, which outlive this local list; no text is
  // copied for the check.
  std::vector<std::string_view> values = {owner, callerSourceUnit};
  values.insert(values.end(), typeArguments.begin(), typeArguments.end());
  values.insert(values.end(), parameterTypes.begin(), parameterTypes.end());
  if (specializations) {
    for (const SpecializedGenericMethod &s : *specializations) {
      values.insert(values.end(), {s.declaration.name, s.spec.returnType, s.spec.symbolName});
      values.insert(values.end(), s.spec.parameterTypes.begin(), s.spec.parameterTypes.end());
    }
  }
  // Each value takes the rest of its directive line, so a return type such as "Int\nX" would spill
  // "X" onto a line of its own.
  if (std::any_of(values.begin(), values.end(), hasLineBreak)) return {};
  std::ostringstream out;
  out << versionPrefix << writtenVersion << "\n" << ownerPrefix << owner << "\n";
  if (!callerSourceUnit.empty()) out << callerPrefix << callerSourceUnit << "\n";
  for (const std::string &argument : typeArguments) out << argumentPrefix << argument << "\n";
  for (const std::string &type : parameterTypes) out << parameterTypePrefix << type << "\n";
  if (specializations) {
    for (const SpecializedGenericMethod &s : *specializations) {
      const GenericMethodDeclaration &d = s.declaration;
      // The flags come from the declaration but the indexes from the spec, where
      // specializeGenericMethodDeclaration stores -1 for an absent variadic parameter.
      out << beginLine << "\n"
          << namePrefix << d.name << "\n"
          << overloadPrefix << d.overloadIndex << "\n"
          << staticPrefix << (d.isStatic ? "1" : "0") << "\n"
          << variadicPrefix << (d.positionalVariadic ? "1" : "0") << "\n"
          << variadicIndexPrefix << s.spec.positionalVariadicIndex << "\n"
          << namedVariadicPrefix << (d.namedVariadic ? "1" : "0") << "\n"
          << namedVariadicIndexPrefix << s.spec.namedVariadicIndex << "\n"
          << returnPrefix << s.spec.returnType << "\n"
          << symbolPrefix << s.spec.symbolName << "\n";
      for (const std::string &type : s.spec.parameterTypes) out << specParameterTypePrefix << type << "\n";
      out << endLine << "\n";
    }
  }
  out << "\n";
  return out.str();
}

// Parameter names, default values, passing modes and notnull flags keep what the spec already
// held.
void applyBundleBlockSignature(const GenericMethodSpecialization &block, GenericFunctionSpec &spec) {
  spec.symbolName = block.symbol;
  spec.parameterTypes = block.parameterTypes;
  spec.returnType = block.returnType;
  spec.isStatic = block.isStatic;
  spec.positionalVariadic = block.isVariadic;
  spec.positionalVariadicIndex = block.variadicIndex;
  spec.namedVariadic = block.isNamedVariadic;
  spec.namedVariadicIndex = block.namedVariadicIndex;
}

}  // namespace zolv::compiler
