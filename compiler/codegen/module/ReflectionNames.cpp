// The derived data of the registration function: display names, the generic
// header of a generated instance unit, nominal ancestors, flag words,
// arities, parameter descriptors and the members' entry points.
#include "compiler/codegen/module/MethodDeclarations.h"
#include "compiler/codegen/module/ReflectionRegistration.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/ClassSymbols.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/PropertyNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceManager.h"

#include <sstream>
#include <unordered_set>

namespace zolv::compiler {

namespace reflectionnames {

// Works on a fixed set of blanks, independent of the locale. The set includes the carriage return
// that std::getline leaves at the end of a CRLF line. Empty or all-blank text gives an empty
// string.
std::string trimmed(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t\r\n\f\v");
  if (begin == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t\r\n\f\v");
  return std::string(text.substr(begin, end - begin + 1));
}

bool isGenericTemplate(const ClassNode &classNode) {
  // The instance mark in the class's own name (a generic class nested in an
  // instance of another is a template).
  const std::string &name = classNode.text;
  // For a name without a dot, rfind gives npos and npos + 1 wraps to 0, so the whole name is
  // searched. Given type parameters, "Outer__T_Int.Inner" is a template because "Inner" carries no
  // mark, while "app.Box__T_Int" is not.
  return !classNode.genericParameters.empty() && name.find("__T_", name.rfind('.') + 1) == std::string::npos;
}

// Appends the type and then, depth first, what it inherits. Names are resolved to a key first, so
// that two spellings of one type count as one; the list receives the display name of that key.
void visitAncestor(const std::shared_ptr<Context> &context, const std::string &name,
                   std::unordered_set<std::string> &visited, std::vector<std::string> &out) {
  if (name.empty()) return;
  std::string key;
  try {
    key = ClassLoader::instantiateTypeName(name, context, nullptr);
  } catch (...) {
    // A name that cannot be instantiated does not stop the walk: an empty key falls back to the
    // name as written.
    key.clear();
  }
  if (key.empty()) key = name;
  // The key is marked before the descent. A type reached by two paths is therefore listed once, at
  // its first position, and a cyclic hierarchy ends instead of recursing forever.
  if (!visited.insert(key).second) return;
  // Loading comes before the questions to the context below, which need the type's interfaces and
  // super class.
  ClassLoader::ensureClassLoaded(key, context, nullptr);
  out.push_back(ClassLoader::displayTypeName(key, context, nullptr));
  // Interfaces, then 7. the super class.
  std::vector<std::string> interfaces = context->interfacesOf(key);
  // An empty answer for the resolved key is asked again under the written name, here and for the
  // super class.
  if (interfaces.empty() && key != name) interfaces = context->interfacesOf(name);
  for (const std::string &interfaceName : interfaces) visitAncestor(context, interfaceName, visited, out);
  std::string parent = context->superClassOf(key);
  if (parent.empty() && key != name) parent = context->superClassOf(name);
  // At the top of the hierarchy the parent is empty and the call returns at once.
  visitAncestor(context, parent, visited, out);
}

}  // namespace reflectionnames

// Reads the marker comments at the head of a unit. Package lines, imports, blank lines and other
// comments are passed over, and the first line of real code ends the scan, so markers further down
// have no effect. Parameters and arguments keep their order in the text; a repeated base line
// replaces the earlier one.
UnitGenericHeader parseUnitGenericHeader(const std::string &sourceText) {
  UnitGenericHeader header;
  std::istringstream lines(sourceText);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string text = reflectionnames::trimmed(line);
    if (text.starts_with("package ") || text.starts_with("import ")) continue;
    if (text.starts_with("# @zolv-generic-base ")) {
      // The number is the length of the marker with its trailing blank, here and in the two cases
      // below; it must change together with the marker text. "# @zolv-generic-base app.Box" gives
      // "app.Box".
      header.baseName = reflectionnames::trimmed(std::string_view(text).substr(21));
      continue;
    }
    if (text.starts_with("# @zolv-generic-param ")) {
      if (std::string name = reflectionnames::trimmed(std::string_view(text).substr(22)); !name.empty())
        header.parameterNames.push_back(std::move(name));
      continue;
    }
    if (text.starts_with("# @zolv-generic-arg ")) {
      if (std::string name = reflectionnames::trimmed(std::string_view(text).substr(20)); !name.empty())
        header.argumentNames.push_back(std::move(name));
      continue;
    }
    // A marker with nothing after it also ends here: trimming has removed its trailing blank, so
    // it no longer matches its prefix and passes as a plain comment.
    if (text.empty() || text.front() == '#') continue;
    break;
  }
  return header;
}

// Text registered in memory takes precedence over what the source manager holds for the same path.
// Without a context, a path or readable contents the header is empty, which callers treat as "not
// a generated instance".
UnitGenericHeader readUnitGenericHeader(const std::shared_ptr<Context> &fileContext) {
  if (!fileContext || fileContext->sourcePath().empty()) return {};
  const std::string &path = fileContext->sourcePath();
  std::string text;
  if (readInMemorySource(path, text)) return parseUnitGenericHeader(text);
  if (const auto contents = SourceManager::instance().readContents(path)) return parseUnitGenericHeader(contents->text);
  return {};
}

// Keeps what follows the last dot and shows Boolean under its short name: "zolv.Boolean" gives
// "Bool", "app.Item" gives "Item".
std::string simpleDisplayName(const std::string &name) {
  const std::size_t dot = name.rfind('.');
  std::string simple = dot == std::string::npos ? name : name.substr(dot + 1);
  if (simple == "Boolean") simple = "Bool";
  return simple;
}

// Takes the array suffixes off, shortens the element type, recursing into its generic arguments,
// and puts the same number of suffixes back. With "app.Box<app.Item[]>[]" one suffix is removed,
// the base gives "Box", the argument gives "Item[]" through the recursion, and the result is
// "Box<Item[]>[]".
std::string shortDisplayName(const std::string &name) {
  // Array suffixes.
  std::string stripped = name;
  std::size_t arrays = 0;
  while (stripped.size() >= 2 && stripped.ends_with("[]")) {
    stripped.resize(stripped.size() - 2);
    ++arrays;
  }
  std::string result;
  std::string base;
  std::vector<std::string> arguments;
  // A generated instance the class loader knows.
  if (ClassLoader::genericInstanceBaseName(stripped, base) && !base.empty() &&
      ClassLoader::genericInstanceArguments(stripped, arguments) && !arguments.empty()) {
    // An instance of the collection class is shown like a written array: with the single argument
    // "app.Item" it becomes "Item[]", not "Array<Item>".
    if (base == "zolv.collections.Array" && arguments.size() == 1) {
      result = shortDisplayName(arguments.front()) + "[]";
    } else {
      result = simpleDisplayName(base) + "<";
      for (std::size_t i = 0; i < arguments.size(); ++i) result += (i ? ", " : "") + shortDisplayName(arguments[i]);
      result += ">";
    }
  } else if (const std::size_t open = stripped.find('<'), close = stripped.rfind('>');
             open != std::string::npos && close != std::string::npos && open < close) {
    // Written generic arguments.
    result = shortDisplayName(stripped.substr(0, open)) + "<";
    // The text between the first '<' and the last '>' is split by the type grammar, since a nested
    // argument list may hold commas of its own.
    const auto parts = splitGenericArguments(std::string_view(stripped).substr(open + 1, close - open - 1));
    for (std::size_t i = 0; i < parts.size(); ++i) result += (i ? ", " : "") + shortDisplayName(parts[i]);
    result += ">";
  } else {
    result = simpleDisplayName(stripped);
  }
  for (std::size_t i = 0; i < arrays; ++i) result += "[]";
  return result;
}

// One visited set serves all the walks, so a super class already reached through an interface is
// not repeated. The class itself is not put in the list; interfaces and what they inherit come
// before the parent's branch.
std::vector<std::string> reflectedNominalAncestors(const std::shared_ptr<Context> &fileContext,
                                                   const ClassNode *classNode) {
  std::vector<std::string> ancestors;
  if (!fileContext || !classNode) return ancestors;
  std::unordered_set<std::string> visited;
  for (const std::string &interfaceName : classNode->interfaces)
    reflectionnames::visitAncestor(fileContext, interfaceName, visited, ancestors);
  reflectionnames::visitAncestor(fileContext, classNode->parentName, visited, ancestors);
  return ancestors;
}

std::int32_t modifierFlags(const std::vector<std::string> &modifiers) {
  // The "const" entry holds two bits, its own 0x20000 and the static bit 0x8, so a constant is
  // also reported as static: public const gives 0x1 | 0x20008 = 0x20009.
  static constexpr std::pair<std::string_view, std::int32_t> kBits[] = {
      {"public", 0x1},   {"private", 0x2},   {"protected", 0x4}, {"static", 0x8},
      {"abstract", 0x10}, {"final", 0x20},    {"readonly", 0x40}, {"native", 0x80},
      {"override", 0x100}, {"const", 0x20008}, {"writeonly", 0x40000},
  };
  std::int32_t flags = 0;
  // Words outside the table add nothing, and a repeated word changes nothing because the bits are
  // joined by OR.
  for (const auto &[word, bits] : kBits)
    if (stringVectorContains(modifiers, word)) flags |= bits;
  return flags;
}

// The bits for the kind of type (0x200 to 0x800) lie clear of those from modifierFlags, as the
// caller joins both words with OR.
std::int32_t typeReflectionFlags(const std::shared_ptr<Context> &fileContext, const ClassNode *classNode) {
  if (!classNode) return 0;
  std::int32_t flags = 0;
  const auto &modifiers = classNode->modifiers;
  // A type that names no visibility gets the same bit as a private one. "package" prevents this
  // default but has no bit of its own, so such a type carries none of the three visibility bits.
  if (!stringVectorContains(modifiers, "public") && !stringVectorContains(modifiers, "private") &&
      !stringVectorContains(modifiers, "protected") && !stringVectorContains(modifiers, "package"))
    flags |= 0x2;
  const std::string key = reflectionTypeKey(*classNode);
  if (classNode->isInterface ||
      (fileContext && (fileContext->isInterface(classNode->text) || fileContext->isInterface(key))))
    flags |= 0x200;
  if (classNode->isAnnotation) flags |= 0x400;
  // Only the direct parent is compared, in its written form.
  if (classNode->parentName == "Enum" || classNode->parentName == "zolv.Enum") flags |= 0x800;
  return flags;
}

// These bits, 0x1000 to 0x10000, are joined with modifierFlags by the caller. A native property
// therefore carries both 0x80 from there and 0x8000 from here.
std::int32_t propertyReflectionFlags(const PropertyNode *property) {
  if (!property) return 0;
  std::int32_t flags = 0;
  if (property->isAutoImplemented) flags |= 0x1000;
  if (property->hasGetter) flags |= 0x2000;
  if (property->hasSetter) flags |= 0x4000;
  if (stringVectorContains(property->modifiers, "native")) flags |= 0x8000;
  if (stringVectorContains(property->modifiers, "signal")) flags |= 0x10000;
  return flags;
}

// Counts the parameters a caller must supply. For (a, b = 1, positional variadic c) the result is
// 1, while maximumArity gives -1.
std::int32_t minimumArity(const std::vector<FunctionParam> &parameters) {
  std::int32_t count = 0;
  for (const FunctionParam &parameter : parameters)
    if (!parameter.positionalVariadic && !parameter.namedVariadic && parameter.defaultValueTokens.empty()) ++count;
  return count;
}

// A positional variadic makes the maximum unbounded, written as -1. A named variadic is left out
// of the count: (a, b = 1, named variadic c) gives 2.
std::int32_t maximumArity(const std::vector<FunctionParam> &parameters) {
  std::int32_t count = 0;
  for (const FunctionParam &parameter : parameters) {
    if (parameter.positionalVariadic) return -1;
    if (!parameter.namedVariadic) ++count;
  }
  return count;
}

// Each name and type is preceded by its length in bytes, so a reader needs no separator and type
// texts may hold any character. A parameter "id" whose type displays as "Int" gives "2:id3:Int";
// no parameters give an empty text.
std::string parameterDescriptorText(const std::vector<FunctionParam> &parameters,
                                    const std::shared_ptr<Context> &fileContext) {
  std::string text;
  for (const FunctionParam &parameter : parameters) {
    const std::string type = ClassLoader::displayTypeName(parameter.type, fileContext, nullptr);
    text += std::to_string(parameter.name.size()) + ":" + parameter.name + std::to_string(type.size()) + ":" + type;
  }
  return text;
}

// Decides whether registration may name an invoke thunk; otherwise the address is null. Native and
// abstract methods, methods with an out parameter and members of a generic template are refused.
bool hasInvokeThunk(const ClassNode *classNode, const MethodNode *method) {
  if (!classNode || !method) return false;
  if (stringVectorContains(method->modifiers, "native") || stringVectorContains(method->modifiers, "abstract"))
    return false;
  // The generic flag rules out methods only; a constructor passes this test whatever its flag
  // says.
  if (!method->isConstructor && method->isGeneric) return false;
  for (const FunctionParam &parameter : method->parameters)
    if (parameter.passingMode == FunctionParam::Out) return false;
  return !reflectionnames::isGenericTemplate(*classNode);
}

// Unlike hasInvokeThunk this accepts out parameters but no constructors. A true answer can still
// end in "null", as methodDirectAddress also looks at the receiver's IR type.
bool hasDirectMethodAddress(const ClassNode *classNode, const MethodNode *method) {
  if (!classNode || !method || method->isConstructor) return false;
  if (stringVectorContains(method->modifiers, "native") || stringVectorContains(method->modifiers, "abstract"))
    return false;
  if (method->isGeneric) return false;
  return !reflectionnames::isGenericTemplate(*classNode);
}

bool hasPropertyAccessorAddress(const ClassNode *classNode, const PropertyNode *property, int which) {
  if (!classNode || !property || classNode->isInterface) return false;
  for (std::string_view word : {"static", "native", "abstract"})
    if (stringVectorContains(property->modifiers, word)) return false;
  if (reflectionnames::isGenericTemplate(*classNode)) return false;
  // Selector 0 means the getter and 1 the setter, as in propertyAccessorAddress.
  const bool declared = which == 0 ? property->hasGetter : property->hasSetter;
  if (!property->isAutoImplemented) return declared;
  // An auto property read or written by name uses its backing field, except
  // a signal (which notifies) and an entity relationship (which loads on a
  // read and is marked loaded on a write).
  return declared && (stringVectorContains(property->modifiers, "signal") || isEntityRelationshipProperty(*property));
}

// The text registered for the constructor: the definition symbol if native, else the dynamic
// invoke symbol, which the caller also uses as the thunk's address. A native constructor gets no
// thunk, so its symbol serves as text only.
std::string constructorReflectionSymbol(const ClassNode &classNode, const MethodNode &constructor) {
  if (stringVectorContains(constructor.modifiers, "native")) {
    const std::string package = classNode.context ? classNode.context->packageOfType(classNode.text) : std::string();
    return constructorDefinitionSymbol(package.empty() ? classNode.package : package, classNode.text,
                                       constructor.duplicateIndex);
  }
  return dynamicInvokeSymbol(classNode.package, classNode.text, constructor.text, constructor.duplicateIndex,
                             parameterTypeList(constructor.parameters));
}

// For a native method the name is joined by underscores: package "app.ui" contributes "app_ui_",
// followed by owner, method name and duplicate suffix. Without a package the name begins with the
// owner. Other methods use the invoke symbol, which includes the parameter types.
std::string methodReflectionSymbol(const ClassNode &classNode, const MethodNode &method) {
  if (stringVectorContains(method.modifiers, "native")) {
    std::string symbol;
    for (const char c : classNode.package) symbol += c == '.' ? '_' : c;
    if (!symbol.empty()) symbol += '_';
    return symbol + nativeOwnerName(classNode.context, classNode.text) + "_" + operatorMethodName(method.text) +
           duplicateSuffix(method.duplicateIndex);
  }
  return dynamicInvokeSymbol(classNode.package, classNode.text, method.text, method.duplicateIndex,
                             parameterTypeList(method.parameters));
}

// Invoke thunks share one type, two i8* in and one i8* out, so this cast fits any of them.
std::string invokeThunkAddress(const std::string &symbol) {
  return "bitcast (i8* (i8*, i8*)* @" + symbol + " to i8*)";
}

// Builds the pointer type from the return type, the receiver unless static, and the parameters. It
// has to agree with the type under which the method is defined, or the module is not valid IR. An
// instance method returning i64 with one i8* parameter is cast from "i64 (i8*, i8*)*".
std::string methodDirectAddress(const ClassNode *classNode, const MethodNode *method) {
  if (!classNode || !method || method->isConstructor) return "null";
  const bool isStatic = stringVectorContains(method->modifiers, "static");
  const std::string receiver = irTypeOf(classNode->text);
  // An instance method whose receiver is not an object pointer has no direct address.
  if (!isStatic && receiver != "i8*") return "null";
  std::string signature = irTypeOf(method->returnType) + " (";
  bool first = true;
  if (!isStatic) {
    signature += receiver;
    first = false;
  }
  for (const FunctionParam &parameter : method->parameters) {
    signature += (first ? "" : ", ") + irParameterTypeOfParam(parameter);
    first = false;
  }
  signature += ")*";
  return "bitcast (" + signature + " @" +
         methodDefinitionSymbol(classNode->package, classNode->text, method->text, method->duplicateIndex) +
         " to i8*)";
}

std::string propertyAccessorAddress(const ClassNode &classNode, const PropertyNode &property, int which) {
  const bool isObjectClass = irTypeOf(classNode.text) == "i8*";
  const std::string valueType = irTypeOf(property.type);
  const bool isSetter = which == 1;
  // Classes whose IR type is not i8* go through a dynamic thunk, because the casts below assume an
  // i8* receiver.
  const std::string symbol =
      isObjectClass ? propertyAccessorSymbol(classNode.package, classNode.text, property.text, isSetter)
                    : dynamicPropertyThunkName(classNode.package, classNode.text, property.text, isSetter);
  if (isSetter) return "bitcast (void (i8*, " + valueType + ")* @" + symbol + " to i8*)";
  return "bitcast (" + valueType + " (i8*)* @" + symbol + " to i8*)";
}

} // namespace zolv::compiler
