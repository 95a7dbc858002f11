/*
 * Cuts the text of an LLVM IR module into two or three texts to be compiled apart. splitUnitText
 * drives it: scanText turns the text into lines, entities and name maps, weighSharedHelperCalls
 * adjusts the sizes, repeatedFunctions marks code that may run many times, and each function is
 * then given a part. Local names used across parts are made hidden and declared where they are
 * needed. The scanners match text, so a form they do not know makes them return false and the
 * split is given up. Scanned names and lines are views into irText, which must outlive them.
 */
#include "compiler/jit/UnitTextParts.h"

#include "compiler/jit/SymbolFamilies.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <iterator>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zolv::compiler {

namespace unit_text_parts_detail {

using Text = std::string_view;

// The characters of an unquoted name in IR text (ASCII alone: a name with any
// other character is written quoted); tested inline, as the scan asks it of
// nearly every character of the text.
bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '$' || c == '-';
}

// The name of the global at `at` ('@'), quotes left out; `end` is set past
// it. Empty for a numbered global.
Text globalNameAt(Text line, std::size_t at, std::size_t &end) {
  std::size_t position = at + 1;
  if (position < line.size() && line[position] == '"') {
    const std::size_t close = line.find('"', position + 1);
    // A quote that never closes uses up the rest of the line, so a caller's search for the next
    // '@' ends.
    if (close == Text::npos) {
      end = line.size();
      return {};
    }
    end = close + 1;
    return line.substr(position + 1, close - position - 1);
  }
  while (position < line.size() && isNameCharacter(line[position])) ++position;
  end = position;
  const Text name = line.substr(at + 1, position - at - 1);
  if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0])) != 0 &&
      name.find_first_not_of("0123456789") == Text::npos) {
    return {};
  }
  return name;
}

// Whether the line names a numbered global ("@0").
bool namesNumberedGlobal(Text line) {
  for (std::size_t at = line.find('@'); at != Text::npos; at = line.find('@', at + 1)) {
    // The digit is checked first because globalNameAt also returns an empty name for an unclosed
    // quote, which is not a numbered global.
    if (at + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[at + 1])) != 0) {
      std::size_t end = 0;
      if (globalNameAt(line, at, end).empty()) return true;
    }
  }
  return false;
}

// The position after the bracket group or word that starts at `position`.
std::size_t endOfGroup(Text line, std::size_t position) {
  // One counter serves all four bracket kinds. From position 0, "[4 x i8] c" gives 8, just after
  // the bracket; "i32 0" gives 3, the space that ends the word. Stars after a closing bracket are
  // left to typeAt.
  int depth = 0;
  while (position < line.size()) {
    const char c = line[position];
    if (c == '[' || c == '{' || c == '<' || c == '(') {
      ++depth;
    } else if (c == ']' || c == '}' || c == '>' || c == ')') {
      --depth;
      if (depth == 0) return position + 1;
    } else if (depth == 0 && (c == ' ' || c == ',')) {
      return position;
    }
    ++position;
  }
  return position;
}

// The type written at `position`, with its pointer stars and a function
// type's parameters.
Text typeAt(Text line, std::size_t position) {
  std::size_t end = endOfGroup(line, position);
  while (true) {
    while (end < line.size() && line[end] == '*') ++end;
    // A space and '(' after a type start a function type's parameters. "i32 (i8*)* null" is read
    // as "i32", then "(i8*)", then the star, giving "i32 (i8*)*"; the loop goes round again
    // because stars or more parameters may follow.
    if (end + 1 < line.size() && line[end] == ' ' && line[end + 1] == '(') {
      end = endOfGroup(line, end + 1);
      continue;
    }
    break;
  }
  return line.substr(position, end - position);
}

// "available_externally" is not listed on purpose of the scans below: scanFunction refuses it by
// name, and in scanGlobal it fails the test for "global" or "constant".
constexpr Text linkageWords[] = {"private", "internal", "external", "weak", "weak_odr", "linkonce", "linkonce_odr"};
constexpr Text visibilityWords[] = {"hidden", "protected", "default"};
constexpr Text globalWords[] = {"dso_local", "unnamed_addr", "local_unnamed_addr", "externally_initialized"};

