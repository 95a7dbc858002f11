/*
 * Works on type names as text: it builds class names and identity keys for generic instances,
 * tests whether a type is concrete, qualified or from the standard library, and qualifies type
 * texts for generated sources. Many of the functions share one shape: normalise the text, split
 * off array suffixes, recurse into function types and generic applications, and judge or rewrite
 * the simple names that remain. Source units are generally asked before wider lookups, so the
 * order of steps decides which of two equally named classes is meant. Class names drop packages
 * and lean on a hash text to stay apart, while identity keys carry file paths instead.
 */
#include "compiler/sources/GenericInstanceNaming.h"

#include "compiler/context/Context.h"
#include "compiler/context/KnownTypes.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/ClassLoading.h"
#include "compiler/sources/ClassSourceLookup.h"
#include "compiler/sources/ClassSourceMaps.h"
#include "compiler/sources/FilePrivateTypes.h"
#include "compiler/sources/GenericInstanceRegistry.h"
#include "compiler/sources/LookupRoots.h"
#include "compiler/sources/LookupTypeNames.h"
#include "compiler/sources/PortableSourcePath.h"
#include "compiler/sources/SourcePathServices.h"
#include "compiler/sources/SourceUnits.h"
#include "compiler/sources/TypeNameParts.h"
#include "compiler/sources/TypeNameResolution.h"
#include "compiler/sources/UnitQualification.h"
#include "compiler/base/Settings.h"

#include <algorithm>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace instance_naming_detail {

// The text without its trailing "[]" pairs, which go to suffix.
std::string takeArraySuffix(std::string text, std::string &suffix) {
  // "Int[][]" returns "Int" with the suffix "[][]". A bare "[]" returns an empty element, which is
  // why callers test for that after the call.
  suffix.clear();
  while (text.size() >= 2 && text.ends_with("[]")) {
    text.resize(text.size() - 2);
    suffix += "[]";
  }
  return text;
}

// Looks at the last dot only, so it suits names without type arguments; in "Box<app.Item>" that
// dot lies inside the brackets. The callers here deal with '<' first.
std::string lastSegment(const std::string &name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

// Codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return. The direct
// comparison does not depend on the locale and is defined for negative char values, which
// std::isspace does not accept.
bool isBlankByte(char c) { return c == ' ' || (c >= 9 && c <= 13); }

std::string trimBlanks(std::string_view text) {
  while (!text.empty() && isBlankByte(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlankByte(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// Top-level pieces between '<' and '>' (nesting over '<' '>' only), trimmed, empty ones dropped.
std::vector<std::string> splitAngleArguments(std::string_view inner) {
  std::vector<std::string> pieces;
  int depth = 0;
  std::size_t start = 0;
  // The index runs one past the end so that the last piece is closed by the same branch as the
  // others. "String, Map<Int, Long>" gives "String" and "Map<Int, Long>", because the second comma
  // is seen at depth 1.
  for (std::size_t i = 0; i <= inner.size(); ++i) {
    if (i == inner.size() || (inner[i] == ',' && depth == 0)) {
      std::string piece = trimBlanks(inner.substr(start, i - start));
      if (!piece.empty()) pieces.push_back(std::move(piece));
      start = i + 1;
    } else if (inner[i] == '<') {
      // The '>' of an arrow "->" closes nothing. Counting it would take the depth below zero and
      // hide the commas that follow.
      ++depth;
    } else if (inner[i] == '>' && !(i > 0 && inner[i - 1] == '-')) {
      --depth;
    }
  }
  return pieces;
}

} // namespace instance_naming_detail

namespace ind = instance_naming_detail;

// Files in the library's cache directory count as library files too, so instances generated there
// are treated like the library's own sources.
bool isStandardLibraryFile(const fs::path &path) {
  if (path.empty()) return false;
  Settings &runtime = settings();
  return runtime.isStandardLibrarySource(path.string()) ||
         isSourcePathWithinString(path, runtime.standardLibraryCacheDirectory());
}

// ---- Names ------------------------------------------------------------------------

std::string mangleTypeArgument(std::string_view typeText) {
  std::string suffix;
  std::string arrays;
  std::string text = ind::takeArraySuffix(std::string(typeText), arrays);
  // The suffix holds two characters per dimension, hence the step of 2: "Int[][]" ends up as
  // "IntArrArr".
  for (std::size_t i = 0; i < arrays.size(); i += 2) suffix += "Arr";
  const std::size_t open = text.find('<');
  if (open == std::string::npos) {
    // Only the last segment goes into the name, and bytes other than ASCII letters, digits and '_'
    // become '_'. "app.Item" and "util.Item" therefore mangle alike.
    std::string simple = ind::lastSegment(text);
    for (char &c : simple) {
      const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      if (!keep) c = '_';
    }
    const std::string result = simple + suffix;
    // The fallback keeps an empty text from producing an empty part in the class name.
    return result.empty() ? "T" : result;
  }
  const std::string base = mangleTypeArgument(std::string_view(text).substr(0, open));
  const std::size_t close = text.rfind('>');
  // A '<' without a later '>' has no argument list to split, so the base alone is used.
  if (close == std::string::npos || close <= open) return base + suffix;
  // "app.Map<String, Int[]>[]" becomes "Map__String_IntArrArr": the base, two underscores, the
  // arguments joined by one, and at the end the "Arr" of the outer array.
  std::string result = base + "__";
  const std::vector<std::string> pieces =
      ind::splitAngleArguments(std::string_view(text).substr(open + 1, close - open - 1));
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i != 0) result += "_";
    result += mangleTypeArgument(pieces[i]);
  }
  return result + suffix;
}

// "Box" with the arguments Int and app.Item and the hash text "ab12" gives
// "Box__T_Int_Item__ab12". The "__T_" marker and the last "__" are what decodeInstanceArguments
// looks for, so the two must change together.
std::string genericInstanceClassName(const std::string &simpleBase, const std::vector<std::string> &arguments,
                                     const std::string &hashText) {
  std::string mangled;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i != 0) mangled += "_";
    mangled += mangleTypeArgument(arguments[i]);
  }
  if (arguments.empty()) mangled = "Args";
  // The cap bounds the length of the name, but long argument lists may become equal once cut. Then
  // only the hash text, of which at most 16 characters are used, tells the instances apart.
  if (mangled.size() > 96) mangled.resize(96);
  return simpleBase + "__T_" + mangled + "__" + hashText.substr(0, std::min<std::size_t>(16, hashText.size()));
}

