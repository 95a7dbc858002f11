// ClassLoader: the class loader's facade. Static operations only; it is never
// instantiated and keeps its state per thread (see ClassLoaderState.h), apart
// from a few process-wide maps. The operations take the requesting Context
// and Token as shared pointers, either of which may be empty. Lookups answer
// "not found" with an empty text or false; failures are CompilerException at
// the token, or std::runtime_error for files that cannot be read.
//
// The parser and the type context call these operations without linking the
// class loader: an executable links zolv_classloader (compiler/sources/CMakeLists.txt).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;
class Token;

class ClassLoader {
public:
  ClassLoader() = delete;

  // ---- Loading sessions and per-thread state ---------------------------------
  // Opens a loading session on the calling thread (ids 1, 2, ... until the
  // next resetAllThreadCaches).
  static std::int64_t beginLoadingSession();
  // Ends the session and returns the canonical keys of the sources it used
  // (in no particular order); empty when no session has that id.
  static std::vector<std::string> endLoadingSession(std::int64_t id);
  // While suspended, used sources are not added to the open sessions.
  static void suspendSessionRecording();
  static void resumeSessionRecording();
  // After the class-path roots changed: lookup caches, roots, indexes, and the
  // process-wide class-path index and source caches.
  static void resetThreadCaches();
  // After a source text changed: resolution caches, then resetAllThreadCaches.
  static void resetResolutionCaches();
  // At the start of a compilation: per-compilation sets, sessions, and the
  // twins of the process-wide source maps when those were reset.
  static void resetAllThreadCaches();
  // Clears the process-wide class and symbol source maps; other threads drop
  // their twins at their next resetAllThreadCaches.
  static void resetSharedSourceMaps();

  // ---- Source units ------------------------------------------------------------
  // The file in whose view a source is compiled: the file itself, or for a
  // generated source the unit its header names (followed through chains);
  // pseudo names ("<...>") are their own unit.
  static std::string sourceUnitOf(const std::string &sourcePath);
  // The package declared by the file's source unit; empty when none.
  static std::string packageOfClassSource(const std::string &sourcePath);

