#include "compiler/codegen/module/ModuleMetadata.h"

#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/module/DeclarationCollection.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/nodes/GenericTypeParam.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/AnnotationNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/FieldNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/PropertyNode.h"
#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"

#include <algorithm>
#include <initializer_list>

namespace zolv::compiler {

namespace modulemetadata {

// One record line: the tag, then every field after a tab.
void writeRecord(std::string &out, std::string_view tag, std::initializer_list<std::string_view> fields) {
  out.append(tag);
  for (std::string_view field : fields) out.append("\t").append(field);
  out.push_back('\n');
}

std::string decimal(std::uint64_t value) { return std::to_string(value); }

bool hasModifier(const std::vector<std::string> &modifiers, std::string_view word) {
  return stringVectorContains(modifiers, word);
}

// 1 private, 2 protected, 3 package (the first of them in this order that
// the modifiers hold), 0 none.
int visibilityRank(const std::vector<std::string> &modifiers) {
  if (hasModifier(modifiers, "private")) return 1;
  if (hasModifier(modifiers, "protected")) return 2;
  if (hasModifier(modifiers, "package")) return 3;
  return 0;
}

// Index of the first positional-variadic parameter, or -1.
int firstVariadicIndex(const std::vector<FunctionParam> &parameters) {
  for (std::size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].positionalVariadic) return static_cast<int>(i);
  return -1;
}

std::string tokenKindField(const std::shared_ptr<Token> &token) {
  return token ? encodeHexField(tokenTypeName(token->type)) : std::string();
}
std::string tokenTextField(const std::shared_ptr<Token> &token) {
  return token ? encodeHexField(token->text) : std::string();
}

// The single literal token of a field's recorded initializer.
std::shared_ptr<Token> literalInitializerToken(const std::shared_ptr<ExpressionNode> &initializer) {
  const auto *value = dynamic_cast<const ValueExpressionNode *>(initializer.get());
  return value != nullptr && value->isLiteral ? value->token : nullptr;
}

std::uint32_t typeFlags(const ClassNode &type) {
  std::uint32_t flags = 0;
  if (type.isInterface) flags |= 1;
  if (type.isAnnotation) flags |= 2;
  if (hasModifier(type.modifiers, "final")) flags |= 4;
  if (hasModifier(type.modifiers, "abstract") || type.isInterface) flags |= 8;
  if (type.isFilePrivate) flags |= 16;
  if (!type.isNested) flags |= 32;
  return flags;
}

// Some annotation of the list is named one of the words.
bool hasAnnotation(const std::vector<std::shared_ptr<AnnotationNode>> &annotations,
                   std::initializer_list<std::string_view> words) {
  for (const auto &annotation : annotations) {
    if (!annotation) continue;
    for (std::string_view word : words)
      if (annotationMatches(*annotation, std::string(word))) return true;
  }
  return false;
}

// The "value" of the type's first IdClass annotation, without a ".type" suffix.
bool idClassValue(const ClassNode &type, std::string &value) {
  for (const auto &annotation : type.annotations) {
    if (!annotation || !annotationMatches(*annotation, "IdClass")) continue;
    auto found = annotation->argumentValues.find("value");
    if (found == annotation->argumentValues.end()) return false;
    value = found->second;
    if (value.size() > 5 && value.ends_with(".type")) value.resize(value.size() - 5);
    return true;
  }
  return false;
}

void writeTypeRecords(std::string &out, const ClassNode &type, const std::shared_ptr<Context> &context) {
  const std::string name = encodeHexField(type.text);
  // The supertype as written: a class without an extends clause has the
  // parser's default "Object", which the record leaves empty.
  const std::string supertype = type.parentName == "Object" ? std::string() : type.parentName;
  writeRecord(out, "CLS",
              {name, encodeHexField(supertype), decimal(typeFlags(type)),
               encodeHexField(encodeGenericParameterList(type.genericParameters)), encodeHexField(type.simpleName)});
  if (type.isAnnotation) {
    const StringList targets = context ? context->annotationTargets(type.text) : StringList();
    writeRecord(out, "ANN",
                {name, encodeHexField(encodeStringList(std::vector<std::string>(targets.begin(), targets.end())))});
  }
  for (const std::string &interface : type.interfaces) writeRecord(out, "IFC", {name, encodeHexField(interface)});
  if (hasGenericInstanceMarker(type.text) && context) {
    std::string base;
    std::vector<std::string> arguments;
    std::vector<std::string> parameterNames;
    if (ClassLoader::genericInstanceBaseName(type.text, base) &&
        ClassLoader::genericInstanceArguments(type.text, arguments) &&
        ClassLoader::genericSignatureOf(type.text, context, type.token, parameterNames, arguments))
      writeRecord(out, "CGI",
                  {name, encodeHexField(base), encodeHexField(encodeStringList(parameterNames)),
                   encodeHexField(encodeStringList(arguments))});
  }
  if (std::string idClass; idClassValue(type, idClass)) writeRecord(out, "EIT", {name, encodeHexField(idClass)});

  for (const auto &member : type.children) {
    if (const auto *property = dynamic_cast<const PropertyNode *>(member.get())) {
      writeRecord(out, "PRP",
                  {name, encodeHexField(property->text), encodeHexField(property->type),
                   decimal(propertyFlags(*property))});
      if (hasAnnotation(property->annotations, {"Id", "EmbeddedId"}))
        writeRecord(out, "EID", {name, encodeHexField(property->text), encodeHexField(property->type)});
      continue;
    }
    if (const auto *field = dynamic_cast<const FieldNode *>(member.get())) {
      const std::shared_ptr<Token> initializer =
          context ? literalInitializerToken(context->fieldInitializer(type.text, field->text)) : nullptr;
      writeRecord(out, "FLD",
                  {name, encodeHexField(field->text), encodeHexField(field->type), decimal(fieldFlags(*field)),
                   tokenKindField(initializer), tokenTextField(initializer)});
      continue;
    }
    const auto *method = dynamic_cast<const MethodNode *>(member.get());
    if (method == nullptr) continue;
    const std::string parameters = encodeHexField(encodeParameterList(method->parameters));
    if (method->isConstructor) {
      writeRecord(out, "CTR",
                  {name, decimal(method->duplicateIndex), decimal(constructorFlags(method->modifiers, method->parameters)),
                   parameters});
      continue;
    }
    std::uint32_t flags = methodFlags(method->modifiers, method->parameters);
    if (type.isInterface) flags |= 8;
    const bool untypedParameter = std::any_of(method->parameters.begin(), method->parameters.end(),
                                              [](const FunctionParam &p) { return p.type.empty(); });
    if (method->isGeneric && (!method->genericParameters.empty() || untypedParameter)) {
      writeRecord(out, "GMT",
                  {name, encodeHexField(method->text), std::to_string(method->token ? method->token->line : 0),
                   encodeHexField(method->returnType), decimal(flags), decimal(method->duplicateIndex), parameters,
                   encodeHexField(encodeGenericParameterList(method->genericParameters))});
    } else {
      writeRecord(out, "MTH",
                  {name, encodeHexField(method->text), encodeHexField(method->returnType), decimal(flags),
                   decimal(method->duplicateIndex), parameters});
    }
  }
}

}  // namespace modulemetadata

