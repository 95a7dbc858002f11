/*
 * Turns the object metadata stored for a source file into declarations in a compile context, so
 * the source itself need not be parsed. The records are first decoded into plain structs; a field
 * that does not decode ends the import before the context changes. The decoded records are then
 * replayed in three passes, class names first, then classes, interfaces and generic instances,
 * then variables, functions and members, because later passes look up what earlier ones declared.
 * The field parsers throw on bad hex or numbers. Besides the context, the import fills the class
 * loader's registries of class paths, symbols, generic parameters and generic instances.
 */
#include "compiler/sources/MetadataImport.h"

#include "compiler/sources/BodyTypedResults.h"

#include "compiler/context/Context.h"
#include "compiler/sources/SourceParsing.h"
#include "compiler/context/ContextMutationBatch.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/ClassSourceMaps.h"
#include "compiler/sources/LookupTypeNames.h"
#include "compiler/sources/ObjectMetadata.h"
#include "compiler/sources/SourcePathServices.h"
#include "compiler/sources/UnitQualification.h"

#include <limits>
#include <unordered_map>
#include <new>
#include <stdexcept>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace metadata_import_detail {

// Throws the std::runtime_error that stands for a decode failure here. Being noreturn, it lets
// number() end in its catch block without a return value.
[[noreturn]] void undecodable(const std::string &what) { throw std::runtime_error("Object metadata: " + what); }

// A failed decode becomes an exception, so the parsers below can use the result inline without
// testing it.
std::string hex(std::string_view field) {
  std::string out;
  if (!decodeHexFieldChecked(field, out)) undecodable("not a hex field: " + std::string(field));
  return out;
}

// Accepts an optional '-' and decimal digits only. The digit check is stricter than std::stoll,
// which would also take leading blanks, a '+', or trailing text as in "12x".
std::int64_t number(std::string_view field) {
  std::size_t i = field.starts_with('-') ? 1 : 0;
  // Catches both the empty field (0 == 0) and a lone "-" (1 == 1).
  if (i == field.size()) undecodable("not a number: " + std::string(field));
  for (std::size_t k = i; k < field.size(); ++k) {
    if (field[k] < '0' || field[k] > '9') undecodable("not a number: " + std::string(field));
  }
  // With the digits checked, overflow is the failure left for stoll to report. std::out_of_range
  // is a logic_error, so it is turned into the runtime_error used for the other decode failures.
  try {
    return std::stoll(std::string(field), nullptr, 10);
  } catch (const std::out_of_range &) {
    undecodable("number out of range: " + std::string(field));
  }
}

// One record of a kind this import reads, fully decoded.
struct DecodedRecord {
  std::string tag;
  // Kept because several kinds have optional trailing fields: the import tests this count before
  // it reads an entry of texts or numbers that only a longer record fills.
  std::size_t fieldCount = 0;
  std::vector<std::string> texts;     // the hex fields the kind reads, in field order
  std::vector<std::int64_t> numbers;  // the number fields the kind reads, in field order
  ParameterShape parameters;  // types still unqualified
  std::vector<GenericParamSpec> generics;
  std::vector<std::string> firstList;
  std::vector<std::string> secondList;
  // Null when the record has no value fields or its kind field decodes to empty.
  TokenPtr token;  // the literal value of a VAR or FLD record
};

// A value token of a VAR or FLD record: no tokenizer, column 1, line 1.
TokenPtr valueToken(const std::string &kind, const std::string &text, const std::string &sourcePath) {
  TokenPtr token = makeToken(nullptr, tokenTypeFromName(kind), text, 1, 1);
  token->setSourceName(sourcePath);
  return token;
}

