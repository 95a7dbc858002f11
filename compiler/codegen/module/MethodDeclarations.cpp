#include "compiler/codegen/module/MethodDeclarations.h"

#include "compiler/codegen/module/DeclarationCollection.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/PropertyNode.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/TypeSpelling.h"
#include "compiler/sources/ClassLoader.h"

#include <ostream>

namespace zolv::compiler {

namespace methoddeclarations {

std::string_view afterLastDot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

// The member table keeps no native, auto-implemented or entity-relation
// flag yet: a stored property stands for an auto-implemented one, and none
// counts as native or as an entity relation.
bool isNativeProperty(const FieldInfo &) { return false; }
bool isAutoImplementedProperty(const FieldInfo &record) { return record.flag(FieldInfo::Stored); }
bool isEntityRelationProperty(const FieldInfo &) { return false; }

}  // namespace methoddeclarations

void collectClassMethodKeys(NameKeySet &definedMethods, NameKeySet &excludedSymbols,
                            const std::shared_ptr<ClassNode> &classNode) {
  if (!classNode) return;
  for (const auto &child : classNode->children) {
    const auto *method = dynamic_cast<const MethodNode *>(child.get());
    if (method == nullptr || method->isConstructor) continue;
    if (stringVectorContains(method->modifiers, "native") || stringVectorContains(method->modifiers, "abstract")) {
      if (hasGenericInstanceMarker(classNode->text) && !stringVectorContains(method->modifiers, "static"))
        excludedSymbols.insert("__zolv_m_" + classSymbolPrefix(classNode->context, qualifiedClassName(*classNode)) +
                               simpleTypeName(classNode->text) + "_" + operatorMethodName(method->text) +
                               duplicateSuffix(method->duplicateIndex));
      continue;
    }
    definedMethods.insert(classNode->text + "." + method->text);
    if (!classNode->package.empty()) definedMethods.insert(classNode->package + "." + classNode->text + "." + method->text);
  }
}

void collectClassPropertyKeys(NameKeySet &definedProperties, const std::shared_ptr<ClassNode> &classNode) {
  if (!classNode) return;
  for (const auto &child : classNode->children) {
    const auto *property = dynamic_cast<const PropertyNode *>(child.get());
    if (property == nullptr) continue;
    definedProperties.insert(classNode->text + "." + property->text);
    if (!classNode->package.empty())
      definedProperties.insert(classNode->package + "." + classNode->text + "." + property->text);
  }
}

std::string nativeOwnerName(const std::shared_ptr<Context> &fileContext, const std::string &owner) {
  std::string name = owner;
  if (std::string base; ClassLoader::genericInstanceBaseName(owner, base) && !base.empty()) name = base;
  if (fileContext) {
    const std::string resolved = ClassLoader::resolveTypeName(name, fileContext, nullptr);
    if (!resolved.empty()) name = resolved;
  }
  if (const BuiltinCollectionClass *row = findBuiltinCollectionClass(name); row && !row->representation.empty())
    return std::string(row->representation);
  return genericBaseName(name);
}

bool isBuiltinNativeMember(const std::string &owner, const FieldInfo &record) {
  if (!methoddeclarations::isNativeProperty(record)) return false;
  const std::string_view simple = methoddeclarations::afterLastDot(owner);
  for (std::string_view name : {"String", "Application", "Path", "FilePath", "FolderPath"})
    if (simple == name) return true;
  for (std::string_view name : {"zolv.String", "zolv.Application", "zolv_Application", "zolv.io.Path", "zolv_io_Path",
                                "zolv.io.FilePath", "zolv.io.FolderPath"})
    if (owner == name) return true;
  for (std::string_view candidate : {std::string_view(owner), simple})
    if (const BuiltinCollectionClass *row = findBuiltinCollectionClass(candidate); row && row->concrete) return true;
  return false;
}

void emitUsedMethodDeclarations(std::ostream &out, const std::shared_ptr<Context> &fileContext,
                                const NameKeySet &definedMethods, const NameKeySet &excludedSymbols,
                                NameKeySet &declaredSymbols) {
  if (!fileContext) return;
  const auto &methods = fileContext->methodTable();
  for (const auto &[key, overloads] : methods) {
    if (definedMethods.contains(key) && key != "Application.sum" && key != "zolv.Application.sum") continue;
    const std::size_t dot = key.rfind('.');
    if (dot == std::string::npos) continue;
    const std::string owner = key.substr(0, dot);
    const std::string member = operatorMethodName(key.substr(dot + 1));
    const std::string prefix = classSymbolPrefix(fileContext, owner);
    for (const MethodOverload &overload : overloads) {
      std::string symbol = overload.isNative ? prefix + nativeOwnerName(fileContext, owner) + "_" + member
                                             : "__zolv_m_" + prefix + simpleTypeName(owner) + "_" + member;
      symbol += duplicateSuffix(overload.overloadIndex);
      if (excludedSymbols.contains(symbol) || !declaredSymbols.insert(symbol).second) continue;
      out << "declare " << (overload.isNative ? irDeclReturnType(overload.returnType) : irTypeOf(overload.returnType))
          << " @" << symbol << "(";
      bool first = true;
      if (!overload.isStatic) {
        out << (overload.isNative ? std::string("i8*") : irTypeOf(owner));
        first = false;
      }
      for (const std::string &type : overload.parameterTypes) {
        if (type == "Void" || type == "," || type == ", " || type.empty()) continue;
        if (!first) out << ", ";
        out << (overload.isNative ? irDeclParameterType(type) : irTypeOf(type));
        first = false;
      }
      out << ")\n";
    }
  }
  if (!methods.empty()) out << "\n";
}

void emitPropertyAccessorDeclarations(std::ostream &out, const FileNode &file, const NameKeySet &definedProperties,
                                      NameKeySet &declaredSymbols, bool closingEmptyLine) {
  const std::shared_ptr<Context> &context = file.context;
  if (!context) return;
  const auto &members = context->fieldTable();
  for (const auto &[key, record] : members) {
    if (!record.flag(FieldInfo::Property) || definedProperties.contains(key)) continue;
    const std::size_t dot = key.rfind('.');
    if (dot == std::string::npos) continue;
    const std::string owner = key.substr(0, dot);
    const std::string property = key.substr(dot + 1);
    const std::string simpleOwner(methoddeclarations::afterLastDot(owner));
    const bool isNative = methoddeclarations::isNativeProperty(record);
    if (methoddeclarations::isAutoImplementedProperty(record) && !methoddeclarations::isEntityRelationProperty(record) &&
        (!isBuiltinNativeMember(owner, record) || context->isInterface(owner) || context->isInterface(simpleOwner)))
      continue;
    const std::string valueType = irTypeOf(record.type);
    const std::string receiver = isNative ? "i8*" : irTypeOf(owner);
    const bool isStatic = record.flag(FieldInfo::Static);
    const std::string stem = classSymbolPrefix(context, owner) + simpleTypeName(owner) + "_" + property;
    if (record.flag(FieldInfo::Readable) && declaredSymbols.insert("__zolv_propget_" + stem).second)
      out << "declare " << (isNative ? irDeclReturnType(record.type) : valueType) << " @__zolv_propget_" << stem << "("
          << (isStatic ? "" : receiver) << ")\n";
    if (record.flag(FieldInfo::Writable) && declaredSymbols.insert("__zolv_propset_" + stem).second)
      out << "declare void @__zolv_propset_" << stem << "(" << (isStatic ? "" : receiver + ", ")
          << (isNative ? irDeclParameterType(record.type) : valueType) << ")\n";
  }
  if (closingEmptyLine && !members.empty()) out << "\n";
}

} // namespace zolv::compiler