  // ---- Type names and class sources --------------------------------------------
  // The concrete class name of a type text, instantiating a generic class
  // when the text applies one.
  static std::string instantiateTypeName(const std::string &typeText, const std::shared_ptr<Context> &context,
                                         const std::shared_ptr<Token> &token);
  // instantiateTypeName without the memo.
  static std::string generateGenericClassInstance(const std::string &typeText, const std::shared_ptr<Context> &context,
                                                  const std::shared_ptr<Token> &token);
  // The memo key: the text, then (after 0x1F) "0" without a token, else "1"
  // and the token's source name, kind, text and "Q" or "U" (after a '.' or not).
  static std::string instanceCacheKey(const std::string &typeText, const std::shared_ptr<Token> &token);
  // The qualified name of the class a type text denotes.
  static std::string resolveTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                                     const std::shared_ptr<Token> &token);
  // The canonical path of the class's source, or empty text.
  static std::string sourceFileForClass(const std::string &typeName, const std::shared_ptr<Context> &context,
                                        const std::shared_ptr<Token> &token);

  // ---- Generic instances ---------------------------------------------------------
  // Makes sure this thread's registry describes the instance; true when it
  // has a record with a base.
  static bool loadGenericInstanceInfo(const std::string &name, const std::shared_ptr<Context> &context);
  // The registered base (qualified generic class name) of a generated instance.
  static bool genericInstanceBaseName(const std::string &name, std::string &base);
  // The registered arguments of a generated instance.
  static bool genericInstanceArguments(const std::string &name, std::vector<std::string> &arguments);

  // ---- Loading -------------------------------------------------------------------
  // Makes the class behind a type name known to the Context, loading it from
  // source or object metadata when needed; true when it is known afterwards.
  static bool ensureClassLoaded(const std::string &typeName, const std::shared_ptr<Context> &context,
                                const std::shared_ptr<Token> &token);
  // Declares the class as a nominal type (kind, supertype, interfaces,
  // flags, package) from its header line; true when it is declared.
  static bool ensureNominalType(const std::string &typeName, const std::shared_ptr<Context> &context,
                                const std::shared_ptr<Token> &token);
  // The registration proper, for a name ensureNominalType reduced.
  static bool registerNominalType(const std::string &name, const std::shared_ptr<Context> &context,
                                  const std::shared_ptr<Token> &token);
  // Enters the declarations of a file into the Context ahead of its full
  // parse; nothing for an empty path or an empty Context.
  static void preloadForParse(const std::string &pathText, const std::shared_ptr<Context> &context);
  // Prepares the run-time loading of a generic instance named in text: a
  // derived scope seeing the packages of its parts, the instance's name and
  // source; true with all three set.
  static bool probeTypeInDerivedContext(const std::string &typeName, std::string &instanceName,
                                        std::string &sourcePath, std::shared_ptr<Context> &context);
  // Whether a package is visible from the scope: "zolv", the scope's own
  // package, an imported one, or the package of the scope's or the token's source unit.
  static bool isPackageVisible(const std::string &package, const std::shared_ptr<Context> &context,
                               const std::shared_ptr<Token> &token);

  // ---- Queries of the later stages ---------------------------------------------------
  // The display form of a type for messages and reflection data: qualified
  // names, generic instances as Base<Args>, arrays as Element[], function
  // types as (A, B) -> R. The token is not used.
  static std::string displayTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                                     const std::shared_ptr<Token> &token);
  // The canonical path of the source that defines an IR symbol (a compiled
  // member's "__zolv_m_", "__zolv_ctor_", "__zolv_propget_" or
  // "__zolv_propset_" symbol, or one registered); empty when unknown.
  static std::string sourceFileForSymbol(const std::string &symbol);
  // Records the defining source of a symbol; nothing when either text is empty.
  static void registerSymbolSource(const std::string &symbol, const std::string &sourcePath);
  // Records a source as used by the current compilation (its open loading
  // sessions), as loading it would; nothing for an empty path.
  static void recordSourceUse(const std::string &pathText);

  // ---- Stand-ins declared for expression typing ------------------------------
  // The generic parameter names of the type's class and the argument types
  // bound to them in the text (defaults completed); false when the type is
  // not an instance of a generic class.
  static bool genericSignatureOf(const std::string &typeName, const std::shared_ptr<Context> &context,
                                 const std::shared_ptr<Token> &token, std::vector<std::string> &parameterNames,
                                 std::vector<std::string> &argumentTypes);
  // The instance of a class with one variadic generic parameter for the
  // argument types; empty when none results.
  static std::string instantiateGenericType(const std::string &className, const std::vector<std::string> &argumentTypes,
                                            const std::shared_ptr<Context> &context,
                                            const std::shared_ptr<Token> &token);
  // The concrete class name for code generation (a built-in collection
  // interface becomes its implementing class); exceptions give empty text.
  static std::string resolveTypeNameLenient(const std::string &typeName, const std::shared_ptr<Context> &context,
                                            const std::shared_ptr<Token> &token);
  // The plain, non-generic type is declared in the requesting source unit.
  static bool isDeclaredInSourceUnit(const std::string &typeName, const std::shared_ptr<Context> &context,
                                     const std::shared_ptr<Token> &token);
  // The type's class declares a variadic generic parameter.
  static bool hasVariadicGenericParameter(const std::string &typeName, const std::shared_ptr<Context> &context,
                                          const std::shared_ptr<Token> &token);
  // The source-level name of a generated instance: its registered base,
  // "<", its registered arguments joined by ", ", ">"; false otherwise.
  static bool genericInstanceDisplayName(const std::string &name, std::string &displayName) {
    std::string base;
    std::vector<std::string> arguments;
    if (!genericInstanceBaseName(name, base) || base.empty() || !genericInstanceArguments(name, arguments)) {
      return false;
    }
    displayName = base + "<";
    for (std::size_t i = 0; i < arguments.size(); ++i) displayName += (i == 0 ? "" : ", ") + arguments[i];
    displayName += ">";
    return true;
  }
};

// Imports the package an import statement names (the text after "import")
// into the scope's Context; a CompilerException at the statement's token when
// the path is invalid, names a class, or no lookup root holds the package.
void resolveImportStatement(const std::string &importText, const std::shared_ptr<Context> &context,
                            const std::shared_ptr<Token> &token);

// ClassLoader::isPackageVisible as a free function.
inline bool isPackageVisible(const std::string &package, const std::shared_ptr<Context> &context,
                             const std::shared_ptr<Token> &token) {
  return ClassLoader::isPackageVisible(package, context, token);
}

} // namespace zolv::compiler
