/*
 * Turns text written to a stream into module records, one per line. Writes of any size go through
 * splitIntoLines, which keeps an unfinished line for the next write, and addLine sorts the whole
 * lines: declarations and string constants are held back, the others are added at once and their
 * '@' names noted. Finishing adds the held lines whose names were referenced, so they come after
 * the lines added before it. The module is complete only after finish, which the destructor runs
 * if the writer did not.
 */
#include "compiler/codegen/ir/ModuleOutputStream.h"

#include "compiler/codegen/ir/IrLineScanning.h"
#include "compiler/codegen/ir/Module.h"

#include <algorithm>
#include <cstring>

namespace zolv::compiler::zir {

namespace outputstream {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t skipDigits(std::string_view text, std::size_t position) {
  while (position < text.size() && isDigit(text[position])) ++position;
  return position;
}

}  // namespace outputstream

// Returns the name with its '@', as a view into line, or an empty view when the line is no
// declaration to hold back. "@x = external global i64" gives an empty view, since among variables
// only external constants are matched.
std::string_view declaredSymbolName(std::string_view line) {
  line = trimIrSpace(line);
  if (line.starts_with('@')) {
    // A runtime variable: "@name = external constant TYPE".
    const std::string_view symbol = symbolAt(line, 0);
    if (!symbol.empty() && line.substr(symbol.size()).starts_with(" = external constant ")) return symbol;
    return {};
  }
  if (line.size() < 7 || !startsWithWord(line, 0, "declare")) return {};
  const std::size_t at = line.find('@');
  if (at == std::string_view::npos) return {};
  return symbolAt(line, at);
}

// Matches one exact spelling with no leading blanks: @.str12 = internal constant [3 x i8] c"ab\00"
// gives "@.str12". A line that differs from it is handled as an ordinary one.
std::string_view stringConstantName(std::string_view line) {
  using outputstream::skipDigits;
  constexpr std::string_view kPrefix = "@.str";
  constexpr std::string_view kMiddle = " = internal constant [";
  constexpr std::string_view kArray = " x i8] c\"";
  if (!line.starts_with(kPrefix)) return {};
  const std::size_t nameEnd = skipDigits(line, kPrefix.size());
  if (nameEnd == kPrefix.size()) return {};
  if (line.substr(nameEnd, kMiddle.size()) != kMiddle) return {};
  const std::size_t lengthStart = nameEnd + kMiddle.size();
  const std::size_t lengthEnd = skipDigits(line, lengthStart);
  if (lengthEnd == lengthStart || line.substr(lengthEnd, kArray.size()) != kArray) return {};
  const std::size_t bodyStart = lengthEnd + kArray.size();
  // At least one character after the opening quote; the line ends with the
  // only other quote.
  if (line.size() <= bodyStart || line.back() != '"') return {};
  if (line.find('"', bodyStart) != line.size() - 1) return {};
  return line.substr(0, nameEnd);
}

ModuleOutputStream::Buffer::Buffer(Module &module) : module_(module) {
  partialLine_.reserve(256);
  indentedLine_.reserve(256);
  declarationLines_.reserve(128);
  deferredDeclarations_.reserve(512);
  referencedSymbols_.reserve(128);
  module_.instructions.reserve(std::max<std::size_t>(module_.instructions.capacity(), 256));
}

ModuleOutputStream::Buffer::~Buffer() = default;

// The constructor sets up no put area, so characters written singly arrive here. The 0 returned
// for eof differs from eof and therefore reports success.
std::streambuf::int_type ModuleOutputStream::Buffer::overflow(int_type character) {
  if (traits_type::eq_int_type(character, traits_type::eof())) return 0;
  const char c = traits_type::to_char_type(character);
  splitIntoLines(&c, 1);
  return character;
}

std::streamsize ModuleOutputStream::Buffer::xsputn(const char *characters, std::streamsize count) {
  if (count > 0) splitIntoLines(characters, static_cast<std::size_t>(count));
  return count;
}

// Given "ab\ncd", it adds the line "ab" and leaves "cd" in partialLine_ for the next write or for
// finish. endsWithNewline follows the last character received.
void ModuleOutputStream::Buffer::splitIntoLines(const char *characters, std::size_t count) {
  while (count > 0) {
    const void *found = std::memchr(characters, '\n', count);
    if (found == nullptr) {
      partialLine_.append(characters, count);
      module_.endsWithNewline = false;
      return;
    }
    const std::size_t length = static_cast<std::size_t>(static_cast<const char *>(found) - characters);
    if (partialLine_.empty()) {
      addLine(std::string_view(characters, length));
    } else {
      partialLine_.append(characters, length);
      addLine(partialLine_);
      partialLine_.clear();  // keeps its capacity for the next line
    }
    module_.endsWithNewline = true;
    characters += length + 1;
    count -= length + 1;
  }
}

void ModuleOutputStream::Buffer::appendLine(std::string line) { appendWholeLine(line); }

void ModuleOutputStream::Buffer::appendIndentedLine(std::string_view line) {
  indentedLine_.assign(4, ' ');
  indentedLine_.append(line);
  appendWholeLine(indentedLine_);
}

// A pending partial line is joined in front of this one, and a line holding breaks is split; both
// need the general path.
void ModuleOutputStream::Buffer::appendWholeLine(std::string_view line) {
  if (partialLine_.empty() && line.find('\n') == std::string_view::npos) {
    addLine(line);
    module_.endsWithNewline = true;
    return;
  }
  splitIntoLines(line.data(), line.size());
  splitIntoLines("\n", 1);
}

// Keeps a view, not a copy: the characters must stay valid until finish.
void ModuleOutputStream::Buffer::deferDeclaration(std::string_view line) { deferredDeclarations_.push_back(line); }

// Held lines return before the '@' scan, so a name mentioned just in a declaration does not count
// as referenced.
void ModuleOutputStream::Buffer::addLine(std::string_view line) {
  if (!declaredSymbolName(line).empty()) {
    declarationLines_.emplace_back(line);
    return;
  }
  if (!stringConstantName(line).empty()) {
    constantLines_.emplace_back(line);
    return;
  }
  const std::string_view text = line;
  // A function the module defines needs no declaration of its own (a call
  // may have declared it before its definition was written).
  if (startsWithWord(trimIrSpace(text), 0, "define")) {
    const std::size_t at = text.find('@');
    if (const std::string_view symbol = at == std::string_view::npos ? std::string_view() : symbolAt(text, at);
        !symbol.empty())
      definedSymbols_.emplace(symbol);
  }
  std::size_t position = text.find('@');
  while (position != std::string_view::npos) {
    const std::string_view symbol = symbolAt(text, position);
    if (!symbol.empty()) {
      if (!referencedSymbols_.contains(symbol)) referencedSymbols_.emplace(symbol);
      position = text.find('@', position + symbol.size());
    } else {
      // An '@' without a readable name is stepped over by one character, so the scan goes on.
      position = text.find('@', position + 1);
    }
  }
  module_.addInstructionLine(line);
}

// Adds records directly, since addLine would hold these lines back again. Of several declarations
// for one name the first wins, with those written to the stream ahead of deferred ones, and a name
// the module defines gets none.
void ModuleOutputStream::Buffer::flushDeferredLines() {
  std::unordered_set<std::string> emitted;
  emitted.reserve(declarationLines_.size() + deferredDeclarations_.size());
  auto admit = [&](std::string_view line) {
    const std::string_view name = declaredSymbolName(line);
    if (name.empty() || !referencedSymbols_.contains(name) || definedSymbols_.contains(name)) return false;
    return emitted.emplace(name).second;
  };
  for (std::string &line : declarationLines_)
    if (admit(line)) module_.addInstructionLine(line);
  for (std::string_view line : deferredDeclarations_)
    if (admit(line)) module_.addInstructionLine(line);
  declarationLines_.clear();
  deferredDeclarations_.clear();
  for (std::string &line : constantLines_)
    if (referencedSymbols_.contains(stringConstantName(line))) module_.addInstructionLine(line);
  constantLines_.clear();
}

void ModuleOutputStream::Buffer::finish() {
  if (finished_) return;
  // Set before the work, so a finish that threw is not repeated by the destructor.
  finished_ = true;
  if (!partialLine_.empty()) {
    addLine(partialLine_);
    partialLine_.clear();
    module_.endsWithNewline = false;
  }
  flushDeferredLines();
}

// The base is built before buffer_, so it starts with no buffer; rdbuf then attaches it and clears
// the error state that a null buffer sets.
ModuleOutputStream::ModuleOutputStream(Module &module) : std::ostream(nullptr), buffer_(module) {
  rdbuf(&buffer_);
}

// A stream given up on (an error left its writer early) must not throw from
// here: finishing needs memory, and the error in flight is often the lack of
// it. The module of such a stream is never used, so a failure is dropped;
// writers that keep their module call finish() themselves.
ModuleOutputStream::~ModuleOutputStream() {
  try {
    buffer_.finish();
  } catch (...) {
  }
}

// Unlike the destructor, this lets exceptions from finishing reach the caller.
void ModuleOutputStream::finish() {
  flush();
  buffer_.finish();
}

}  // namespace zolv::compiler::zir
