/*
 * Turns the text of an IR module into one record per line, with types and symbols interned into id
 * tables that the records refer to. Line text is first copied into the arena, then parsed, so the
 * views kept in records and operands point at storage the module owns. The parser tests the shape
 * of a line first (define, closing brace, label, module level), then its opcode, and fills in just
 * the fields which that kind uses. Id 0 means "no type" or "no symbol" throughout. A line that
 * matches nothing still yields a record with its full text.
 */
#include "compiler/codegen/ir/Module.h"

#include "compiler/codegen/ir/IrLineScanning.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zolv::compiler::zir {

namespace moduleparse {

// The position of a name is its type id, because the Module constructor copies this table into
// `types` first. The order must therefore agree with the numbers in predefinedTypeId and with the
// kType constants: "i8*" stands at index 10, which is kTypeI8Ptr. Index 0 is the empty name.
constexpr std::array<std::string_view, kPredefinedTypeCount> kPredefinedTypes = {
    "",    "void",   "i1",  "i8",   "i16",  "i32",  "i64",   "i128",   "float",
    "double", "i8*", "i8**", "i16*", "i32*", "i64*", "float*", "double*",
};

// Id of a predefined type name, or -1; compares characters before any hash.
std::int32_t predefinedTypeId(std::string_view text) {
  // Switching on the length leaves at most five comparisons for a name. A result of -1 sends
  // internType on to its hash map, so a name added to the table but not here would get a second id
  // there.
  switch (text.size()) {
  case 2:
    if (text == "i1") return 2;
    if (text == "i8") return 3;
    return -1;
  case 3:
    if (text == "i16") return 4;
    if (text == "i32") return 5;
    if (text == "i64") return 6;
    if (text == "i8*") return 10;
    return -1;
  case 4:
    if (text == "void") return 1;
    if (text == "i128") return 7;
    if (text == "i8**") return 11;
    if (text == "i16*") return 12;
    if (text == "i32*") return 13;
    if (text == "i64*") return 14;
    return -1;
  case 5:
    if (text == "float") return 8;
    return -1;
  case 6:
    if (text == "double") return 9;
    if (text == "float*") return 15;
    return -1;
  case 7:
    if (text == "double*") return 16;
    return -1;
  default:
    return -1;
  }
}

// The opcodes the parser classifies after the call test, by length first.
IrLineKind opcodeKind(std::string_view op) {
  // Opcodes not listed, such as getelementptr or select, fall through to Other, and
  // parseStoredLine then leaves their result type at 0.
  switch (op.size()) {
  case 2:
    if (op == "br") return IrLineKind::Terminator;
    if (op == "or") return IrLineKind::BinaryOp;
    break;
  case 3:
    if (op == "ret") return IrLineKind::Return;
    if (op == "phi") return IrLineKind::Phi;
    if (op == "add" || op == "sub" || op == "mul" || op == "and" || op == "xor" || op == "shl")
      return IrLineKind::BinaryOp;
    break;
  case 4:
    if (op == "icmp" || op == "fcmp") return IrLineKind::Compare;
    if (op == "zext" || op == "sext") return IrLineKind::Cast;
    if (op == "sdiv" || op == "udiv" || op == "srem" || op == "urem" || op == "fadd" || op == "fsub" ||
        op == "fmul" || op == "fdiv" || op == "frem" || op == "lshr" || op == "ashr")
      return IrLineKind::BinaryOp;
    break;
  case 5:
    if (op == "trunc" || op == "fpext") return IrLineKind::Cast;
    break;
  case 6:
    if (op == "switch") return IrLineKind::Terminator;
    if (op == "fptosi" || op == "fptoui" || op == "sitofp" || op == "uitofp") return IrLineKind::Cast;
    break;
  case 7:
    if (op == "bitcast" || op == "fptrunc") return IrLineKind::Cast;
    break;
  case 8:
    if (op == "inttoptr" || op == "ptrtoint") return IrLineKind::Cast;
    break;
  case 11:
    if (op == "unreachable") return IrLineKind::Terminator;
    break;
  default:
    break;
  }
  return IrLineKind::Other;
}

// The word must end at the end of the text, a blank or '(', so "define i32 @f()" matches "define"
// but "defined" does not. A text shorter than the word simply fails the comparison, since substr
// clamps its length.
bool beginsWithKeyword(std::string_view rest, std::string_view word) {
  if (rest.substr(0, word.size()) != word) return false;
  return rest.size() == word.size() || isIrBlank(rest[word.size()]) || rest[word.size()] == '(';
}

// True for a non-empty run of digits whose value fits in 64 bits; a sign, blank or type name makes
// it false.
bool isDecimalUint64(std::string_view text) {
  if (text.empty()) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so `value` cannot wrap. With 1844674407370955161 read so far, a
    // next digit of 5 still fits, while 6 makes the limit one lower and is refused.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

// Needs a non-empty symbol, since it reads the first character; addOperand checks that before
// calling. Whatever does not start with '%' counts as global.
IrSymbolKind kindOfSigil(std::string_view symbol) {
  return symbol.front() == '%' ? IrSymbolKind::Local : IrSymbolKind::Global;
}

// Skips the memory-order word of an atomic load or store ("atomic"), then
// "volatile"; both orders are accepted.
std::size_t skipAccessWords(std::string_view rest, std::size_t cursor, bool &isVolatile) {
  // Two passes are enough for one of each word. `isVolatile` is set but never cleared here, so the
  // caller's initial false remains when the word is absent.
  for (int i = 0; i < 2; ++i) {
    cursor = skipSpacesAndTabs(rest, cursor);
    if (startsWithWord(rest, cursor, "volatile")) {
      isVolatile = true;
      cursor += 8;
    } else if (startsWithWord(rest, cursor, "atomic")) {
      cursor += 6;
    }
  }
  return skipSpacesAndTabs(rest, cursor);
}

}  // namespace moduleparse

// Returns a view of the copied bytes that stays valid while some arena still shares the block.
// When the text does not fit, the rest of the current block is given up and a new one starts. A
// text longer than kBlockSize gets a block of exactly its own size, so the next non-empty store
// opens another. Empty text returns early and never reaches memcpy with a null pointer.
std::string_view TextArena::store(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > remaining_) {
    const std::size_t size = std::max(kBlockSize, text.size());
    blocks_.emplace_back(new char[size]);
    cursor_ = blocks_.back().get();
    remaining_ = size;
  }
  std::memcpy(cursor_, text.data(), text.size());
  const std::string_view stored(cursor_, text.size());
  cursor_ += text.size();
  remaining_ -= text.size();
  return stored;
}

