#include "compiler/semantic/generics/SpecializationSymbols.h"

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeSpelling.h"
#include "compiler/semantic/generics/GenericSpecialization.h"
#include "compiler/semantic/generics/OperatorMethodNames.h"
#include "compiler/semantic/generics/SpecializationKeys.h"
#include "compiler/semantic/generics/TemplateSource.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/SourceHashing.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/base/Settings.h"

#include <filesystem>
#include <stdexcept>

namespace zolv::compiler {

namespace specialization_symbol_detail {

constexpr std::string_view callerLinePrefix = "# @zolv-generic-caller-source-unit ";
constexpr int maximumCallerHops = 8;

// The caller line of a generated source; "" when its header has none.
std::string callerLineOf(const std::string &path, bool &readable) {
  std::string text;
  readable = readSourceText(path, text);
  if (!readable) return {};
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = trimWhitespace(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.starts_with(callerLinePrefix)) return trimWhitespace(std::string_view(line).substr(callerLinePrefix.size()));
    if (line.empty() || line.front() == '#' || line.starts_with("package ") || line.starts_with("import ")) continue;
    break;
  }
  return {};
}

// The directory a bundle of the owner lives in. Every bundle belongs to the
// generics cache until generated class sources can tell standard-library
// owners and arguments apart.
std::string bundleDirectoryFor(const std::string &, const std::vector<std::string> &) {
  return settings().genericsCacheDirectory();
}

}  // namespace specialization_symbol_detail

std::string packageSymbolPrefix(const std::shared_ptr<Context> &context, const std::string &typeText) {
  if (!context) return {};
  return classSymbolPrefix(context, typeText);
}

std::string currentModuleSymbolPrefix() {
  try {
    return currentILGenContext().modulePrefix();
  } catch (const std::runtime_error &) {
    return {};
  }
}

std::string genericMethodSymbolKey(const std::string &ownerKey, const std::string &methodName, std::uint64_t overload,
                                   const std::vector<std::string> &typeArguments, const std::string &callerSourceUnit) {
  std::string key = ownerKey + "." + methodName + "|overload:" + std::to_string(overload) + "<gen:" +
                    joinTypeList(typeArguments) + ">";
  if (!callerSourceUnit.empty()) key += "|caller:" + callerSourceUnit;
  return key;
}

std::string bundleSpecializationSymbol(const std::shared_ptr<Context> &context, const std::string &ownerType,
                                       const std::string &methodName, std::uint64_t overload,
                                       const std::vector<std::string> &typeArguments, const TokenPtr &token,
                                       const std::vector<std::string> &parameterTypes) {
  const std::string ownerKey = genericMethodOwnerKey(context, token, ownerType);
  std::string caller;
  genericMethodBundlePath(ownerKey, typeArguments, parameterTypes, context, token, &caller);
  const std::string key = genericMethodSymbolKey(ownerKey, methodName, overload, typeArguments, caller);
  return "__zolv_m_" + packageSymbolPrefix(context, ownerKey) + simpleNameAfterLastDot(ownerKey) + "_" +
         operatorMethodName(methodName) + "__T_" + stableNameHash(key);
}

std::string nativeSpecializationSymbol(const std::shared_ptr<Context> &context, const std::string &ownerType,
                                       const std::string &methodName, std::uint64_t overload,
                                       const std::vector<std::string> &typeArguments, const TokenPtr &token) {
  const std::string symbol =
      bundleSpecializationSymbol(context, ownerType, methodName, overload, typeArguments, token, {});
  std::string unit = currentModuleSymbolPrefix();
  if (unit.empty()) unit = genericCallerSourceUnit(context, token);
  return unit.empty() ? symbol : symbol + "__U_" + stableNameHash(unit);
}

