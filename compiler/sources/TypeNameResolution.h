// Type-name resolution: the qualified class a type text denotes
// (ClassLoader::resolveTypeName), the qualification of a short class name with
// the loader's ambiguity check, and the class file of a name without a
// Context. Internal to the class loader.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace zolv::compiler {

class Context;
class Token;

// A short name matched in one package: its qualified name and source file.
struct ShortNameMatch {
  std::string qualifiedName;
  std::filesystem::path sourcePath;
};

// The short name qualified by the token's, the source's and the context's
// package, then by the imported packages (byte order). Two matches among the
// imports throw CompilerException "Ambiguous type name '...': ...".
ShortNameMatch resolveShortClassName(const std::string &shortName, const std::shared_ptr<Context> &context,
                                     const std::shared_ptr<Token> &token);
// classFileFor without a context, then for "zolv." + name when it has no '.'.
std::filesystem::path classFileWithRootFallback(const std::string &className);

} // namespace zolv::compiler
