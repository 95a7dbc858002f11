// The module metadata record ("ZOLV_META_V2"): the text of everything a
// source file declares, embedded in every whole-file module as the constant
// "__zolv_meta_blob_" + module identifier in section ".zolv.meta". Readers
// (declaration scanning, the class loader, the object store) rebuild the
// declarations from it without parsing the source.
//
// Line-oriented: a three-letter tag, then its fields, each after one tab;
// every name-like field is hex-encoded, nested lists are hex-encoded twice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class Context;
class FieldNode;
class PropertyNode;
class Token;
struct FunctionParam;
struct GenericTypeParam;

// The whole record of one file.
std::string writeModuleMetadata(const std::string &moduleIdentifier,
                                const std::vector<std::shared_ptr<AbstractNode>> &children,
                                const std::shared_ptr<Context> &context);

// Two lower-case hexadecimal digits per byte.
std::string encodeHexField(std::string_view bytes);
// The list texts before their outer hex encoding.
std::string encodeParameterList(const std::vector<FunctionParam> &parameters);
std::string encodeGenericParameterList(const std::vector<GenericTypeParam> &parameters);
std::string encodeStringList(const std::vector<std::string> &strings);
std::string encodeTokenList(const std::vector<std::shared_ptr<Token>> &tokens);

// The flag words of the records.
std::uint32_t fieldFlags(const FieldNode &field);
std::uint32_t propertyFlags(const PropertyNode &property);
std::uint32_t methodFlags(const std::vector<std::string> &modifiers, const std::vector<FunctionParam> &parameters);
std::uint32_t constructorFlags(const std::vector<std::string> &modifiers,
                               const std::vector<FunctionParam> &parameters);
// Compiler-generated declarations (empty names, "__zolv_" prefix) get no record.
bool isInternalName(std::string_view name);

} // namespace zolv::compiler