// Fills the fixed ids before any parsing: types 0 to 16 come from the table, and symbol 0 is an
// empty record of kind None. The first type interned beyond the table therefore gets id 17 and the
// first symbol id 1.
Module::Module() {
  types.reserve(64);
  for (std::string_view name : moduleparse::kPredefinedTypes) types.emplace_back(name);
  symbols.push_back(SymbolRecord{});
}

std::int32_t Module::internType(std::string_view text) {
  text = trimIrSpace(text);
  if (text.empty()) return 0;
  // Predefined names are answered here and never enter `typeIds_`, which holds just the types
  // added later.
  if (const std::int32_t id = moduleparse::predefinedTypeId(text); id >= 0) return id;
  if (auto it = typeIds_.find(text); it != typeIds_.end()) return it->second;
  const auto id = static_cast<std::int32_t>(types.size());
  types.emplace_back(text);
  typeIds_.emplace(std::string(text), id);
  return id;
}

std::int32_t Module::internSymbol(IrSymbolKind kind, std::string_view name) {
  if (name.empty()) return 0;
  // Each kind has its own map, so a label and a local with the same spelling get different ids,
  // though both index the one `symbols` vector. The mask keeps the index within the four maps.
  IdMap &ids = symbolIds_[static_cast<std::size_t>(kind) & 3];
  if (auto it = ids.find(name); it != ids.end()) return it->second;
  const auto id = static_cast<std::int32_t>(symbols.size());
  symbols.push_back(SymbolRecord{kind, std::string(name)});
  ids.emplace(std::string(name), id);
  return id;
}

// `value` is kept as a view, not copied, so it must point into text that lives as long as the
// record. The symbol is looked for at the very start of the value; a constant such as 42 leaves
// symbol id 0.
void Module::addOperand(InstructionRecord &record, std::string_view type, std::string_view value) {
  Operand operand;
  operand.type = internType(type);
  operand.text = value;
  const std::string_view symbol = symbolAt(value, 0);
  if (!symbol.empty()) operand.symbol = internSymbol(moduleparse::kindOfSigil(symbol), symbol);
  record.operands.push_back(std::move(operand));
}