template <std::size_t N> bool isOneOf(Text word, const Text (&words)[N]) {
  return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

// The word at `position` (up to a space), and `position` moved past it.
Text nextWord(Text line, std::size_t &position) {
  // find gives npos for the last word, which min turns into the line's length. Once position is at
  // the end, further calls return an empty word, so loops that ask for one listed word after
  // another stop.
  const std::size_t end = std::min(line.find(' ', position), line.size());
  const Text word = line.substr(position, end - position);
  position = end < line.size() ? end + 1 : end;
  return word;
}

// A global variable defined in the text (one line).
struct GlobalDefinition {
  // The name as spelled between any quotes, with its escapes left undecoded; uses are read the
  // same way, so they compare equal.
  Text name;
  // An index into ScannedText::lines, counted from the start of the whole text even when the
  // second half is scanned apart.
  std::size_t line;
  bool local;
  bool isPrivate;
  // "external [hidden] global|constant TYPE" of its declaration.
  std::string declarationTail;
  std::size_t linkageStart;  // the linkage word's place in the line (local ones)
};

// A function defined in the text.
struct FunctionDefinition {
  Text name;
  // The index of the "define" line; close is the index of the "}" line, and both belong to the
  // function.
  std::size_t header;
  std::size_t close;
  bool local = false;
  bool isPrivate = false;
  bool alwaysInline = false;
  bool optimizeNone = false;
  bool loop = false;
  // First the count of instruction lines in the body; weighSharedHelperCalls later replaces it
  // with the weighed size that the thresholds and costs use.
  std::uint64_t instructions = 0;
  std::size_t linkageStart = 0;
  // What follows the linkage and visibility words up to the parameters'
  // close, and the attributes after it: the declaration's text.
  Text signature;
  Text attributes;
  Text visibility;
  // Direct callees by name, once per call site, from blocks outside loops; loopCalls holds those
  // from blocks inside loops. repeatedFunctions follows the two under different conditions.
  std::vector<Text> calls;
  std::vector<Text> loopCalls;
  // Names of the string constants that virtual calls resolve.
  std::vector<Text> virtualNames;
  std::vector<Text> loopVirtualNames;
  // The globals and functions the body mentions, callees included and duplicates kept.
  // splitUnitText reads from it what a part has to declare or copy.
  std::vector<Text> named;
};

// The text's entities in order: what every part takes, the definitions.
enum class EntityKind { common, firstOnly, global, function };
struct Entity {
  // Decides where the line or definition goes: common into every text written, firstOnly and
  // global into the first, function into its own part or into the parts that copy it.
  EntityKind kind;
  std::size_t index;  // the line, or the global's or function's index
};

struct ScannedText {
  std::vector<Text> lines;
  std::vector<Entity> entities;
  std::vector<GlobalDefinition> globals;
  std::vector<FunctionDefinition> functions;
  // Name to position in globals, as functionIndex is for functions. Both are filled with emplace,
  // so the first definition of a name wins.
  std::unordered_map<Text, std::size_t> globalIndex;
  std::unordered_map<Text, std::size_t> functionIndex;
  // The C strings of constant globals ("c\"...\\00\"").
  std::unordered_map<Text, std::string> cStrings;
};

// The bytes of an IR string literal's body (two hex digits after a
// backslash, two backslashes for one), or false when it is not a C string:
// one zero byte, at its end.
bool decodeCString(Text body, std::string &out) {
  // The closing zero is cut off first and any other zero byte refuses the literal. The body
  // "a\22b\00" becomes the three bytes a, quote, b.
  if (!body.ends_with("\\00")) return false;
  body.remove_suffix(3);
  out.clear();
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\') {
      out.push_back(body[i]);
    } else if (i + 1 < body.size() && body[i + 1] == '\\') {
      out.push_back('\\');
      ++i;
    } else if (i + 2 < body.size() && std::isxdigit(static_cast<unsigned char>(body[i + 1])) != 0 &&
               std::isxdigit(static_cast<unsigned char>(body[i + 2])) != 0) {
      const char byte = static_cast<char>(std::stoi(std::string(body.substr(i + 1, 2)), nullptr, 16));
      if (byte == '\0') return false;
      out.push_back(byte);
      i += 2;
    } else {
      // Also reached when the cut above split an escaped backslash: "a\\00" loses its last three
      // characters and leaves "a\", whose backslash has nothing after it.
      return false;
    }
  }
  return true;
}

bool scanGlobal(Text line, std::size_t lineIndex, ScannedText &scanned) {
  std::size_t nameEnd = 0;
  const Text name = globalNameAt(line, 0, nameEnd);
  // A numbered global has no name to enter in the maps, so it ends the scan, and with it the
  // split.
  if (name.empty() || line.substr(nameEnd, 3) != " = ") return false;
  std::size_t position = nameEnd + 3;
  const std::size_t linkageStart = position;
  Text word = nextWord(line, position);
  // A declaration defines nothing, so its line can be repeated in each text.
  if (word == "external" || word == "extern_weak") {
    scanned.entities.push_back({EntityKind::common, lineIndex});
    return true;
  }
  GlobalDefinition global{name, lineIndex, false, false, {}, linkageStart};
  bool hidden = false;
  if (isOneOf(word, linkageWords)) {
    global.local = word == "internal" || word == "private";
    global.isPrivate = word == "private";
    word = nextWord(line, position);
  } else if (word == "appending" || word == "common") {
    word = nextWord(line, position);
  }
  if (isOneOf(word, visibilityWords)) {
    hidden = word != "default";
    word = nextWord(line, position);
  }
  while (isOneOf(word, globalWords)) word = nextWord(line, position);
  // Aliases end here, as does a qualifier missing from the word lists, such as "thread_local": the
  // scan gives up rather than write a declaration that leaves the word out.
  if (word != "global" && word != "constant") return false;
  const Text type = typeAt(line, position);
  if (type.empty()) return false;
  // Built now, while the words are at hand. For "@g = internal constant [3 x i8] c"ab\00"" it is
  // "external hidden constant [3 x i8]"; a local global gets "hidden" because its definition is
  // rewritten to that whenever another part needs it.
  global.declarationTail = "external ";
  if (hidden || global.local) global.declarationTail += "hidden ";
  global.declarationTail += word;
  global.declarationTail += ' ';
  global.declarationTail += type;
  if (word == "constant") {
    const std::size_t literal = line.find(" c\"", position);
    // A quote inside an IR string is written as a hex escape, so the next '"' is the closing one.
    // The body starts 3 characters after literal, past the space, the c and the quote.
    const std::size_t close = literal == Text::npos ? Text::npos : line.find('"', literal + 3);
    std::string bytes;
    if (close != Text::npos && decodeCString(line.substr(literal + 3, close - literal - 3), bytes)) {
      scanned.cStrings.emplace(name, std::move(bytes));
    }
  }
  scanned.globalIndex.emplace(name, scanned.globals.size());
  scanned.entities.push_back({EntityKind::global, scanned.globals.size()});
  scanned.globals.push_back(std::move(global));
  return true;
}