std::string portableSourceKey(const fs::path &path) {
  if (path.empty()) return {};
  Settings &runtime = settings();
  return portableSourcePath(path, runtime.standardLibraryRoot(), runtime.standardLibraryCacheDirectory(),
                            runtime.isStandardLibrarySource(path.string()));
}

// Gives a type a text that also says which file it comes from, so that equal names from different
// files get different keys. If Box is a library class and Item lies in /p/Item, "Box<Item[]>[]"
// becomes "Box<Item@[/p/Item][]>[]". Arguments are joined by a bare comma; changing any of these
// separators changes the keys.
std::string typeIdentityKey(const std::string &typeName, const std::string &requesterPath) {
  std::string suffix;
  const std::string name = ind::takeArraySuffix(normalizeGenericInstanceName(typeName), suffix);
  if (name.empty()) return suffix;
  if (name.find('<') != std::string::npos) {
    const TypeNameParts parts = splitArraySuffixes(name);
    std::string key = typeIdentityKey(parts.base, requesterPath) + "<";
    for (std::size_t i = 0; i < parts.arguments.size(); ++i) {
      if (i != 0) key += ",";
      key += typeIdentityKey(parts.arguments[i], requesterPath);
    }
    return key + ">" + suffix;
  }
  // Instance names and built-in names are returned before any file lookup and carry no path.
  if (name.find("__T_") != std::string::npos || builtinTypeNames().contains(name)) return name + suffix;
  fs::path file;
  // What the requester refers to goes before the general class lookup, so a name is resolved as
  // the requesting source sees it.
  if (!requesterPath.empty()) file = referencedSourceFile(name, requesterPath);
  if (file.empty()) file = classFileWithRootFallback(name);
  // Library types get no path and fall through to the tests below.
  if (!file.empty() && !isStandardLibraryFile(file)) return name + "@[" + canonicalSourcePath(file) + "]" + suffix;
  // Covers types without a file of their own under this name, such as those the requester itself
  // declares: the requester's path then stands for the file.
  if (!requesterPath.empty() && referencesSourceUnitType(name, requesterPath)) {
    return name + "@[" + requesterPath + "]" + suffix;
  }
  return name + suffix;
}