void Module::parseAlloca(InstructionRecord &record, std::string_view rest, std::size_t cursor,
                         std::string_view resultName) {
  record.kind = IrLineKind::Alloca;
  if (!resultName.empty()) record.resultSymbol = internSymbol(IrSymbolKind::Local, resultName);
  const std::string_view allocated = readOperandToken(rest, cursor);
  addOperand(record, allocated, {});
  // The result of an alloca is a pointer to the allocated type: "alloca i8*" gives "i8**", which
  // is predefined id 11. The member buffer keeps its capacity from one alloca to the next.
  pointerTypeBuffer_.assign(allocated).push_back('*');
  record.resultType = internType(pointerTypeBuffer_);
  cursor = skipSpacesAndTabs(rest, cursor);
  if (cursor >= rest.size() || rest[cursor] != ',') return;
  ++cursor;
  // Peeks at the first token after the comma with a separate cursor. An alignment or address space
  // clause is not an element count, so the record stays without the flag.
  std::size_t tokenCursor = cursor;
  const std::string_view clause = readOperandToken(rest, tokenCursor);
  if (clause == "align" || clause == "addrspace") return;
  const std::size_t clauseStart = tokenCursor - clause.size();
  const std::size_t comma = rest.find(',', clauseStart);
  const std::string_view count =
      trimIrSpace(rest.substr(clauseStart, comma == std::string_view::npos ? std::string_view::npos : comma - clauseStart));
  // The clause is taken with its type, so "alloca i8, i32 4" yields "i32 4", which is not plain
  // digits, and sets the flag. A bare decimal number does not.
  if (!moduleparse::isDecimalUint64(count)) record.hasCountOperand = true;
}

void Module::parseStore(InstructionRecord &record, std::string_view rest, std::size_t cursor) {
  record.kind = IrLineKind::Store;
  cursor = moduleparse::skipAccessWords(rest, cursor, record.isVolatile);
  const std::string_view valueType = readOperandToken(rest, cursor);
  const std::size_t valueStart = skipSpacesAndTabs(rest, cursor);
  if (valueType.empty()) return;

  // The pointer clause: ", " + value type + "* " (typed spelling), else an
  // opaque ", ptr " pointer.
  std::string pattern = ", ";
  pattern.append(valueType).append("* ");
  // Searches from the right so that commas inside the value are passed over. In "store i8* %v,
  // i8** %slot" the value type is "i8*", the pattern is ", i8** ", and the value between is "%v".
  // A match at or before the value's start would leave no value, so it is rejected. If neither
  // spelling is found, the record stays a Store without operands, which readers must allow for.
  std::size_t occurrence = rest.rfind(pattern);
  if (occurrence == std::string_view::npos || occurrence <= valueStart) {
    occurrence = rest.rfind(", ptr ");
    if (occurrence == std::string_view::npos || occurrence <= valueStart) return;
  }
  addOperand(record, valueType, trimIrSpace(rest.substr(valueStart, occurrence - valueStart)));
  std::size_t pointerCursor = occurrence + 1;
  const std::string_view pointerType = readOperandToken(rest, pointerCursor);
  const std::string_view remainder = trimIrSpace(rest.substr(skipSpacesAndTabs(rest, pointerCursor)));
  const std::string_view symbol = symbolAt(remainder, 0);
  // Operand 0 is the value and operand 1 the slot. Taking just the symbol drops what follows it,
  // such as ", align 8"; a pointer that does not begin with a symbol keeps its whole remaining
  // text.
  addOperand(record, pointerType, symbol.empty() ? remainder : symbol);
}

InstructionRecord Module::parseLine(std::string_view line) { return parseStoredLine(texts_.store(line)); }