// The label a line defines ("name:" at the line's start), or empty.
Text labelOf(Text line) {
  if (line.empty() || line[0] == ' ' || line[0] == '\t' || line[0] == ';') return {};
  const std::size_t colon = line.find(':');
  if (colon == Text::npos) return {};
  const Text after = line.substr(colon + 1);
  const std::size_t rest = after.find_first_not_of(' ');
  // After the colon only blanks or a comment may follow, as in "loop:  ; preds = %entry"; other
  // text means the line is not a label.
  if (rest != Text::npos && after[rest] != ';') return {};
  return line.substr(0, colon);
}

// The arguments of a call whose callee's name ends at `open` ('(').
std::vector<Text> callArguments(Text line, std::size_t open) {
  std::vector<Text> arguments;
  int depth = 0;
  std::size_t start = open + 1;
  for (std::size_t i = open; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '(' || c == '[' || c == '{' || c == '<') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}' || c == '>') {
      --depth;
      if (depth == 0) {
        arguments.push_back(line.substr(start, i - start));
        break;
      }
    } else if (c == ',' && depth == 1) {
      arguments.push_back(line.substr(start, i - start));
      // Skips the comma and the blank after it. Commas inside nested brackets are at depth 2 or
      // more and do not split, and an empty "()" yields one empty argument.
      start = i + 2;
    }
  }
  return arguments;
}

