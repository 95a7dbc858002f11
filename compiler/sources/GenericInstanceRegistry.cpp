#include "compiler/sources/GenericInstanceRegistry.h"
#include "compiler/sources/SourceClassLoader.h"

#include "compiler/context/KnownTypes.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/LookupTypeNames.h"
#include "compiler/sources/TypeNameParts.h"

#include "compiler/sources/ClassHeaders.h"
#include "compiler/sources/ClassSourceLookup.h"
#include "compiler/sources/GenericInstanceHeaders.h"
#include "compiler/sources/GenericInstanceNaming.h"
#include "compiler/sources/LookupRoots.h"

#include <mutex>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace instance_registry_detail {

void mergeShared(const std::string &name, const GenericInstanceInfo &info) {
  SharedClassLoaderMaps &shared = sharedClassLoaderMaps();
  std::unique_lock lock(shared.lock);
  mergeGenericInstanceInfo(shared.genericInstanceRegistry[name], info);
}

void registerUnder(const std::string &name, const GenericInstanceInfo &info) {
  mergeGenericInstanceInfo(classLoaderState().genericInstanceRegistry[name], info);
  if (info.isComplete()) mergeShared(name, info);
}

std::string withoutArraySuffixes(std::string_view name) {
  while (name.size() >= 2 && name.ends_with("[]")) name.remove_suffix(2);
  return std::string(name);
}

std::string afterLastDot(const std::string &name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

// The record the registry queries answer from: n, else (for a dotted n) its simple name.
const GenericInstanceInfo *recordFor(const std::string &name) {
  const std::string n = withoutArraySuffixes(name);
  if (!isGenericInstanceName(n) || mentionsParameterLikeName(n)) return nullptr;
  ClassLoader::loadGenericInstanceInfo(n, nullptr);
  if (const GenericInstanceInfo *found = findGenericInstanceInfo(n)) return found;
  if (n.find('.') == std::string::npos) return nullptr;
  const std::string simple = afterLastDot(n);
  ClassLoader::loadGenericInstanceInfo(simple, nullptr);
  return findGenericInstanceInfo(simple);
}

// The record of an instance decoded from its name: the generic class's
// parameters, the arguments of the mangled segment qualified from its file.
void registerFromName(const std::string &n, const std::string &s, const std::shared_ptr<Context> &context) {
  const std::size_t marker = s.find("__T_");
  if (s.size() <= 3 || marker == std::string::npos) return;
  const std::string prefix = s.substr(0, marker);
  const fs::path file = classFileFor(prefix, context);
  if (file.empty()) return;
  std::unordered_map<std::string, std::string> defaults;
  const std::vector<GenericParamSpec> declared = readClassGenericParameters(file, prefix, defaults);
  if (declared.empty()) return;
  for (const GenericParamSpec &parameter : declared) {
    if (parameter.variadic) return;
  }
  std::vector<std::string> arguments;
  if (!decodeInstanceArguments(s, declared.size(), arguments)) return;
  for (std::string &argument : arguments) {
    argument = qualifyGeneratedTypeText(argument, context, {}, file.string());
    if (mentionsUnqualifiedClassName(argument)) return;
  }
  const std::string package = sourceMetadataForPath(file)->packageName;
  GenericInstanceInfo record;
  record.base = package.empty() ? prefix : package + "." + prefix;
  for (const GenericParamSpec &parameter : declared) record.params.push_back(parameter.name);
  record.args = std::move(arguments);
  registerGenericInstanceInfo(s, record, package);
  if (s != n) {
    if (const GenericInstanceInfo *found = findGenericInstanceInfo(s)) {
      const GenericInstanceInfo copy = *found;
      registerGenericInstanceInfo(n, copy, {});
    }
  }
}

} // namespace instance_registry_detail

namespace ird = instance_registry_detail;