std::string encodeHexField(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex.push_back(kHex[byte >> 4]);
    hex.push_back(kHex[byte & 15]);
  }
  return hex;
}

std::string encodeTokenList(const std::vector<std::shared_ptr<Token>> &tokens) {
  std::string text;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::shared_ptr<Token> &token = tokens[i];
    if (!token) continue;
    if (i != 0) text.push_back(';');
    text.append(encodeHexField(tokenTypeName(token->type))).append(",");
    text.append(encodeHexField(token->text)).append(",");
    text.append(token->isCall ? "1," : "0,").append(token->isPostfix ? "1," : "0,");
    text.append(std::to_string(token->argumentCount)).append(",");
    text.append(std::to_string(token->column)).append(",").append(std::to_string(token->line));
  }
  return text;
}

std::string encodeParameterList(const std::vector<FunctionParam> &parameters) {
  std::string text;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const FunctionParam &p = parameters[i];
    if (i != 0) text.push_back('|');
    text.append(encodeHexField(p.name)).append(":");
    text.append(encodeHexField(p.typeText.empty() ? p.type : p.typeText)).append(":");
    text.append(p.positionalVariadic ? "1:" : "0:");
    if (!p.defaultValueTokens.empty()) text.append(encodeHexField(encodeTokenList(p.defaultValueTokens)));
    text.append(":").append(std::to_string((p.readonly ? 1 : 0) + (p.notnull ? 2 : 0))).append(":");
    text.append(p.namedVariadic ? "1:" : "0:").append(std::to_string(p.passingMode));
  }
  return text;
}

std::string encodeGenericParameterList(const std::vector<GenericTypeParam> &parameters) {
  std::string text;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const GenericTypeParam &p = parameters[i];
    if (i != 0) text.push_back('|');
    text.append(encodeHexField(p.name)).append(":").append(encodeHexField(p.constraint)).append(":");
    text.append(encodeHexField(p.defaultType)).append(p.variadic ? ":1" : ":0");
  }
  return text;
}

std::string encodeStringList(const std::vector<std::string> &strings) {
  std::string text;
  for (std::size_t i = 0; i < strings.size(); ++i) {
    if (i != 0) text.push_back('|');
    text.append(encodeHexField(strings[i]));
  }
  return text;
}

std::uint32_t fieldFlags(const FieldNode &field) {
  using modulemetadata::hasModifier;
  const bool isConst = hasModifier(field.modifiers, "const");
  std::uint32_t flags = 0;
  if (hasModifier(field.modifiers, "static") || isConst) flags |= 1;
  if (hasModifier(field.modifiers, "readonly") || isConst) flags |= 2;
  flags |= static_cast<std::uint32_t>(modulemetadata::visibilityRank(field.modifiers)) * 4;
  if (isConst) flags |= 16;
  return flags;
}

