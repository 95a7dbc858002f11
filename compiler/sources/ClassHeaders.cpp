/*
 * Reads class and interface headers without a full parse, to learn their generic parameters and
 * register their nominal relations in a Context. ensureNominalType reduces a requested name to its
 * generic class and passes it to registerNominalType, which finds the file, reads parameters and
 * header line, and declares the type with its supertype and interfaces. Parameters come from a
 * cache, else from the object's metadata, else from a token scan of the source. The caches and the
 * set of registered types live in the class loader state, and stamps or snapshot identity decide
 * whether cached file data still holds.
 */
#include "compiler/sources/ClassHeaders.h"
#include "compiler/sources/SourceClassLoader.h"

#include "compiler/context/Context.h"
#include "compiler/context/KnownTypes.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/ClassLoading.h"
#include "compiler/sources/ClassSourceLookup.h"
#include "compiler/sources/FileTypeResolver.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/GeneratedSourcePaths.h"
#include "compiler/sources/LookupRoots.h"
#include "compiler/sources/LookupTypeNames.h"
#include "compiler/sources/MetadataImport.h"
#include "compiler/sources/ObjectMetadata.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceLineClassifiers.h"
#include "compiler/sources/SourceParsing.h"
#include "compiler/sources/SourcePathServices.h"
#include "compiler/sources/SourceUnits.h"
#include "compiler/sources/TypeNameParts.h"

#include <limits>
#include <stdexcept>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace class_header_detail {

// The minimum length decides what becomes of a bare "[]": with 3 it is kept, with 2 it becomes
// empty. "Row[][]" becomes "Row" with either.
std::string withoutSuffixes(std::string name, std::size_t minimum) {
  while (name.size() >= minimum && name.ends_with("[]")) name.resize(name.size() - 2);
  return name;
}

