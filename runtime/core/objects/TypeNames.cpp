/*
 * Converts type names between canonical, package-qualified, simple and display spellings. A
 * generic name is cut at its first '<' and last '>', its base and arguments are converted by
 * recursion, and the pieces are joined again with ", ". A plain name that needs its package is
 * sought among the built-in names first and then in the type registry, under RegistryLock.
 * Normalised names are remembered in a per-thread table whose entries count only for the registry
 * generation they were made in.
 */
#include "runtime/core/objects/TypeNames.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/TypeRegistry.h"

namespace zolv::runtime {

namespace typenames_detail {

template <std::size_t N> bool containsName(const std::array<std::string_view, N> &names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

struct NormalizedNameEntry {
  // A fresh entry holds generation 0 and empty texts. Even if it matched an empty name it would
  // answer correctly, since the empty name normalises to the empty text.
  std::uint64_t generation = 0;
  std::string input;
  std::string result;
};
// Allocated by the thread's first lookup, so that it is not part of every
// thread's static thread-local block, which each new thread would clear.
NormalizedNameEntry *normalizedNameCacheOfThread() {
  thread_local std::unique_ptr<NormalizedNameEntry[]> table;
  // The size is tied to the mask 127 in normalizeRuntimeTypeNameCached: a smaller table would be
  // indexed past its end.
  if (!table) table = std::make_unique<NormalizedNameEntry[]>(128);
  return table.get();
}

// The last parameter is whatever follows the closing bracket: base "List", argument "Int" and rest
// "[]" give "List<Int>[]". An empty argument list still gets its brackets.
std::string joinedGeneric(const std::string &base, const std::vector<std::string> &arguments, std::string_view rest) {
  std::string out = base;
  out += '<';
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) out += ", ";
    out += arguments[i];
  }
  out += '>';
  out += rest;
  return out;
}

} // namespace typenames_detail

bool isBuiltinValueTypeName(std::string_view simpleName) {
  return typenames_detail::containsName(kBuiltinValueTypeNames, simpleName);
}

bool isBuiltinCollectionTypeName(std::string_view simpleName) {
  return typenames_detail::containsName(kBuiltinCollectionTypeNames, simpleName);
}