bool scanFunction(const std::vector<Text> &lines, std::size_t headerIndex, ScannedText &scanned,
                  std::size_t &closeIndex) {
  const Text header = lines[headerIndex];
  FunctionDefinition function;
  function.header = headerIndex;
  const std::size_t at = header.find('@');
  // The whole header has to stand on one line that ends with the opening brace; attributes below
  // are cut from between the parameters' close and that brace.
  if (at == Text::npos || !header.ends_with("{")) return false;
  std::size_t nameEnd = 0;
  function.name = globalNameAt(header, at, nameEnd);
  if (function.name.empty() || nameEnd >= header.size() || header[nameEnd] != '(') return false;
  const std::size_t close = endOfGroup(header, nameEnd);
  if (close == 0 || close > header.size() || header[close - 1] != ')') return false;
  Text attributes = header.substr(close, header.size() - 1 - close);
  while (!attributes.empty() && attributes.front() == ' ') attributes.remove_prefix(1);
  while (!attributes.empty() && attributes.back() == ' ') attributes.remove_suffix(1);
  // Forms the cut leaves to the whole module.
  for (const Text refused : {"comdat", "section ", "prefix ", "prologue ", "personality ", " gc ", "#", "zeroext"}) {
    // The search covers the whole header, the function's name included, so a match in the name
    // refuses the text too. That costs a split but never yields a wrong one.
    if (header.find(refused) != Text::npos) return false;
  }
  function.attributes = attributes;
  // The blanks added at both ends let the word match whole at the start or the end of the
  // attributes, and keep it from matching inside a longer word.
  function.alwaysInline = (' ' + std::string(attributes) + ' ').find(" alwaysinline ") != std::string::npos;
  function.optimizeNone = (' ' + std::string(attributes) + ' ').find(" optnone ") != std::string::npos;
  std::size_t position = 7;  // "define "
  function.linkageStart = position;
  // after reads ahead while position moves only past accepted words, so the signature starts at
  // the first other word. "define internal i32 @f(i32 %x) nounwind {" gives linkageStart 7,
  // signature "i32 @f(i32 %x)" and attributes "nounwind".
  std::size_t after = position;
  Text word = nextWord(header, after);
  if (isOneOf(word, linkageWords)) {
    function.local = word == "internal" || word == "private";
    function.isPrivate = word == "private";
    position = after;
    word = nextWord(header, after);
  } else if (word == "available_externally" || word == "extern_weak" || word == "common" || word == "appending") {
    return false;
  }
  if (isOneOf(word, visibilityWords)) {
    function.visibility = word;
    position = after;
  }
  // Always-inlined functions are copied into several parts. That works for local ones; copies of a
  // function visible to the linker would define one symbol more than once.
  if (function.alwaysInline && !function.local) return false;
  function.signature = header.substr(position, close - position);
  // The body: blocks, their successors, calls and the globals named.
  std::vector<Text> labels;
  std::vector<std::size_t> blockStarts;
  std::size_t index = headerIndex + 1;
  for (; index < lines.size() && lines[index] != "}"; ++index) {
    const Text line = lines[index];
    // A block address refers to a block within a function's body, which a mere declaration in
    // another part could not supply.
    if (line.find("blockaddress") != Text::npos) return false;
    const Text label = labelOf(line);
    if (!label.empty()) {
      labels.push_back(label);
      blockStarts.push_back(index + 1);
      continue;
    }
    // The entry block may have no label. It gets an empty one, which is kept out of blockIndex,
    // and its lines start here instead of after a label line.
    if (blockStarts.empty()) {
      labels.emplace_back();
      blockStarts.push_back(index);
    }
  }
  if (index >= lines.size()) return false;
  closeIndex = index;
  function.close = index;
  // An end mark, so that block b always covers the lines from blockStarts[b] up to blockStarts[b +
  // 1], the last block included.
  blockStarts.push_back(index);
  const std::size_t blocks = labels.size();
  std::unordered_map<Text, std::size_t> blockIndex;
  for (std::size_t block = 0; block < blocks; ++block) {
    if (!labels[block].empty()) blockIndex.emplace(labels[block], block);
  }
  std::vector<std::vector<std::size_t>> predecessors(blocks);
  std::vector<std::pair<std::size_t, std::size_t>> backEdges;
  for (std::size_t block = 0; block < blocks; ++block) {
    for (std::size_t i = blockStarts[block]; i < blockStarts[block + 1]; ++i) {
      const Text line = lines[i];
      // A block's range runs up to the first line after the next label, so the next block's label
      // line falls in it and must not count as an instruction.
      if (!labelOf(line).empty()) continue;
      const std::size_t first = line.find_first_not_of(" \t");
      if (first == Text::npos || line[first] == ';') continue;
      // Counts lines, not parsed instructions: a switch written over several lines counts once for
      // each of them.
      ++function.instructions;
      // The 7 is the length of "label %". A line may name several targets, as a conditional branch
      // does, and each becomes an edge.
      for (std::size_t label = line.find("label %"); label != Text::npos; label = line.find("label %", label + 7)) {
        std::size_t end = label + 7;
        while (end < line.size() && isNameCharacter(line[end])) ++end;
        const auto target = blockIndex.find(line.substr(label + 7, end - label - 7));
        if (target == blockIndex.end()) continue;
        predecessors[target->second].push_back(block);
        // Layout order stands in for a real loop analysis: a target at or before the block itself
        // counts as a branch back, which includes a block that branches to itself.
        if (target->second <= block) backEdges.emplace_back(block, target->second);
      }
    }
  }
  // A branch back to a block laid out before closes a loop: the blocks that
  // reach its source without passing its target are the loop's.
  std::vector<char> inLoop(blocks, 0);
  for (const auto &[source, target] : backEdges) {
    std::vector<char> seen(blocks, 0);
    // Marking the target beforehand stops the backward walk there, so blocks before the loop are
    // not drawn in through its head.
    seen[target] = 1;
    seen[source] = 1;
    std::vector<std::size_t> pending{source};
    while (!pending.empty()) {
      const std::size_t block = pending.back();
      pending.pop_back();
      // Reached only when source and target are the same block; its predecessors lie outside the
      // one-block loop.
      if (block == target) continue;
      for (const std::size_t predecessor : predecessors[block]) {
        if (seen[predecessor] == 0) {
          seen[predecessor] = 1;
          pending.push_back(predecessor);
        }
      }
    }
    // Joined with the loops found so far, since a block may belong to several.
    for (std::size_t block = 0; block < blocks; ++block) inLoop[block] = static_cast<char>(inLoop[block] | seen[block]);
    function.loop = true;
  }
  // Maps a temporary to the global whose address it holds. It is filled as the lines are read, so
  // it answers only for address computations that stand earlier in the text than the call.
  std::unordered_map<Text, Text> zeroOffsetOf;
  for (std::size_t block = 0; block < blocks; ++block) {
    for (std::size_t i = blockStarts[block]; i < blockStarts[block + 1]; ++i) {
      const Text line = lines[i];
      for (std::size_t mark = line.find('@'); mark != Text::npos; mark = line.find('@', mark + 1)) {
        std::size_t end = 0;
        const Text name = globalNameAt(line, mark, end);
        if (!name.empty()) function.named.push_back(name);
      }
      // "%t = getelementptr T, T* @g, i32 0, i32 0": the address of @g itself.
      if (const std::size_t gep = line.find(" = getelementptr "); gep != Text::npos) {
        const std::size_t value = line.find('%');
        const std::size_t global = line.find('@', gep);
        if (value != Text::npos && value < gep && global != Text::npos &&
            (line.ends_with(", i32 0, i32 0") || line.ends_with(", i64 0, i64 0"))) {
          std::size_t end = 0;
          zeroOffsetOf[line.substr(value + 1, gep - value - 1)] = globalNameAt(line, global, end);
        }
        continue;
      }
      std::size_t call = line.find("call ");
      if (call == Text::npos) call = line.find("invoke ");
      // The character before must be a blank, so "tail call" is accepted while a longer word that
      // merely ends in "call" is not.
      if (call == Text::npos || (call > 0 && line[call - 1] != ' ')) continue;
      const std::size_t calleeAt = line.find('@', call);
      if (calleeAt == Text::npos) continue;
      std::size_t calleeEnd = 0;
      const Text callee = globalNameAt(line, calleeAt, calleeEnd);
      // The first '@' after the word must be followed directly by '('. In an indirect call such as
      // "call void %p(i8* @g)" that '@' is an argument, so nothing is recorded.
      if (callee.empty() || calleeEnd >= line.size() || line[calleeEnd] != '(') continue;
      (inLoop[block] != 0 ? function.loopCalls : function.calls).push_back(callee);
      if (!callee.starts_with("Zolv_resolveVirtualMethod")) continue;
      const std::vector<Text> arguments = callArguments(line, calleeEnd);
      if (arguments.size() < 2) continue;
      // The second argument is read as the name string. It may be a temporary, looked up in
      // zeroOffsetOf, or mention the global itself, as in a constant getelementptr; one that fits
      // neither adds no name.
      const Text argument = arguments[1];
      Text text;
      if (const std::size_t value = argument.rfind(" %"); value != Text::npos) {
        const auto found = zeroOffsetOf.find(argument.substr(value + 2));
        if (found != zeroOffsetOf.end()) text = found->second;
      } else if (const std::size_t global = argument.rfind(" @"); global != Text::npos) {
        std::size_t end = 0;
        text = globalNameAt(argument, global + 1, end);
      }
      if (!text.empty()) (inLoop[block] != 0 ? function.loopVirtualNames : function.virtualNames).push_back(text);
    }
  }
  scanned.functionIndex.emplace(function.name, scanned.functions.size());
  scanned.entities.push_back({EntityKind::function, scanned.functions.size()});
  scanned.functions.push_back(std::move(function));
  return true;
}