// "app.model.Row" gives "Row", and a name ending in a dot gives an empty text, which
// registerNominalType rejects.
std::string afterLastDot(const std::string &name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

// Appends a token's text to a constraint or default: one blank between,
// except after ( , . : < [ and before ) , . > ].
void appendHeaderToken(std::string &text, std::string_view token) {
  // An empty token must leave here, because front() below needs at least one character.
  if (token.empty()) return;
  if (!text.empty()) {
    const char last = text.back();
    const char first = token.front();
    // An opening angle does not suppress the blank before it: the tokens Map < K , V > are joined
    // as "Map <K,V>".
    const bool tight = last == '(' || last == ',' || last == '.' || last == ':' || last == '<' || last == '[' ||
                       first == ')' || first == ',' || first == '.' || first == '>' || first == ']';
    if (!tight) text.push_back(' ');
  }
  text.append(token);
}

// Accepts a token made wholly of '>' characters, so that ">>" at the end of nested lists can close
// two levels at once. A token such as ">=" does not count.
bool isClosingAngles(const TokenPtr &token) {
  return token->type == TokenTypes::OPERATOR && !token->text.empty() &&
         token->text.find_first_not_of('>') == std::string::npos;
}

// Reads the generic parameter list after the '<' of a class header from the
// tokenizer; false for a malformed list.
bool readGenericParameterTokens(TokenStream &tokenizer, std::vector<GenericParamSpec> &parameters,
                                std::unordered_map<std::string, std::string> &defaults) {
  // The mode says where the tokens of the current parameter go: into its name, its constraint or
  // its default. Commas, "...", "=" and "extends" steer the reader only at depth 1; deeper down
  // they belong to the text being collected.
  enum class Mode { Name, Constraint, Default };
  int depth = 1;
  Mode mode = Mode::Name;
  GenericParamSpec current;
  bool nameRead = false;
  // Gives the text under construction, or null while the name is being read, when there is no text
  // to append to.
  auto section = [&]() -> std::string * {
    if (mode == Mode::Constraint) return &current.constraint;
    if (mode == Mode::Default) return &current.defaultType;
    return nullptr;
  };
  auto finish = [&] {
    // Without a name there is nothing to store, so an empty list or a trailing comma adds no
    // parameter.
    if (current.name.empty()) return;
    current.constraint = std::string(trimScanWhitespace(current.constraint));
    current.defaultType = std::string(trimScanWhitespace(current.defaultType));
    // The default is copied before the parameter is moved into the list, since its strings cannot
    // be relied on afterwards.
    if (!current.defaultType.empty()) defaults[current.name] = current.defaultType;
    parameters.push_back(std::move(current));
    // A fresh value also clears the variadic flag, which would otherwise carry over to the next
    // parameter.
    current = GenericParamSpec{};
    nameRead = false;
    mode = Mode::Name;
  };
  for (TokenPtr token = tokenizer.nextToken(); token; token = tokenizer.nextToken()) {
    const bool isOperator = token->type == TokenTypes::OPERATOR;
    if (isClosingAngles(token)) {
      // Each '>' closes one level. For T extends List<String>> the first '>' of the last token
      // takes depth from 2 to 1 and joins the constraint, giving "List <String>"; the second finds
      // depth 1 and ends the whole list.
      for (std::size_t i = 0; i < token->text.size(); ++i) {
        if (depth == 1) {
          finish();
          return true;
        }
        --depth;
        if (std::string *text = section()) appendHeaderToken(*text, ">");
      }
      continue;
    }
    if (isOperator && token->text == "<") {
      ++depth;
      if (std::string *text = section()) appendHeaderToken(*text, "<");
      continue;
    }
    if (depth == 1 && isOperator && token->text == ",") {
      // A variadic parameter must be the last one, so a comma after it makes the list malformed.
      if (current.variadic) return false;
      finish();
      continue;
    }
    if (depth == 1 && isOperator && token->text == "...") {
      // The dots must stand before the name: "...T" is accepted, while "T..." and dots inside a
      // constraint or default are rejected.
      if (mode != Mode::Name || nameRead) return false;
      current.variadic = true;
      continue;
    }
    if (depth == 1 && isOperator && token->text == "=") {
      if (current.variadic) return false;
      // Switching the mode leaves the constraint in place, so T extends A = B yields constraint
      // "A" and default "B".
      mode = Mode::Default;
      continue;
    }
    if (depth == 1 && token->type == TokenTypes::KEYWORD && token->text == "extends") {
      if (current.variadic) return false;
      mode = Mode::Constraint;
      continue;
    }
    if (std::string *text = section()) {
      appendHeaderToken(*text, token->text);
    } else if (depth == 1 && token->type == TokenTypes::IDENTIFIER) {
      // A later identifier replaces an earlier one while the mode is still Name.
      current.name = token->text;
      nameRead = true;
    }
  }
  return true;  // the tokens ran out: what was finished stays
}

// Every class and interface header of a source: the first header of each
// simple name with its generic parameter list (empty when it has none or the
// list is malformed), stamped by the caller.
LoaderMap<ClassGenericParametersEntry> scanClassHeaders(const std::shared_ptr<const SourceContents> &contents,
                                                        const std::filesystem::path &sourcePath) {
  LoaderMap<ClassGenericParametersEntry> headers;
  // The pointer handed to the tokenizer addresses the text but shares ownership of the whole
  // snapshot, so the text is not copied and lives as long as the pointer is held.
  const std::unique_ptr<TokenStream> stream = sourceParsingSeam().get().tokenize(
      std::shared_ptr<const std::string>(contents, &contents->text), sourcePath.string());
  TokenStream &tokenizer = *stream;
  TokenPtr previous;
  TokenPtr token = tokenizer.nextToken();
  while (token) {
    // Requiring the keyword directly before an identifier keeps other uses of the words, such as a
    // member named class after a dot, from counting unless an identifier follows.
    const bool header = previous && previous->type == TokenTypes::KEYWORD &&
                        (previous->text == "class" || previous->text == "interface") &&
                        token->type == TokenTypes::IDENTIFIER;
    if (!header) {
      previous = token;
      token = tokenizer.nextToken();
      continue;
    }
    const TokenPtr open = tokenizer.nextToken();
    const bool generic = open && open->type == TokenTypes::OPERATOR && open->text == "<";
    ClassGenericParametersEntry entry;
    // A failed read may have stored some parameters already; the reset drops them, so the class is
    // listed with no parameters instead of half a list.
    if (generic && !readGenericParameterTokens(tokenizer, entry.parameters, entry.defaults)) entry = {};
    headers.try_emplace(token->text, std::move(entry));
    if (generic) {
      // The variable may still hold the "class" keyword here. Without the reset, an identifier
      // right after the list would be taken for another class name.
      previous.reset();
      token = tokenizer.nextToken();
    } else {
      previous = token;
      // The token read to look for '<' was not part of a list, so it becomes the current token and
      // is examined in its turn.
      token = open;
    }
  }
  return headers;
}

} // namespace class_header_detail