// The result is a view into the argument, so it must not outlive that text. Text made only of
// blanks gives an empty view.
std::string_view trimTypeNameBlanks(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// Only a whole name is replaced: "Bool" inside brackets or before "[]" stays as written, so
// callers that want arguments converted must split them out first.
std::string runtimeCanonicalTypeName(std::string_view text) {
  const std::string_view trimmed = trimTypeNameBlanks(text);
  if (trimmed == "Bool") return "Boolean";
  if (trimmed == "zolv.Bool") return "zolv.Boolean";
  return std::string(trimmed);
}

// An empty result means that the text is not generic, which the recursion below relies on. "Map<
// Bool ,List<Bool>>" becomes "Map<Boolean, List<Boolean>>": the first argument has no brackets and
// takes the plain form, the second goes through this function again.
std::string canonicalGenericTypeName(std::string_view text) {
  const std::string c = runtimeCanonicalTypeName(text);
  const std::size_t lt = c.find('<');
  const std::size_t gt = c.rfind('>');
  if (lt == std::string::npos || gt == std::string::npos || gt < lt) return std::string();
  std::string result = baseTypeName(c) + "<";
  bool first = true;
  for (const std::string &argument : splitGenericArgumentList(std::string_view(c).substr(lt + 1, gt - lt - 1))) {
    if (!first) result += ", ";
    first = false;
    std::string generic = canonicalGenericTypeName(argument);
    result += generic.empty() ? runtimeCanonicalTypeName(argument) : generic;
  }
  return result + ">";
}

std::string baseTypeName(std::string_view text) {
  // find gives npos when there is no '<'; min turns that into the full length, so a plain name
  // comes back whole, trimmed.
  return std::string(trimTypeNameBlanks(text.substr(0, std::min(text.find('<'), text.size()))));
}

// The cut at '<' comes before the search for the last dot, so dots inside arguments do not count:
// "zolv.List<zolv.Int>" gives "List". Nothing is trimmed, and the result points into the argument.
std::string_view runtimeSimpleTypeNameView(std::string_view text) {
  const std::size_t end = std::min(text.find('<'), text.size());
  const std::string_view head = text.substr(0, end);
  const std::size_t dot = head.rfind('.');
  return dot == std::string_view::npos ? head : head.substr(dot + 1);
}

std::string runtimeSimpleTypeName(std::string_view text) { return std::string(runtimeSimpleTypeNameView(text)); }

std::string_view withoutFileKey(std::string_view name) {
  if (const std::size_t dollar = name.rfind('$'); dollar != std::string_view::npos) name.remove_prefix(dollar + 1);
  return name;
}

std::string runtimeDisplayTypeName(std::string_view text) {
  return std::string(withoutFileKey(runtimeSimpleTypeNameView(text)));
}

// Trims spaces and tabs but not line ends, unlike trimTypeNameBlanks.
std::string trimmedSimpleTypeName(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  return runtimeSimpleTypeName(text);
}

// Splits at commas outside nested brackets: "String, Map<Int, Bool>" gives "String" and "Map<Int,
// Bool>", because the second comma is met at depth 1. An empty piece before a comma is kept, an
// empty last piece is dropped, so empty text gives no pieces at all.
std::vector<std::string> splitGenericArgumentList(std::string_view text) {
  std::vector<std::string> pieces;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') {
      ++depth;
    } else if (c == '>') {
      --depth;
    } else if (c == ',' && depth == 0) {
      pieces.emplace_back(trimTypeNameBlanks(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  const std::string_view last = trimTypeNameBlanks(text.substr(start));
  if (!last.empty()) pieces.emplace_back(last);
  return pieces;
}

std::string packageOfSimpleTypeName(std::string_view simpleName) {
  if (isBuiltinValueTypeName(simpleName)) return std::string(kValuePackage);
  if (isBuiltinCollectionTypeName(simpleName)) return std::string(kCollectionPackage);
  // Built-in names were answered above without the lock. From here it is held until the return,
  // because the record and the name chosen from it are read in place.
  RegistryLock lock;
  const RuntimeTypeRecord *record = findUniqueTypeBySimpleName(simpleName);
  if (record == nullptr) return {};
  const std::string &chosen = !record->fullName.empty()          ? record->fullName
                              : !record->displayFullName.empty() ? record->displayFullName
                                                                 : record->name;
  const std::size_t dot = chosen.rfind('.');
  return dot == std::string::npos ? std::string() : chosen.substr(0, dot);
}

// Adds the package to a name with the "__T_" marker. For "Box__T_Int[]" the "[]" is set aside,
// "Box" is looked up, and a package "app" gives "app.Box__T_Int[]". Whenever nothing can be added
// the argument comes back exactly as passed, blanks included.
std::string qualifyMangledGenericName(std::string_view text) {
  std::string c = runtimeCanonicalTypeName(text);
  std::string suffix;
  while (c.size() >= 2 && c.ends_with("[]")) {
    c.resize(c.size() - 2);
    suffix.insert(0, "[]");
  }
  if (c.empty() || c.find('.') != std::string::npos) return std::string(text);
  // The first marker ends the base name, so later markers belong to the arguments. A marker at
  // position 0 leaves no base to look up.
  const std::size_t marker = c.size() > 3 ? c.find("__T_") : std::string::npos;
  if (marker != std::string::npos && marker > 0) {
    const std::string package = packageOfSimpleTypeName(std::string_view(c).substr(0, marker));
    if (!package.empty()) return package + "." + c + suffix;
  }
  return std::string(text);
}

std::string normalizeRuntimeTypeName(std::string_view name) {
  const std::string c = runtimeCanonicalTypeName(name);
  const std::size_t lt = c.find('<');
  const std::size_t gt = c.rfind('>');
  // Generic form: base and each argument normalised through the cache.
  if (lt != std::string::npos && gt != std::string::npos && lt < gt) {
    // This function and its cached form call each other, each time with a shorter text, so the
    // recursion ends at names without brackets.
    const std::string base = normalizeRuntimeTypeNameCached(std::string_view(c).substr(0, lt));
    std::vector<std::string> arguments = splitGenericArgumentList(std::string_view(c).substr(lt + 1, gt - lt - 1));
    for (std::string &argument : arguments) argument = normalizeRuntimeTypeNameCached(argument);
    return typenames_detail::joinedGeneric(base, arguments, std::string_view(c).substr(gt + 1));
  }
  if (c.size() > 3 && c.find("__T_") != std::string::npos) {
    std::string qualified = qualifyMangledGenericName(c);
    // qualifyMangledGenericName hands back its input when it finds no package, so an unchanged
    // text means that the search goes on below.
    if (!qualified.empty() && qualified != c) return qualified;
  }
  // A name with a dot counts as qualified already and is not checked against the registry.
  if (c.empty() || c.find('.') != std::string::npos) return c;
  if (isBuiltinValueTypeName(c)) return std::string(kValuePackage) + "." + c;
  if (isBuiltinCollectionTypeName(c)) return std::string(kCollectionPackage) + "." + c;
  // A registered type whose simple name this is: its preferred form.
  RegistryLock lock;
  // The first record with a matching simple name decides, so when several packages share the name
  // the result depends on the order of the records. The lock is taken only now, after the
  // recursive calls and the package lookup, which takes it itself, have finished.
  for (const RuntimeTypeRecord &record : reflectionRegistry().records) {
    bool matches = false;
    for (const std::string *candidate : record.allNames())
      matches = matches || runtimeSimpleTypeNameView(*candidate) == c;
    if (!matches) continue;
    if (!record.displayFullName.empty()) return record.displayFullName;
    if (!record.fullName.empty()) return record.fullName;
    if (!record.displayName.empty()) return record.displayName;
    return record.name;
  }
  // An unknown name stays in canonical form. The cached caller stores this answer too, until the
  // registry generation changes.
  return c;
}

std::string normalizeRuntimeTypeNameCached(std::string_view name) {
  // Read before the name is worked out: if the registry moves on meanwhile, the entry is stamped
  // with the older generation and the next lookup misses it instead of taking a stale answer.
  const std::uint64_t generation = registryGeneration();
  if (!typeCachesUsable()) return normalizeRuntimeTypeName(name);
  // Names that share a slot replace one another, which is why the full input is compared and not
  // just the hash. Nested calls may overwrite this same entry, but the table is never reallocated,
  // so the reference stays good and the fields are written after those calls return.
  typenames_detail::NormalizedNameEntry &entry = typenames_detail::normalizedNameCacheOfThread()[fnv1a64(name) & 127];
  if (entry.generation == generation && entry.input == name) return entry.result;
  std::string result = normalizeRuntimeTypeName(name);
  entry.generation = generation;
  entry.input.assign(name);
  entry.result = result;
  return result;
}

namespace typenames_detail {

// Splits a generic text into its base and arguments; false when not generic.
bool splitDisplayGeneric(std::string_view text, std::string_view &base, std::vector<std::string> &arguments) {
  const std::size_t lt = text.find('<');
  const std::size_t gt = text.rfind('>');
  if (lt == std::string_view::npos || gt == std::string_view::npos || lt > gt) return false;
  // The base remains a view into the text, which must outlive it; the arguments are copies.
  base = text.substr(0, lt);
  arguments = splitGenericArgumentList(text.substr(lt + 1, gt - lt - 1));
  return true;
}

template <class Render> std::string renderDisplayGeneric(std::string_view base, const std::vector<std::string> &arguments,
                                                         Render render) {
  std::vector<std::string> rendered;
  rendered.reserve(arguments.size());
  // Callers pass their own function as the renderer, so nested generics come out in the same form
  // at every depth.
  for (const std::string &argument : arguments) rendered.push_back(render(argument));
  return joinedGeneric(render(base), rendered, {});
}

} // namespace typenames_detail

// Drops the file key before each '$', wherever it stands in the text. In "app._f_x$Point[]" the
// '$' removes the name bytes already copied back to the dot, leaving "app.", and the rest follows
// to give "app.Point[]".
std::string withoutFileKeys(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    if (c != '$') {
      shown += c;
      continue;
    }
    std::size_t start = shown.size();
    // Walks back over the output, not the input, so a second '$' cannot bring back what an earlier
    // one removed.
    while (start > 0) {
      const char before = shown[start - 1];
      const bool nameByte = (before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z') ||
                            (before >= '0' && before <= '9') || before == '_';
      if (!nameByte) break;
      --start;
    }
    shown.resize(start);
  }
  return shown;
}

namespace typenames_detail {

// The source form of a generated instance in simple names ("HashMap<String, Int>").
std::string shownInstanceSourceName(std::string_view text) {
  std::string_view base;
  std::vector<std::string> arguments;
  if (splitDisplayGeneric(text, base, arguments)) return renderDisplayGeneric(base, arguments, shownInstanceSourceName);
  // Packages are dropped here, while shownRuntimeTypeName keeps them on plain names.
  return std::string(withoutFileKey(runtimeSimpleTypeNameView(trimTypeNameBlanks(text))));
}

} // namespace typenames_detail

// Brackets are handled first, then names with the "__T_" marker, then plain names, which lose only
// their file keys. A marked name with no generic source form in the registry falls through and is
// shown with its marker.
std::string shownRuntimeTypeName(std::string_view text) {
  const std::string_view trimmed = trimTypeNameBlanks(text);
  if (trimmed.empty()) return {};
  std::string_view base;
  std::vector<std::string> arguments;
  if (typenames_detail::splitDisplayGeneric(trimmed, base, arguments))
    return typenames_detail::renderDisplayGeneric(base, arguments, shownRuntimeTypeName);
  if (trimmed.find("__T_") != std::string_view::npos) {
    // An array instance is shown as arrays are written ("Int[]").
    std::string instanceBase;
    std::vector<std::string> elements;
    const std::string instance(trimmed);
    // The arguments are fetched only once the base is known to be "Array". The element goes
    // through this function again, so an array of arrays ends in "[][]".
    if (genericInstanceBaseNameOf(instance, instanceBase) && runtimeSimpleTypeNameView(instanceBase) == "Array" &&
        genericInstanceArgumentsOf(instance, elements) && elements.size() == 1)
      return shownRuntimeTypeName(elements.front()) + "[]";
    std::string source;
    {
      // The inner block frees the lock before the source name is rendered; the name is copied out
      // because the record is not to be read after that.
      RegistryLock lock;
      if (const RuntimeTypeRecord *record = findRuntimeType(std::string(trimmed)); record != nullptr) {
        if (record->displayFullName.find('<') != std::string::npos) source = record->displayFullName;
      }
    }
    if (!source.empty()) return typenames_detail::shownInstanceSourceName(source);
  }
  return withoutFileKeys(trimmed);
}

// Canonical spelling is undone at the end: "zolv.Bool" becomes "zolv.Boolean", then "Boolean",
// then "Bool". Arguments are treated alike, so "List<zolv.Int>" gives "List<Int>".
std::string displaySimpleTypeName(std::string_view text) {
  const std::string_view trimmed = trimTypeNameBlanks(text);
  std::string_view base;
  std::vector<std::string> arguments;
  if (typenames_detail::splitDisplayGeneric(trimmed, base, arguments))
    return typenames_detail::renderDisplayGeneric(base, arguments, displaySimpleTypeName);
  const std::string canonical = runtimeCanonicalTypeName(trimmed);
  const std::size_t dot = canonical.rfind('.');
  // A script's own class is registered under its file key ("_f_my_2dapp$Point");
  // the simple name is the class's own name.
  std::string simple(withoutFileKey(dot == std::string::npos ? std::string_view(canonical)
                                                               : std::string_view(canonical).substr(dot + 1)));
  return simple == "Boolean" ? std::string("Bool") : simple;
}

std::string displayFullTypeName(std::string_view text) {
  const std::string_view trimmed = trimTypeNameBlanks(text);
  std::string_view base;
  std::vector<std::string> arguments;
  if (typenames_detail::splitDisplayGeneric(trimmed, base, arguments))
    return typenames_detail::renderDisplayGeneric(base, arguments, displayFullTypeName);
  const std::string canonical = runtimeCanonicalTypeName(trimmed);
  // Has to come before the dot test, which would otherwise return "zolv.Boolean" unchanged.
  if (canonical == "Boolean" || canonical == "zolv.Boolean") return "zolv.Bool";
  if (canonical.find('.') != std::string::npos) return canonical;
  if (isBuiltinValueTypeName(canonical)) return std::string(kValuePackage) + "." + canonical;
  if (isBuiltinCollectionTypeName(canonical)) return std::string(kCollectionPackage) + "." + canonical;
  RegistryLock lock;
  // The returned text is copied from the record before the lock is released. A name that is not
  // registered, or has neither full form, is returned in canonical spelling.
  if (const RuntimeTypeRecord *record = findRuntimeType(canonical)) {
    if (!record->displayFullName.empty()) return record->displayFullName;
    if (!record->fullName.empty()) return record->fullName;
  }
  return canonical;
}

} // namespace zolv::runtime
