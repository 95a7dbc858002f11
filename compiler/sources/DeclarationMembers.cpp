/*
 * Reads single member and annotation lines as text and hands back records, flags and names. A
 * declaration line is split at its keyword: the words before it become flags and a visibility
 * code, the text after it a name and a cleaned type. The annotation helpers cut names down to the
 * part after the last dot before comparing them, so qualified spellings match too. One function
 * writes to a Context instead: it adds the implicit members once a class has been read to its end,
 * and depends on the caller's flags for what was already declared.
 */
#include "compiler/sources/DeclarationMembers.h"

#include "compiler/context/Context.h"
#include "compiler/sources/FileTypeResolver.h"
#include "compiler/sources/SourceLineClassifiers.h"

#include <array>

namespace zolv::compiler {

namespace declaration_member_detail {

std::string_view afterLastDot(std::string_view name) {
  // A name without a dot comes back whole; "a.b.Id" has its last dot at 3 and gives "Id". The
  // result is a view into the argument and lives no longer than that text.
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

bool isAnnotationNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// The first occurrence of the keyword, counted only at the start or after white space.
std::size_t keywordPosition(std::string_view line, std::string_view keyword) {
  if (keyword.size() > line.size()) return std::string_view::npos;
  const std::size_t at = line.find(keyword);
  if (at == std::string_view::npos) return at;
  // The character before must be white space, or a longer word would count: "myevent x" holds
  // "event " at 2, after a 'y', and is refused.
  if (at == 0 || isScanWhitespace(line[at - 1])) return at;
  return std::string_view::npos;
}

} // namespace declaration_member_detail

namespace dmd = declaration_member_detail;

bool containsModifierWord(std::string_view text, std::string_view word) {
  // Whole words are compared, so "privately" does not count as "private".
  for (const std::string_view candidate : splitOnWhitespace(text)) {
    if (candidate == word) return true;
  }
  return false;
}

std::int32_t memberVisibility(std::string_view modifiers) {
  // The order of the tests settles a text with several of these words: "package private" gives 3,
  // not 1.
  if (containsModifierWord(modifiers, "private")) return 3;
  if (containsModifierWord(modifiers, "protected")) return 2;
  if (containsModifierWord(modifiers, "package")) return 1;
  return 0;
}

bool parsePropertyDeclarationLine(std::string_view line, PropertyDeclarationLine &out) {
  // A fresh record.
  out = PropertyDeclarationLine{};
  const std::string_view text = trimScanWhitespace(line);
  if (text.empty()) return false;
  // The earliest counting keyword.
  static constexpr std::array<std::string_view, 3> keywords = {"property ", "signal ", "event "};
  std::size_t keywordAt = std::string_view::npos;
  std::string_view keyword;
  for (const std::string_view candidate : keywords) {
    const std::size_t at = dmd::keywordPosition(text, candidate);
    // The smallest position wins whatever the order of the array: "signal property x as Int" has
    // "signal " at 0 and "property " at 7, so the line is a signal.
    if (at != std::string_view::npos && (keywordAt == std::string_view::npos || at < keywordAt)) {
      keywordAt = at;
      keyword = candidate;
    }
  }
  if (keywordAt == std::string_view::npos) return false;
  // Modifiers and the rest ("signal property" declares a signal).
  const std::string_view modifiers = trimScanWhitespace(text.substr(0, keywordAt));
  std::string_view rest = trimScanWhitespace(text.substr(keywordAt + keyword.size()));
  // Drops the second keyword, nine characters with its blank; otherwise "signal property x as Int"
  // would declare a member named "property x".
  if (keyword == "signal " && rest.size() > 8 && rest.starts_with("property ")) {
    rest = trimScanWhitespace(rest.substr(9));
  }
  // The name and the cleaned type.
  const std::size_t as = rest.find(" as ");
  // In "count as Int" the separator stands at 5, so the name is the first five characters and the
  // type starts at 9.
  if (rest.size() <= 3 || as == std::string_view::npos) return false;
  out.name = std::string(trimScanWhitespace(rest.substr(0, as)));
  if (out.name.empty()) return false;
  out.typeText = cleanDeclaredTypeText(rest.substr(as + 4));
  if (out.typeText.empty()) return false;
  // Events and the modifier flags.
  const bool isEvent = keyword == "event ";
  // Wrapping comes after the test for an empty type, which the wrapper would otherwise hide.
  if (isEvent) out.typeText = "zolv.events.EventDispatcher<" + out.typeText + ">";
  out.isSignal = keyword == "signal " || containsModifierWord(modifiers, "signal");
  out.isStatic = containsModifierWord(modifiers, "static");
  out.isReadonly = containsModifierWord(modifiers, "readonly") || containsModifierWord(modifiers, "const");
  out.isWriteonly = containsModifierWord(modifiers, "writeonly");
  out.isNative = containsModifierWord(modifiers, "native");
  out.visibility = memberVisibility(modifiers);
  if (isEvent) {
    // An event is readonly without the word being written, and a "native" modifier has no effect
    // on it.
    out.isReadonly = true;
    out.isNative = false;
  }
  return true;
}

void finishDeclaredClass(const std::string &className, std::string_view kind, bool &enumValueSeen,
                         bool constructorDeclared, Context &context, FileTypeResolver &resolver,
                         std::string_view enumValueTypeText) {
  if (className.empty()) return;
  // The value field of an enum.
  if (kind == "enum" && !enumValueSeen) {
    // Declared as a plain instance field: not static, not readonly, visibility 0. It must come
    // before the early return below, since an enum that declares its own constructor still needs
    // the field.
    context.declareField(className, "value", resolver.qualifyTypeText(enumValueTypeText), false, false, 0, false);
    enumValueSeen = true;
  }
  // The implicit constructor. An enum's class, as the parser writes it,
  // takes the value instead: (value as the value type).
  if (kind == "interface" || constructorDeclared) return;
  // The one parameter has the same qualified type as the value field, so constructor and field
  // agree.
  if (kind == "enum") {
    context.declareConstructor(className, {resolver.qualifyTypeText(enumValueTypeText)}, {"value"}, {}, false, -1, {},
                               false, -1, 0, {}, nullptr);
    return;
  }
  context.declareConstructor(className, {}, {}, {}, false, -1, {}, false, -1, 0, {}, nullptr);
}

std::string firstAnnotationSimpleName(std::string_view line) {
  const std::size_t at = line.find('@');
  // An '@' that ends the line has no name after it and counts as no annotation.
  if (at == std::string_view::npos || at + 1 >= line.size()) return {};
  // The run stops at the first other byte, such as the parenthesis of an argument list:
  // "@a.b.Id(x)" yields "a.b.Id" and then "Id".
  std::size_t end = at + 1;
  while (end < line.size() && dmd::isAnnotationNameByte(line[end])) ++end;
  return std::string(dmd::afterLastDot(line.substr(at + 1, end - at - 1)));
}

bool isIdentityAnnotationName(std::string_view name) {
  const std::string_view simple = dmd::afterLastDot(name);
  return simple == "Id" || simple == "EmbeddedId";
}

bool isRelationAnnotationName(std::string_view name) {
  const std::string_view simple = dmd::afterLastDot(name);
  return simple == "OneToOne" || simple == "OneToMany" || simple == "ManyToOne" || simple == "ManyToMany";
}

bool hasIdentityAnnotation(const std::vector<std::string_view> &names) {
  for (const std::string_view name : names) {
    if (isIdentityAnnotationName(name)) return true;
  }
  return false;
}

bool hasRelationAnnotation(const std::vector<std::string_view> &names) {
  for (const std::string_view name : names) {
    if (isRelationAnnotationName(name)) return true;
  }
  return false;
}

std::string idClassOfAnnotations(const std::vector<std::string_view> &lines) {
  // The first IdClass line.
  for (const std::string_view line : lines) {
    if (firstAnnotationSimpleName(line) != "IdClass") continue;
    // Its argument text.
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    // The first IdClass line decides: when its parentheses are absent or enclose nothing readable,
    // the search does not go on to later lines.
    if (open == std::string_view::npos || close == std::string_view::npos || close <= open) return {};
    // For "@IdClass(value = OrderKey.type)" this is "value = OrderKey.type"; the steps below
    // reduce it to "OrderKey.type" and then "OrderKey".
    std::string_view argument = trimScanWhitespace(line.substr(open + 1, close - open - 1));
    // A named argument must be "value".
    if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
      if (trimScanWhitespace(argument.substr(0, equals)) != "value") return {};
      argument = trimScanWhitespace(argument.substr(equals + 1));
    }
    // Without ".type".
    if (argument.size() > 5 && argument.ends_with(".type")) argument.remove_suffix(5);
    return std::string(trimScanWhitespace(argument));
  }
  return {};
}

std::vector<std::string> annotationTargets(const std::vector<std::string_view> &lines) {
  static constexpr std::array<std::string_view, 5> kinds = {"TYPE", "METHOD", "PROPERTY", "FIELD", "PARAMETER"};
  std::vector<std::string> targets;
  for (const std::string_view line : lines) {
    if (firstAnnotationSimpleName(line) != "Target") continue;
    for (const std::string_view kind : kinds) {
      const std::string dotted = "Target." + std::string(kind);
      const std::string quoted = "\"" + std::string(kind) + "\"";
      // Both spellings are searched in the whole line, so one line may name several kinds. Each
      // line adds its own matches, so a kind named on two Target lines appears twice.
      if (line.find(dotted) != std::string_view::npos || line.find(quoted) != std::string_view::npos) {
        targets.emplace_back(kind);
      }
    }
  }
  return targets;
}

} // namespace zolv::compiler