namespace chd = class_header_detail;

// "k1$Row" gives "Row"; a name without '$' comes back whole. Headers in the source carry this last
// part, so the lookups below use it.
std::string afterLastDollar(std::string_view name) {
  const std::size_t dollar = name.rfind('$');
  return std::string(dollar == std::string_view::npos ? name : name.substr(dollar + 1));
}

// The lines are read once per snapshot, and only as far as the names asked
// need: a unit of many classes is not read again from its top for each class
// it registers.
std::size_t firstTypeHeaderLine(const std::string &sourcePath, const std::shared_ptr<const SourceContents> &contents,
                                const std::string &headerName) {
  TypeHeaderLineIndex &index = classLoaderState().typeHeaderLineCache[sourcePath];
  if (index.contents != contents) index = TypeHeaderLineIndex{contents, 0, {}};
  if (const auto found = index.firstLine.find(headerName); found != index.firstLine.end()) return found->second;
  const std::vector<std::string_view> &lines = contents->lines;
  while (index.scannedLines < lines.size()) {
    const std::size_t at = index.scannedLines++;
    std::string kind, name, extendsText, implementsText;
    if (!readTypeHeaderLine(lines[at], kind, name, extendsText, implementsText)) continue;
    const bool first = index.firstLine.try_emplace(name, at).second;
    if (first && name == headerName) return at;
  }
  return std::string::npos;
}

// Blanks and leading annotations are removed first, so an annotated declaration on one line is
// still recognised. When the line is no header, all four outputs are cleared, so a caller that
// reuses its strings does not see the previous header.
bool readTypeHeaderLine(std::string_view line, std::string &kind, std::string &name, std::string &extendsText,
                        std::string &implementsText) {
  TypeDeclarationHeader header;
  if (!parseTypeDeclarationHeaderLine(stripLeadingAnnotations(trimScanWhitespace(line)), header)) {
    kind.clear();
    name.clear();
    extendsText.clear();
    implementsText.clear();
    return false;
  }
  kind = std::move(header.kind);
  name = std::move(header.name);
  extendsText = std::move(header.extendsText);
  implementsText = std::move(header.implementsText);
  return true;
}

