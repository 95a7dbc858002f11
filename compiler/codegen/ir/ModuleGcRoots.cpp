// GC-root registration, validation and rendering of a zir::Module.
#include "compiler/codegen/ir/IrLineScanning.h"
#include "compiler/codegen/ir/Module.h"

#include <string>

namespace zolv::compiler::zir {

namespace gcroots {

constexpr std::string_view kRegistrationSymbol = "@Zolv_gcRegisterJitRootSlot";
constexpr std::string_view kRegistrationDeclaration = "declare void @Zolv_gcRegisterJitRootSlot(i8**)";

bool isObjectValueType(std::string_view type) { return type == "i8*" || type == "ptr"; }
bool isObjectSlotType(std::string_view type) { return type == "i8**" || type == "ptr"; }

// Where " volatile" goes in a store line: after "store", or after "store
// atomic" (the order the IR grammar wants); npos when there is no "store".
std::size_t volatileInsertionPoint(const InstructionRecord &record) {
  const std::string_view text = record.text;
  // The size test comes first because size() - 5 is unsigned and would wrap for a shorter text.
  if (text.size() < 5 || record.indent > text.size() - 5) return std::string::npos;
  const std::size_t store = text.find("store", record.indent);
  if (store == std::string::npos) return std::string::npos;
  std::size_t after = store + 5;
  const std::size_t word = skipSpacesAndTabs(text, after);
  // The position is right after the word, before its blank: "store i8* %v" gives 5 and becomes
  // "store volatile i8* %v"; "store atomic i8* %v" gives 12.
  if (startsWithWord(text, word, "atomic")) after = word + 6;
  return after;
}

// Id 0 matches no name, and an id outside the symbol table gives false, so callers need no check
// of their own.
bool isNamed(const Module &module, std::int32_t symbol, std::string_view name) {
  return symbol > 0 && static_cast<std::size_t>(symbol) < module.symbols.size() &&
         module.symbols[static_cast<std::size_t>(symbol)].name == name;
}

// Rebuilds the module's record list: registers global root slots, marks other object stores
// volatile and moves fixed allocas up to the entry label. Records are moved out of the module into
// rewritten_, so questions about the whole module have to be answered before the first move.
class GcRootRewriter {
public:
  explicit GcRootRewriter(Module &module) : module_(module) {
    const std::size_t n = module.instructions.size();
    rewritten_.reserve(n + n / 32);
  }

  // Writes one record, preceded by a registration call when it stores an object into a global root
  // slot. For "store i8* %v, i8** @global.x" the output is "call void
  // @Zolv_gcRegisterJitRootSlot(i8** @global.x)" and then the store unchanged; an object store to
  // another slot becomes volatile instead.
  void rewriteStore(InstructionRecord record) {
    if (isObjectStore(record)) {
      const Operand &slot = record.operands[1];
      if (isGlobalRootSlot(slot.symbol)) {
        std::string call(record.indent, ' ');
        call.append("call void @Zolv_gcRegisterJitRootSlot(i8** ").append(slot.text).append(")");
        rewritten_.push_back(module_.parseLine(call));
      } else if (!record.isVolatile) {
        if (const std::size_t at = volatileInsertionPoint(record); at != std::string::npos) {
          std::string text(record.text);
          text.insert(at, " volatile");
          // The edited line is a local string, so the record takes what the module stores; the
          // flag is set with it to keep record and text in agreement.
          record.text = module_.storeText(text);
          record.isVolatile = true;
        }
      }
    }
    rewritten_.push_back(std::move(record));
  }

