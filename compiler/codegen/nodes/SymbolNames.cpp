#include "compiler/codegen/nodes/SymbolNames.h"

namespace zolv::compiler {

namespace {

// The C locale's classification on the unsigned byte value.
bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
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
  if (text.empty()) return "unit";
  std::string result;
  result.reserve(text.size() + 1);
  if (isAsciiDigit(static_cast<unsigned char>(text.front()))) result.push_back('_');
  appendMappedBytes(result, text);
  return result;
}

} // namespace zolv::compiler