std::vector<GenericParamSpec> readClassGenericParameters(const fs::path &sourcePath, const std::string &className,
                                                         std::unordered_map<std::string, std::string> &defaults) {
  // A cached entry, stable or of the same stamp.
  const std::string canonical = canonicalSourcePath(sourcePath);
  // Path and class name together form the key, because one source can declare many classes.
  std::string key;
  key.reserve(canonical.size() + 2 + className.size());
  key.append(canonical).append("::").append(className);
  LoaderMap<ClassGenericParametersEntry> &cache = classLoaderState().classGenericParametersCache;
  auto answer = [&](const ClassGenericParametersEntry &entry) {
    // A class without parameters leaves the defaults as they were.
    if (!entry.parameters.empty()) defaults = entry.defaults;
    return entry.parameters;
  };
  const auto cached = cache.find(key);
  // A stable source is answered without asking for its write time; any other cached entry must
  // first match the current stamp below.
  if (cached != cache.end() && isCacheStableSource(sourcePath)) return answer(cached->second);
  // The smallest value stands for a file without a known write time. The separate read flag is
  // tested as well, so a cached entry is not accepted here on that value alone.
  std::int64_t stamp = std::numeric_limits<std::int64_t>::min();
  const bool read = sourceLastWriteTime(sourcePath, stamp);
  if (cached != cache.end() && read && cached->second.stamp == stamp) return answer(cached->second);
  // From the object's CLS record.
  if (const ObjectMetadata *metadata = readObjectMetadata(sourcePath)) {
    for (const MetadataRecord &record : metadata->records) {
      // The name in the record is hex-encoded and must be decoded to be compared. The size test
      // comes first, because fields 0 and 3 are both read.
      if (record.tag != "CLS" || record.fields.size() < 4 || decodeHexField(record.fields[0]) != className) continue;
      std::vector<GenericParamSpec> parameters;
      // An unreadable or empty parameter list ends the search of the records but not the method,
      // which goes on to the source's tokens.
      if (!parseMetadataGenericParams(record.fields[3], parameters) || parameters.empty()) break;
      ClassGenericParametersEntry entry{stamp, parameters, {}};
      for (const GenericParamSpec &parameter : parameters) {
        if (!parameter.defaultType.empty()) entry.defaults[parameter.name] = parameter.defaultType;
      }
      cache[key] = entry;
      return answer(cache[key]);
    }
  }
  // From the source's tokens: "class" or "interface", the name, '<'
  // and the parameter list. The whole snapshot is read once for all its
  // headers, so a source of many classes is not tokenized again for each
  // class it names; a class without a readable list answers empty. Without
  // a stamp (no file behind the path) the scan is kept for the in-memory
  // text it read, and only for that text.
  LoaderMap<ClassHeaderScanEntry> &scans = classLoaderState().classHeaderScanCache;
  auto scanned = scans.find(canonical);
  // A null scan means that the source must be tokenized; the tests below either keep the cached
  // scan or force a new one.
  const ClassHeaderScanEntry *scan = scanned == scans.end() ? nullptr : &scanned->second;
  std::shared_ptr<const SourceContents> unsaved;
  if (!read) {
    unsaved = findInMemorySource(canonical);
    // With neither a write time nor in-memory text, nothing can show that the old scan still
    // holds, so it is dropped.
    if (!unsaved) scan = nullptr;
  }
  // Stamp and in-memory snapshot must both match. A scan with stamp 500 is redone when the file's
  // stamp is 700, and one made from in-memory text is redone once a different snapshot object is
  // registered.
  if (scan == nullptr || scan->stamp != stamp || scan->unsavedContents != unsaved) {
    const std::shared_ptr<const SourceContents> contents = unsaved ? unsaved : sourceContentsOf(sourcePath);
    // Nothing is cached when the text cannot be had, so a later call tries again.
    if (!contents) return {};
    ClassHeaderScanEntry fresh{stamp, unsaved, chd::scanClassHeaders(contents, sourcePath)};
    scan = &scans.insert_or_assign(canonical, std::move(fresh)).first->second;
  }
  // The scan is keyed by names as written in the source, so a file key before '$' is cut off:
  // "k1$Row" looks for "Row".
  const auto header = scan->headers.find(afterLastDollar(className));
  if (header == scan->headers.end() || header->second.parameters.empty()) {
    // A class without parameters is remembered for its source's stamp too:
    // a unit names its own classes many times, and each answer would read
    // every class record of the unit's object again.
    if (read) cache[key] = ClassGenericParametersEntry{stamp, {}, {}};
    return {};
  }
  cache[key] = ClassGenericParametersEntry{stamp, header->second.parameters, header->second.defaults};
  return answer(cache[key]);
}

// Names keep their declaration order. The defaults map is filled by the call in the loop head and
// stays untouched for a class without parameters.
std::vector<std::string> classHeaderParameterNames(const fs::path &sourcePath, const std::string &className,
                                                   std::unordered_map<std::string, std::string> &defaults) {
  std::vector<std::string> names;
  for (const GenericParamSpec &parameter : readClassGenericParameters(sourcePath, className, defaults)) {
    names.push_back(parameter.name);
  }
  return names;
}