// The key has the form "template#base<arguments>", and the template part drops out when no path is
// given. The arguments are resolved with the portable key of keptUnit as requester; an empty unit
// leaves them to the general lookup.
std::string genericInstanceKey(const std::string &qualifiedBase, const std::vector<std::string> &arguments,
                               const std::string &keptUnit, const std::string &templatePath) {
  std::string key;
  if (!templatePath.empty()) key = portableSourceKey(templatePath) + "#";
  key += qualifiedBase + "<";
  const std::string requester = keptUnit.empty() ? std::string() : portableSourceKey(keptUnit);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i != 0) key += ",";
    key += typeIdentityKey(arguments[i], requester);
  }
  return key + ">";
}

// The first argument that contains a file-private type decides the unit, ahead of the hint. Such a
// type is tied to its declaring source, so that source has to be the one the instance is resolved
// through.
std::string instanceCallerUnit(const std::vector<std::string> &arguments, const std::string &requesterHint) {
  for (const std::string &argument : arguments) {
    if (std::string unit = nestedTypeSourceUnit(argument); !unit.empty()) return unit;
  }
  return requesterHint.empty() ? std::string() : ClassLoader::sourceUnitOf(requesterHint);
}

std::size_t minimumGenericArgumentCount(const std::vector<GenericParamSpec> &parameters) {
  const bool variadic = std::any_of(parameters.begin(), parameters.end(), [](const auto &p) { return p.variadic; });
  // A variadic parameter may receive nothing, so it does not count: one plain and one variadic
  // parameter need at least one argument.
  return parameters.size() - (variadic && !parameters.empty() ? 1 : 0);
}

bool acceptsGenericArgumentCount(const std::vector<GenericParamSpec> &parameters, std::size_t count) {
  const bool variadic = std::any_of(parameters.begin(), parameters.end(), [](const auto &p) { return p.variadic; });
  // Two plain parameters accept exactly two arguments. One plain and one variadic accept one, two
  // or more, but not zero.
  return count >= minimumGenericArgumentCount(parameters) && (variadic || count == parameters.size());
}

// Takes the arguments back out of a class name as mangled text: packages are gone and an array
// still reads "IntArr". On false the output list is left as it was.
bool decodeInstanceArguments(const std::string &name, std::size_t count, std::vector<std::string> &arguments) {
  const std::size_t marker = name.find("__T_");
  if (name.size() <= 3 || marker == std::string::npos) return false;
  const std::size_t last = name.rfind("__");
  // In a name such as "Box__T_Int" the last "__" is the marker itself, so there is no closing
  // separator and the name is refused.
  if (!(marker + 4 < last)) return false;
  // In "Pair__T_Int_String__ab12" the marker is at 4 and the last "__" at 18, so ten characters
  // from 8 on are taken: "Int_String".
  const std::string segment = name.substr(marker + 4, last - marker - 4);
  if (segment.empty()) return false;
  if (count <= 1) {
    // A single argument keeps its underscores, so "Map__String_Int" comes back whole.
    arguments = {segment};
    return true;
  }
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= segment.size(); ++i) {
    if (i == segment.size() || segment[i] == '_') {
      // Empty pieces are skipped, which absorbs the double underscore of a nested generic
      // argument.
      if (i > start) pieces.push_back(segment.substr(start, i - start));
      start = i + 1;
    }
  }
  // An underscore inside an argument looks just like a separator. For two arguments,
  // "Map__String_Int_Long" splits into four pieces, and the mismatch rejects the name rather than
  // returning wrong arguments.
  if (pieces.size() != count) return false;
  arguments = std::move(pieces);
  return true;
}

// ---- Type-text tests ----------------------------------------------------------------

bool mentionsUnqualifiedClassName(std::string_view typeText) {
  const std::string text = normalizeGenericInstanceName(std::string(typeText));
  FunctionTypeParts function;
  if (parseFunctionType(text, function)) {
    for (const std::string &parameter : function.parameterTypes) {
      if (mentionsUnqualifiedClassName(parameter)) return true;
    }
    return mentionsUnqualifiedClassName(function.returnType);
  }
  std::string suffix;
  const std::string element = ind::takeArraySuffix(text, suffix);
  if (element.empty()) return false;
  if (element.find('<') != std::string::npos) {
    const TypeNameParts parts = splitArraySuffixes(element);
    if (mentionsUnqualifiedClassName(parts.base)) return true;
    return std::any_of(parts.arguments.begin(), parts.arguments.end(),
                       [](const std::string &argument) { return mentionsUnqualifiedClassName(argument); });
  }
  if (element.size() > 3 && element.find("__T_") != std::string::npos) return false;
  if (element.find('.') != std::string::npos || builtinTypeNames().contains(element)) return false;
  return class_loading::looksLikeClassName(element);
}

