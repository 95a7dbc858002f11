#include "compiler/semantic/generics/OperatorMethodNames.h"

#include <unordered_map>

namespace zolv::compiler {

namespace operator_names_detail {

const std::unordered_map<std::string_view, std::string_view> &operatorWordTable() {
  static const std::unordered_map<std::string_view, std::string_view> table = {
#define ZOLV_OPERATOR_WORD(symbol, word) {symbol, word},
#include "compiler/semantic/generics/OperatorWords.def"
  };
  return table;
}

bool isIdentifierByte(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
         byte == '_';
}

}  // namespace operator_names_detail

std::string operatorMethodName(std::string_view name) {
  constexpr std::string_view prefix = "operator";
  if (name.size() < prefix.size() || !name.starts_with(prefix)) return std::string(name);
  return "operator_" + operatorWord(name.substr(prefix.size()));
}

std::string operatorWord(std::string_view symbol) {
  // 1. The table.
  const auto &table = operator_names_detail::operatorWordTable();
  if (const auto found = table.find(symbol); found != table.end()) return std::string(found->second);
  // 2.-3. The character rule.
  if (symbol.empty()) return "op";
  std::string word(symbol);
  for (char &c : word) {
    if (!operator_names_detail::isIdentifierByte(static_cast<unsigned char>(c))) c = '_';
  }
  return word;
}

}  // namespace zolv::compiler
