/*
 * Forms the IR names of class members from the package, the class text and the member's own
 * details. Each name is a fixed lead that tells the kind of member, then the owner prefix and the
 * simple class name, then whatever that kind needs of member name, duplicate suffix and parameter
 * signature. The functions only build strings, so a definition and a use of a member agree only
 * when both pass the same arguments.
 */
#include "compiler/codegen/statements/ClassSymbols.h"

#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/TypeSpelling.h"

namespace zolv::compiler {

std::string memberSymbolPrefix(std::string_view package, std::string_view classText) {
  // Without a Context the prefix comes from the text alone: the package (when
  // the text does not already start with it) and the enclosing types.
  std::string qualified;
  // The dot after the package must match too: with package `app`, the text `app.Outer.Inner` stays
  // as it is, while `apple.Inner` becomes `app.apple.Inner`. The size test comes before the index
  // and keeps it in range.
  if (!package.empty() && !(classText.starts_with(package) && classText.size() > package.size() &&
                            classText[package.size()] == '.')) {
    qualified.assign(package);
    qualified += '.';
  }
  qualified += classText;
  return classSymbolPrefix(nullptr, qualified);
}

std::string classSimpleName(std::string_view classText) { return simpleTypeName(classText); }

std::string methodDefinitionSymbol(std::string_view package, std::string_view classText, std::string_view methodName,
                                   std::uint64_t duplicateIndex) {
  // For package `app`, class `Outer.Inner` and method `run` this gives
  // `__zolv_m_app_Outer_Inner_run`, followed by the duplicate suffix.
  return "__zolv_m_" + memberSymbolPrefix(package, classText) + classSimpleName(classText) + "_" +
         operatorMethodName(methodName) + duplicateSuffix(duplicateIndex);
}

std::string constructorDefinitionSymbol(std::string_view package, std::string_view classText,
                                        std::uint64_t duplicateIndex) {
  return "__zolv_ctor_" + memberSymbolPrefix(package, classText) + classSimpleName(classText) +
         duplicateSuffix(duplicateIndex);
}

std::string propertyAccessorSymbol(std::string_view package, std::string_view classText,
                                   std::string_view propertyName, bool isSetter) {
  // No duplicate index goes in: emitProperty uses this name as its key and skips a second accessor
  // of the same kind and name.
  return std::string(isSetter ? "__zolv_propset_" : "__zolv_propget_") + memberSymbolPrefix(package, classText) +
         classSimpleName(classText) + "_" + std::string(propertyName);
}

std::vector<std::string> parameterTypeList(const std::vector<FunctionParam> &parameters) {
  std::vector<std::string> types;
  types.reserve(parameters.size());
  for (const FunctionParam &parameter : parameters) types.push_back(parameter.typeText);
  return types;
}

std::string signatureSuffix(const std::vector<std::string> &parameterTypes) {
  // An empty parameter list still gives `__sig`; the types `Int` and `String` give
  // `__sig_Int_String`.
  std::string suffix = "__sig";
  for (const std::string &type : parameterTypes) {
    suffix += '_';
    appendSanitizedIdentifier(suffix, type);
  }
  return suffix;
}

std::string dynamicInvokeSymbol(std::string_view package, std::string_view classText, std::string_view memberName,
                                std::uint64_t duplicateIndex, const std::vector<std::string> &parameterTypes) {
  return "__zolv_dyninvoke_" + memberSymbolPrefix(package, classText) + classSimpleName(classText) + "_" +
         operatorMethodName(memberName) + duplicateSuffix(duplicateIndex) + signatureSuffix(parameterTypes);
}

std::string dynamicPropertyThunkName(std::string_view package, std::string_view classText,
                                     std::string_view propertyName, bool isSetter) {
  return std::string(isSetter ? "__zolv_dynpropset_" : "__zolv_dynpropget_") +
         memberSymbolPrefix(package, classText) + classSimpleName(classText) + "_" + std::string(propertyName);
}

} // namespace zolv::compiler