// Differs from mentionsUnqualifiedClassName in that parameter-like names never count, function
// types are not taken apart, and instance names get no exemption. qualifyGeneratedTypeText uses it
// to decide whether another lookup is still needed.
bool mentionsUnqualifiedTypeName(std::string_view typeText) {
  if (typeText.empty()) return false;
  std::string suffix;
  const std::string element = ind::takeArraySuffix(normalizeGenericInstanceName(std::string(typeText)), suffix);
  if (element.empty()) return false;
  if (element.find('<') != std::string::npos) {
    const TypeNameParts parts = splitArraySuffixes(element);
    if (mentionsUnqualifiedTypeName(parts.base)) return true;
    return std::any_of(parts.arguments.begin(), parts.arguments.end(),
                       [](const std::string &argument) { return mentionsUnqualifiedTypeName(argument); });
  }
  if (element.find('.') != std::string::npos || builtinTypeNames().contains(element)) return false;
  if (isParameterLikeName(element)) return false;
  return class_loading::looksLikeClassName(element);
}

// Each part must be built in or resolve to a library file. One project class among the arguments
// makes the whole type false, and so does a name that no file is found for.
bool isStandardLibraryTypeText(const std::string &typeText) {
  std::string text = normalizeGenericInstanceName(typeText);
  FunctionTypeParts function;
  if (parseFunctionType(text, function)) {
    for (const std::string &parameter : function.parameterTypes) {
      if (!isStandardLibraryTypeText(parameter)) return false;
    }
    return isStandardLibraryTypeText(function.returnType);
  }
  std::string suffix;
  text = ind::takeArraySuffix(text, suffix);
  if (text.find('<') != std::string::npos) {
    const TypeNameParts parts = splitArraySuffixes(text);
    if (!isStandardLibraryTypeText(parts.base)) return false;
    return std::all_of(parts.arguments.begin(), parts.arguments.end(),
                       [](const std::string &argument) { return isStandardLibraryTypeText(argument); });
  }
  if (builtinTypeNames().contains(text)) return true;
  if (text.empty()) return false;
  const fs::path file = classFileWithRootFallback(text);
  return !file.empty() && isStandardLibraryFile(file);
}

std::string generatedSourceDirectoryFor(const std::string &declaringSourcePath,
                                        const std::vector<std::string> &typeArguments) {
  Settings &runtime = settings();
  // The library's cache is used only if template and arguments all belong to the library; a
  // library template over a project class goes to the generics cache. An empty argument list
  // passes the test, since all_of is true for no elements.
  if (!declaringSourcePath.empty() && runtime.isStandardLibrarySource(declaringSourcePath) &&
      std::all_of(typeArguments.begin(), typeArguments.end(),
                  [](const std::string &argument) { return isStandardLibraryTypeText(argument); })) {
    return runtime.standardLibraryCacheDirectory();
  }
  return runtime.genericsCacheDirectory();
}

std::string generatedSourceDirectoryForType(const std::string &typeName, const std::vector<std::string> &typeArguments,
                                            const std::shared_ptr<Context> &context,
                                            const std::shared_ptr<Token> &token) {
  fs::path file = classFileFor(typeName, context);
  if (file.empty()) {
    if (!context) return settings().genericsCacheDirectory();
    // A failing instantiation only means that no declaring file is known, so the exception is
    // swallowed and the generics cache serves as the answer.
    try {
      const std::string instance = ClassLoader::instantiateTypeName(typeName, context, token);
      // An instance equal to typeName would only repeat the lookup that has just failed.
      if (!instance.empty() && instance != typeName) file = classFileFor(instance, context);
    } catch (...) {
      file.clear();
    }
    if (file.empty()) return settings().genericsCacheDirectory();
  }
  return generatedSourceDirectoryFor(file.string(), typeArguments);
}