// Gives a supertype or interface the package of the file that declares it, falling back to the
// declaring package when no file is found. "Pair<A,B>" used in app.model, with Pair found in
// package app.util, becomes "app.util.Pair<A, B>"; the arguments themselves are not qualified.
std::string qualifyRelationTypeName(const std::string &typeText, const std::string &declaringPackage,
                                    const std::shared_ptr<Context> &context) {
  if (typeText.empty() || declaringPackage.empty()) return typeText;
  const TypeNameParts parts = splitArraySuffixes(typeText);
  // A dotted name already has its package and a built-in name has none, so both are returned
  // unchanged.
  if (parts.base.find('.') != std::string::npos || builtinTypeNames().contains(parts.base)) return typeText;
  std::string package = declaringPackage;
  if (const fs::path file = classFileFor(parts.base, context); !file.empty()) {
    package = sourceMetadataForPath(file)->packageName;
  }
  // A file may have no package; the bare name is then used, without a leading dot.
  std::string result = package.empty() ? parts.base : package + "." + parts.base;
  if (!parts.arguments.empty()) {
    result += "<";
    for (std::size_t i = 0; i < parts.arguments.size(); ++i) {
      if (i != 0) result += ", ";
      result += parts.arguments[i];
    }
    result += ">";
  }
  return result;
}

bool SourceClassLoader::ensureNominalType(const std::string &typeName, const std::shared_ptr<Context> &context,
                                          const std::shared_ptr<Token> &token) {
  // A class-like name without arguments and suffixes.
  if (!context || !class_loading::looksLikeClassName(typeName)) return false;
  // The name is cut down in stages, first array suffixes and then type arguments, so that a
  // request for an array or an instance registers the one generic class behind it.
  std::string name = chd::withoutSuffixes(normalizeGenericInstanceName(typeName), 3);
  if (name.find('<') != std::string::npos) name = splitArraySuffixes(name).base;
  // A generic instance stands for its generic class.
  std::string base;
  if (genericInstanceBaseName(name, base) && !base.empty()) {
    name = base;
  } else if (name.size() >= 4 && name.find("__T_") != std::string::npos) {
    // Where no base name is known for the instance, the text before the "__T_" mark is used:
    // "Box__T_X" gives "Box".
    name.resize(name.find("__T_"));
  }
  // A short name as the requester sees it.
  if (name.empty() || name.find('.') == std::string::npos) {
    std::string instance = instantiateTypeName(name, context, token);
    // An empty answer leaves the short name as it is, and registerNominalType still tries to find
    // its file. A found name may again be an instance or an array, hence the same reductions as
    // above.
    if (!instance.empty()) {
      name = chd::withoutSuffixes(std::move(instance), 3);
      if (name.find('<') != std::string::npos) name = splitArraySuffixes(name).base;
      if (genericInstanceBaseName(name, base) && !base.empty()) name = base;
    }
  }
  return registerNominalType(name, context, token);
}

