/*
 * Turns tokens into text lines of kind, quoted text, line and column. Token lines and the closing
 * error line share one builder and so one shape. Writing pulls tokens until the tokenizer returns
 * an empty pointer or throws.
 */
#include "compiler/syntax/TokenDump.h"

#include "compiler/base/CompilerException.h"
#include "compiler/syntax/Tokenizer.h"

#include <ostream>

namespace zolv::compiler {

namespace {

void appendQuoted(std::string &out, std::string_view text) {
  static constexpr char hexDigits[] = "0123456789ABCDEF";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
    case '\\':
      out += "\\\\";
      break;
    case '"':
      out += "\\\"";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      // Testing the unsigned byte keeps bytes from 0x80 up out of this branch where char is
      // signed, so UTF-8 text passes unchanged; 0x1B becomes \x1B.
      if (byte < 0x20 || byte == 0x7F) {
        out += "\\x";
        out += hexDigits[byte >> 4];
        out += hexDigits[byte & 0xF];
      } else {
        out += c;
      }
    }
  }
  out += '"';
}

std::string dumpLine(std::string_view kind, std::string_view text, std::int32_t line, std::int32_t column) {
  std::string out(kind);
  out += ' ';
  appendQuoted(out, text);
  out += ' ';
  out += std::to_string(line);
  out += ' ';
  out += std::to_string(column);
  return out;
}

} // namespace

std::string formatTokenDumpLine(const Token &token) {
  return dumpLine(tokenTypeName(token.type), token.text, token.line, token.column);
}

bool writeTokenDump(Tokenizer &tokenizer, std::ostream &out) {
  try {
    while (TokenPtr token = tokenizer.nextToken()) out << formatTokenDumpLine(*token) << '\n';
    return true;
  } catch (const CompilerException &error) {
    // Lines already written stay in the output; exceptions of other types reach the caller.
    out << dumpLine("ERROR", error.message(), error.line(), error.column()) << '\n';
    return false;
  }
}

} // namespace zolv::compiler
