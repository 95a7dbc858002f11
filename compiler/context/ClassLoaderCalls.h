// The type context's guarded calls into the class loader. Type queries never
// fail because of the class loader: every exception but an allocation failure
// becomes the fallback answer stated at each function. Internal to the type
// context.
#pragma once

#include <string>
#include <vector>

namespace zolv::compiler {

class Context;

namespace classloadercalls {

// ClassLoader::instantiateTypeName; empty on failure.
std::string instantiate(const Context *context, const std::string &typeText);
// ClassLoader::resolveTypeName; empty on failure.
std::string resolve(const Context *context, const std::string &typeName);
// ClassLoader::sourceFileForClass; empty on failure.
std::string sourceFile(const Context *context, const std::string &typeName);
// ClassLoader::packageOfClassSource; empty on failure.
std::string packageOfSource(const std::string &sourcePath);
// ClassLoader::genericInstanceBaseName; false on failure.
bool instanceBaseName(const std::string &name, std::string &base);
// ClassLoader::genericInstanceArguments; false on failure.
bool instanceArguments(const std::string &name, std::vector<std::string> &arguments);
// ClassLoader::genericSignatureOf; false (both lists empty) on failure.
bool signature(const Context *context, const std::string &typeName, std::vector<std::string> &parameters,
               std::vector<std::string> &arguments);

} // namespace classloadercalls
} // namespace zolv::compiler