  void run() {
    std::vector<InstructionRecord> &records = module_.instructions;
    const std::size_t n = records.size();
    // Whether a registration call will be written and needs a declaration:
    // it then goes right after the first empty line outside a function body,
    // or first when there is none, placed while the records are moved.
    const bool declare = registersAnySlot() && !declaresRegistration();
    // With nothing to declare this is n, an index the loop does not reach, so no declaration is
    // written.
    const std::size_t emptyLine = declare ? firstModuleLevelEmptyLine() : n;
    if (declare && emptyLine == n) rewritten_.push_back(module_.parseLine(kRegistrationDeclaration));
    std::size_t i = 0;
    while (i < n) {
      if (records[i].kind != IrLineKind::Define) {
        rewriteStore(std::move(records[i]));
        if (i == emptyLine) rewritten_.push_back(module_.parseLine(kRegistrationDeclaration));
        ++i;
        continue;
      }
      // A function without an end record runs to the last record.
      std::size_t end = n;
      for (std::size_t k = i + 1; k < n; ++k) {
        if (records[k].kind == IrLineKind::FunctionEnd) {
          end = k + 1;
          break;
        }
      }
      // Decided before any record moves.
      hoistable_.clear();
      // While this is npos there is no label named "entry", and the function's lines keep their
      // order.
      std::size_t entry = std::string::npos;
      for (std::size_t k = i; k < end; ++k) {
        if (isHoistable(records[k])) hoistable_.push_back(k);
        if (records[k].kind == IrLineKind::Label && isNamed(module_, records[k].resultSymbol, "entry")) entry = k;
      }
      std::size_t nextHoisted = 0;
      // Indices in hoistable_ ascend, so one cursor is enough to skip them where they stood.
      // Records define, entry, a, alloca x, b, alloca y come out as define, entry, alloca x,
      // alloca y, a, b.
      for (std::size_t k = i; k < end; ++k) {
        if (entry != std::string::npos && nextHoisted < hoistable_.size() && hoistable_[nextHoisted] == k) {
          ++nextHoisted;
          continue;
        }
        rewriteStore(std::move(records[k]));
        if (k == entry)
          for (std::size_t h : hoistable_) rewriteStore(std::move(records[h]));
      }
      i = end;
    }
    records = std::move(rewritten_);
  }

private:
  // Fixed allocas, and the lines of the function's pending-word address
  // (emitPendingWordAddress), which depend on nothing but each other.
  static bool isHoistable(const InstructionRecord &record) {
    // LLVM treats a fixed alloca in the entry block as part of the frame, while one inside a loop
    // takes new stack on each pass. An alloca with a count operand stays put, since its count may
    // be computed after the entry label.
    if (record.kind == IrLineKind::Alloca) return !record.hasCountOperand;
    const std::string_view text = record.text;
    return record.indent < text.size() && text.substr(record.indent).starts_with("%pending_word");
  }

  // Finishing rewrites before it validates, so an id out of range has to be tolerated here: it
  // gives an empty name, which matches no pointer type.
  std::string_view typeName(std::int32_t id) const {
    return id >= 0 && static_cast<std::size_t>(id) < module_.types.size() ? std::string_view(module_.types[id])
                                                                           : std::string_view();
  }

  bool isGlobalRootSlot(std::int32_t symbol) const {
    if (symbol <= 0 || static_cast<std::size_t>(symbol) >= module_.symbols.size()) return false;
    const SymbolRecord &record = module_.symbols[static_cast<std::size_t>(symbol)];
    return record.kind == IrSymbolKind::Global && record.name.starts_with("@global");
  }

  bool isObjectStore(const InstructionRecord &record) const {
    return record.kind == IrLineKind::Store && record.operands.size() >= 2 &&
           isObjectValueType(typeName(record.operands[0].type)) && isObjectSlotType(typeName(record.operands[1].type));
  }

  bool registersAnySlot() const {
    for (const InstructionRecord &record : module_.instructions)
      if (isObjectStore(record) && isGlobalRootSlot(record.operands[1].symbol)) return true;
    return false;
  }

  bool declaresRegistration() const {
    for (const InstructionRecord &record : module_.instructions)
      if (isNamed(module_, record.resultSymbol, kRegistrationSymbol)) return true;
    return false;
  }