// The decoded record, or false for a record this import does not read
// (unknown tag or too few fields). Throws for a field that does not decode.
bool decodeRecord(const MetadataRecord &record, const std::string &path, DecodedRecord &out) {
  // Each branch checks the field count before it indexes, so the positions below stay in range.
  // Values are appended to texts and numbers, so an index there is the order of reading, not the
  // field position.
  const std::vector<std::string> &f = record.fields;
  const std::string &tag = record.tag;
  out.tag = tag;
  out.fieldCount = f.size();
  auto texts = [&](std::initializer_list<std::size_t> positions) {
    for (const std::size_t position : positions) out.texts.push_back(hex(f[position]));
  };
  auto numbers = [&](std::initializer_list<std::size_t> positions) {
    for (const std::size_t position : positions) out.numbers.push_back(number(f[position]));
  };
  if (tag == "CLS" && f.size() >= 4) {
    texts({0, 1});
    numbers({2});
    out.generics = parseMetadataGenericParams(f[3]);
    // texts[2] exists only for a class record of five or more fields.
    if (f.size() >= 5) texts({4});
  } else if ((tag == "IFC" || tag == "EIT") && f.size() >= 2) {
    texts({0, 1});
  } else if (tag == "CGI" && f.size() >= 4) {
    texts({0, 1});
    out.firstList = parseMetadataNameList(f[2]);
    out.secondList = parseMetadataNameList(f[3]);
  } else if (tag == "VAR" && f.size() >= 2) {
    texts({0, 1});
    // With only two fields numbers stays empty, which the import takes as a variable without
    // flags.
    if (f.size() >= 3) numbers({2});
    if (f.size() >= 5) {
      const std::string kind = hex(f[3]);
      const std::string value = hex(f[4]);
      if (!kind.empty()) out.token = valueToken(kind, value, path);
    }
  } else if (tag == "FUN" && f.size() >= 4) {
    texts({0, 1});
    out.parameters = parseMetadataParameter(f[3], path);
  } else if (tag == "GFN" && f.size() >= 4) {
    texts({0});
    numbers({1, 2});
    // Exactly four fields means field 3 is a bare parameter count, read as numbers[2]. With more,
    // field 4 holds the full parameter list, field 3 is ignored and numbers has two entries.
    if (f.size() == 4) {
      numbers({3});
    } else {
      out.parameters = parseMetadataParameter(f[4], path);
    }
  } else if (tag == "ANN" && f.size() >= 2) {
    texts({0});
    out.firstList = parseMetadataNameList(f[1]);
  } else if (tag == "FLD" && f.size() >= 6) {
    texts({0, 1, 2});
    numbers({3});
    const std::string kind = hex(f[4]);
    const std::string value = hex(f[5]);
    if (!kind.empty()) out.token = valueToken(kind, value, path);
  } else if (tag == "PRP" && f.size() >= 4) {
    texts({0, 1, 2});
    numbers({3});
  } else if (tag == "EID" && f.size() >= 3) {
    texts({0, 1, 2});
  } else if (tag == "CTR" && f.size() >= 4) {
    texts({0});
    numbers({2});
    out.parameters = parseMetadataParameter(f[3], path);
  } else if (tag == "MTH" && f.size() >= 6) {
    texts({0, 1, 2});
    numbers({3});
    out.parameters = parseMetadataParameter(f[5], path);
  } else if (tag == "GMT" && f.size() >= 8) {
    // The reads alternate to follow the field order: fields 0, 1 and 3 become texts[0] to
    // texts[2], fields 2 and 4 become numbers[0] and numbers[1]. The import relies on these
    // positions.
    texts({0, 1});
    numbers({2});
    texts({3});
    numbers({4});
    out.parameters = parseMetadataParameter(f[6], path);
    out.generics = parseMetadataGenericParams(f[7]);
  } else {
    return false;
  }
  return true;
}

// The visibility code of a flag word's private and protected bits.
std::int32_t visibilityFromFlags(std::int64_t flags, std::int64_t privateMask, std::int64_t protectedMask) {
  // The masks are arguments because record kinds keep these bits in different places: 4 and 8 for
  // fields, 2 and 4 for constructors, 64 and 128 for methods and properties. A field with flags 12
  // has both bits and gives 1; flags 4 gives 3, flags 8 gives 2.
  const bool isPrivate = (flags & privateMask) != 0;
  const bool isProtected = (flags & protectedMask) != 0;
  if (isPrivate && isProtected) return 1;
  if (isPrivate) return 3;
  if (isProtected) return 2;
  return 0;
}

bool bit(std::int64_t flags, std::int64_t mask) { return (flags & mask) != 0; }

std::vector<GenericParameterEntry> asEntries(const std::vector<GenericParamSpec> &specs) {
  std::vector<GenericParameterEntry> entries;
  for (const GenericParamSpec &spec : specs) {
    entries.push_back({spec.name, spec.constraint, spec.defaultType, spec.variadic});
  }
  return entries;
}

} // namespace metadata_import_detail

