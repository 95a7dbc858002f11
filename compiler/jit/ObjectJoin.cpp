/*
 * Joins two relocatable 64-bit ELF objects in memory and returns the bytes of the result. Both
 * inputs are parsed into views, their sections are copied and numbered, and their symbols are
 * joined by name. Symbol table, relocations, groups and section links are then rewritten to the
 * new numbers before the file is laid out. The steps cannot be reordered, because the rewriting
 * needs the section map and the symbol places to be complete. Input that fails a check throws
 * std::runtime_error, and no partial result is returned.
 */
#include "compiler/jit/ObjectJoin.h"

#include <llvm/BinaryFormat/ELF.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace zolv::compiler {

namespace {

namespace elf = llvm::ELF;

[[noreturn]] void refuse(const std::string &why) { throw std::runtime_error("Cannot join objects: " + why); }

// The offset is compared first so that the subtraction cannot wrap, and memcpy is used because a
// record may start at an unaligned address.
template <typename Record> Record readRecord(std::string_view bytes, std::uint64_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof(Record)) refuse("a record lies past the end");
  Record record;
  std::memcpy(&record, bytes.data() + offset, sizeof(Record));
  return record;
}

// One input object, its sections and symbols read.
struct InputObject {
  // Nothing here owns bytes: contents and names are views into this one, so the caller's buffers
  // have to outlive the InputObject.
  std::string_view bytes;
  std::vector<elf::Elf64_Shdr> sections;
  std::vector<elf::Elf64_Sym> symbols;
  std::uint32_t symbolTable = 0;
  std::string_view symbolNames;
  std::string_view sectionNames;

  std::string_view contents(const elf::Elf64_Shdr &section) const {
    // A section such as .bss has a size but no bytes in the file, so its range must not be checked
    // against the file's end.
    if (section.sh_type == elf::SHT_NOBITS) return {};
    if (section.sh_offset > bytes.size() || bytes.size() - section.sh_offset < section.sh_size) {
      refuse("a section lies past the end");
    }
    return bytes.substr(section.sh_offset, section.sh_size);
  }

  static std::string_view name(std::string_view table, std::uint32_t offset) {
    if (offset >= table.size()) refuse("a name lies past its string table");
    const std::string_view rest = table.substr(offset);
    const std::size_t end = rest.find('\0');
    if (end == std::string_view::npos) refuse("a name has no end");
    return rest.substr(0, end);
  }
  std::string_view sectionName(const elf::Elf64_Shdr &section) const { return name(sectionNames, section.sh_name); }
  std::string_view symbolName(const elf::Elf64_Sym &symbol) const { return name(symbolNames, symbol.st_name); }
};

InputObject readObject(std::string_view bytes) {
  InputObject object;
  object.bytes = bytes;
  const auto header = readRecord<elf::Elf64_Ehdr>(bytes, 0);
  // A section count of 0 also stands for ELF's extended numbering, used when the count does not
  // fit the header, so such objects are refused here as well.
  if (std::memcmp(header.e_ident, elf::ElfMagic, 4) != 0 || header.e_ident[elf::EI_CLASS] != elf::ELFCLASS64 ||
      header.e_ident[elf::EI_DATA] != elf::ELFDATA2LSB || header.e_type != elf::ET_REL ||
      header.e_shentsize != sizeof(elf::Elf64_Shdr) || header.e_shnum == 0 || header.e_shstrndx >= header.e_shnum) {
    refuse("not a relocatable 64-bit little-endian ELF object");
  }
  for (std::uint32_t i = 0; i < header.e_shnum; ++i) {
    object.sections.push_back(readRecord<elf::Elf64_Shdr>(bytes, header.e_shoff + i * sizeof(elf::Elf64_Shdr)));
  }
  object.sectionNames = object.contents(object.sections[header.e_shstrndx]);
  for (std::uint32_t i = 0; i < object.sections.size(); ++i) {
    const elf::Elf64_Shdr &section = object.sections[i];
    if (section.sh_type != elf::SHT_SYMTAB) continue;
    if (object.symbolTable != 0) refuse("two symbol tables");
    if (section.sh_link >= object.sections.size()) refuse("a symbol table without its names");
    object.symbolTable = i;
    object.symbolNames = object.contents(object.sections[section.sh_link]);
    const std::string_view table = object.contents(section);
    // Entry 0, the null symbol, is kept so that a position in the vector equals the symbol number
    // a relocation uses. Trailing bytes short of a whole entry are ignored.
    for (std::uint64_t at = 0; at + sizeof(elf::Elf64_Sym) <= table.size(); at += sizeof(elf::Elf64_Sym)) {
      object.symbols.push_back(readRecord<elf::Elf64_Sym>(table, at));
    }
  }
  if (object.symbolTable == 0) refuse("no symbol table");
  return object;
}