bool isParameterLikeName(std::string_view name) {
  if (name.empty() || builtinTypeNames().contains(name)) return false;
  int letters = 0;
  bool underscore = false;
  bool digit = false;
  for (const char c : name) {
    if (c >= 'A' && c <= 'Z') ++letters;
    else if (c >= 'a' && c <= 'z') return false;
    else if (c >= '0' && c <= '9') digit = true;
    else if (c == '_') underscore = true;
    else return false;
  }
  return letters == 1 || (letters > 0 && underscore && !digit);
}

bool hasGenericArguments(std::string_view typeText) { return typeText.find('<') != std::string_view::npos; }

bool mentionsParameterLikeName(std::string_view name) {
  if (isParameterLikeName(name)) return true;
  if (!hasGenericArguments(name)) return false;
  for (const std::string &argument : splitArraySuffixes(name).arguments) {
    if (mentionsParameterLikeName(argument)) return true;
  }
  return false;
}

void registerGenericInstanceInfo(const std::string &name, const GenericInstanceInfo &info,
                                 const std::string &package) {
  if (name.empty()) return;
  ird::registerUnder(name, info);
  if (!package.empty()) ird::registerUnder(package + "." + name, info);
}

bool importSharedGenericInstanceInfo(const std::string &name) {
  if (name.empty()) return false;
  GenericInstanceInfo copy;
  {
    SharedClassLoaderMaps &shared = sharedClassLoaderMaps();
    std::shared_lock lock(shared.lock);
    const auto found = shared.genericInstanceRegistry.find(name);
    if (found == shared.genericInstanceRegistry.end()) return false;
    copy = found->second;
  }
  mergeGenericInstanceInfo(classLoaderState().genericInstanceRegistry[name], copy);
  return true;
}

const GenericInstanceInfo *findGenericInstanceInfo(std::string_view name) {
  const LoaderMap<GenericInstanceInfo> &registry = classLoaderState().genericInstanceRegistry;
  const auto found = registry.find(name);
  return found == registry.end() ? nullptr : &found->second;
}

bool SourceClassLoader::loadGenericInstanceInfo(const std::string &name, const std::shared_ptr<Context> &context) {
  // An instance name and its simple name.
  const std::string n = ird::withoutArraySuffixes(name);
  if (!isGenericInstanceName(n)) return false;
  const std::string s = ird::afterLastDot(n);
  // A complete record of this thread.
  auto complete = [&]() {
    for (const std::string *key : {&n, &s}) {
      if (const GenericInstanceInfo *found = findGenericInstanceInfo(*key); found && found->isComplete()) return true;
    }
    return false;
  };
  if (complete()) return true;
  // An open instance is never described.
  if (mentionsParameterLikeName(n)) return false;
  // A record completed by another thread.
  importSharedGenericInstanceInfo(n);
  if (s != n) importSharedGenericInstanceInfo(s);
  if (complete()) return true;
  // The instance's generated source.
  if (const fs::path source = concreteGenericSourceFor(n, context); !source.empty()) {
    GenericInstanceInfo record;
    if (readGenericInstanceHeader(s, source.string(), context, record.base, record.params, record.args) &&
        record.isComplete()) {
      registerGenericInstanceInfo(s, record, {});
      registerGenericInstanceInfo(n, record, {});
      if (const std::string package = sourceMetadataForPath(source)->packageName; !package.empty()) {
        registerGenericInstanceInfo(s, record, package);
      }
      return true;
    }
  }
  // Decoded from the name with the generic class's header.
  ird::registerFromName(n, s, context);
  // Any record with a base.
  for (const std::string *key : {&n, &s}) {
    if (const GenericInstanceInfo *found = findGenericInstanceInfo(*key); found && !found->base.empty()) return true;
  }
  return false;
}

bool SourceClassLoader::genericInstanceArguments(const std::string &name, std::vector<std::string> &arguments) {
  const GenericInstanceInfo *record = ird::recordFor(name);
  if (record == nullptr || record->args.empty()) return false;
  arguments = record->args;
  return true;
}

bool SourceClassLoader::genericInstanceBaseName(const std::string &name, std::string &base) {
  const GenericInstanceInfo *record = ird::recordFor(name);
  if (record == nullptr) return false;
  base = record->base;
  return true;
}

} // namespace zolv::compiler
