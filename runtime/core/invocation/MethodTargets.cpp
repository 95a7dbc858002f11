#include "runtime/core/invocation/MethodTargets.h"

#include <algorithm>
#include <unordered_map>

#include "runtime/core/invocation/ReflectedDispatch.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"

namespace zolv::runtime {

namespace method_target_detail {

constexpr std::int32_t kNativeMethodFlag = 0x80;
constexpr std::string_view kDynamicInvokePrefix = "__zolv_dyninvoke_";

bool isSymbolByte(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

void addCandidate(std::vector<std::string> &candidates, std::string candidate) {
  if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end())
    candidates.push_back(std::move(candidate));
}

} // namespace method_target_detail

std::string symbolNamePart(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    if (!method_target_detail::isSymbolByte(static_cast<unsigned char>(c))) c = '_';
  return out;
}

std::string operatorSymbolWord(std::string_view operatorText) {
  // The 29 words of the operator table, and the words the compiler gives the
  // operators whose character form would collide.
  static const std::unordered_map<std::string_view, std::string_view> words = {
      {"[]", "index"},    {"[]=", "index_eq"}, {"+", "plus"},        {"-", "minus"},       {"*", "mul"},
      {"/", "div"},       {"//", "idiv"},      {"%", "mod"},         {"**", "pow"},        {"@", "matmul"},
      {"==", "eq"},       {"!=", "ne"},        {"<", "lt"},          {"<=", "le"},         {">", "gt"},
      {">=", "ge"},       {"&&", "and"},       {"||", "or"},         {"!", "not"},         {"+=", "plus_eq"},
      {"-=", "minus_eq"}, {"*=", "mul_eq"},    {"/=", "div_eq"},     {"//=", "idiv_eq"},   {"%=", "mod_eq"},
      {"**=", "pow_eq"},  {"@=", "matmul_eq"}, {"++", "inc"},        {"--", "dec"},        {"&", "bitand"},
      {"|", "bitor"},     {"^", "bitxor"},     {"~", "bitnot"},      {"<<", "shl"},        {">>", "shr"},
      {"&=", "bitand_eq"}, {"|=", "bitor_eq"}, {"^=", "bitxor_eq"},  {"<<=", "shl_eq"},    {">>=", "shr_eq"},
      {"=~", "match"},
  };
  if (auto found = words.find(operatorText); found != words.end()) return std::string(found->second);
  std::string word;
  for (char c : operatorText)
    word += method_target_detail::isSymbolByte(static_cast<unsigned char>(c)) || c == '_' ? c : '_';
  return word.empty() ? std::string("op") : word;
}

std::string methodSymbolPart(std::string_view methodName) {
  if (methodName.size() >= 8 && methodName.starts_with("operator"))
    return "operator_" + operatorSymbolWord(methodName.substr(8));
  return std::string(methodName);
}

std::vector<std::string> nativeMethodSymbolCandidates(std::string_view invokeSymbol,
                                                      const std::vector<std::string> &ownerNames,
                                                      const RuntimeMethodRecord &method) {
  namespace detail = method_target_detail;
  std::vector<std::string> candidates;
  if (invokeSymbol.size() > detail::kDynamicInvokePrefix.size() && invokeSymbol.starts_with(detail::kDynamicInvokePrefix))
    detail::addCandidate(candidates, std::string(invokeSymbol.substr(detail::kDynamicInvokePrefix.size())));
  const std::string member = methodSymbolPart(method.name);
  for (const std::string &owner : ownerNames) {
    if (owner.empty()) continue;
    detail::addCandidate(candidates, symbolNamePart(owner) + "_" + member);
    detail::addCandidate(candidates, symbolNamePart(runtimeSimpleTypeNameView(owner)) + "_" + member);
  }
  return candidates;
}

ReflectedDispatch resolveMethodDispatch(std::uint64_t typeIndex, std::uint64_t methodIndex) {
  ReflectionRegistry &registry = reflectionRegistry();
  ReflectedDispatch dispatch;
  if (typeIndex >= registry.records.size()) return dispatch;
  RuntimeTypeRecord &type = registry.records[typeIndex];
  if (methodIndex >= type.methods.size()) return dispatch;
  RuntimeMethodRecord &method = type.methods[methodIndex];
  dispatch.typeIndex = typeIndex;
  dispatch.methodIndex = methodIndex;
  dispatch.directAddress = method.directAddress;
  const bool isNative = (method.flags & method_target_detail::kNativeMethodFlag) != 0;
  auto settle = [&](std::uint8_t kind, void *entry) {
    dispatch.kind = kind;
    dispatch.entry = entry;
    method.invokeResolved = true;
    method.resolvedInvokeKind = kind;
    method.resolvedInvokeAddress = entry;
    return dispatch;
  };
  if (method.invokeAddress != nullptr) return settle(1, method.invokeAddress);
  if (method.invokeResolved && method.resolvedInvokeKind != 0 && method.resolvedInvokeAddress != nullptr) {
    dispatch.kind = method.resolvedInvokeKind;
    dispatch.entry = method.resolvedInvokeAddress;
    return dispatch;
  }
  if (!method.invokeSymbol.empty()) {
    if (void *address = resolveNativeSymbol(method.invokeSymbol.c_str())) return settle(isNative ? 2 : 1, address);
  }
  if (isNative) {
    std::vector<std::string> owners;
    if (!type.displayName.empty()) owners.push_back(type.displayName);
    if (!type.name.empty() && type.name != type.displayName) owners.push_back(type.name);
    for (const std::string &candidate : nativeMethodSymbolCandidates(method.invokeSymbol, owners, method))
      if (void *address = resolveNativeSymbol(candidate.c_str())) return settle(2, address);
  }
  return dispatch;
}

} // namespace zolv::runtime