// Appends NUL-terminated names, each once.
struct StringTable {
  // The leading NUL makes offset 0 the empty name. On a new table add(".text") gives 1, then
  // add(".data") gives 7, and a second add(".text") gives 1 again.
  std::string bytes{std::string(1, '\0')};
  std::unordered_map<std::string, std::uint32_t> offsets;
  std::uint32_t add(std::string_view name) {
    if (name.empty()) return 0;
    const auto [entry, added] = offsets.try_emplace(std::string(name), static_cast<std::uint32_t>(bytes.size()));
    if (added) {
      bytes.append(name);
      bytes.push_back('\0');
    }
    return entry->second;
  }
};

struct OutputSection {
  elf::Elf64_Shdr header{};
  std::string name;
  std::string contents;
  // For a relocation or group section: where it came from, rewritten once
  // the symbols are numbered.
  int input = -1;
  std::uint32_t inputIndex = 0;
};

// Absolute and common symbols count as defined, so a global name that is common in both objects is
// refused as a double definition.
bool isDefined(const elf::Elf64_Sym &symbol) { return symbol.st_shndx != elf::SHN_UNDEF; }

// The x86-64 relocations that may name a section and an offset in place of a
// symbol: absolute and PC-relative addresses and branches, none that asks a
// linker for a table entry of the symbol itself.
bool isSectionRelativeRelocation(std::uint32_t type) {
  // The caller moves the label's value into the addend, so a kind belongs here only if its result
  // depends on the symbol's value plus the addend. Any other kind against an unlisted name ends
  // the join.
  switch (type) {
  case elf::R_X86_64_64:
  case elf::R_X86_64_PC32:
  case elf::R_X86_64_PLT32:
  case elf::R_X86_64_32:
  case elf::R_X86_64_32S:
  case elf::R_X86_64_PC64:
    return true;
  default:
    return false;
  }
}

} // namespace