// Tells real types from type parameters still to be replaced; a compound type is concrete only if
// all its parts are. The tests run from cheap text checks to lookups, and a name that nothing
// confirms is not concrete.
bool isConcreteTypeArgument(const std::string &typeText, const std::shared_ptr<Context> &context,
                            const std::shared_ptr<Token> &token) {
  const std::string text = normalizeGenericInstanceName(typeText);
  FunctionTypeParts function;
  if (parseFunctionType(text, function)) {
    for (const std::string &parameter : function.parameterTypes) {
      if (!isConcreteTypeArgument(parameter, context, token)) return false;
    }
    return isConcreteTypeArgument(function.returnType, context, token);
  }
  std::string suffix;
  const std::string name = ind::takeArraySuffix(text, suffix);
  if (name.empty()) return false;
  // Comes before the lookups, so a parameter declared in the current scope wins over a class of
  // the same name.
  if (context && context->isGenericTypeParameter(name)) return false;
  if (name.find('<') != std::string::npos) {
    const TypeNameParts parts = splitArraySuffixes(name);
    if (!isConcreteTypeArgument(parts.base, context, token)) return false;
    return std::all_of(parts.arguments.begin(), parts.arguments.end(),
                       [&](const std::string &argument) { return isConcreteTypeArgument(argument, context, token); });
  }
  // Instance names and dotted names are accepted by their form alone, with no check that such a
  // class exists.
  if (name.find("__T_") != std::string::npos || name.find('.') != std::string::npos) return true;
  if (builtinTypeNames().contains(name)) return true;
  // A parameter-shaped name (T, K_V) is concrete only as a class that the
  // requesting units declare or the Context knows.
  const bool parameterLike = isParameterLikeName(name);
  // Without a context nothing can confirm such a name, so it is taken for a parameter.
  if (parameterLike && !context) return false;
  if (context) {
    std::vector<std::string> units;
    if (token && token->sourceName && !token->sourceName->empty()) {
      units.push_back(ClassLoader::sourceUnitOf(*token->sourceName));
      // Both the unit and the source name itself are asked, as the two can differ.
      units.push_back(*token->sourceName);
    }
    if (!context->sourcePath().empty()) units.push_back(ClassLoader::sourceUnitOf(context->sourcePath()));
    for (const std::string &unit : units) {
      if (unit.empty()) continue;
      if (!qualifyThroughUnitDeclarations(name, unit).empty()) return true;
      // For a parameter-shaped name only a declaration counts. Imports and references are not
      // consulted, so a class that is merely imported does not turn a parameter into a type here.
      if (parameterLike) continue;
      const std::string imported = qualifyThroughUnitImports(name, unit);
      // An import lookup that finds nothing can hand the name back unchanged, so an equal result
      // is no proof.
      if (!imported.empty() && imported != name) return true;
      if (sourceDeclaresType(name, unit) || !referencedSourceFile(name, unit).empty()) return true;
    }
    if (parameterLike) return context->isKnownType(name);
    // A class of the program named by code compiled apart from its unit
    // (an eval snippet): the unit that declares it.
    if (const std::string declaring = ClassLoader::sourceFileForClass(name, context, token);
        !declaring.empty() && std::find(units.begin(), units.end(), declaring) == units.end() &&
        !qualifyThroughUnitDeclarations(name, declaring).empty()) {
      return true;
    }
    const std::string qualified = context->qualifyTypeName(name);
    if (qualified.find('.') != std::string::npos) return true;
    // An empty qualified name falls back to the name as written, so the package lookup gets a
    // usable text.
    if (!context->packageOfType(qualified.empty() ? name : qualified).empty()) return true;
  }
  // Last resort: a file found by name alone counts only when it belongs to the library.
  const fs::path file = classFileFor(name, context);
  return !file.empty() && isStandardLibraryFile(file);
}

