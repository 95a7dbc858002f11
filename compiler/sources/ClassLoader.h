// ClassLoader: the class loader's facade. Static operations only; it is never
// instantiated and keeps its state in thread-local storage. The operations
// take the requesting Context and Token as shared pointers, either of which
// may be empty, and report failures as CompilerException at the token.
//
// This header lists the operations the type context and the parser call. Until the class
// loader is built, every one of them throws std::runtime_error("class loading
// is not available in this build").
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;
class Token;

class ClassLoader {
public:
  ClassLoader() = delete;

  // The concrete class name of a type text, instantiating a generic class
  // when the text applies one.
  static std::string instantiateTypeName(const std::string &typeText, const std::shared_ptr<Context> &context,
                                         const std::shared_ptr<Token> &token);
  // The qualified name of the class a type text denotes.
  static std::string resolveTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                                     const std::shared_ptr<Token> &token);
  // The canonical path of the class's source, or empty text.
  static std::string sourceFileForClass(const std::string &typeName, const std::shared_ptr<Context> &context,
                                        const std::shared_ptr<Token> &token);
  // The canonical path of the source that defines an IR symbol (a compiled
  // member's "__zolv_m_", "__zolv_ctor_", "__zolv_propget_" or
  // "__zolv_propset_" symbol); empty when unknown.
  static std::string sourceFileForSymbol(const std::string &symbol);
  // The package declared by the file's source unit; empty when none.
  static std::string packageOfClassSource(const std::string &sourcePath);
  // The registered base (qualified generic class name) of a generated instance.
  static bool genericInstanceBaseName(const std::string &name, std::string &base);
  // The declared generic parameter names of the class a type text denotes
  // and the argument types bound to them (defaults included); false when the
  // name is no generic class with fitting arguments.
  static bool genericSignatureOf(const std::string &typeName, const std::shared_ptr<Context> &context,
                                 const std::shared_ptr<Token> &token, std::vector<std::string> &parameterNames,
                                 std::vector<std::string> &argumentTypes);
  // The package may be used from the requesting scope or source.
  static bool isPackageVisible(const std::string &package, const std::shared_ptr<Context> &context,
                               const std::shared_ptr<Token> &token);
  // The registered arguments of a generated instance.
  static bool genericInstanceArguments(const std::string &name, std::vector<std::string> &arguments);
  // Makes the class behind a type name known to the Context, loading it from
  // source or object metadata when needed; true when it is known afterwards.
  static bool ensureClassLoaded(const std::string &typeName, const std::shared_ptr<Context> &context,
                                const std::shared_ptr<Token> &token);
  // Registers the name in the Context as a declared but not yet loaded type
  // when its source is known.
  static void ensureNominalType(const std::string &typeName, const std::shared_ptr<Context> &context,
                                const std::shared_ptr<Token> &token);
  // Enters the declarations of a file into the Context ahead of its full
  // parse; nothing for an empty path or an empty Context.
  static void preloadForParse(const std::string &pathText, const std::shared_ptr<Context> &context);

  // The display form of a type for messages and reflection data: qualified
  // names, generic instances as Base<Args>, arrays as Element[], function
  // types as (A, B) -> R. The token is not used.
  static std::string displayTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                                     const std::shared_ptr<Token> &token);
};

} // namespace zolv::compiler