  // Index of the first empty record outside a function body; the record count
  // when there is none.
  std::size_t firstModuleLevelEmptyLine() const {
    const std::vector<InstructionRecord> &records = module_.instructions;
    bool insideFunction = false;
    for (std::size_t k = 0; k < records.size(); ++k) {
      if (records[k].kind == IrLineKind::Define) insideFunction = true;
      else if (records[k].kind == IrLineKind::FunctionEnd) insideFunction = false;
      else if (!insideFunction && records[k].text.empty()) return k;
    }
    return records.size();
  }

  Module &module_;
  std::vector<InstructionRecord> rewritten_;
  std::vector<std::size_t> hoistable_;
};

// Compares spellings: "i8**" points to "i8*". The size test comes first and fails for an empty
// pointer, so back() has a character to read.
bool isPointerTo(std::string_view pointer, std::string_view pointee) {
  return pointer.size() == pointee.size() + 1 && pointer.back() == '*' && pointer.substr(0, pointee.size()) == pointee;
}

}  // namespace gcroots

// Run it once per module: a store to a global root slot stays recognisable, so a second run writes
// another registration call before it.
void Module::registerGcRoots() { gcroots::GcRootRewriter(*this).run(); }

// Gathers messages without changing the module; an empty result means no fault was found. Type id
// 0 is exempt from the alloca and store checks. Those checks test the ids again because a report
// does not end the work on a record, and types is indexed with them.
std::vector<std::string> Module::validate() const {
  std::vector<std::string> messages;
  const std::size_t typeCount = types.size();
  const std::size_t symbolCount = symbols.size();
  auto validType = [&](std::int32_t id) { return id >= 0 && static_cast<std::size_t>(id) < typeCount; };
  auto validSymbol = [&](std::int32_t id) { return id >= 0 && static_cast<std::size_t>(id) < symbolCount; };

  for (std::size_t i = 0; i < instructions.size(); ++i) {
    const InstructionRecord &record = instructions[i];
    auto report = [&](std::string_view suffix) {
      messages.push_back("instruction " + std::to_string(i) + std::string(suffix));
    };
    if (!validType(record.resultType)) report(" references an invalid result type");
    if (!validSymbol(record.resultSymbol)) report(" references an invalid result symbol");
    for (const Operand &operand : record.operands) {
      if (!validType(operand.type)) {
        report(" references an invalid operand type");
        break;
      }
      if (!validSymbol(operand.symbol)) {
        report(" references an invalid operand symbol");
        break;
      }
    }
    if (record.kind == IrLineKind::Alloca && !record.operands.empty() && record.resultType != 0 &&
        record.operands[0].type != 0 && validType(record.resultType) && validType(record.operands[0].type) &&
        !gcroots::isPointerTo(types[record.resultType], types[record.operands[0].type]))
      report(" has an inconsistent alloca result type");
    if (record.kind == IrLineKind::Store && record.operands.size() >= 2 && record.operands[0].type != 0 &&
        record.operands[1].type != 0 && validType(record.operands[0].type) && validType(record.operands[1].type)) {
      const std::string &pointer = types[record.operands[1].type];
      // An opaque "ptr" slot takes a value of any type.
      if (pointer != "ptr" && !gcroots::isPointerTo(pointer, types[record.operands[0].type]))
        report(" stores through an incompatible pointer type");
    }
  }
  return messages;
}

std::size_t Module::renderedSize() const {
  std::size_t length = endsWithNewline ? 1 : 0;
  // Counts one break per record and then takes the last one back: "ab" and "c" with a final
  // newline give 1 + 3 + 2 - 1 = 5. Without records nothing is subtracted, as 0 - 1 would wrap.
  for (const InstructionRecord &record : instructions) length += record.text.size() + 1;
  return instructions.empty() ? length : length - 1;
}

std::string Module::render(std::size_t spareBytes) const {
  std::string text;
  // Reserving the full size plus spareBytes lets the caller append that much more without a
  // reallocation.
  text.reserve(renderedSize() + spareBytes);
  for (std::size_t i = 0; i < instructions.size(); ++i) {
    if (i > 0) text.push_back('\n');
    text.append(instructions[i].text);
  }
  if (endsWithNewline) text.push_back('\n');
  return text;
}

}  // namespace zolv::compiler::zir