// Tells whether some part of the type belongs to program sources rather than to the library or the
// built-ins. typeIdentityKey relies on it to decide whether the requester's path goes into a key.
bool referencesSourceUnitType(const std::string &typeText, const std::string &unit) {
  const std::string text = normalizeGenericInstanceName(typeText);
  FunctionTypeParts function;
  if (parseFunctionType(text, function)) {
    if (referencesSourceUnitType(function.returnType, unit)) return true;
    return std::any_of(function.parameterTypes.begin(), function.parameterTypes.end(),
                       [&](const std::string &parameter) { return referencesSourceUnitType(parameter, unit); });
  }
  std::string suffix;
  const std::string name = ind::takeArraySuffix(text, suffix);
  if (name.empty()) return false;
  if (name.find('<') != std::string::npos) {
    const TypeNameParts parts = splitArraySuffixes(name);
    if (referencesSourceUnitType(parts.base, unit)) return true;
    return std::any_of(parts.arguments.begin(), parts.arguments.end(),
                       [&](const std::string &argument) { return referencesSourceUnitType(argument, unit); });
  }
  if (name.find("__T_") != std::string::npos || builtinTypeNames().contains(name)) return false;
  if (!nestedTypeSourceUnit(name).empty()) return true;
  if (!unit.empty()) {
    const fs::path referenced = referencedSourceFile(name, unit);
    // A file found through the unit settles the question either way; the tests below are for names
    // without one.
    if (!referenced.empty()) return !isStandardLibraryFile(referenced);
  }
  const fs::path rooted = classFileWithRootFallback(name);
  // A library class must be ruled out before the declaration tests and the guess by spelling at
  // the end.
  if (!rooted.empty() && isStandardLibraryFile(rooted)) return false;
  if (!unit.empty()) {
    const std::size_t dot = name.rfind('.');
    const std::string package = sourceMetadataFor(unit)->packageName;
    // A name qualified with the unit's own package counts without a check that the class is
    // declared: "app.Item" in a unit of package app is enough.
    if (dot != std::string::npos && !package.empty() && package == name.substr(0, dot)) return true;
    if (!qualifyThroughUnitDeclarations(name, unit).empty()) return true;
    if (!qualifyThroughUnitDeclarations(ind::lastSegment(name), unit).empty()) return true;
    return false;
  }
  // Without a unit only the spelling is left to go by, so a bare class-like name is taken to come
  // from program sources.
  return mentionsUnqualifiedClassName(name);
}

// Finds the unit behind a file-private type anywhere in the text and returns the first one found.
// Empty means that there is no such type or that its source could not be determined.
std::string nestedTypeSourceUnit(const std::string &typeText) {
  const std::string text = normalizeGenericInstanceName(typeText);
  FunctionTypeParts function;
  if (parseFunctionType(text, function)) {
    for (const std::string &parameter : function.parameterTypes) {
      if (std::string unit = nestedTypeSourceUnit(parameter); !unit.empty()) return unit;
    }
    return nestedTypeSourceUnit(function.returnType);
  }
  std::string suffix;
  const std::string name = ind::takeArraySuffix(text, suffix);
  if (name.empty()) return {};
  if (name.find('<') != std::string::npos) {
    const TypeNameParts parts = splitArraySuffixes(name);
    if (std::string unit = nestedTypeSourceUnit(parts.base); !unit.empty()) return unit;
    for (const std::string &argument : parts.arguments) {
      if (std::string unit = nestedTypeSourceUnit(argument); !unit.empty()) return unit;
    }
    return {};
  }
  // The file-private top-level class the name is or is nested in
  // (pkg.stem$Outer, or stem$Outer.Inner for a class nested in it).
  const std::size_t nameDollar = name.find('$');
  if (nameDollar == std::string::npos) return {};
  // For "app.main$Helper.Inner" the '$' is at 8 and the dot before it at 3, so the package is
  // "app". The dot after the '$' is at 15, which makes the outer class "main$Helper"; the nested
  // part is ignored.
  const std::size_t dot = name.rfind('.', nameDollar);
  const std::string package = dot == std::string::npos ? std::string() : name.substr(0, dot);
  const std::size_t outerStart = dot == std::string::npos ? 0 : dot + 1;
  // When no dot follows, find returns npos and min turns it into the length of the name.
  const std::size_t outerEnd = std::min(name.size(), name.find('.', nameDollar));
  const std::string simple = name.substr(outerStart, outerEnd - outerStart);
  const std::size_t dollar = simple.find('$');
  if (dollar == std::string::npos) return {};
  // A registered source path answers directly; only without one is the file derived from the key
  // before the '$'.
  if (const std::string registered = registeredClassSourcePath(classSourceKey(package, simple)); !registered.empty()) {
    return ClassLoader::sourceUnitOf(registered);
  }
  const std::string outer = decodeFileKey(simple.substr(0, dollar));
  const fs::path file = classFileFor(package.empty() ? outer : package + "." + outer, nullptr);
  if (file.empty()) return {};
  const auto fileMetadata = sourceMetadataForPath(file);
  for (const DeclaredTypeEntry &declared : fileMetadata->topLevelTypes) {
    // The file was found by its name alone, so its declarations must confirm a file-private type
    // under the full name, key included.
    if (declared.filePrivate != 0 && declared.typeName == simple) return ClassLoader::sourceUnitOf(file.string());
  }
  return {};
}

// ---- Qualification for generated sources -------------------------------------------

