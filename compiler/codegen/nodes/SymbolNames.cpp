/*
 * Turns names, paths and operator symbols into text fit for IR symbols. One byte mapping serves
 * the sanitizers, the path part of a global's name and the operators that have no word; the entry
 * points differ in how they treat empty text and a leading digit. The mapping loses information,
 * so different inputs can meet in one symbol: "a.b" and "a-b" both become "a_b".
 */
#include "compiler/codegen/nodes/SymbolNames.h"

#include <unordered_map>

namespace zolv::compiler {

namespace {

// The C locale's classification on the unsigned byte value.
bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// Bytes of 128 and above fail these tests, so a letter of two UTF-8 bytes becomes "__".
bool isSymbolByte(unsigned char c) {
  return isAsciiDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

void appendMappedBytes(std::string &destination, std::string_view text) {
  for (const char c : text) destination.push_back(isSymbolByte(static_cast<unsigned char>(c)) ? c : '_');
}

} // namespace

void appendSanitizedIdentifier(std::string &destination, std::string_view text) {
  if (text.empty()) {
    destination += "Void";
    return;
  }
  // Looks at the new text only, not at what the destination already holds: "7" appended to "List_"
  // gives "List__7".
  if (isAsciiDigit(static_cast<unsigned char>(text.front()))) destination.push_back('_');
  appendMappedBytes(destination, text);
}

std::string sanitizeIdentifier(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 1);
  appendSanitizedIdentifier(result, text);
  return result;
}

std::string sanitizeSymbolText(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  appendMappedBytes(result, text);
  return result;
}

std::string sanitizeModuleIdentifier(std::string_view text) {
  // Must come before front(), which is undefined on an empty view.
  if (text.empty()) return "unit";
  std::string result;
  result.reserve(text.size() + 1);
  if (isAsciiDigit(static_cast<unsigned char>(text.front()))) result.push_back('_');
  appendMappedBytes(result, text);
  return result;
}

std::string globalSymbolName(std::string_view name, std::string_view sourcePath) {
  std::string symbol = "@global_";
  if (!sourcePath.empty()) {
    appendMappedBytes(symbol, sourcePath);
    symbol += '_';
  }
  // The name goes in byte for byte, unlike the path: "src/a.b" and "x" give "@global_src_a_b_x".
  symbol.append(name);
  return symbol;
}

std::string duplicateSuffix(std::uint64_t overloadIndex) {
  return overloadIndex >= 2 ? "__dup" + std::to_string(overloadIndex) : std::string();
}

std::string operatorWord(std::string_view symbol) {
  // The 29 words of the operator table, and words of their own for the
  // operators whose character form would collide.
  static const std::unordered_map<std::string_view, std::string_view> kWords = {
      {"[]", "index"},       {"[]=", "index_eq"},   {"+", "plus"},        {"-", "minus"},
      {"*", "mul"},          {"/", "div"},          {"//", "idiv"},       {"%", "mod"},
      {"**", "pow"},         {"@", "matmul"},       {"==", "eq"},         {"!=", "ne"},
      {"<", "lt"},           {"<=", "le"},          {">", "gt"},          {">=", "ge"},
      {"&&", "and"},         {"||", "or"},          {"!", "not"},         {"+=", "plus_eq"},
      {"-=", "minus_eq"},    {"*=", "mul_eq"},      {"/=", "div_eq"},     {"//=", "idiv_eq"},
      {"%=", "mod_eq"},      {"**=", "pow_eq"},     {"@=", "matmul_eq"},  {"++", "inc"},
      {"--", "dec"},         {"&", "bitand"},       {"|", "bitor"},       {"^", "bitxor"},
      {"~", "bitnot"},       {"<<", "shl"},         {">>", "shr"},        {"&=", "bitand_eq"},
      {"|=", "bitor_eq"},    {"^=", "bitxor_eq"},   {"<<=", "shl_eq"},    {">>=", "shr_eq"},
      {"=~", "match"},
  };
  // A symbol without a word, such as "<=>", falls through to the byte mapping and becomes "___".
  if (auto it = kWords.find(symbol); it != kWords.end()) return std::string(it->second);
  if (symbol.empty()) return "op";
  std::string word;
  appendMappedBytes(word, symbol);
  return word;
}

std::string operatorMethodName(std::string_view name) {
  // The prefix is 8 bytes long, so substr(8) is the bare symbol: "operator[]=" gives
  // "operator_index_eq", and "operator" alone gives "operator_op".
  if (name.size() < 8 || !name.starts_with("operator")) return std::string(name);
  return "operator_" + operatorWord(name.substr(8));
}

} // namespace zolv::compiler
