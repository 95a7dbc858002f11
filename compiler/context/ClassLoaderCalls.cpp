/*
 * Wraps loader queries so that a throwing loader looks the same to type queries as one that found
 * nothing. Each call goes through the ClassLoader facade to whatever implementation the seam
 * holds, with the raw context pointer turned into the shared pointer the facade takes and an empty
 * token. Nothing is cached or logged here, so callers cannot tell a failure from a plain "not
 * found".
 */
#include "compiler/context/ClassLoaderCalls.h"

#include "compiler/context/Context.h"
#include "compiler/context/ClassLoaderFacade.h"

#include <new>

namespace zolv::compiler {

// constinit makes the build fail if this initialiser ever stops being a constant expression.
constinit Seam<ClassLoaderOperations> installedClassLoader{"class loader"};

} // namespace zolv::compiler

namespace zolv::compiler::classloadercalls {

std::string instantiate(const Context *context, const std::string &typeText) {
  try {
    return ClassLoader::instantiateTypeName(typeText, aliasContextPtr(context), nullptr);
  } catch (const std::bad_alloc &) {
    // Handlers are tried in order, so this one must stay ahead of the catch-all, which would
    // otherwise turn memory exhaustion into an empty name.
    throw;
  } catch (...) {
    return {};
  }
}

std::string resolve(const Context *context, const std::string &typeName) {
  try {
    return ClassLoader::resolveTypeName(typeName, aliasContextPtr(context), nullptr);
  } catch (const std::bad_alloc &) {
    throw;
  } catch (...) {
    return {};
  }
}

std::string sourceFile(const Context *context, const std::string &typeName) {
  try {
    return ClassLoader::sourceFileForClass(typeName, aliasContextPtr(context), nullptr);
  } catch (const std::bad_alloc &) {
    throw;
  } catch (...) {
    return {};
  }
}

std::string packageOfSource(const std::string &sourcePath) {
  try {
    return ClassLoader::packageOfClassSource(sourcePath);
  } catch (const std::bad_alloc &) {
    throw;
  } catch (...) {
    return {};
  }
}

bool instanceBaseName(const std::string &name, std::string &base) {
  try {
    return ClassLoader::genericInstanceBaseName(name, base);
  } catch (const std::bad_alloc &) {
    throw;
  } catch (...) {
    // base is not reset here; read it only after true.
    return false;
  }
}

bool instanceArguments(const std::string &name, std::vector<std::string> &arguments) {
  try {
    return ClassLoader::genericInstanceArguments(name, arguments);
  } catch (const std::bad_alloc &) {
    throw;
  } catch (...) {
    // Unlike signature, this leaves the list as the loader left it.
    return false;
  }
}

bool signature(const Context *context, const std::string &typeName, std::vector<std::string> &parameters,
               std::vector<std::string> &arguments) {
  try {
    if (ClassLoader::genericSignatureOf(typeName, aliasContextPtr(context), nullptr, parameters, arguments)) return true;
  } catch (const std::bad_alloc &) {
    throw;
  } catch (...) {
  }
  // Reached by a false answer and by a swallowed exception alike, so entries written before the
  // failure are dropped.
  parameters.clear();
  arguments.clear();
  return false;
}

} // namespace zolv::compiler::classloadercalls