// The definitions of lines [begin, end) at the top level into `scanned`;
// `stop` is the first top-level line at or after `end` (a function that
// begins before `end` is scanned to its close).
bool scanLines(const std::vector<Text> &lines, std::size_t begin, std::size_t end, ScannedText &scanned,
               std::size_t &stop) {
  std::size_t index = begin;
  for (; index < end; ++index) {
    const Text line = lines[index];
    if (line.empty() || line[0] == ';') continue;
    if (line.starts_with("define ")) {
      std::size_t close = 0;
      if (!scanFunction(lines, index, scanned, close)) return false;
      // The loop's increment then steps past the closing brace. A function that starts before end
      // may close after it, which is how stop can come out larger than end.
      index = close;
      continue;
    }
    if (line[0] == '@') {
      if (!scanGlobal(line, index, scanned)) return false;
      continue;
    }
    // Comdat definitions. Functions with a comdat are refused by scanFunction and the globals all
    // go to the first part, so no other text needs these lines.
    if (line[0] == '$') {
      scanned.entities.push_back({EntityKind::firstOnly, index});
      continue;
    }
    if (line.starts_with("declare ") || line.starts_with("target ") || line.starts_with("source_filename ") ||
        line.starts_with("attributes #") || line[0] == '!' || (line[0] == '%' && line.find(" = type ") != Text::npos)) {
      if (namesNumberedGlobal(line)) return false;
      scanned.entities.push_back({EntityKind::common, index});
      continue;
    }
    // A top-level line of an unknown kind cannot be placed, and dropping it could change the
    // program, so the whole split is refused.
    return false;
  }
  stop = index;
  return true;
}

// The definitions of `later`, scanned from a line after those of `scanned`,
// appended to them: indices move past the earlier ones, and a name defined
// in both keeps its earlier definition, as one scan of the whole keeps it.
void appendScanned(ScannedText &scanned, ScannedText &&later) {
  // Taken before anything is appended, as these sizes are the offsets: with 3 globals already
  // there, global 0 of later becomes 3. Line indices need no shift, because both halves count
  // lines of the whole text.
  const std::size_t globals = scanned.globals.size();
  const std::size_t functions = scanned.functions.size();
  for (Entity entity : later.entities) {
    if (entity.kind == EntityKind::global) entity.index += globals;
    if (entity.kind == EntityKind::function) entity.index += functions;
    scanned.entities.push_back(entity);
  }
  for (const auto &[name, index] : later.globalIndex) scanned.globalIndex.emplace(name, index + globals);
  for (const auto &[name, index] : later.functionIndex) scanned.functionIndex.emplace(name, index + functions);
  for (auto &[name, bytes] : later.cStrings) scanned.cStrings.emplace(name, std::move(bytes));
  std::move(later.globals.begin(), later.globals.end(), std::back_inserter(scanned.globals));
  std::move(later.functions.begin(), later.functions.end(), std::back_inserter(scanned.functions));
}

// The first line from `from` on that begins as a function's header does.
std::size_t nextDefinitionLine(const std::vector<Text> &lines, std::size_t from) {
  for (std::size_t index = from; index < lines.size(); ++index)
    if (lines[index].starts_with("define ")) return index;
  return lines.size();
}

bool scanText(const std::string &irText, ScannedText &scanned, std::size_t parallelMinimumLines) {
  const std::size_t lineCount = static_cast<std::size_t>(std::count(irText.begin(), irText.end(), '\n'));
  scanned.lines.reserve(lineCount + 1);
  for (std::size_t position = 0; position < irText.size();) {
    std::size_t end = irText.find('\n', position);
    if (end == std::string::npos) end = irText.size();
    Text line(irText.data() + position, end - position);
    // With a '\r' at the end, a function's closing line would not equal "}" and a header would not
    // end in "{".
    if (line.ends_with('\r')) return false;
    scanned.lines.push_back(line);
    position = end + 1;
  }
  // The list of lines is complete from here on and both threads only read it; a change to it now
  // would pull it from under the other one. Each thread writes to a ScannedText of its own.
  const std::vector<Text> &lines = scanned.lines;
  // A long text: its second half, from the first function header there, is
  // scanned on a thread of its own while this one scans the first. The
  // header is taken on trust; when the first half's scan shows it inside a
  // function (it does not stop there), the second half's scan is dropped and
  // the rest scanned here.
  const std::size_t middle =
      lines.size() >= parallelMinimumLines ? nextDefinitionLine(lines, lines.size() / 2) : lines.size();
  // Reached when the text is short or no header follows its middle; one scan then does it all.
  if (middle == lines.size()) {
    std::size_t stop = 0;
    return scanLines(lines, 0, lines.size(), scanned, stop);
  }
  ScannedText later;
  bool laterScanned = false;
  std::exception_ptr laterFailure;
  std::size_t stop = 0;
  std::thread second;
  try {
    second = std::thread([&] {
      try {
        std::size_t laterStop = 0;
        laterScanned = scanLines(lines, middle, lines.size(), later, laterStop);
      } catch (...) {
        // Kept for the first thread, as an exception that leaves a thread's function ends the
        // process.
        laterFailure = std::current_exception();
      }
    });
  } catch (const std::system_error &) {
    // No thread to be had: the whole text here.
    return scanLines(lines, 0, lines.size(), scanned, stop);
  }
  bool scannedFirst = false;
  try {
    scannedFirst = scanLines(lines, 0, middle, scanned, stop);
  } catch (...) {
    // A thread still joinable when it is destroyed ends the process, and this one uses variables
    // of this frame, so it must be done before the exception leaves.
    second.join();
    throw;
  }
  second.join();
  if (!scannedFirst) return false;
  // Comes before laterFailure and laterScanned are looked at: a scan that began at a wrong line
  // says nothing about the text, so its failure must not count either.
  if (stop != middle) return scanLines(lines, stop, lines.size(), scanned, stop);
  if (laterFailure) std::rethrow_exception(laterFailure);
  if (!laterScanned) return false;
  appendScanned(scanned, std::move(later));
  return true;
}