// The text is already in the module's storage; operands view into it.
InstructionRecord Module::parseStoredLine(std::string_view text) {
  InstructionRecord record;
  record.text = text;

  std::size_t indent = 0;
  while (indent < text.size() && (text[indent] == ' ' || text[indent] == '\t')) ++indent;
  record.indent = indent;
  const std::string_view rest = text.substr(indent);
  // Blank lines and comments stop here as kind Other; `text` and `indent` are already set, so the
  // line is still kept whole.
  if (rest.empty() || rest.front() == ';') return record;

  if (rest.size() >= 6 && moduleparse::beginsWithKeyword(rest, "define")) {
    record.kind = IrLineKind::Define;
    if (const std::size_t at = rest.find('@'); at != std::string_view::npos) {
      record.resultSymbol = internSymbol(IrSymbolKind::Global, symbolAt(rest, at));
      record.resultType = internType(wordBefore(rest, at));
    }
    return record;
  }
  if (rest == "}") {
    record.kind = IrLineKind::FunctionEnd;
    return record;
  }
  // The colon must be the last character. Lines starting with '!' or '@' are left for the
  // module-level test below.
  if (rest.back() == ':' && rest.front() != '!' && rest.front() != '@') {
    const std::string_view name = trimIrSpace(rest.substr(0, rest.size() - 1));
    if (!name.empty()) {
      record.kind = IrLineKind::Label;
      record.resultSymbol = internSymbol(IrSymbolKind::Label, name);
    }
    return record;
  }
  if ((rest.size() >= 7 && moduleparse::beginsWithKeyword(rest, "declare")) || rest.front() == '@' ||
      rest.front() == '!' || (rest.size() >= 15 && rest.substr(0, 15) == "source_filename") ||
      rest.substr(0, 7) == "target ") {
    record.kind = IrLineKind::ModuleLevel;
    if (const std::size_t at = rest.find('@'); at != std::string_view::npos)
      record.resultSymbol = internSymbol(IrSymbolKind::Global, symbolAt(rest, at));
    return record;
  }

  // Result name and instruction start.
  std::string_view resultName;
  // `start` moves past "%name =" when there is one and otherwise stays 0. The name is passed on to
  // parseAlloca alone; other instructions record no result symbol.
  std::size_t start = 0;
  if (rest.front() == '%') {
    const std::string_view symbol = symbolAt(rest, 0);
    if (!symbol.empty() && symbol.size() < rest.size()) {
      const std::size_t after = skipSpacesAndTabs(rest, symbol.size());
      if (after < rest.size() && rest[after] == '=') {
        resultName = symbol;
        start = skipSpacesAndTabs(rest, after + 1);
      }
    }
  }
  const std::size_t opcodeStart = skipSpacesAndTabs(rest, start);
  std::size_t opcodeEnd = opcodeStart;
  while (opcodeEnd < rest.size() && !isIrBlank(rest[opcodeEnd])) ++opcodeEnd;
  const std::string_view opcode = rest.substr(opcodeStart, opcodeEnd - opcodeStart);

  // Alloca, store and load are settled before the search for "call ", so that text further along
  // such a line cannot turn it into a Call.
  if (opcode == "alloca") {
    parseAlloca(record, rest, opcodeEnd, resultName);
    return record;
  }
  if (opcode == "store") {
    parseStore(record, rest, opcodeEnd);
    return record;
  }
  if (opcode == "load") {
    record.kind = IrLineKind::Load;
    std::size_t cursor = moduleparse::skipAccessWords(rest, opcodeEnd, record.isVolatile);
    record.resultType = internType(readOperandToken(rest, cursor));
    return record;
  }
  if (rest.size() - start >= 5) {
    // A search is needed because the opcode may be a marker: in "%r = tail call i8* @f()" it is
    // "tail". The blank required before the match keeps a longer word ending in "call" from
    // counting. The word before '@' becomes the result type, here "i8*", and the callee becomes
    // operand 0 with type 0. With no '@' after the call, both are left unset.
    const std::size_t call = rest.find("call ", start);
    if (call != std::string_view::npos && (call == start || isIrBlank(rest[call - 1]))) {
      record.kind = IrLineKind::Call;
      if (const std::size_t at = rest.find('@', call + 5); at != std::string_view::npos) {
        record.resultType = internType(wordBefore(rest, at));
        addOperand(record, {}, symbolAt(rest, at));
      }
      return record;
    }
  }

  std::size_t cursor = opcodeEnd;
  record.kind = moduleparse::opcodeKind(opcode);
  switch (record.kind) {
  case IrLineKind::Phi:
  case IrLineKind::BinaryOp:
    record.resultType = internType(readOperandToken(rest, cursor));
    break;
  case IrLineKind::Compare:
    // A comparison yields i1 whatever it compares, so the operand type on the line is not read.
    record.resultType = internType("i1");
    break;
  case IrLineKind::Cast:
    // The result type of a cast follows " to ": "bitcast i8* %p to i32*" gives "i32*", id 13.
    if (const std::size_t to = rest.find(" to "); to != std::string_view::npos) {
      std::size_t typeCursor = to + 4;
      record.resultType = internType(readOperandToken(rest, typeCursor));
    }
    break;
  default:
    break;
  }
  return record;
}

void Module::addInstructionLine(std::string_view line) { instructions.push_back(parseLine(line)); }

Module Module::fromText(std::string_view text) {
  Module module;
  std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  // A last line without a line break still counts, so "a\nb" reserves two records and "a\n" one.
  if (!text.empty() && text.back() != '\n') ++lines;
  module.instructions.reserve(lines);
  // One copy of the whole text; every record views its line in it.
  const std::string_view stored = module.texts_.store(text);
  std::size_t begin = 0;
  while (begin < stored.size()) {
    const std::size_t end = stored.find('\n', begin);
    if (end == std::string_view::npos) {
      module.instructions.push_back(module.parseStoredLine(stored.substr(begin)));
      break;
    }
    module.instructions.push_back(module.parseStoredLine(stored.substr(begin, end - begin)));
    begin = end + 1;
  }
  // Since "a" and "a\n" both give one record, this flag is what tells them apart when the text is
  // rebuilt. Empty text gives no records and false.
  module.endsWithNewline = !text.empty() && text.back() == '\n';
  return module;
}

}  // namespace zolv::compiler::zir