bool SourceClassLoader::registerNominalType(const std::string &name, const std::shared_ptr<Context> &context,
                                            const std::shared_ptr<Token> &token) {
  // The class's file and simple name.
  if (!context) return false;
  const fs::path path = classFileFor(name, context);
  if (path.empty()) return false;
  std::string n = chd::withoutSuffixes(normalizeGenericInstanceName(name), 2);
  if (n.find('<') != std::string::npos) n = splitArraySuffixes(n).base;
  // A generated instance has a file of its own whose class name includes the mark, so the name is
  // cut only for other files.
  if (!isGeneratedClassInstancePath(path) && n.size() >= 4 && n.find("__T_") != std::string::npos) {
    n.resize(n.find("__T_"));
  }
  const std::string simple = chd::afterLastDot(n);
  if (simple.empty()) return false;
  // Registered before in this root.
  const std::string key = canonicalSourcePath(path) + "@root:" + std::to_string(context->root().treeId()) +
                          "@nominal:" + simple;
  ClassLoaderThreadState &state = classLoaderState();
  if (state.nominalTypeKeys.contains(key)) return true;
  // The declared and the header name.
  const auto metadata = sourceMetadataForPath(path);
  // These are the values for a type not listed in the metadata. For a file-private type, a request
  // for "Row" matches the entry "k1$Row": that full name is declared, while "Row" is what the
  // header line is searched for.
  std::string declared = simple;
  std::string headerName = afterLastDollar(simple);
  for (const DeclaredTypeEntry &entry : metadata->topLevelTypes) {
    if (entry.typeName != simple && entry.simpleName != simple) continue;
    declared = entry.typeName;
    headerName = entry.simpleName;
    break;
  }
  // The text, and a scope with the file's package, imports and parameters.
  const std::shared_ptr<const SourceContents> contents = sourceContentsOf(path);
  // A located file whose text cannot be read is an error, unlike an unknown name, which answers
  // false.
  if (!contents) throw std::runtime_error("Could not open generic relation source: " + path.string());
  // The child scope resolves the names in the header as the declaring file sees them. Its package,
  // imports and type parameters are set there so that they do not enter the requester's context,
  // which receives the declarations further down.
  auto scope = std::make_shared<Context>(context);
  scope->setPackageName(metadata->packageName);
  for (const std::string &imported : metadata->imports) {
    if (!imported.empty()) scope->addImportedPackage(imported);
  }
  std::unordered_map<std::string, std::string> defaults;
  for (const GenericParamSpec &parameter : readClassGenericParameters(path, declared, defaults)) {
    scope->addGenericTypeParameter(parameter.name);
  }
  // The first header line of that name.
  const std::size_t headerLine = firstTypeHeaderLine(path.native(), contents, headerName);
  if (headerLine != std::string::npos) {
    const std::string_view line = contents->lines[headerLine];
    std::string kind, headerLineName, extendsText, implementsText;
    readTypeHeaderLine(line, kind, headerLineName, extendsText, implementsText);
    const std::string &package = metadata->packageName;
    if (!package.empty()) {
      // The package is stored under both the short and the qualified name, so a later query may
      // use either.
      context->setRegisteredPackageOfType(declared, package);
      context->setRegisteredPackageOfType(package + "." + declared, package);
    }
    std::string supertype = extendsText;
    std::vector<std::string> interfaces;
    // An interface may extend several others, so its extends text is a list: interface A extends
    // B, C gives the interfaces B and C and no superclass.
    if (kind == "interface" && !supertype.empty()) {
      interfaces = splitTypeList(supertype);
      supertype.clear();
    }
    for (std::string &implemented : splitTypeList(implementsText)) interfaces.push_back(std::move(implemented));
    // Object is excluded so that it does not become its own superclass. Interfaces get no implicit
    // supertype.
    if ((kind == "class" || kind == "annotation") && supertype.empty() && declared != "Object") supertype = "Object";
    if (kind == "enum" && supertype.empty()) supertype = "Enum";
    if (!supertype.empty()) {
      // The text is instantiated first and qualified afterwards, both within the file's scope, so
      // type parameters and imports of the declaring file apply.
      supertype = qualifyRelationTypeName(instantiateTypeName(supertype, scope, token), package, scope);
    }
    const bool isInterface = kind == "interface";
    // The modifiers are looked for on the header line itself. An interface counts as abstract
    // without the word.
    const bool isAbstract = isInterface || lineContainsWord(line, "abstract");
    const bool isFinal = lineContainsWord(line, "final");
    context->declareClass(declared, supertype, isInterface, isFinal, isAbstract);
    if (kind == "annotation") context->declareAnnotationType(declared, {});
    if (isInterface) context->declareInterface(declared);
    for (const std::string &implemented : interfaces) {
      context->declareImplementedInterfaces(
          declared, qualifyRelationTypeName(instantiateTypeName(implemented, scope, token), package, scope));
    }
    // The key is stored after all declarations are made. If resolving a supertype or interface
    // throws, the type is not marked as registered and the next request runs through the steps
    // again.
    state.nominalTypeKeys.insert(key);
    return true;
  }
  // No header of that name.
  return false;
}

} // namespace zolv::compiler