// Names in localNames become local symbols; names in unlistedNames are made local and then,
// outside mergeable sections, leave the symbol table. A name in both sets is treated as unlisted.
// The sets act on non-local symbols, and a name neither object has is passed over.
std::string joinRelocatableObjects(std::string_view first, std::string_view second,
                                   const std::unordered_set<std::string> &localNames,
                                   const std::unordered_set<std::string> &unlistedNames) {
  const InputObject inputs[2] = {readObject(first), readObject(second)};
  const auto firstHeader = readRecord<elf::Elf64_Ehdr>(first, 0);
  const auto secondHeader = readRecord<elf::Elf64_Ehdr>(second, 0);
  if (firstHeader.e_machine != secondHeader.e_machine) refuse("objects of two machines");

  // Sections: index 0 empty, then each object's own sections in order; the
  // symbol and string tables are made anew, the address-significance tables
  // left out.
  std::vector<OutputSection> sections(1);
  // Maps an input section number to its output number, with 0 for one left out. Sections of the
  // same name are not merged: if the first object keeps .text and the second .text and .data, they
  // become 1, 2 and 3.
  std::vector<std::uint32_t> sectionIndex[2];
  for (int input = 0; input < 2; ++input) {
    const InputObject &object = inputs[input];
    sectionIndex[input].assign(object.sections.size(), 0);
    for (std::uint32_t i = 1; i < object.sections.size(); ++i) {
      const elf::Elf64_Shdr &section = object.sections[i];
      switch (section.sh_type) {
      case elf::SHT_SYMTAB:
      case elf::SHT_STRTAB:
      case elf::SHT_LLVM_ADDRSIG:
        // The mapping stays 0, so mapSection catches a later reference. An address-significance
        // table holds symbol numbers, which would be stale after the join.
        continue;
      case elf::SHT_PROGBITS:
      case elf::SHT_NOBITS:
      case elf::SHT_NOTE:
      case elf::SHT_INIT_ARRAY:
      case elf::SHT_FINI_ARRAY:
      case elf::SHT_PREINIT_ARRAY:
      case elf::SHT_X86_64_UNWIND:
      case elf::SHT_RELA:
      case elf::SHT_GROUP:
        break;
      default:
        // A kind not listed above may hold section or symbol numbers that nothing below would
        // rewrite, so it is not copied blindly.
        refuse("a section of kind " + std::to_string(section.sh_type));
      }
      OutputSection out;
      out.header = section;
      out.name = std::string(object.sectionName(section));
      out.contents = std::string(object.contents(section));
      out.input = input;
      out.inputIndex = i;
      sectionIndex[input][i] = static_cast<std::uint32_t>(sections.size());
      sections.push_back(std::move(out));
    }
  }
  const auto mapSection = [&](int input, std::uint32_t index) -> std::uint32_t {
    if (index >= sectionIndex[input].size() || (index != 0 && sectionIndex[input][index] == 0)) {
      refuse("a reference to a section left out");
    }
    return sectionIndex[input][index];
  };

  // Symbols: locals of both objects (and the globals to become local), then
  // the remaining globals joined by name.
  struct JoinedSymbol {
    elf::Elf64_Sym symbol{};
    std::string name;
    int input = 0;  // the object whose section index the symbol carries
  };
  std::vector<JoinedSymbol> locals(1);
  std::vector<JoinedSymbol> globals;
  std::unordered_map<std::string, std::size_t> localByName;
  std::unordered_map<std::string, std::size_t> globalByName;
  // Each input symbol's place: in `locals` (true) or `globals`.
  std::vector<std::pair<bool, std::size_t>> place[2];
  for (int input = 0; input < 2; ++input) {
    const InputObject &object = inputs[input];
    place[input].assign(object.symbols.size(), {true, 0});
    for (std::size_t i = 1; i < object.symbols.size(); ++i) {
      const elf::Elf64_Sym &symbol = object.symbols[i];
      const std::string name(object.symbolName(symbol));
      // Other reserved numbers, such as the escape to a table of extended indexes, do not name a
      // place that can be carried over.
      if (symbol.st_shndx >= elf::SHN_LORESERVE && symbol.st_shndx != elf::SHN_ABS &&
          symbol.st_shndx != elf::SHN_COMMON) {
        refuse("symbol '" + name + "' in a reserved section");
      }
      const bool local = symbol.getBinding() == elf::STB_LOCAL;
      const bool madeLocal = !local && (localNames.contains(name) || unlistedNames.contains(name));
      if (local) {
        place[input][i] = {true, locals.size()};
        locals.push_back({symbol, name, input});
        continue;
      }
      auto &byName = madeLocal ? localByName : globalByName;
      auto &list = madeLocal ? locals : globals;
      const auto [entry, added] = byName.try_emplace(name, list.size());
      if (added) {
        list.push_back({symbol, name, input});
      } else {
        JoinedSymbol &joined = list[entry->second];
        if (isDefined(joined.symbol) && isDefined(symbol)) refuse("'" + name + "' is defined in both objects");
        // A reference met first takes over the later definition. If "f" is undefined in the first
        // object and defined in section 3 of the second, the entry gets the second's symbol and
        // input 1, because that 3 counts in the second object's numbering.
        if (isDefined(symbol)) {
          joined.symbol = symbol;
          joined.input = input;
        } else if (!isDefined(joined.symbol) && symbol.getBinding() == elf::STB_GLOBAL) {
          joined.symbol.setBinding(elf::STB_GLOBAL);  // a strong reference stays strong
        }
      }
      place[input][i] = {madeLocal, entry->second};
    }
  }
  // An unlisted name leaves the table: references to it become references
  // to its section at its offset, as an assembler writes those to its
  // temporary labels (in mergeable sections it keeps them, as ".L" names).
  std::unordered_map<std::size_t, std::size_t> sectionSymbolOf;  // joined local -> section symbol
  std::unordered_map<std::uint64_t, std::size_t> sectionSymbols;  // (input, section) -> joined local
  // Section symbols are appended inside the loop; the bound taken beforehand keeps it from
  // visiting them.
  const std::size_t localsRead = locals.size();
  for (std::size_t i = 1; i < localsRead; ++i) {
    JoinedSymbol &symbol = locals[i];
    // Locals of the inputs are skipped here. What remains are the names made local above, which
    // still carry their old binding.
    if (symbol.symbol.getBinding() == elf::STB_LOCAL) continue;
    if (!isDefined(symbol.symbol)) refuse("'" + symbol.name + "' is defined in neither object");
    symbol.symbol.setBinding(elf::STB_LOCAL);
    symbol.symbol.st_other = elf::STV_DEFAULT;
    if (!unlistedNames.contains(symbol.name)) continue;
    if (symbol.symbol.st_shndx >= elf::SHN_LORESERVE ||
        symbol.symbol.st_shndx >= inputs[symbol.input].sections.size()) {
      refuse("'" + symbol.name + "' is in no section");
    }
    // In a section of mergeable constants a linker finds the constant by the
    // offset a relocation names, which for a section would be the addend;
    // there the label stays, as a temporary label is kept in such a section.
    if ((inputs[symbol.input].sections[symbol.symbol.st_shndx].sh_flags & elf::SHF_MERGE) != 0) {
      symbol.name = ".L" + symbol.name;
      continue;
    }
    // Section numbers repeat between the objects, so the input goes into the upper half: input 1,
    // section 3 gives 4294967299.
    const std::uint64_t key = (static_cast<std::uint64_t>(symbol.input) << 32) | symbol.symbol.st_shndx;
    auto [entry, added] = sectionSymbols.try_emplace(key, locals.size());
    if (added) {
      JoinedSymbol sectionSymbol;
      sectionSymbol.symbol.setBindingAndType(elf::STB_LOCAL, elf::STT_SECTION);
      sectionSymbol.symbol.st_shndx = symbol.symbol.st_shndx;
      sectionSymbol.input = symbol.input;
      // Appending may move the vector's elements, so the reference `symbol` must not be used after
      // this.
      locals.push_back(sectionSymbol);
    }
    sectionSymbolOf[i] = entry->second;
  }
  // The joined table's index of each kept local; the unlisted take none.
  std::vector<std::uint32_t> localIndex(locals.size(), 0);
  // With the null symbol, "a", an unlisted "b" and the section symbol standing in for "b", the
  // kept ones get 0, 1 and 2. keptLocals ends at 3, which is also the number of the first global.
  std::uint32_t keptLocals = 0;
  for (std::size_t i = 0; i < locals.size(); ++i) {
    if (!sectionSymbolOf.contains(i)) localIndex[i] = keptLocals++;
  }
  const auto symbolIndex = [&](int input, std::uint32_t index) -> std::uint32_t {
    if (index == 0) return 0;
    if (index >= place[input].size()) refuse("a reference to a symbol past the table");
    const auto [local, at] = place[input][index];
    if (!local) return keptLocals + static_cast<std::uint32_t>(at);
    // A group is identified by its signature symbol, which an unlisted name no longer has.
    // Relocations against unlisted names are handled before they would come here.
    if (sectionSymbolOf.contains(at)) refuse("a group signed by '" + locals[at].name + "'");
    return localIndex[at];
  };

  // The new symbol table and its names.
  StringTable symbolNames;
  std::string symbolTable;
  const auto appendSymbol = [&](const JoinedSymbol &joined, bool isNull) {
    elf::Elf64_Sym symbol = joined.symbol;
    if (!isNull) {
      symbol.st_name = joined.symbol.getType() == elf::STT_SECTION ? 0 : symbolNames.add(joined.name);
      if (symbol.st_shndx != elf::SHN_UNDEF && symbol.st_shndx < elf::SHN_LORESERVE) {
        symbol.st_shndx = static_cast<std::uint16_t>(mapSection(joined.input, symbol.st_shndx));
      }
    }
    symbolTable.append(reinterpret_cast<const char *>(&symbol), sizeof(symbol));
  };
  // The order and the omissions must match the loop that filled localIndex, or relocations would
  // name the wrong symbols.
  for (std::size_t i = 0; i < locals.size(); ++i) {
    if (!sectionSymbolOf.contains(i)) appendSymbol(locals[i], i == 0);
  }
  for (const JoinedSymbol &symbol : globals) appendSymbol(symbol, false);
  // Three tables are still to be added. The bound keeps section numbers below the reserved range,
  // so the 16-bit casts lose nothing in an object that is returned.
  if (sections.size() + 3 >= elf::SHN_LORESERVE) refuse("too many sections");
  const auto symbolTableIndex = static_cast<std::uint32_t>(sections.size());

  // Relocations, groups and section links against the new numbering.
  for (OutputSection &section : sections) {
    if (section.input < 0) continue;
    elf::Elf64_Shdr &header = section.header;
    if (header.sh_type == elf::SHT_RELA) {
      header.sh_link = symbolTableIndex;
      header.sh_info = mapSection(section.input, header.sh_info);
      for (std::uint64_t at = 0; at + sizeof(elf::Elf64_Rela) <= section.contents.size();
           at += sizeof(elf::Elf64_Rela)) {
        auto relocation = readRecord<elf::Elf64_Rela>(section.contents, at);
        const std::uint32_t symbol = relocation.getSymbol();
        // For a symbol number past the table the pair is a dummy that leads on to symbolIndex,
        // which refuses it.
        const auto [local, joined] =
            symbol < place[section.input].size() ? place[section.input][symbol] : std::pair{false, std::size_t{0}};
        if (symbol != 0 && local && sectionSymbolOf.contains(joined)) {
          if (!isSectionRelativeRelocation(relocation.getType())) {
            refuse("relocation kind " + std::to_string(relocation.getType()) + " against '" + locals[joined].name +
                   "'");
          }
          // The section symbol has value 0, so the label's offset goes into the addend: a label at
          // 32 with addend -4 becomes the section with addend 28.
          relocation.r_addend += static_cast<std::int64_t>(locals[joined].symbol.st_value);
          relocation.setSymbolAndType(localIndex[sectionSymbolOf.at(joined)], relocation.getType());
        } else {
          relocation.setSymbolAndType(symbolIndex(section.input, symbol), relocation.getType());
        }
        std::memcpy(section.contents.data() + at, &relocation, sizeof(relocation));
      }
    } else if (header.sh_type == elf::SHT_GROUP) {
      header.sh_link = symbolTableIndex;
      header.sh_info = symbolIndex(section.input, header.sh_info);
      // The first word of a group holds its flags; the section numbers start at byte 4.
      for (std::uint64_t at = 4; at + 4 <= section.contents.size(); at += 4) {
        std::uint32_t member = 0;
        std::memcpy(&member, section.contents.data() + at, 4);
        member = mapSection(section.input, member);
        std::memcpy(section.contents.data() + at, &member, 4);
      }
    } else {
      if ((header.sh_flags & elf::SHF_LINK_ORDER) != 0) header.sh_link = mapSection(section.input, header.sh_link);
      if ((header.sh_flags & elf::SHF_INFO_LINK) != 0) header.sh_info = mapSection(section.input, header.sh_info);
      // Without the link-order flag the copied sh_link is still an input section number, which
      // would point at an unrelated section here.
      if ((header.sh_flags & elf::SHF_LINK_ORDER) == 0) header.sh_link = 0;
    }
  }
  {
    OutputSection table;
    table.name = ".symtab";
    table.header.sh_type = elf::SHT_SYMTAB;
    // This holds because .strtab is pushed right after this table. sh_info below must be the
    // number of the first non-local symbol, which is keptLocals.
    table.header.sh_link = symbolTableIndex + 1;
    table.header.sh_info = keptLocals;
    table.header.sh_addralign = 8;
    table.header.sh_entsize = sizeof(elf::Elf64_Sym);
    table.contents = std::move(symbolTable);
    sections.push_back(std::move(table));
    OutputSection names;
    names.name = ".strtab";
    names.header.sh_type = elf::SHT_STRTAB;
    names.header.sh_addralign = 1;
    names.contents = std::move(symbolNames.bytes);
    sections.push_back(std::move(names));
  }
  StringTable sectionNames;
  for (OutputSection &section : sections) section.header.sh_name = sectionNames.add(section.name);
  const auto sectionNamesIndex = static_cast<std::uint16_t>(sections.size());
  {
    OutputSection names;
    names.name = ".shstrtab";
    names.header.sh_type = elf::SHT_STRTAB;
    names.header.sh_addralign = 1;
    // The table's own name has to go in before its bytes are moved out.
    names.header.sh_name = sectionNames.add(names.name);
    names.contents = std::move(sectionNames.bytes);
    sections.push_back(std::move(names));
  }

  // Header, contents (each at its alignment), section headers.
  std::string out(sizeof(elf::Elf64_Ehdr), '\0');
  for (std::size_t i = 1; i < sections.size(); ++i) {
    elf::Elf64_Shdr &header = sections[i].header;
    const std::uint64_t align = header.sh_addralign > 1 ? header.sh_addralign : 1;
    // Rounds up to the alignment: at 65 bytes with alignment 16, (65 + 15) / 16 * 16 = 80.
    out.resize((out.size() + align - 1) / align * align, '\0');
    header.sh_offset = out.size();
    if (header.sh_type != elf::SHT_NOBITS) {
      header.sh_size = sections[i].contents.size();
      out.append(sections[i].contents);
    }
  }
  out.resize((out.size() + 7) / 8 * 8, '\0');
  elf::Elf64_Ehdr header = firstHeader;
  header.e_shoff = out.size();
  header.e_shnum = static_cast<std::uint16_t>(sections.size());
  header.e_shstrndx = sectionNamesIndex;
  header.e_phoff = 0;
  header.e_phnum = 0;
  for (const OutputSection &section : sections) {
    out.append(reinterpret_cast<const char *>(&section.header), sizeof(elf::Elf64_Shdr));
  }
  // The header goes in last, into the space reserved at the start, because the offset of the
  // section headers is known only after the contents are laid out.
  std::memcpy(out.data(), &header, sizeof(header));
  return out;
}

} // namespace zolv::compiler
