/*
 * Works out which source files a unit of IR text depends on. A first pass gathers the functions
 * the text defines and its string constants; a second follows dependency comments, temporaries
 * that point at those constants, and calls, and turns the type or symbol names found into paths.
 * Names that lead to no file end as empty strings, which the lists ignore, so the steps in between
 * need no error handling. The passes cannot be merged, since a call may precede the definition or
 * constant it refers to.
 */
#include "compiler/codegen/ir/JitDependencyScan.h"

#include "compiler/codegen/ir/IrLineScanning.h"
#include "compiler/codegen/ir/ModuleFinishing.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/sources/ClassLoader.h"

#include <array>
#include <unordered_set>

namespace zolv::compiler {

namespace dependencyscan {

// Ends in a blank, which the scan relies on: stripping a line removes trailing blanks, so a
// comment with no name after it no longer matches the prefix.
constexpr std::string_view kTypeComment = "; zolv-jit-type-dependency ";
constexpr std::string_view kStaticComment = "; zolv-jit-static-dependency ";

// Codes 9 to 13 run from tab to carriage return and include line feed, which stripLineBlanks
// leaves in place.
constexpr bool isStripBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

std::string_view stripBlanks(std::string_view text) {
  while (!text.empty() && isStripBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isStripBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view stripLineBlanks(std::string_view text) {
  while (!text.empty() && zir::isLineBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && zir::isLineBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view withoutLeadingLineBlanks(std::string_view text) {
  while (!text.empty() && zir::isLineBlank(text.front())) text.remove_prefix(1);
  return text;
}

// Passes each line without its line feed. Empty lines are visited too, a last line without a line
// feed is included, and a final line feed adds no empty line.
template <class Visit>
void forEachTextLine(std::string_view text, Visit &&visit) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    visit(text.substr(begin, end - begin));
    begin = end + 1;
  }
}

// One row of the table of calls whose string arguments name a type.
struct TypeNamingCall {
  std::string_view callee;
  std::size_t argument;  // 0-based among the i8* arguments
  // The two skip flags are handed to resolveJitDependency, where a skipped type yields no path.
  bool skipBuiltinLike;
  bool skipCollections;
  int list;              // 1 type, 2 static, 0 dependencies only
  bool implementsMark;   // the text must start with "__implements__:"
};

// The argument index counts i8* arguments only, as collectPointerCallArguments returns no others.
// In a call with (i8* %a, i64 1, i8* %b), index 1 is %b.
constexpr std::array<TypeNamingCall, 9> kTypeNamingCalls = {{
    {"Zolv_typeByName", 0, true, true, 1, false},
    {"Zolv_isInstanceOf", 1, true, true, 1, false},
    {"Zolv_checkedCast", 1, true, true, 1, false},
    {"Reflection_registerType", 2, true, false, 0, false},
    {"Reflection_registerAnnotation", 3, false, false, 0, true},
    {"Zolv_getStaticField_i64", 0, false, false, 2, false},
    {"Zolv_getStaticField_double", 0, false, false, 2, false},
    {"Zolv_getStaticField_i1", 0, false, false, 2, false},
    {"Zolv_getStaticField_ptr", 0, false, false, 2, false},
}};

const TypeNamingCall *typeNamingCall(std::string_view callee) {
  for (const TypeNamingCall &row : kTypeNamingCalls)
    if (row.callee == callee) return &row;
  return nullptr;
}

// These prefixes must be tested before isForeignFunctionSymbol, which turns away every name that
// begins with two underscores.
bool isCompiledMemberSymbol(std::string_view callee) {
  return callee.starts_with("__zolv_ctor_") || callee.starts_with("__zolv_m_") ||
         callee.starts_with("__zolv_propget_") || callee.starts_with("__zolv_propset_");
}

// A callee that no runtime family and no compiled member names: a function
// of the program, registered with its unit when another unit declared it.
bool isForeignFunctionSymbol(std::string_view callee) {
  return !callee.starts_with("Zolv_") && !callee.starts_with("zolv_") && !callee.starts_with("__") &&
         !callee.starts_with("llvm.") && !callee.starts_with("Reflection_") && !callee.starts_with("GC_");
}

}  // namespace dependencyscan

// Adds a path to the common list and, for indexes 1 to 3, to one special list as well, keeping
// first-seen order. An empty path, meaning that nothing was resolved, is ignored.
void JitDependencyLists::add(const std::string &path, int listIndex) {
  if (path.empty()) return;
  // Each list has its own set of seen paths. A path first added with index 0 and later with 1 is
  // therefore not repeated in dependencies but still enters typeDependencies.
  if (seen[0].insert(path).second) dependencies.push_back(path);
  // Indexed by listIndex. Slot 0 is null because the common list is handled above, and the test
  // below keeps it from being dereferenced.
  static constexpr std::vector<std::string> JitDependencyLists::*kLists[] = {
      nullptr, &JitDependencyLists::typeDependencies, &JitDependencyLists::staticDependencies,
      &JitDependencyLists::memberDependencies};
  if (listIndex > 0 && listIndex < 4 && seen[listIndex].insert(path).second) (this->*kLists[listIndex]).push_back(path);
}

// Reduces the name to its base before the lookup: "zolv.Int" and "Type<my.A>" count as builtin,
// "Int[]" and "my.Int" do not.
bool isBuiltinLikeTypeName(std::string_view typeName) {
  static const std::unordered_set<std::string_view> kBuiltinLike = {
      "Void", "Boolean", "Bool",  "Byte",  "SByte",    "Short", "UShort", "Int",  "UInt",
      "Long", "ULong",   "Float", "Double", "CodeUnit", "Char",  "String", "Type", "Object"};
  std::string name;
  for (char c : typeName)
    if (!dependencyscan::isStripBlank(c)) name.push_back(c);
  // Arrays are turned away before type arguments are cut, because cutting "Type<Int>[]" at the '<'
  // would also lose the brackets and leave "Type".
  if (name.size() >= 2 && name.ends_with("[]")) return false;
  // Cut before the search for the last dot, so that a dot inside the type arguments is not
  // mistaken for the end of the package name.
  if (const std::size_t angle = name.find('<'); angle != std::string::npos) name.resize(angle);
  if (name.size() > 3)
    if (const std::size_t instance = name.find("__T_"); instance != std::string::npos) name.resize(instance);
  std::string_view rest = name;
  if (const std::size_t dot = rest.rfind('.'); dot != std::string_view::npos) {
    // Only a package of exactly "zolv" is dropped; a type from any other package is not builtin
    // even if its short name is in the set.
    if (rest.substr(0, dot) != "zolv") return false;
    rest.remove_prefix(dot + 1);
  }
  return kBuiltinLike.contains(rest);
}

// Turns a type name into the path of the file that declares it, or an empty string when the name
// is empty or one of the skip flags applies.
std::string resolveJitDependency(const std::string &typeName, const std::shared_ptr<Context> &context,
                                 bool skipBuiltinLike, bool skipCollections) {
  if (typeName.empty()) return {};
  std::string name = typeName;
  // Instantiation is an attempt only: if it throws or yields nothing, the lookup goes on with the
  // name as written instead of ending the whole scan.
  try {
    std::string concrete = ClassLoader::instantiateTypeName(typeName, context, nullptr);
    if (!concrete.empty()) name = std::move(concrete);
  } catch (...) {
    // The name stays as written.
  }
  // Both skips test the instantiated name, so a type parameter that stands for a builtin type is
  // skipped as well.
  if (skipBuiltinLike && isBuiltinLikeTypeName(name)) return {};
  if (skipCollections) {
    const BuiltinCollectionClass *row = findBuiltinCollectionClass(name);
    if (row != nullptr && row->collectionsPackage) return {};
  }
  return ClassLoader::sourceFileForClass(name, context, nullptr);
}

// Reads lines such as @.s1 = constant [3 x i8] c"Hi\00" and gives the name ".s1", without the '@',
// and the decoded text. The outputs are written only on success.
bool parseStringConstantLine(std::string_view line, std::string &name, std::string &text) {
  line = dependencyscan::withoutLeadingLineBlanks(line);
  if (line.empty() || line.front() != '@') return false;
  const std::string_view global = zir::readGlobalName(line, 0);
  if (global.empty()) return false;
  const std::size_t marker = line.find(" c\"", 1);
  if (marker == std::string_view::npos) return false;
  const std::size_t bodyStart = marker + 3;
  if (bodyStart >= line.size()) return false;
  // The first quote ends the body, as LLVM writes a quote inside a string as the escape \22.
  const std::size_t bodyEnd = line.find('"', bodyStart);
  if (bodyEnd == std::string_view::npos) return false;
  name = std::string(global);
  text = decodeIrStringLiteral(line.substr(bodyStart, bodyEnd - bodyStart));
  return true;
}

// Lists the values of the i8* arguments of the first call to callee on the line, in order. "@f(i8*
// %t1, i64 3, i8* @s)" gives %t1 and @s.
std::vector<std::string> collectPointerCallArguments(std::string_view line, std::string_view callee) {
  std::vector<std::string> values;
  std::string needle = "@";
  // The "(" in the search text keeps a callee from matching a longer name that begins with it.
  needle.append(callee).append("(");
  const std::size_t call = line.find(needle);
  if (call == std::string_view::npos) return values;
  const std::size_t open = call + needle.size();
  const std::size_t close = line.find(')', open);
  const std::string_view list = line.substr(open, close == std::string_view::npos ? std::string_view::npos : close - open);
  std::size_t begin = 0;
  // The bound includes the size so that the piece after the last comma is read too; the break
  // below ends the loop. An empty list gives one empty piece, which is dropped.
  while (begin <= list.size()) {
    std::size_t comma = list.find(',', begin);
    if (comma == std::string_view::npos) comma = list.size();
    const std::string_view piece = dependencyscan::stripBlanks(list.substr(begin, comma - begin));
    // A blank or the end must follow the type, so "i8**" is not taken for "i8*".
    if (piece.starts_with("i8*") && (piece.size() == 3 || zir::isLineBlank(piece[3]))) {
      std::string_view value = dependencyscan::stripBlanks(piece.substr(3));
      const std::size_t stop = value.find_first_of(" \t\v\f\r(,");
      value = value.substr(0, stop);
      if (!value.empty()) values.emplace_back(value);
    }
    if (comma == list.size()) break;
    begin = comma + 1;
  }
  return values;
}

std::string resolveStringArgument(std::string_view value,
                                  const std::unordered_map<std::string, std::string> &temporaries,
                                  const std::unordered_map<std::string, std::string> &constants) {
  // The maps have different keys: temporaries keep their '%', constants are stored without '@' as
  // parseStringConstantLine returns them. Anything else, such as null, gives an empty text, which
  // resolves to no dependency.
  if (value.starts_with('%')) {
    auto it = temporaries.find(std::string(value));
    return it == temporaries.end() ? std::string() : it->second;
  }
  if (value.starts_with('@')) {
    auto it = constants.find(std::string(value.substr(1)));
    return it == constants.end() ? std::string() : it->second;
  }
  return {};
}

void collectJitDependenciesInto(std::string_view text, const std::shared_ptr<Context> &context,
                                JitDependencyLists &lists) {
  using namespace dependencyscan;
  SymbolNameSet defined;
  std::unordered_map<std::string, std::string> constants;

  // Pass 1: defined functions and string constants.
  forEachTextLine(text, [&](std::string_view line) {
    // Names of functions with a body here are gathered so that calls to them are not reported as
    // dependencies.
    const std::string_view rest = withoutLeadingLineBlanks(line);
    if (rest.starts_with("define ")) {
      if (const std::size_t at = rest.find('@'); at != std::string_view::npos) {
        const std::string_view name = zir::readSymbolName(rest, at);
        if (!name.empty()) defined.emplace(name);
      }
    }
    std::string name;
    std::string value;
    if (parseStringConstantLine(line, name, value)) constants[name] = std::move(value);
  });

  // Pass 2: comments, temporaries holding constants, and calls.
  std::unordered_map<std::string, std::string> temporaries;
  SymbolNameSet resolvedMembers;
  // Whether the callee is met for the first time (no copy of its name made
  // when it is not).
  const auto firstMet = [&resolvedMembers](std::string_view callee) {
    // Repeated calls to one symbol are common, and this saves looking up its source file each
    // time.
    if (resolvedMembers.contains(callee)) return false;
    resolvedMembers.emplace(callee);
    return true;
  };
  forEachTextLine(text, [&](std::string_view line) {
    const std::string_view rest = withoutLeadingLineBlanks(line);
    // Temporaries are local to a function and their names recur in the next. Without clearing,
    // "%t3" could still stand for a constant of the previous function.
    if (rest.starts_with("define ")) temporaries.clear();
    const std::string_view trimmed = stripLineBlanks(line);
    if (trimmed.size() > kTypeComment.size() - 1 && trimmed.starts_with(kTypeComment)) {
      lists.add(resolveJitDependency(std::string(trimmed.substr(kTypeComment.size())), context, false, false), 1);
      return;
    }
    if (trimmed.size() > kJitUnitDependencyComment.size() - 1 && trimmed.starts_with(kJitUnitDependencyComment)) {
      // This comment already carries the path, so it is added as it stands; the other two name a
      // type that has to be resolved first.
      lists.add(std::string(trimmed.substr(kJitUnitDependencyComment.size())), 3);
      return;
    }
    if (trimmed.size() > kStaticComment.size() - 1 && trimmed.starts_with(kStaticComment)) {
      lists.add(resolveJitDependency(std::string(trimmed.substr(kStaticComment.size())), context, false, false), 2);
      return;
    }
    // Remembers which text a temporary points at: after "%t3 = getelementptr [6 x i8], [6 x i8]*
    // @.s1, i64 0, i64 0", the key "%t3" holds the text of .s1. A later call passing i8* %t3 can
    // then be resolved.
    if (rest.starts_with('%')) {
      const std::size_t gep = rest.find("getelementptr");
      if (gep != std::string_view::npos) {
        const std::size_t at = rest.find('@', gep);
        if (at != std::string_view::npos) {
          auto constant = constants.find(std::string(zir::readGlobalName(rest, at)));
          if (constant != constants.end())
            temporaries[std::string(rest.substr(0, rest.find_first_of(" \t\v\f\r=")))] = constant->second;
        }
      }
    }
    CallLineInfo call;
    // The rest handles calls only, and a callee defined in this text needs no other unit.
    if (!parseCallLine(line, 0, line.size(), call) || defined.contains(call.callee)) return;
    if (isCompiledMemberSymbol(call.callee)) {
      if (firstMet(call.callee))
        lists.add(ClassLoader::sourceFileForSymbol(std::string(call.callee)), 3);
      return;
    }
    const TypeNamingCall *row = typeNamingCall(call.callee);
    if (row == nullptr) {
      // A top-level function of another unit: its unit's object.
      if (isForeignFunctionSymbol(call.callee) && firstMet(call.callee))
        lists.add(ClassLoader::sourceFileForSymbol(std::string(call.callee)), 3);
      return;
    }
    const std::vector<std::string> arguments = collectPointerCallArguments(line, call.callee);
    // A call with fewer pointer arguments than the row expects is passed over, which also keeps
    // the index below in range.
    if (arguments.size() <= row->argument) return;
    std::string typeName = resolveStringArgument(arguments[row->argument], temporaries, constants);
    if (row->implementsMark) {
      constexpr std::string_view kMark = "__implements__:";
      // Annotations without the mark do not name a type. For the others the mark is removed, and
      // the type name after it is resolved.
      if (!typeName.starts_with(kMark)) return;
      typeName.erase(0, kMark.size());
    }
    lists.add(resolveJitDependency(typeName, context, row->skipBuiltinLike, row->skipCollections), row->list);
  });
}

// Starts from empty lists. collectJitDependenciesInto can instead be called for several texts with
// the same lists, which then hold each path once across all of them.
JitDependencyLists collectJitDependencies(std::string_view text, const std::shared_ptr<Context> &context) {
  JitDependencyLists lists;
  collectJitDependenciesInto(text, context, lists);
  return lists;
}

std::vector<std::string> collectTypeDependencies(std::string_view text, const std::shared_ptr<Context> &context) {
  // The common list holds the paths of all kinds, not just those found through type names.
  return collectJitDependencies(text, context).dependencies;
}

}  // namespace zolv::compiler