std::uint32_t propertyFlags(const PropertyNode &property) {
  using modulemetadata::hasModifier;
  std::uint32_t flags = 0;
  if (hasModifier(property.modifiers, "static")) flags |= 1;
  if (property.isAutoImplemented) flags |= 2;
  if (property.hasGetter) flags |= 4;
  if (property.hasSetter) flags |= 8;
  if (hasModifier(property.modifiers, "readonly")) flags |= 16;
  if (hasModifier(property.modifiers, "native")) flags |= 32;
  flags |= static_cast<std::uint32_t>(modulemetadata::visibilityRank(property.modifiers)) * 64;
  if (hasModifier(property.modifiers, "signal")) flags |= 256;
  if (modulemetadata::hasAnnotation(property.annotations, {"OneToOne", "OneToMany", "ManyToOne", "ManyToMany"}))
    flags |= 512;
  if (hasModifier(property.modifiers, "abstract")) flags |= 1024;
  if (hasModifier(property.modifiers, "final")) flags |= 2048;
  if (hasModifier(property.modifiers, "override")) flags |= 4096;
  return flags;
}

std::uint32_t methodFlags(const std::vector<std::string> &modifiers, const std::vector<FunctionParam> &parameters) {
  using modulemetadata::hasModifier;
  std::uint32_t flags = 0;
  if (hasModifier(modifiers, "static")) flags |= 1;
  if (hasModifier(modifiers, "native")) flags |= 2;
  if (const int variadic = modulemetadata::firstVariadicIndex(parameters); variadic >= 0)
    flags |= 4 + static_cast<std::uint32_t>(variadic) * 256;
  if (hasModifier(modifiers, "abstract")) flags |= 8;
  if (hasModifier(modifiers, "final")) flags |= 16;
  if (hasModifier(modifiers, "override")) flags |= 32;
  flags |= static_cast<std::uint32_t>(modulemetadata::visibilityRank(modifiers)) * 64;
  return flags;
}

std::uint32_t constructorFlags(const std::vector<std::string> &modifiers,
                               const std::vector<FunctionParam> &parameters) {
  std::uint32_t flags = 0;
  if (const int variadic = modulemetadata::firstVariadicIndex(parameters); variadic >= 0)
    flags |= 1 + static_cast<std::uint32_t>(variadic) * 256;
  flags |= static_cast<std::uint32_t>(modulemetadata::visibilityRank(modifiers)) * 2;
  return flags;
}

bool isInternalName(std::string_view name) { return name.empty() || name.starts_with("__zolv_"); }

std::string writeModuleMetadata(const std::string &moduleIdentifier,
                                const std::vector<std::shared_ptr<AbstractNode>> &children,
                                const std::shared_ptr<Context> &context) {
  using modulemetadata::decimal;
  using modulemetadata::writeRecord;
  std::string out = "ZOLV_META_V2\n";
  writeRecord(out, "MOD", {encodeHexField(moduleIdentifier)});
  writeRecord(out, "PKG", {context ? encodeHexField(context->packageName()) : std::string()});
  if (context) {
    std::vector<std::string> imports(context->ownImportedPackages().begin(), context->ownImportedPackages().end());
    std::sort(imports.begin(), imports.end());
    for (const std::string &package : imports) writeRecord(out, "IMP", {encodeHexField(package)});
  }

  for (const auto &child : children) {
    if (const auto *declaration = dynamic_cast<const DeclarationNode *>(child.get())) {
      if (isInternalName(declaration->text)) continue;
      std::uint32_t flags = 0;
      std::shared_ptr<Token> value;
      if (context) {
        if (context->isReadonlyVariable(declaration->text)) flags |= 1;
        if (context->isConstant(declaration->text)) flags |= 2;
        value = context->constantValue(declaration->text);
      }
      writeRecord(out, "VAR",
                  {encodeHexField(declaration->text), encodeHexField(declaration->declaredType), decimal(flags),
                   modulemetadata::tokenKindField(value), modulemetadata::tokenTextField(value)});
      continue;
    }
    const auto *function = dynamic_cast<const FunctionNode *>(child.get());
    if (function == nullptr || isInternalName(function->text)) continue;
    const std::uint32_t flags = methodFlags({}, function->parameters);
    const std::string parameters = encodeHexField(encodeParameterList(function->parameters));
    if (function->isGeneric)
      writeRecord(out, "GFN",
                  {encodeHexField(function->text), std::to_string(function->token ? function->token->line : 0), decimal(flags),
                   decimal(function->parameters.size()), parameters});
    else
      writeRecord(out, "FUN", {encodeHexField(function->text), encodeHexField(function->returnType), decimal(flags),
                               parameters});
  }

  std::vector<std::shared_ptr<ClassNode>> types;
  collectClassNodes(children, types);
  for (const auto &type : types)
    if (!isInternalName(type->text)) modulemetadata::writeTypeRecords(out, *type, context);
  return out;
}

} // namespace zolv::compiler