std::string genericMethodMemberStem(const std::shared_ptr<Context> &context, const std::string &ownerType,
                                    const std::string &methodName, std::uint64_t overload, const TokenPtr &token) {
  std::string owner = ownerType;
  try {
    owner = ClassLoader::instantiateTypeName(ownerType, context, token);
    if (owner.empty()) owner = ownerType;
  } catch (const std::exception &) {
    owner = ownerType;
  }
  std::string display;
  if (ClassLoader::genericInstanceDisplayName(owner, display) && !display.empty()) owner = display;
  std::string simple = owner.substr(0, owner.find('<'));
  simple = simpleNameAfterLastDot(simple);
  std::string stem = packageSymbolPrefix(context, simple) + simple + "_" + operatorMethodName(methodName);
  if (overload >= 2) stem += "__dup" + std::to_string(overload);
  return stem;
}

std::string genericMethodBundleKey(const std::string &ownerKey, const std::vector<std::string> &typeArguments,
                                   const std::vector<std::string> &parameterTypes,
                                   const std::string &callerSourceUnit) {
  std::string key = ownerKey + "<gm:" + joinTypeList(typeArguments) + "|params:" + joinTypeList(parameterTypes);
  if (!callerSourceUnit.empty()) key += "|caller:" + callerSourceUnit;
  return key + ">";
}

std::string genericMethodBundleFileStem(const std::string &ownerKey, const std::vector<std::string> &typeArguments,
                                        const std::vector<std::string> &parameterTypes,
                                        const std::string &callerSourceUnit) {
  return simpleNameAfterLastDot(ownerKey) + "__GM_" +
         stableNameHash(genericMethodBundleKey(ownerKey, typeArguments, parameterTypes, callerSourceUnit));
}

std::string genericMethodBundlePath(const std::string &ownerType, const std::vector<std::string> &typeArguments,
                                    const std::vector<std::string> &parameterTypes,
                                    const std::shared_ptr<Context> &context, const TokenPtr &token,
                                    std::string *recordedCaller) {
  using namespace specialization_symbol_detail;
  namespace fs = std::filesystem;
  // The owner key and the directory for the owner and all the types.
  const std::string ownerKey = genericMethodOwnerKey(context, token, ownerType);
  std::vector<std::string> types = typeArguments;
  types.insert(types.end(), parameterTypes.begin(), parameterTypes.end());
  const std::string directory = bundleDirectoryFor(ownerKey, types);
  // Bundles in the generics cache belong to one caller unit.
  const std::string caller = resolveCallerSourceUnit(context, token);
  const std::string recorded =
      isPathWithinDirectory(directory, settings().genericsCacheDirectory()) ? caller : std::string();
  // Package folder and file name.
  std::string package;
  if (const std::size_t dot = ownerKey.rfind('.'); dot != std::string::npos) {
    package = ownerKey.substr(0, dot);
    for (char &c : package) {
      if (c == '.') c = '/';
    }
  }
  fs::path path = fs::path(directory);
  if (!package.empty()) path /= package;
  path /= genericMethodBundleFileStem(ownerKey, typeArguments, parameterTypes, recorded) + ".zv";
  if (recordedCaller) *recordedCaller = recorded;
  return path.lexically_normal().string();
}

std::string resolveCallerSourceUnit(const std::shared_ptr<Context> &context, const TokenPtr &token) {
  using namespace specialization_symbol_detail;
  std::string current = context ? context->sourcePath() : std::string();
  if (current.empty() && token && token->sourceName) current = *token->sourceName;
  for (int hop = 0; hop < maximumCallerHops && !current.empty(); ++hop) {
    bool readable = false;
    const std::string caller = callerLineOf(current, readable);
    if (!readable || caller.empty() || caller == current) break;
    current = caller;
  }
  return current;
}

bool isPathWithinDirectory(const std::string &path, const std::string &directory) {
  namespace fs = std::filesystem;
  SourceManager &sources = SourceManager::instance();
  const fs::path full(sources.canonicalPathOf(fs::path(path)));
  const fs::path prefix(sources.canonicalPathOf(fs::path(directory)));
  auto element = full.begin();
  for (const fs::path &part : prefix) {
    if (part.empty()) continue;
    if (element == full.end() || *element != part) return false;
    ++element;
  }
  return true;
}

}  // namespace zolv::compiler