namespace mid = metadata_import_detail;

// The encoding is nested: the field is hex for a list split at '|', each entry is split at ':',
// and name, constraint and default type are hex again. Hex digits contain neither separator, so a
// name holding '|' or ':' cannot break the split.
std::vector<GenericParamSpec> parseMetadataGenericParams(std::string_view field) {
  std::vector<GenericParamSpec> parameters;
  const std::string text = mid::hex(field);
  if (text.empty()) return parameters;
  for (const std::string &entry : splitMetadataFields(text, '|')) {
    if (entry.empty()) continue;
    const std::vector<std::string> parts = splitMetadataFields(entry, ':');
    // An entry with fewer than three parts is dropped, not treated as an error; a missing fourth
    // part means not variadic.
    if (parts.size() < 3) continue;
    parameters.push_back({mid::hex(parts[0]), mid::hex(parts[1]), mid::hex(parts[2]), parts.size() >= 4 && parts[3] == "1"});
  }
  return parameters;
}

// The non-throwing form for callers that treat a bad field as an ordinary result. On failure out
// is left empty, so old contents do not survive.
bool parseMetadataGenericParams(std::string_view field, std::vector<GenericParamSpec> &out) {
  try {
    out = parseMetadataGenericParams(field);
    return true;
  } catch (const std::runtime_error &) {
    out.clear();
    return false;
  }
}

std::vector<std::string> parseMetadataNameList(std::string_view field) {
  std::vector<std::string> names;
  const std::string text = mid::hex(field);
  if (text.empty()) return names;
  // No item is skipped, unlike in the parameter lists: each one is decoded, so result i belongs to
  // item i.
  for (const std::string &item : splitMetadataFields(text, '|')) names.push_back(mid::hex(item));
  return names;
}