// The functions that may run many times, as the whole-module choice finds
// them (ObjectEmission.cpp, repeatedFunctions).
std::vector<char> repeatedFunctions(const ScannedText &scanned) {
  const std::vector<FunctionDefinition> &functions = scanned.functions;
  const std::size_t count = functions.size();
  std::vector<char> repeated(count, 0);
  // A stronger mark than repeated. A function with a loop is itself repeated, but only its calls
  // inside the loop are; a function that is called repeatedly repeats every call it makes.
  std::vector<char> everyCallRepeats(count, 0);
  std::vector<std::size_t> pending;
  std::unordered_set<std::string> virtualNames;
  const auto repeats = [&](std::size_t function) {
    repeated[function] = 1;
    if (everyCallRepeats[function] == 0) {
      everyCallRepeats[function] = 1;
      // Each function enters the list at most once, guarded by its everyCallRepeats mark, so the
      // walk ends even when calls form a cycle.
      pending.push_back(function);
    }
  };
  const auto callRepeats = [&](Text callee) {
    const auto found = scanned.functionIndex.find(callee);
    if (found != scanned.functionIndex.end()) repeats(found->second);
  };
  const auto nameRepeats = [&](Text text) {
    const auto found = scanned.cStrings.find(text);
    if (found != scanned.cStrings.end()) virtualNames.insert(found->second);
  };
  // Cycles of direct calls (strongly connected parts, found without
  // recursion).
  std::vector<std::vector<std::size_t>> callees(count);
  // Needed because a strongly connected part with one member is a cycle only if that function
  // calls itself.
  std::vector<char> callsItself(count, 0);
  for (std::size_t function = 0; function < count; ++function) {
    for (const std::vector<Text> *list : {&functions[function].calls, &functions[function].loopCalls}) {
      for (const Text callee : *list) {
        const auto found = scanned.functionIndex.find(callee);
        if (found == scanned.functionIndex.end()) continue;
        callees[function].push_back(found->second);
        if (found->second == function) callsItself[function] = 1;
      }
    }
  }
  // The state of Tarjan's algorithm: order is the visiting number, -1 before the visit, and lowest
  // is the smallest number known to be reachable on the stack. If A (0) and B (1) call each other,
  // B gets lowest 0, so it closes no part; A then closes one that holds both.
  std::vector<int> order(count, -1);
  std::vector<int> lowest(count, 0);
  std::vector<char> onStack(count, 0);
  std::vector<std::size_t> stack;
  int visited = 0;
  for (std::size_t root = 0; root < count; ++root) {
    if (order[root] >= 0) continue;
    // Stands in for the call stack, so a long chain of calls cannot exhaust the real one. Each
    // pair is a function and the position of its next callee to look at.
    std::vector<std::pair<std::size_t, std::size_t>> walk{{root, 0}};
    order[root] = lowest[root] = visited++;
    stack.push_back(root);
    onStack[root] = 1;
    while (!walk.empty()) {
      auto &[function, next] = walk.back();
      if (next < callees[function].size()) {
        const std::size_t callee = callees[function][next++];
        if (order[callee] < 0) {
          order[callee] = lowest[callee] = visited++;
          stack.push_back(callee);
          onStack[callee] = 1;
          // May move the elements of walk, which leaves the references function and next invalid;
          // the continue below takes fresh ones before they are used again.
          walk.emplace_back(callee, 0);
        } else if (onStack[callee] != 0) {
          lowest[function] = std::min(lowest[function], order[callee]);
        }
        continue;
      }
      // Copied out because function refers into walk's last element, which the next line removes.
      const std::size_t done = function;
      walk.pop_back();
      if (!walk.empty()) lowest[walk.back().first] = std::min(lowest[walk.back().first], lowest[done]);
      if (lowest[done] != order[done]) continue;
      std::vector<std::size_t> component;
      while (true) {
        const std::size_t member = stack.back();
        stack.pop_back();
        onStack[member] = 0;
        component.push_back(member);
        if (member == done) break;
      }
      if (component.size() > 1 || callsItself[component.front()] != 0) {
        for (const std::size_t member : component) repeats(member);
      }
    }
  }
  for (std::size_t function = 0; function < count; ++function) {
    if (!functions[function].loop) continue;
    // Set directly and not through repeats, since calls outside the loop do not become repeated by
    // it.
    repeated[function] = 1;
    for (const Text callee : functions[function].loopCalls) callRepeats(callee);
    for (const Text text : functions[function].loopVirtualNames) nameRepeats(text);
  }
  // A value no set size equals, so the search for methods runs at least once before the loop may
  // end.
  std::size_t namesFollowed = static_cast<std::size_t>(-1);
  while (true) {
    while (!pending.empty()) {
      const std::size_t function = pending.back();
      pending.pop_back();
      for (const std::vector<Text> *list : {&functions[function].calls, &functions[function].loopCalls}) {
        for (const Text callee : *list) callRepeats(callee);
      }
      for (const std::vector<Text> *list : {&functions[function].virtualNames, &functions[function].loopVirtualNames}) {
        for (const Text text : *list) nameRepeats(text);
      }
    }
    // Names are only ever added, so an unchanged size means an unchanged set. Otherwise the new
    // names may mark more methods, whose calls may bring further names, and the two steps
    // alternate until nothing is new.
    if (virtualNames.size() == namesFollowed) break;
    namesFollowed = virtualNames.size();
    for (std::size_t function = 0; function < count; ++function) {
      for (const std::string &name : virtualNames) {
        if (isMethodSymbolOf(functions[function].name, name)) {
          repeats(function);
          break;
        }
      }
    }
  }
  return repeated;
}

