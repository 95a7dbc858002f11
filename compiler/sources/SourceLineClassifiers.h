// Recognisers that tell from one line of Zolv source text, without
// tokenising it, what the line declares. Byte views of UTF-8 text; every byte
// above 0x7F is an ordinary non-identifier byte. No state, no allocation
// beyond the strings they return; any thread may call them.
//
// Only the type-header recogniser and the scanners it rests on are built so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::compiler {

// Visibility as written in a declaration line.
enum class DeclaredVisibility : std::int32_t { Public = 0, Protected = 1, Private = 2, Package = 3 };

// What a type declaration header line declares.
struct TypeDeclarationHeader {
  DeclaredVisibility visibility = DeclaredVisibility::Private;
  bool hasExplicitVisibility = false;
  bool isFinal = false;
  bool isAbstract = false;
  std::string kind;  // class, interface, enum or annotation
  std::string name;
  std::string genericParameterText;
  std::string annotationParameterText;
  std::string extendsText;
  std::string implementsText;
};

// True and the value for "public", "protected", "private" and "package".
bool parseVisibilityWord(std::string_view word, DeclaredVisibility &visibility);
// When the byte at position is the opener, finds its closer outside quotes
// (only this pair nests): true, the inner text, and position past the closer.
// Running off the end leaves position at the end; not at an opener changes nothing.
bool matchDelimited(std::string_view text, std::size_t &position, char opener, char closer,
                    std::string_view *inner = nullptr);
// The keyword as a whole word outside (), <> and [] from start on.
bool findTopLevelKeyword(std::string_view text, std::string_view keyword, std::size_t start, std::size_t &index);
// True for a type declaration header line: modifiers, a kind word, the name,
// an optional generic clause (and annotation parameters), the extends and
// implements clauses and, except for an annotation, a final ':'.
bool parseTypeDeclarationHeaderLine(std::string_view line, TypeDeclarationHeader &header);

} // namespace zolv::compiler