// Reads entries split at ';' with seven parts split at ',': type name, text, call flag, postfix
// flag, argument count, column, line. Shorter entries are dropped, while a bad number in a
// complete entry throws.
std::vector<TokenPtr> parseMetadataTokens(std::string_view field, const std::string &sourcePath) {
  std::vector<TokenPtr> tokens;
  const std::string text = mid::hex(field);
  if (text.empty()) return tokens;
  for (const std::string &entry : splitMetadataFields(text, ';')) {
    if (entry.empty()) continue;
    const std::vector<std::string> parts = splitMetadataFields(entry, ',');
    if (parts.size() < 7) continue;
    const std::int64_t line = mid::number(parts[6]);
    const std::int64_t column = mid::number(parts[5]);
    TokenPtr token = makeToken(nullptr, tokenTypeFromName(mid::hex(parts[0])), mid::hex(parts[1]),
                               static_cast<std::int32_t>(column), static_cast<std::int32_t>(line));
    token->setSourceName(sourcePath);
    token->isCall = parts[2] == "1";
    token->isPostfix = parts[3] == "1";
    token->argumentCount = static_cast<std::int32_t>(mid::number(parts[4]));
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// Builds parallel vectors: each accepted entry adds exactly one element to the names, types,
// defaults, notnull bits and passing modes, so one index addresses the same parameter in all of
// them. A new optional part must also push a value when it is absent.
ParameterShape parseMetadataParameter(std::string_view field, const std::string &sourcePath) {
  ParameterShape parameters;
  const std::string text = mid::hex(field);
  if (text.empty()) return parameters;
  for (const std::string &entry : splitMetadataFields(text, '|')) {
    if (entry.empty()) continue;
    const std::vector<std::string> parts = splitMetadataFields(entry, ':');
    if (parts.size() < 4) continue;
    // Taken before the name is pushed, so it is this parameter's own position. Counting accepted
    // entries rather than loop turns keeps it right when an entry was skipped. If several entries
    // are marked variadic, the last one's index stays.
    const auto index = static_cast<std::int32_t>(parameters.parameterNames.size());
    parameters.parameterNames.push_back(mid::hex(parts[0]));
    parameters.parameterTypes.push_back(mid::hex(parts[1]));
    if (parts[2] == "1") {
      parameters.positionalVariadic = true;
      parameters.positionalVariadicIndex = index;
    }
    // The default value is itself a hex token list inside the entry; a parameter without one gets
    // an empty vector, which keeps the positions aligned.
    parameters.defaultValues.push_back(parseMetadataTokens(parts[3], sourcePath));
    bool notnull = false;
    // Bit 2 of the fifth part is the notnull mark: 2 and 3 set it, 1 does not. Entries with only
    // four parts count as nullable.
    if (parts.size() >= 5) notnull = mid::bit(mid::number(parts[4]), 2);
    parameters.notnullBits.push_back(notnull);
    if (parts.size() >= 6 && parts[5] == "1") {
      parameters.namedVariadic = true;
      parameters.namedVariadicIndex = index;
    }
    char mode = 0;
    if (parts.size() >= 7) {
      const std::int64_t number = mid::number(parts[6]);
      // An unknown mode is rejected instead of being read as 0. The exception makes
      // importObjectMetadata refuse the whole file.
      if (number != 0 && number != 1) {
        throw std::runtime_error("Invalid parameter passing mode in object metadata: " + std::to_string(number));
      }
      mode = static_cast<char>(number);
    }
    parameters.passingModes.push_back(mode);
  }
  return parameters;
}

// Merges into the class loader state's registry, and for complete info also into the shared one.
// An empty name is ignored.
void recordGenericInstanceInfo(const std::string &name, const GenericInstanceInfo &info) {
  if (name.empty()) return;
  mergeGenericInstanceInfo(classLoaderState().genericInstanceRegistry[name], info);
  // The test is on the info passed in, not on the merged entry, so partial info stays out of the
  // shared registry.
  if (!info.isComplete()) return;
  SharedClassLoaderMaps &shared = sharedClassLoaderMaps();
  // Held until the function returns, because operator[] may insert into the shared map and the
  // merge then writes to the entry.
  std::unique_lock lock(shared.lock);
  mergeGenericInstanceInfo(shared.genericInstanceRegistry[name], info);
}

bool importObjectMetadata(const fs::path &sourcePath, const std::shared_ptr<Context> &context) {
  // The current metadata, fully decoded before anything is declared.
  const ObjectMetadata *metadata = readObjectMetadata(sourcePath);
  if (metadata == nullptr || !context) return false;
  const std::string path = sourcePath.string();
  // All records are decoded into this list before the first declaration, so a bad field in the
  // last record cannot leave the context half filled.
  std::vector<mid::DecodedRecord> records;
  try {
    for (const MetadataRecord &record : metadata->records) {
      mid::DecodedRecord decoded;
      if (mid::decodeRecord(record, path, decoded)) records.push_back(std::move(decoded));
    }
  } catch (const std::bad_alloc &) {
    // Running out of memory says nothing about the metadata, so it must not count as corruption.
    // This handler has to stand before the std::exception one, which would also match bad_alloc.
    throw;
  } catch (const std::exception &) {
    return false;  // corrupt metadata: the source is read instead
  }
  const std::string package = metadata->packageName;
  const std::vector<std::string> imports = metadata->imports;

  // One revision move; the file's package and imports when it is the context's own.
  ContextMutationBatch batch(context.get());
  const std::string unit = ClassLoader::sourceUnitOf(path);
  // A context without a source path takes this file as its own; otherwise the canonical paths must
  // agree, so different spellings of one path still match. When the file is merely used by
  // another, its package, imports and variables stay out of the context.
  const bool sameFile =
      context->sourcePath().empty() || canonicalSourcePath(sourcePath) == canonicalSourcePathString(context->sourcePath());
  if (context->sourcePath().empty()) context->setSourcePath(path);
  if (sameFile) {
    context->setPackageName(package);
    context->addImportedPackage("zolv");
    for (const std::string &imported : imports) {
      if (!imported.empty()) context->addImportedPackage(imported);
    }
  }
  // Types as the file's unit sees them.
  const std::string qualifyUnit = unit.empty() ? path : unit;
  auto qualify = [&qualifyUnit](const std::string &text) {
    if (text.empty()) return text;
    std::string qualified = qualifyThroughUnitImports(text, qualifyUnit);
    // A name that cannot be qualified keeps its written form rather than becoming an empty type.
    return qualified.empty() ? text : qualified;
  };
  auto qualifyAll = [&qualify](std::vector<std::string> types) {
    for (std::string &type : types) type = qualify(type);
    return types;
  };
  // The source's stamp for the header cache.
  std::int64_t stamp = std::numeric_limits<std::int64_t>::min();
  // Without a readable stamp the generic parameters are not cached below, since an entry could not
  // be tied to a state of the source.
  const bool stampRead = sourceLastWriteTime(sourcePath, stamp);

  // A class whose simple name is already the key of a class of no package
  // (a script's own Logger) registers under its package-qualified name.
  auto owner = [&](const std::string &name) { return context->packagedClassRegistrationName(name, package); };
  // Every class name first.
  std::vector<std::string> classNames;
  // This pass only makes names, packages and paths known, so that a record may refer to a class
  // whose own record comes later in the list.
  for (const mid::DecodedRecord &r : records) {
    if (r.tag != "CLS" || r.texts[0].empty()) continue;
    const std::string &written = r.texts[0];
    const std::string name = owner(written);
    // The field count comes first because texts[2] is absent in four-field records. Bit 16
    // together with a non-empty fifth field enters the class as an import of this file under that
    // name.
    if (r.fieldCount >= 5 && mid::bit(r.numbers[0], 16) && !r.texts[2].empty()) {
      Context::addFileImport(context.get(), path, r.texts[2], name);
    }
    context->declareTypeName(name);
    if (!package.empty()) {
      // The package is recorded under both the registered name and the package-qualified one, so a
      // lookup by either finds it. The two may coincide when the class registers under its
      // qualified name.
      context->setRegisteredPackageOfType(name, package);
      context->setRegisteredPackageOfType(package + "." + written, package);
    }
    registerClassSourcePath(package, written, path);
    // Repeated class records yield one entry, so each class is registered once at the end.
    if (std::find(classNames.begin(), classNames.end(), name) == classNames.end()) classNames.push_back(name);
  }
  // Classes, interfaces and instance records.
  for (const mid::DecodedRecord &r : records) {
    if (r.tag == "CLS") {
      const std::string name = owner(r.texts[0]);
      const std::int64_t flags = r.numbers[0];
      context->declareClass(name, qualify(r.texts[1]), mid::bit(flags, 1), mid::bit(flags, 4), mid::bit(flags, 8));
      // The property records of the next pass ask isInterface to decide whether a property has a
      // body, so this has to happen in the earlier pass.
      if (mid::bit(flags, 1)) context->declareInterface(name);
      if (mid::bit(flags, 2)) context->declareAnnotationType(name, {});
      if (!r.generics.empty() && stampRead) {
        // The parameters are cached as written, with constraints and defaults unqualified; only
        // the separate defaults map holds qualified types, and only for parameters that have a
        // default.
        ClassGenericParametersEntry entry{stamp, r.generics, {}};
        for (const GenericParamSpec &parameter : r.generics) {
          if (!parameter.defaultType.empty()) entry.defaults[parameter.name] = qualify(parameter.defaultType);
        }
        // The key uses the name as written in the source, not the registered name from owner().
        classLoaderState().classGenericParametersCache[canonicalSourcePath(sourcePath) + "::" + r.texts[0]] = entry;
      }
    } else if (r.tag == "IFC") {
      context->declareImplementedInterfaces(owner(r.texts[0]), qualify(r.texts[1]));
    } else if (r.tag == "CGI") {
      std::vector<std::string> arguments = r.secondList;
      // Brings arguments to their lookup form: "List__T_Int<>" is stored as "List__T_Int", so both
      // spellings name the same instance.
      for (std::string &argument : arguments) argument = normalizeLookupTypeName(argument);
      recordGenericInstanceInfo(r.texts[0], GenericInstanceInfo{r.texts[1], r.firstList, arguments});
    }
  }
  // Variables, functions and members.
  std::unordered_map<std::string, std::uint64_t> functionsSeen;
  for (const mid::DecodedRecord &r : records) {
    const ParameterShape &p = r.parameters;
    if (r.tag == "VAR") {
      if (!sameFile) continue;
      const std::string &name = r.texts[0];
      context->declareParameter(name, qualify(r.texts[1]));
      // A record without flags is done here. No literal is lost, because one needs five fields and
      // the flags are already read from three.
      if (r.numbers.empty()) continue;
      // Constant wins over readonly: flags 3 marks the variable as a constant only.
      if (mid::bit(r.numbers[0], 2)) context->markConstant(name);
      else if (mid::bit(r.numbers[0], 1)) context->markReadonlyVariable(name);
      if (r.token) context->setConstantValue(name, r.token);
    } else if (r.tag == "FUN") {
      // The k-th overload of a name in its file is its symbol "name__dupk":
      // one visible already is not declared again, and one that would be
      // numbered otherwise here (and so call another symbol) is left out.
      const std::string &name = r.texts[0];
      // Counted for each record of the name, also for those skipped below, so that the number
      // stays the overload's position in its own file.
      const std::uint64_t number = ++functionsSeen[name];
      const StringList types = qualifyAll(p.parameterTypes);
      // A function without a written result type has its body's: the
      // generated sources whose methods read the file's functions from its
      // text take it from here when no parse of the file gave it.
      if (recordedBodyTypedFunctionResult(path, name, number).empty())
        recordBodyTypedFunctionResult(path, name, number, qualify(r.texts[1]));
      if (context->hasFunctionSignature(name, types, p.positionalVariadic, p.positionalVariadicIndex, p.namedVariadic,
                                        p.namedVariadicIndex))
        continue;
      // The number the context gives an overload is known only after declaring it, so the function
      // is declared first and taken back if the number is wrong.
      const std::uint64_t index =
          context->declareFunction(name, types, qualify(r.texts[1]), p.parameterNames, p.defaultValues,
                                   p.positionalVariadic, p.positionalVariadicIndex, p.notnullBits, p.namedVariadic,
                                   p.namedVariadicIndex, p.passingModes, nullptr, "");
      // If the file's second "parse" gets index 3 because the context already holds two others, it
      // would be called as "parse__dup3", while its object defines "parse__dup2"; it is therefore
      // removed. A match at 2 registers "parse__dup2", a match at 1 plain "parse".
      if (index != number) {
        context->removeFunctionOverload(name, index);
        continue;
      }
      // Its symbol leads the code that calls it to this object.
      ClassLoader::registerSymbolSource(index == 1 ? name : name + "__dup" + std::to_string(index), path);
    } else if (r.tag == "GFN") {
      const std::int64_t flags = r.numbers[1];
      if (r.fieldCount == 4) {
        // A negative count becomes 0, since the cast to size_t would otherwise ask for a huge
        // vector. The types are only that many empty strings, enough to carry the number of
        // parameters.
        const std::int64_t count = r.numbers[2] < 0 ? 0 : r.numbers[2];
        const bool variadic = mid::bit(flags, 4);
        context->declareFunctionInfo(r.texts[0], path, static_cast<std::int32_t>(r.numbers[0]), {},
                                     std::vector<std::string>(static_cast<std::size_t>(count)), {}, variadic,
                                     variadic ? static_cast<std::int32_t>(flags / 256) : -1, {}, false, -1, {});
      } else {
        // The longer form carries the real parameter list, so variadic positions come from it and
        // not from the flag word. In the short form they are packed there: flags 516 is bit 4 plus
        // 2 * 256, a variadic parameter at index 2.
        context->declareFunctionInfo(r.texts[0], path, static_cast<std::int32_t>(r.numbers[0]), p.parameterNames,
                                     qualifyAll(p.parameterTypes), p.defaultValues, p.positionalVariadic,
                                     p.positionalVariadicIndex, p.notnullBits, p.namedVariadic, p.namedVariadicIndex,
                                     p.passingModes);
      }
    } else if (r.tag == "ANN") {
      context->declareAnnotationType(owner(r.texts[0]), r.firstList);
    } else if (r.tag == "FLD") {
      const std::int64_t flags = r.numbers[0];
      context->declareField(owner(r.texts[0]), r.texts[1], qualify(r.texts[2]), mid::bit(flags, 1), mid::bit(flags, 2),
                            mid::visibilityFromFlags(flags, 4, 8), mid::bit(flags, 16));
      // Only fields with a literal value in the metadata get an initializer node; for the others
      // nothing is declared about one.
      if (r.token) {
        context->declareFieldInitializer(owner(r.texts[0]), r.texts[1], sourceParsingSeam().get().valueNode(r.token));
      }
    } else if (r.tag == "PRP") {
      const std::string propertyOwner = owner(r.texts[0]);
      const std::string type = qualify(r.texts[2]);
      const std::int64_t flags = r.numbers[0];
      const std::string &written = r.texts[0];
      const std::size_t dot = written.rfind('.');
      // A property is bodiless by its own flag or because its owner is an interface. The owner is
      // also tried by its last name part, so "app.Shape" is found when the interface is known as
      // "Shape".
      const bool bodiless = mid::bit(flags, 32) || context->isInterface(propertyOwner) ||
                            (dot != std::string::npos && context->isInterface(written.substr(dot + 1)));
      context->declareProperty(propertyOwner, r.texts[1], type, mid::bit(flags, 1), mid::bit(flags, 2), mid::bit(flags, 4),
                               mid::bit(flags, 8), mid::bit(flags, 16), bodiless,
                               mid::visibilityFromFlags(flags, 64, 128), mid::bit(flags, 256), mid::bit(flags, 512),
                               mid::bit(flags, 1024), mid::bit(flags, 2048), mid::bit(flags, 4096));
      // Bit 2 on a property with a body adds its backing field: "Size" gets a field "_Size" of the
      // same type, with the code 3 that visibilityFromFlags gives for private. Bodiless properties
      // get no storage.
      if (mid::bit(flags, 2) && !bodiless) {
        context->declareField(propertyOwner, "_" + r.texts[1], type, mid::bit(flags, 1), false, 3, false);
      }
    } else if (r.tag == "EID") {
      context->setMemberAnnotationMapping(owner(r.texts[0]), r.texts[1], qualify(r.texts[2]));
    } else if (r.tag == "EIT") {
      context->setEntityIdClass(owner(r.texts[0]), qualify(r.texts[1]));
    } else if (r.tag == "CTR") {
      // Constructors keep visibility in bits 2 and 4 of their flags, not in 64 and 128 as methods
      // do.
      context->declareConstructor(owner(r.texts[0]), qualifyAll(p.parameterTypes), p.parameterNames, p.defaultValues,
                                  p.positionalVariadic, p.positionalVariadicIndex, p.notnullBits, p.namedVariadic,
                                  p.namedVariadicIndex, mid::visibilityFromFlags(r.numbers[0], 2, 4), p.passingModes,
                                  nullptr);
    } else if (r.tag == "MTH") {
      const std::int64_t flags = r.numbers[0];
      context->declareMethod(owner(r.texts[0]), r.texts[1], qualifyAll(p.parameterTypes), qualify(r.texts[2]),
                             mid::bit(flags, 1), mid::bit(flags, 2), p.parameterNames, p.defaultValues,
                             p.positionalVariadic, p.positionalVariadicIndex, mid::bit(flags, 8), mid::bit(flags, 16),
                             mid::bit(flags, 32), mid::visibilityFromFlags(flags, 64, 128), p.notnullBits,
                             p.namedVariadic, p.namedVariadicIndex, p.passingModes, nullptr);
    } else if (r.tag == "GMT") {
      const std::int64_t flags = r.numbers[1];
      // A copy, because the decoded records are read as const while constraints and defaults must
      // be qualified before they are declared.
      std::vector<GenericParamSpec> generics = r.generics;
      for (GenericParamSpec &generic : generics) {
        generic.constraint = qualify(generic.constraint);
        generic.defaultType = qualify(generic.defaultType);
      }
      context->declareGenericMethod(owner(r.texts[0]), r.texts[1], path, static_cast<std::int32_t>(r.numbers[0]),
                                    mid::asEntries(generics), p.parameterNames, qualifyAll(p.parameterTypes),
                                    p.defaultValues, qualify(r.texts[2]), mid::bit(flags, 1), mid::bit(flags, 2),
                                    p.positionalVariadic, p.positionalVariadicIndex,
                                    mid::visibilityFromFlags(flags, 64, 128), p.notnullBits, p.namedVariadic,
                                    p.namedVariadicIndex, p.passingModes);
    }
  }
  // The classes as declared generic classes.
  for (const std::string &name : classNames) context->registerDeclaredClass(name);
  // Reached only after all records were applied. Both false returns come before the first change
  // to the context, so a caller can still read the source into it.
  return true;
}

} // namespace zolv::compiler
