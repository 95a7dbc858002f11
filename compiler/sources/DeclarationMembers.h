// Member lines of the class loader's declaration-only reading: property,
// signal and event declarations, modifier words, the implicit members a type
// receives when it closes, and the entity and target annotations found in
// raw annotation lines. Annotation names match by their simple name (the text
// after the last '.').
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Context;
class FileTypeResolver;

// What a property, signal or event declaration line declares.
struct PropertyDeclarationLine {
  std::string name;
  std::string typeText;  // cleaned; an event's wrapped in zolv.events.EventDispatcher<...>
  bool isStatic = false;
  bool isReadonly = false;
  bool isWriteonly = false;
  bool isNative = false;
  std::int32_t visibility = 0;  // member visibility code (memberVisibility)
  bool isSignal = false;
};

// Whether the text holds the word (words split at white space).
bool containsModifierWord(std::string_view text, std::string_view word);
// 3 when a word is "private", else 2 for "protected", else 1 for "package", else 0.
std::int32_t memberVisibility(std::string_view modifiers);
// A line declaring a property ("property "), a signal ("signal ", also
// "signal property ") or an event ("event "): modifiers, the name, " as " and the type.
bool parsePropertyDeclarationLine(std::string_view line, PropertyDeclarationLine &out);
// The members a type gets without writing them, added when the reading leaves
// it: an enum without its own "value" member gets a "value" field of the
// qualified value type (enumValueSeen is then set); a type other than an
// interface whose reading declared no constructor gets a parameterless one,
// an enum one that takes its value, as the class the parser writes for it
// (what the Context holds under the name may be another package's class of
// the same simple name). Nothing for an empty class name.
void finishDeclaredClass(const std::string &className, std::string_view kind, bool &enumValueSeen,
                         bool constructorDeclared, Context &context, FileTypeResolver &resolver,
                         std::string_view enumValueTypeText);

// The simple name of the first annotation ('@' and a run of letters, digits,
// '_' and '.') of the line; empty when none.
std::string firstAnnotationSimpleName(std::string_view line);
// Id or EmbeddedId.
bool isIdentityAnnotationName(std::string_view name);
// OneToOne, OneToMany, ManyToOne or ManyToMany.
bool isRelationAnnotationName(std::string_view name);
bool hasIdentityAnnotation(const std::vector<std::string_view> &names);
bool hasRelationAnnotation(const std::vector<std::string_view> &names);
// The class named by the first IdClass annotation among the lines (its
// argument or its "value" argument, without a trailing ".type"); empty when none.
std::string idClassOfAnnotations(const std::vector<std::string_view> &lines);
// The kinds TYPE, METHOD, PROPERTY, FIELD and PARAMETER (in that order) that
// each Target annotation line names as "Target.KIND" or "\"KIND\"".
std::vector<std::string> annotationTargets(const std::vector<std::string_view> &lines);

} // namespace zolv::compiler