// A shared helper of generated code (a "zolv.shared." function, always
// inlined where code may run many times).
bool isSharedHelper(const FunctionDefinition &function) {
  return function.alwaysInline && function.name.starts_with("zolv.shared.");
}

// Each function's instructions with a call of a shared helper counted as the
// helper's instructions, as the whole-module choice counts them; a helper
// itself counts none.
void weighSharedHelperCalls(ScannedText &scanned) {
  // The counts before any change. The loop below sets helpers to 0 and enlarges callers, so
  // reading the live values would make the result depend on the functions' order.
  std::vector<std::uint64_t> own(scanned.functions.size());
  for (std::size_t function = 0; function < own.size(); ++function) own[function] = scanned.functions[function].instructions;
  for (FunctionDefinition &function : scanned.functions) {
    if (isSharedHelper(function)) {
      function.instructions = 0;
      continue;
    }
    for (const std::vector<Text> *list : {&function.calls, &function.loopCalls}) {
      for (const Text callee : *list) {
        const auto found = scanned.functionIndex.find(callee);
        if (found == scanned.functionIndex.end() || !isSharedHelper(scanned.functions[found->second])) continue;
        // The call was already counted as one instruction, hence the minus one. A function of 10
        // instructions with two calls of a 5-instruction helper weighs 10 + 2 * 4 = 18.
        function.instructions += own[found->second] - 1;
      }
    }
  }
}

// What a function costs the optimising road (as ObjectEmission.cpp weighs
// it): its instructions, 64 more, and a quarter more with a loop.
std::uint64_t optimisedCost(const FunctionDefinition &function) {
  // With 100 instructions this gives 164 without a loop and 100 + 64 + 25 = 189 with one.
  return function.instructions + 64 + (function.loop ? function.instructions / 4 : 0);
}

// Negative, so it cannot be taken for one of the parts 0 to 2 that index needs and copies.
constexpr int copiedPart = -1;
// For names the text does not define; nothing has to be written for them, as their declarations
// are common lines.
constexpr int outsidePart = -2;

// The definition's line with its local linkage word made "hidden".
void appendDefinitionLine(std::string &out, Text line, bool externalise, std::size_t linkageStart) {
  if (!externalise) {
    out.append(line);
  } else {
    std::size_t after = linkageStart;
    // Called only to move after past the linkage word. "define internal i32 @f() {" becomes
    // "define hidden i32 @f() {".
    nextWord(line, after);
    out.append(line.substr(0, linkageStart));
    out.append("hidden ");
    out.append(line.substr(after));
  }
  out.push_back('\n');
}

} // namespace unit_text_parts_detail

