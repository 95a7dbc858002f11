// The natives that need a running JIT, as a standalone executable has them:
// there is no session to load into or look up in, so each raises the
// "no active session" error (a lookup finds nothing); a type asked for by
// name is one the executable registered. Part of libzolvcore.a
// only; zolvw links the real ones (JitSession.cpp, ClassLoaderNatives.cpp).
// A native added to the JIT's library needs its line here too, or linking a
// standalone executable fails on the host table's reference to it.
#include "compiler/jit/ClassLoaderNatives.h"
#include "compiler/jit/CompilerCacheAbi.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/reflection/TypeObjects.h"

extern "C" void Zolv_raise(const char *typeName, const char *message);

namespace zolv::compiler::standalone_jit_natives_detail {

constexpr const char *noActiveSession = "No active JIT session available";

void raiseNoActiveSession() { Zolv_raise(runtime::raised::Exception, noActiveSession); }

// The file key of the program's script: its classes private to it are
// registered as key + "$" + name. Set by the bootstrap's main before the
// program runs, only read afterwards.
std::string &programFileKey() {
  static std::string key;
  return key;
}

// The name under which the script registered its own class of the name,
// which its source means by that name before any other, as zolvw's look-up
// takes it; the name itself when it registered none.
std::string ownClassKey(const char *name) {
  const std::string text = name == nullptr ? std::string() : std::string(name);
  if (text.empty() || programFileKey().empty() || text.find('<') != std::string::npos ||
      text.find('$') != std::string::npos)
    return text;
  const std::string key = programFileKey() + "$" + text;
  const runtime::RegistryLock lock;
  return runtime::findRuntimeTypeByName(std::string_view(key)) != nullptr ? key : text;
}

} // namespace zolv::compiler::standalone_jit_natives_detail

extern "C" {

// eval and compile need the compiler and a session.
void *zolv_Application_eval(void *) {
  zolv::compiler::standalone_jit_natives_detail::raiseNoActiveSession();
  return nullptr;
}
void zolv_Application_compile(void *) { zolv::compiler::standalone_jit_natives_detail::raiseNoActiveSession(); }

// No JIT code exists: nothing is found.
void *Zolv_lookupJitSymbol(const char *) { return nullptr; }

void *zolv_ClassLoader_getSystem() noexcept {
  zolv::compiler::standalone_jit_natives_detail::raiseNoActiveSession();
  return nullptr;
}
// Called by the bootstrap's main before the program runs.
void zolv_standalone_set_program_file_key(const char *key) {
  zolv::compiler::standalone_jit_natives_detail::programFileKey() = key == nullptr ? "" : key;
}

// The executable's module initialisers registered every type it holds, and
// nothing more can be loaded: the look-up is the registry's, the script's
// own class of the name first.
void *zolv_ClassLoader_getTypeByName(const char *name) noexcept {
  try {
    return zolv::runtime::typeByWrittenName(zolv::compiler::standalone_jit_natives_detail::ownClassKey(name).c_str());
  } catch (const std::exception &error) {
    Zolv_raise(zolv::runtime::raised::ClassNotFoundException, error.what());
  }
  return nullptr;
}
bool zolv_ClassLoader_addSourceRoot(const char *) noexcept {
  zolv::compiler::standalone_jit_natives_detail::raiseNoActiveSession();
  return false;
}
void *zolv_ClassLoader_loadSourceClass(const char *, const char *) noexcept {
  zolv::compiler::standalone_jit_natives_detail::raiseNoActiveSession();
  return nullptr;
}
void *zolv_ClassLoader_loadObjectBundle(void *, void *, const char *) noexcept {
  zolv::compiler::standalone_jit_natives_detail::raiseNoActiveSession();
  return nullptr;
}
void zolv_ClassLoader_precompileSources(void *) noexcept {
  zolv::compiler::standalone_jit_natives_detail::raiseNoActiveSession();
}
// The ABI number needs no session.
std::int64_t zolv_ClassLoader_objectAbiVersion() noexcept { return zolv::compiler::compilerAbiVersion(); }
void *zolv_SystemClassLoader_loadClass(void *, const char *name) noexcept {
  try {
    return zolv::runtime::typeByWrittenName(zolv::compiler::standalone_jit_natives_detail::ownClassKey(name).c_str());
  } catch (const std::exception &error) {
    Zolv_raise(zolv::runtime::raised::ClassNotFoundException, error.what());
  }
  return nullptr;
}
void zolv_SystemClassLoader_loadPackageTypes(void *, const char *) noexcept {
  zolv::compiler::standalone_jit_natives_detail::raiseNoActiveSession();
}

} // extern "C"