std::string qualifyThroughContextImports(const std::string &typeText, const std::shared_ptr<Context> &context) {
  static const TypeNameSet plainBuiltins = {"Void",  "Boolean", "Byte",     "SByte",  "Short",     "UShort", "Int",
                                            "UInt",  "Long",    "ULong",    "Float",  "Double",    "CodeUnit",
                                            "Char",  "String",  "Type",     "Object", "Exception", "TypeError"};
  std::string suffix;
  const std::string element = ind::takeArraySuffix(normalizeGenericInstanceName(typeText), suffix);
  if (element.find('<') != std::string::npos) {
    const TypeNameParts parts = splitArraySuffixes(element);
    std::string text = qualifyThroughContextImports(parts.base, context) + "<";
    for (std::size_t i = 0; i < parts.arguments.size(); ++i) {
      if (i != 0) text += ", ";
      text += qualifyThroughContextImports(parts.arguments[i], context);
    }
    return text + ">" + suffix;
  }
  const std::string last = ind::lastSegment(element);
  // The test uses the last segment, so a built-in written with a package comes back in its short
  // form.
  if (plainBuiltins.contains(last)) return last + suffix;
  if (element.find('.') != std::string::npos || !context) return element + suffix;
  const std::string unit = ClassLoader::sourceUnitOf(context->sourcePath());
  if (std::string declared = qualifyThroughUnitDeclarations(element, unit); !declared.empty()) {
    return declared + suffix;
  }
  const std::string &package = context->packageName();
  // In the unnamed package the class name is already complete, so no dot is put before it.
  if (isTypeDeclaredInPackage(element, context.get(), package)) {
    return (package.empty() ? element : package + "." + element) + suffix;
  }
  // Imports in byte order, so that the first match is the same in every run.
  NameSet importedSet;
  context->importedPackages(importedSet);
  std::vector<std::string> imported(importedSet.begin(), importedSet.end());
  std::sort(imported.begin(), imported.end());
  for (const std::string &candidate : imported) {
    if (!candidate.empty() && isTypeDeclaredInPackage(element, context.get(), candidate)) {
      return candidate + "." + element + suffix;
    }
  }
  if (unit.empty()) return element + suffix;
  const std::string throughUnit = qualifyThroughUnitImports(element, unit);
  return throughUnit == element ? element + suffix : throughUnit + suffix;
}

