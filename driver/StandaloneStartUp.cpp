// The start-up of a standalone executable built with -x, linked from
// libzolvcore.a: its link flags name zolv_standalone_startup as undefined, so
// this object is always taken and its initialiser runs before the
// bootstrap's main. It installs what zolvw's main installs for a script run
// that the runtime calls back into: the settings (the Runtime), the library's
// natives as the core's services, and the host symbol table as the runtime's
// lookup of natives by name, and the generic instances that the bootstrap
// describes as the class loader's answers. There is no JIT: a lookup of JIT
// code finds the program's own functions in the table the executable carries
// (ExecutableSymbolTable.h), and nothing else (StandaloneJitNatives.cpp).
#include "compiler/jit/symbols/HostSymbolTable.h"
#include "driver/Runtime.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/lib/LibraryServicesInstall.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

extern "C" void *Zolv_lookupJitSymbol(const char *name);

namespace zolv::standalone_startup_detail {

// The generic instances the bootstrap describes, by name; filled by its
// initialiser before main and only read afterwards.
struct GenericInstance {
  std::string base;
  std::vector<std::string> arguments;
};

std::unordered_map<std::string, GenericInstance> &genericInstances() {
  static std::unordered_map<std::string, GenericInstance> instances;
  return instances;
}

const GenericInstance *findGenericInstance(const std::string &name) {
  const auto &instances = genericInstances();
  auto found = instances.find(name);
  if (found == instances.end()) found = instances.find(name.substr(name.rfind('.') + 1));
  return found == instances.end() ? nullptr : &found->second;
}

bool genericInstanceArguments(const std::string &name, std::vector<std::string> &arguments) {
  const GenericInstance *instance = findGenericInstance(name);
  if (instance == nullptr || instance->arguments.empty()) return false;
  arguments = instance->arguments;
  return true;
}

bool genericInstanceBaseName(const std::string &name, std::string &base) {
  const GenericInstance *instance = findGenericInstance(name);
  if (instance == nullptr) return false;
  base = instance->base;
  return true;
}

// The program's functions by name (ExecutableSymbolTable.h), sorted by name;
// set by the bootstrap before anything runs.
struct ProgramSymbol {
  const char *name;
  void *address;
};
const ProgramSymbol *programSymbols = nullptr;
std::size_t programSymbolCount = 0;

// What zolvw's JIT would find by the name: a function of the program.
void *lookupProgramSymbol(const char *name) {
  if (name == nullptr || programSymbols == nullptr) return Zolv_lookupJitSymbol(name);
  const ProgramSymbol *end = programSymbols + programSymbolCount;
  const ProgramSymbol *found = std::lower_bound(
      programSymbols, end, name, [](const ProgramSymbol &entry, const char *key) { return std::strcmp(entry.name, key) < 0; });
  if (found != end && std::strcmp(found->name, name) == 0) return found->address;
  return Zolv_lookupJitSymbol(name);
}

bool startStandaloneProgram() {
  compiler::installRuntimeSettings();
  // This initialiser runs on the main thread: the one an interrupt stops.
  runtime::installInterruptHandler();
  runtime::installLibraryServices();
  runtime::RuntimeSeams &seams = runtime::runtimeSeams();
  seams.lookupHostRuntimeSymbol = &compiler::lookupHostRuntimeSymbol;
  seams.lookupJitSymbol = &lookupProgramSymbol;
  seams.genericInstanceArguments = &genericInstanceArguments;
  seams.genericInstanceBaseName = &genericInstanceBaseName;
  return true;
}

} // namespace zolv::standalone_startup_detail

extern "C" {
// Called by the bootstrap's main first: the program's table of functions.
void zolv_standalone_register_program_symbols(const void *table, long long count) {
  namespace detail = zolv::standalone_startup_detail;
  detail::programSymbols = static_cast<const detail::ProgramSymbol *>(table);
  detail::programSymbolCount = count > 0 ? static_cast<std::size_t>(count) : 0;
}

// Called by the bootstrap's initialiser: one generic instance, its arguments
// separated by line feeds.
void zolv_standalone_register_generic_instance(const char *name, const char *base, const char *arguments) {
  zolv::standalone_startup_detail::GenericInstance instance{base, {}};
  std::string text = arguments;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    instance.arguments.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // The runtime asks by the name as types carry it, with or without the
  // package ("zolv.collections.Tuple__T_..." and "Tuple__T_..."), as the
  // class loader answers both: the simple form is kept too, unless an
  // instance of another package holds it already.
  auto &instances = zolv::standalone_startup_detail::genericInstances();
  const std::string qualified = name;
  if (const std::size_t dot = qualified.rfind('.'); dot != std::string::npos && dot + 1 < qualified.size())
    instances.emplace(qualified.substr(dot + 1), instance);
  instances[qualified] = std::move(instance);
}

bool zolv_standalone_startup = zolv::standalone_startup_detail::startStandaloneProgram();
}
