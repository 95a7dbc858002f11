// The unit's reflection registration function "__zolv_register_types_" + id:
// every class of the unit registered with its names, flags, generic data,
// ancestors, annotations and members, and the static fields given their
// initial values. Beside it, the pieces it is made of: the display names,
// generic header and ancestors of a type, the flag words, arities and
// parameter descriptors, the member entry points, and the annotation calls.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class AnnotationNode;
class ClassNode;
class Context;
class FileNode;
class ILGenContext;
class MethodNode;
class PropertyNode;
struct FunctionParam;

// ---- The function ------------------------------------------------------------------------
// A module global of text that its file defines once with a literal: the
// registration function gives it the text while it is still null.
struct ModuleTextInitial {
  std::string symbol;
  std::string text;
};
// A static initialiser that raises ends the batch and returns with its error
// pending; the entry function tests the flag after the call. A non-empty
// moduleDefinitions names the unit's function that defines its module
// variables, called before the static initialisers, which may read them; an
// error it leaves pending ends the registration.
void emitReflectionRegistrationFunction(std::ostream &out, const FileNode &file,
                                        const std::vector<std::shared_ptr<ClassNode>> &classes,
                                        const std::vector<ModuleTextInitial> &texts = {},
                                        const std::string &moduleDefinitions = {});
// The same function under "__zolv_register_types_" + symbolSuffix (the module
// prefix of its context too), its header begun with definePrefix ("define "
// or "define weak_odr ") and ended with headerSuffix (a comdat) before " {".
void emitReflectionRegistrationFunction(std::ostream &out, const FileNode &file,
                                        const std::vector<std::shared_ptr<ClassNode>> &classes,
                                        const std::string &symbolSuffix, std::string_view definePrefix,
                                        std::string_view headerSuffix);
// The key under which the runtime knows a class: package + "." + text, or
// the text without a package. Registry records and static fields use it.
std::string reflectionTypeKey(const ClassNode &classNode);

// ---- Type names, generic header, ancestors --------------------------------------------------
struct UnitGenericHeader {
  std::string baseName;
  std::vector<std::string> parameterNames;
  std::vector<std::string> argumentNames;
};
UnitGenericHeader readUnitGenericHeader(const std::shared_ptr<Context> &fileContext);
UnitGenericHeader parseUnitGenericHeader(const std::string &sourceText);
std::string simpleDisplayName(const std::string &name);
std::string shortDisplayName(const std::string &name);
std::vector<std::string> reflectedNominalAncestors(const std::shared_ptr<Context> &fileContext,
                                                   const ClassNode *classNode);

// ---- Flag words, arities, parameter descriptors ----------------------------------------------
std::int32_t modifierFlags(const std::vector<std::string> &modifiers);
std::int32_t typeReflectionFlags(const std::shared_ptr<Context> &fileContext, const ClassNode *classNode);
std::int32_t propertyReflectionFlags(const PropertyNode *property);
std::int32_t minimumArity(const std::vector<FunctionParam> &parameters);
std::int32_t maximumArity(const std::vector<FunctionParam> &parameters);
std::string parameterDescriptorText(const std::vector<FunctionParam> &parameters,
                                    const std::shared_ptr<Context> &fileContext);

// ---- Member entry points ------------------------------------------------------------------
bool hasInvokeThunk(const ClassNode *classNode, const MethodNode *method);
bool hasDirectMethodAddress(const ClassNode *classNode, const MethodNode *method);
bool hasPropertyAccessorAddress(const ClassNode *classNode, const PropertyNode *property, int which);
std::string constructorReflectionSymbol(const ClassNode &classNode, const MethodNode &constructor);
std::string methodReflectionSymbol(const ClassNode &classNode, const MethodNode &method);
std::string invokeThunkAddress(const std::string &symbol);
std::string methodDirectAddress(const ClassNode *classNode, const MethodNode *method);
std::string propertyAccessorAddress(const ClassNode &classNode, const PropertyNode &property, int which);

// ---- Annotations --------------------------------------------------------------------------
void emitAnnotationRegistration(ILGenContext &generation, const std::string &kind, const std::string &typeReference,
                                const std::string &memberReference, const std::shared_ptr<AnnotationNode> &annotation);
void emitConstructorAnnotationRegistration(ILGenContext &generation, const std::string &typeReference,
                                           std::int32_t constructorIndex,
                                           const std::shared_ptr<AnnotationNode> &annotation);
void emitConstructorParameterAnnotationRegistration(ILGenContext &generation, const std::string &typeReference,
                                                    std::int32_t constructorIndex,
                                                    const std::string &parameterReference,
                                                    const std::shared_ptr<AnnotationNode> &annotation);
void emitMethodParameterAnnotationRegistration(ILGenContext &generation, const std::string &typeReference,
                                               const std::string &methodReference,
                                               const std::string &parameterReference,
                                               const std::shared_ptr<AnnotationNode> &annotation);

} // namespace zolv::compiler