// Rewrites a type so that a generated source, which lies elsewhere, still names the same class.
// The caller's unit is asked before the template's, since an argument is written from the caller's
// point of view. Each later step serves only names the earlier ones left open.
std::string qualifyGeneratedTypeText(const std::string &typeText, const std::shared_ptr<Context> &context,
                                     const std::string &callerUnit, const std::string &declaringUnit) {
  // Function types part by part.
  const std::string normalized = normalizeGenericInstanceName(typeText);
  FunctionTypeParts function;
  if (parseFunctionType(normalized, function)) {
    for (std::string &parameter : function.parameterTypes) {
      // The recursion gets the original units. Each level works out caller and declaring unit for
      // itself.
      parameter = qualifyGeneratedTypeText(parameter, context, callerUnit, declaringUnit);
    }
    function.returnType = qualifyGeneratedTypeText(function.returnType, context, callerUnit, declaringUnit);
    return formatFunctionType(function);
  }
  // The element and the two units (a caller inside the declaring unit adds nothing).
  std::string suffix;
  const std::string element = ind::takeArraySuffix(normalized, suffix);
  if (element.empty()) return suffix;
  std::string caller = callerUnit.empty() ? std::string() : ClassLoader::sourceUnitOf(callerUnit);
  const std::string declaring = declaringUnit.empty() ? std::string() : ClassLoader::sourceUnitOf(declaringUnit);
  // With the caller cleared, a bare class name skips the import route below and is resolved
  // through the context.
  if (!caller.empty() && caller == declaring) caller.clear();
  // Generic applications part by part.
  if (element.find('<') != std::string::npos) {
    const TypeNameParts parts = splitArraySuffixes(element);
    std::string text = qualifyGeneratedTypeText(parts.base, context, caller, declaring) + "<";
    for (std::size_t i = 0; i < parts.arguments.size(); ++i) {
      if (i != 0) text += ", ";
      text += qualifyGeneratedTypeText(parts.arguments[i], context, caller, declaring);
    }
    return text + ">" + suffix;
  }
  // A type either unit declares. A dotted name is that type only when the
  // declaration has the same name, written in full or in part: the last
  // segment alone may name another class (a top-level Wheel beside
  // Car.Wheel).
  const std::string simple = ind::lastSegment(element);
  const bool dotted = element.find('.') != std::string::npos;
  // The cast gives both pointers the same type, since caller is not const and the braced list
  // needs a single element type.
  for (const std::string *unit : {static_cast<const std::string *>(&caller), &declaring}) {
    if (std::string declared = qualifyThroughUnitDeclarations(simple, *unit); !declared.empty()) {
      declared = normalizeLookupTypeName(declared);
      // With "Car.Wheel" as element, a declared "app.Car.Wheel" is accepted: it is longer, ends in
      // the element, and a dot stands before it. "app.Wheel" fails, and so does "app.MyCar.Wheel",
      // where the character before the match is 'y'.
      if (dotted && declared != element &&
          !(declared.size() > element.size() && declared.ends_with(element) &&
            declared[declared.size() - element.size() - 1] == '.')) {
        continue;
      }
      return declared + suffix;
    }
  }
  // A class nested in a class of either unit, written through the outer
  // class's name (Holder.Wheel): under the name the unit gives the outer
  // class (a script's file key before it).
  if (dotted && context) {
    const std::string head = element.substr(0, element.find('.'));
    for (const std::string *unit : {static_cast<const std::string *>(&caller), &declaring}) {
      if (unit->empty()) continue;
      const std::string outer = normalizeLookupTypeName(qualifyThroughUnitDeclarations(head, *unit));
      // If the unit does not rename the outer class, the nested name would equal the element and
      // nothing would be gained.
      if (outer.empty() || outer == head) continue;
      // For "Holder.Wheel" with Holder declared as "app.Holder" this builds "app.Holder.Wheel". It
      // is used only if the context knows that type, as the unit vouched for the outer class
      // alone.
      const std::string nested = outer + element.substr(head.size());
      if (context->isKnownType(nested)) return nested + suffix;
    }
  }
  // A qualified name.
  if (element.find('.') != std::string::npos) {
    // A name that leads to a class file, or that carries the caller's own package, is kept exactly
    // as written; other dotted names go through normalizeLookupTypeName.
    if (!classFileFor(element, context).empty()) return element + suffix;
    if (!caller.empty()) {
      const std::string package = sourceMetadataFor(caller)->packageName;
      if (!package.empty() && package == element.substr(0, element.rfind('.'))) return element + suffix;
    }
    return normalizeLookupTypeName(element) + suffix;
  }
  // Built-in and parameter-like names.
  if (builtinTypeNames().contains(element) || isParameterLikeName(element)) return element + suffix;
  // Turns a failed instantiation into an empty text, so that the next lookup gets its turn instead
  // of the whole qualification failing.
  auto instantiateQuietly = [&context](const std::string &text) {
    try {
      return ClassLoader::instantiateTypeName(text, context, nullptr);
    } catch (...) {
      return std::string();
    }
  };
  // Through the units' imports, the class loader, the used sources and the context.
  if (!caller.empty() || !mentionsUnqualifiedClassName(element)) {
    // The caller's imports are applied first and the declaring unit's to the result, so the
    // caller's meaning of a name prevails.
    std::string text = qualifyThroughUnitImports(qualifyThroughUnitImports(element, caller), declaring);
    if (mentionsUnqualifiedTypeName(text)) {
      if (std::string instance = instantiateQuietly(text); !instance.empty()) text = instance;
    }
    // Each step is guarded by the same test, so once the name is qualified the later lookups
    // cannot change it.
    if (mentionsUnqualifiedTypeName(text)) text = qualifyThroughUsedSources(text);
    if (mentionsUnqualifiedTypeName(text)) text = qualifyThroughContextImports(text, context);
    return normalizeLookupTypeName(text) + suffix;
  }
  // A capitalised simple name without a caller unit.
  if (context) {
    if (const std::string qualified = context->qualifyTypeName(element); !qualified.empty()) {
      return normalizeLookupTypeName(qualified) + suffix;
    }
    if (const std::string package = context->packageOfType(element); !package.empty()) {
      return normalizeLookupTypeName(package + "." + element) + suffix;
    }
    // A result equal to the element brought no qualification, so the search goes on to the used
    // sources.
    if (const std::string instance = instantiateQuietly(element); !instance.empty() && instance != element) {
      return normalizeLookupTypeName(instance) + suffix;
    }
  }
  const std::string used = usedSourceQualifiedName(element);
  // If nothing knows the name, it goes out as it came in, apart from the normalisation, and no
  // error is raised here.
  return normalizeLookupTypeName(used.empty() ? element : used) + suffix;
}

} // namespace zolv::compiler