// Returns false without having touched parts when the text cannot be scanned or is below a
// threshold. On success the texts are appended to parts and names inserted into its sets; nothing
// there is cleared first.
bool splitUnitText(const std::string &irText, std::uint64_t minimumInstructions, std::uint64_t onceMinimum,
                   std::uint64_t restMinimum, UnitTextParts &parts, std::size_t parallelScanMinimumLines) {
  namespace detail = unit_text_parts_detail;
  using detail::Text;
  detail::ScannedText scanned;
  if (!detail::scanText(irText, scanned, parallelScanMinimumLines)) return false;
  std::vector<detail::FunctionDefinition> &functions = scanned.functions;
  // Must come before the sums below, so that the thresholds are compared with the weighed sizes.
  detail::weighSharedHelperCalls(scanned);
  std::uint64_t instructions = 0;
  for (const detail::FunctionDefinition &function : functions) instructions += function.instructions;
  if (instructions < minimumInstructions) return false;

  // Parts: 0 the first, 1 the second, 2 the run-once one; always-inlined
  // functions are copied into each part that names them.
  const std::vector<char> repeated = detail::repeatedFunctions(scanned);
  const std::size_t count = functions.size();
  std::vector<int> part(count, 0);
  std::uint64_t onceInstructions = 0;
  std::uint64_t restInstructions = 0;
  // The globals all stay in the first part, so each adds one to the weight that is to be halved.
  std::uint64_t total = scanned.globals.size();
  for (std::size_t function = 0; function < count; ++function) {
    if (functions[function].alwaysInline) {
      part[function] = detail::copiedPart;
    } else if (repeated[function] == 0 || functions[function].optimizeNone) {
      // Functions marked optnone come here even if they run repeatedly.
      part[function] = 2;
      onceInstructions += functions[function].instructions;
    } else {
      restInstructions += functions[function].instructions;
      total += detail::optimisedCost(functions[function]);
    }
  }
  if (onceInstructions < onceMinimum) return false;
  // The rest in two halves, or whole in the first part.
  if (restInstructions >= restMinimum) {
    std::uint64_t moved = 0;
    // A trial copy: part is replaced only if the balance test below passes.
    std::vector<int> halves = part;
    for (std::size_t function = 0; function < count; ++function) {
      // Fills the second part in text order until it holds half the weight. With costs 300, 300
      // and 400 and no globals, two functions move and make 600 of 1000.
      if (halves[function] != 0 || moved * 2 >= total) continue;
      halves[function] = 1;
      moved += detail::optimisedCost(functions[function]);
    }
    // The moved weight must be between a quarter and three quarters of the total. If the first
    // function alone weighs 900 of 1000, 3600 exceeds 3000 and the rest stays whole in the first
    // part.
    if (moved * 4 >= total && moved * 4 <= total * 3) part = std::move(halves);
  }

  // What each part names from outside it; the copied functions it names
  // bring what they name.
  const auto owner = [&](Text name) {
    if (const auto found = scanned.functionIndex.find(name); found != scanned.functionIndex.end()) {
      return part[found->second];
    }
    return scanned.globalIndex.contains(name) ? 0 : detail::outsidePart;
  };
  std::vector<std::unordered_set<Text>> needs(3);
  std::vector<std::vector<char>> copies(3, std::vector<char>(count, 0));
  for (int into = 0; into < 3; ++into) {
    std::vector<Text> pending;
    const auto need = [&](Text name) {
      const int from = owner(name);
      if (from == detail::outsidePart || from == into) return;
      // Copied functions never get past this test into needs. They are therefore never made
      // external and keep their local linkage in each part that holds a copy.
      if (from != detail::copiedPart) {
        needs[into].insert(name);
        return;
      }
      const std::size_t copied = scanned.functionIndex.at(name);
      // Queues a copy once per part, so helpers that name each other do not loop.
      if (copies[into][copied] == 0) {
        copies[into][copied] = 1;
        pending.push_back(name);
      }
    };
    for (std::size_t function = 0; function < count; ++function) {
      // Copied functions match no part here and are followed only through pending. One that nobody
      // names ends up in no text, which is sound because it is local.
      if (part[function] != into) continue;
      for (const Text name : functions[function].named) need(name);
    }
    // Initialisers may name functions or other globals, and the globals are defined in the first
    // part. The search starts at 1 to pass over the global's own name.
    if (into == 0) {
      for (const detail::GlobalDefinition &global : scanned.globals) {
        const Text line = scanned.lines[global.line];
        for (std::size_t at = line.find('@', 1); at != Text::npos; at = line.find('@', at + 1)) {
          std::size_t end = 0;
          const Text name = detail::globalNameAt(line, at, end);
          if (!name.empty()) need(name);
        }
      }
    }
    while (!pending.empty()) {
      const Text copied = pending.back();
      pending.pop_back();
      for (const Text name : functions[scanned.functionIndex.at(copied)].named) need(name);
    }
  }
  // Local definitions that another part names. The same set steers both the rewritten definition
  // and the declarations, so the two agree on "hidden".
  std::unordered_set<Text> externalised;
  for (const std::unordered_set<Text> &named : needs) {
    for (const Text name : named) {
      if (const auto found = scanned.functionIndex.find(name); found != scanned.functionIndex.end()) {
        const detail::FunctionDefinition &function = functions[found->second];
        if (!function.local) continue;
        externalised.insert(name);
        (function.isPrivate ? parts.madeExternalUnlisted : parts.madeExternal).insert(std::string(name));
      } else if (const detail::GlobalDefinition &global = scanned.globals[scanned.globalIndex.at(name)]; global.local) {
        externalised.insert(name);
        (global.isPrivate ? parts.madeExternalUnlisted : parts.madeExternal).insert(std::string(name));
      }
    }
  }

  // The texts: the entities in the text's order, then the declarations.
  std::string *texts[3] = {&parts.first, &parts.second, &parts.once};
  const bool halves = std::find(part.begin(), part.end(), 1) != part.end();
  for (int into = 0; into < 3; ++into) {
    // When the rest was not halved, no function has part 1 and parts.second is left as it was.
    if (into == 1 && !halves) continue;
    std::string &out = *texts[into];
    out.reserve(irText.size() / (into == 2 ? 1 : 4));
    for (const detail::Entity &entity : scanned.entities) {
      switch (entity.kind) {
      case detail::EntityKind::common:
        out.append(scanned.lines[entity.index]);
        out.push_back('\n');
        break;
      case detail::EntityKind::firstOnly:
        if (into == 0) {
          out.append(scanned.lines[entity.index]);
          out.push_back('\n');
        }
        break;
      case detail::EntityKind::global:
        if (into == 0) {
          const detail::GlobalDefinition &global = scanned.globals[entity.index];
          detail::appendDefinitionLine(out, scanned.lines[global.line], externalised.contains(global.name),
                                       global.linkageStart);
        }
        break;
      case detail::EntityKind::function: {
        const detail::FunctionDefinition &function = functions[entity.index];
        // A function is written where it belongs and wherever it is copied.
        if (part[entity.index] != into && copies[into][entity.index] == 0) break;
        detail::appendDefinitionLine(out, scanned.lines[function.header], externalised.contains(function.name),
                                     function.linkageStart);
        for (std::size_t line = function.header + 1; line <= function.close; ++line) {
          out.append(scanned.lines[line]);
          out.push_back('\n');
        }
        break;
      }
      }
    }
    // needs is a hash set without a fixed order; sorting makes the declarations come out the same
    // for the same input.
    std::vector<Text> declared(needs[into].begin(), needs[into].end());
    std::sort(declared.begin(), declared.end());
    for (const Text name : declared) {
      if (const auto found = scanned.functionIndex.find(name); found != scanned.functionIndex.end()) {
        const detail::FunctionDefinition &function = functions[found->second];
        out.append("declare ");
        // A local function was made hidden, so its declaration says so; another one keeps the
        // visibility it had. The internal "i32 @f(i32 %x)" with "nounwind" is declared as "declare
        // hidden i32 @f(i32 %x) nounwind".
        if (externalised.contains(name)) {
          out.append("hidden ");
        } else if (!function.visibility.empty()) {
          out.append(function.visibility);
          out.push_back(' ');
        }
        out.append(function.signature);
        if (!function.attributes.empty()) {
          out.push_back(' ');
          out.append(function.attributes);
        }
      } else {
        const detail::GlobalDefinition &global = scanned.globals[scanned.globalIndex.at(name)];
        // The text before linkageStart is the name and " = ", to which the tail prepared by
        // scanGlobal is joined, giving for example "@g = external hidden constant [3 x i8]"
        // without an initialiser.
        out.append(scanned.lines[global.line].substr(0, global.linkageStart));
        out.append(global.declarationTail);
      }
      out.push_back('\n');
    }
  }
  return true;
}

} // namespace zolv::compiler
