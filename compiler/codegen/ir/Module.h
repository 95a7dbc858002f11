// zir::Module: one module of IR text held as one record per line, with the
// tables of the IR type names and symbols the records refer to. The line
// parser recognises only what GC-root registration, validation and rendering
// need; every other line is kept verbatim as a record of kind Other, so
// render(fromText(t)) == t for every text t.
#pragma once

#include <cstdint>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zolv::compiler::zir {

enum class IrSymbolKind : std::int32_t { None = 0, Local = 1, Global = 2, Label = 3 };

enum class IrLineKind : std::int32_t {
  Other = 0,
  ModuleLevel = 1,
  Define = 2,
  FunctionEnd = 3,
  Label = 4,
  Alloca = 5,
  Load = 6,
  Store = 7,
  Call = 8,
  Return = 9,
  Terminator = 10,
  Phi = 11,
  Compare = 12,
  Cast = 13,
  BinaryOp = 14,
};

struct SymbolRecord {
  IrSymbolKind kind = IrSymbolKind::None;
  std::string name;  // with its sigil ("%", "@"); labels without one
};

struct Operand {
  std::int32_t type = 0;    // type id
  std::int32_t symbol = 0;  // symbol id; 0 when the value begins with no symbol
  std::string_view text;    // the value as written, a view into its line
};

// The operands of one record: at most two (a store's value and slot), kept
// inline so a record costs no allocation beyond its texts.
class OperandList {
public:
  static constexpr std::size_t kCapacity = 2;
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  Operand &operator[](std::size_t index) { return items_[index]; }
  const Operand &operator[](std::size_t index) const { return items_[index]; }
  const Operand *begin() const { return items_; }
  const Operand *end() const { return items_ + count_; }
  // Ignored beyond the capacity; the parser never adds more.
  void push_back(Operand operand) {
    if (count_ < kCapacity) items_[count_++] = std::move(operand);
  }

private:
  Operand items_[kCapacity];
  std::uint8_t count_ = 0;
};

struct InstructionRecord {
  IrLineKind kind = IrLineKind::Other;
  std::int32_t resultType = 0;
  std::int32_t resultSymbol = 0;
  OperandList operands;           // Alloca, Store and Call only
  std::string_view text;          // the whole line, indentation included; owned by the module
  std::uint64_t indent = 0;       // leading spaces and tabs
  bool isVolatile = false;
  bool hasCountOperand = false;   // an alloca with an element count: never moved
};
// Records own no memory (their texts live in the module), so growing and
// rewriting the record list copies plain bytes.
static_assert(std::is_trivially_copyable_v<InstructionRecord>);

// Append-only storage for the text of a module's lines. Stored text never
// moves, so records hold views into it. A copy shares the blocks written so
// far (they are never written again) and starts a block of its own for what
// it stores later.
class TextArena {
public:
  TextArena() = default;
  TextArena(const TextArena &other) : blocks_(other.blocks_) {}
  TextArena &operator=(const TextArena &other) {
    if (this != &other) {
      blocks_ = other.blocks_;
      cursor_ = nullptr;
      remaining_ = 0;
    }
    return *this;
  }
  TextArena(TextArena &&other) noexcept
      : blocks_(std::move(other.blocks_)), cursor_(other.cursor_), remaining_(other.remaining_) {
    other.cursor_ = nullptr;
    other.remaining_ = 0;
  }
  TextArena &operator=(TextArena &&other) noexcept {
    if (this != &other) {
      blocks_ = std::move(other.blocks_);
      cursor_ = other.cursor_;
      remaining_ = other.remaining_;
      other.cursor_ = nullptr;
      other.remaining_ = 0;
    }
    return *this;
  }

  // A lasting copy of the text.
  std::string_view store(std::string_view text);

private:
  // Below the allocator's mmap threshold, so freed blocks are reused from the heap.
  static constexpr std::size_t kBlockSize = 60 * 1024;
  std::vector<std::shared_ptr<char[]>> blocks_;
  char *cursor_ = nullptr;
  std::size_t remaining_ = 0;
};

// Type ids fixed at construction.
inline constexpr std::int32_t kPredefinedTypeCount = 17;
inline constexpr std::int32_t kTypeI8Ptr = 10;
inline constexpr std::int32_t kTypeI8PtrPtr = 11;

class Module {
public:
  Module();

  // The id of a type name (IR blanks trimmed); 0 for the empty text.
  std::int32_t internType(std::string_view text);
  // The id of a name of a kind; 0 for the empty name.
  std::int32_t internSymbol(IrSymbolKind kind, std::string_view name);
  // One line (without its line break) as a record; adds types and symbols.
  // The line is copied into the module's text storage.
  InstructionRecord parseLine(std::string_view line);
  void addInstructionLine(std::string_view line);
  // One record per '\n'-separated line, in order.
  static Module fromText(std::string_view text);

  // Moves each function's allocas (without a count clause) after its "entry"
  // label and turns every store of an object pointer into a pointer slot into
  // a GC-safe one: a registration call before a store into an "@global..."
  // slot, "volatile" for any other slot. Typed ("i8*"/"i8**") and opaque
  // ("ptr") spellings are treated alike. Run once per module.
  void registerGcRoots();
  // "instruction " + index + a fault, in record order; empty for a sound module.
  std::vector<std::string> validate() const;
  // The text, in a string with room for `spareBytes` more (what the
  // finishing appends then goes in without a copy of the whole).
  std::string render(std::size_t spareBytes = 0) const;
  // The length of the rendered text.
  std::size_t renderedSize() const;
  // A copy of the text that lives as long as the module (and its copies).
  std::string_view storeText(std::string_view text) { return texts_.store(text); }

  std::vector<std::string> types;
  std::vector<SymbolRecord> symbols;
  std::vector<InstructionRecord> instructions;
  bool endsWithNewline = false;

private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  using IdMap = std::unordered_map<std::string, std::int32_t, TextHash, std::equal_to<>>;

  InstructionRecord parseStoredLine(std::string_view text);
  void addOperand(InstructionRecord &record, std::string_view type, std::string_view value);
  void parseStore(InstructionRecord &record, std::string_view rest, std::size_t cursor);
  void parseAlloca(InstructionRecord &record, std::string_view rest, std::size_t cursor, std::string_view resultName);

  std::string pointerTypeBuffer_;  // reused to name an alloca's result type
  TextArena texts_;
  IdMap typeIds_;
  IdMap symbolIds_[4];
};

}  // namespace zolv::compiler::zir
