// The class loader's facade and the interface behind it. The type context,
// the parser, code generation and the later stages call the static
// operations of ClassLoader; each forwards to the implementation installed in
// classLoaderSeam(): the real loader (compiler/sources/SourceClassLoader.h),
// installed at start-up by zolvw's main and by the programs that link
// zolv_classloader_installed, or a test's double. The loader keeps its state
// per thread (see compiler/sources/ClassLoaderState.h), apart from a few
// process-wide maps. The operations take the requesting Context and Token as
// shared pointers, either of which may be empty. Lookups answer "not found"
// with an empty text or false; failures are CompilerException at the token,
// or std::runtime_error for files that cannot be read.
#pragma once

#include "compiler/base/Seam.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;
class Token;

class ClassLoaderOperations {
public:
  virtual ~ClassLoaderOperations() = default;

  // ---- Loading sessions and per-thread state ---------------------------------
  // Opens a loading session on the calling thread (ids 1, 2, ... until the
  // next resetAllThreadCaches).
  virtual std::int64_t beginLoadingSession() = 0;
  // Ends the session and returns the canonical keys of the sources it used
  // (in no particular order); empty when no session has that id.
  virtual std::vector<std::string> endLoadingSession(std::int64_t id) = 0;
  // While suspended, used sources are not added to the open sessions.
  virtual void suspendSessionRecording() = 0;
  virtual void resumeSessionRecording() = 0;
  // After the class-path roots changed: lookup caches, roots, indexes, and the
  // process-wide class-path index and source caches.
  virtual void resetThreadCaches() = 0;
  // After a source text changed: resolution caches, then resetAllThreadCaches.
  virtual void resetResolutionCaches() = 0;
  // At the start of a compilation: per-compilation sets, sessions, and the
  // twins of the process-wide source maps when those were reset.
  virtual void resetAllThreadCaches() = 0;
  // Clears the process-wide class and symbol source maps; other threads drop
  // their twins at their next resetAllThreadCaches.
  virtual void resetSharedSourceMaps() = 0;
  // Forgets the records of generic instances, the process-wide ones and this
  // thread's: after class texts changed behind the loader (a record names the
  // parameters of the class text it was read from). A record is read again
  // from its instance's source when asked for.
  virtual void resetGenericInstanceRecords() = 0;

  // ---- Source units ------------------------------------------------------------
  // The file in whose view a source is compiled: the file itself, or for a
  // generated source the unit its header names (followed through chains);
  // pseudo names ("<...>") are their own unit.
  virtual std::string sourceUnitOf(const std::string &sourcePath) = 0;
  // The package declared by the file's source unit; empty when none.
  virtual std::string packageOfClassSource(const std::string &sourcePath) = 0;
  // Declares in the context the top-level functions of a unit, as the
  // unit's own code sees them.
  virtual void declareSourceUnitFunctions(const std::string &unit, Context &context) = 0;

  // ---- Type names and class sources --------------------------------------------
  // The concrete class name of a type text, instantiating a generic class
  // when the text applies one.
  virtual std::string instantiateTypeName(const std::string &typeText, const std::shared_ptr<Context> &context,
                                          const std::shared_ptr<Token> &token) = 0;
  // instantiateTypeName without the memo.
  virtual std::string generateGenericClassInstance(const std::string &typeText, const std::shared_ptr<Context> &context,
                                                   const std::shared_ptr<Token> &token) = 0;
  // The memo key: the text, then (after 0x1F) "0" without a token, else "1"
  // and the token's source name, kind, text and "Q" or "U" (after a '.' or not).
  virtual std::string instanceCacheKey(const std::string &typeText, const std::shared_ptr<Token> &token) = 0;
  // The qualified name of the class a type text denotes.
  virtual std::string resolveTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                                      const std::shared_ptr<Token> &token) = 0;
  // The canonical path of the class's source, or empty text.
  virtual std::string sourceFileForClass(const std::string &typeName, const std::shared_ptr<Context> &context,
                                         const std::shared_ptr<Token> &token) = 0;

  // ---- Generic instances ---------------------------------------------------------
  // Makes sure this thread's registry describes the instance; true when it
  // has a record with a base.
  virtual bool loadGenericInstanceInfo(const std::string &name, const std::shared_ptr<Context> &context) = 0;
  // The registered base (qualified generic class name) of a generated instance.
  virtual bool genericInstanceBaseName(const std::string &name, std::string &base) = 0;
  // The registered arguments of a generated instance.
  virtual bool genericInstanceArguments(const std::string &name, std::vector<std::string> &arguments) = 0;
  // Whether the path names a generated instance source (a generic class's
  // block copied with its arguments put in). False unless the loader knows.
  virtual bool isGeneratedInstanceSource(const std::string &) { return false; }
  // The place in the template's unit of a place in a generated instance
  // source: the unit's path, line and column. False, with the outputs
  // untouched, when the place lies outside the instance's class block or
  // the loader cannot tell.
  virtual bool templatePositionOf(const std::string &, std::int32_t, std::int32_t, const std::string &, std::string &,
                                  std::int32_t &, std::int32_t &) {
    return false;
  }

  // ---- Loading -------------------------------------------------------------------
  // Makes the class behind a type name known to the Context, loading it from
  // source or object metadata when needed; true when it is known afterwards.
  virtual bool ensureClassLoaded(const std::string &typeName, const std::shared_ptr<Context> &context,
                                 const std::shared_ptr<Token> &token) = 0;
  // Declares the class as a nominal type (kind, supertype, interfaces,
  // flags, package) from its header line; true when it is declared.
  virtual bool ensureNominalType(const std::string &typeName, const std::shared_ptr<Context> &context,
                                 const std::shared_ptr<Token> &token) = 0;
  // The registration proper, for a name ensureNominalType reduced.
  virtual bool registerNominalType(const std::string &name, const std::shared_ptr<Context> &context,
                                   const std::shared_ptr<Token> &token) = 0;
  // Enters the declarations of a file into the Context ahead of its full
  // parse; nothing for an empty path or an empty Context.
  virtual void preloadForParse(const std::string &pathText, const std::shared_ptr<Context> &context) = 0;
  // Prepares the run-time loading of a generic instance named in text: a
  // derived scope seeing the packages of its parts, the instance's name and
  // source; true with all three set.
  virtual bool probeTypeInDerivedContext(const std::string &typeName, std::string &instanceName,
                                         std::string &sourcePath, std::shared_ptr<Context> &context) = 0;
  // Whether a package is visible from the scope: "zolv", the scope's own
  // package, an imported one, or the package of the scope's or the token's source unit.
  virtual bool isPackageVisible(const std::string &package, const std::shared_ptr<Context> &context,
                                const std::shared_ptr<Token> &token) = 0;

  // ---- Queries of the later stages ---------------------------------------------------
  // The display form of a type for messages and reflection data: qualified
  // names, generic instances as Base<Args>, arrays as Element[], function
  // types as (A, B) -> R. The token is not used.
  virtual std::string displayTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                                      const std::shared_ptr<Token> &token) = 0;
  // The canonical path of the source that defines an IR symbol (a compiled
  // member's "__zolv_m_", "__zolv_ctor_", "__zolv_propget_" or
  // "__zolv_propset_" symbol, or one registered); empty when unknown.
  virtual std::string sourceFileForSymbol(const std::string &symbol) = 0;
  // Records the defining source of a symbol; nothing when either text is empty.
  virtual void registerSymbolSource(const std::string &symbol, const std::string &sourcePath) = 0;
  // Records a source as used by the current compilation (its open loading
  // sessions), as loading it would; nothing for an empty path.
  virtual void recordSourceUse(const std::string &pathText) = 0;

  // ---- Stand-ins declared for expression typing ------------------------------
  // The generic parameter names of the type's class and the argument types
  // bound to them in the text (defaults completed); false when the type is
  // not an instance of a generic class.
  virtual bool genericSignatureOf(const std::string &typeName, const std::shared_ptr<Context> &context,
                                  const std::shared_ptr<Token> &token, std::vector<std::string> &parameterNames,
                                  std::vector<std::string> &argumentTypes) = 0;
  // The instance of a class with one variadic generic parameter for the
  // argument types; empty when none results.
  virtual std::string instantiateGenericType(const std::string &className,
                                             const std::vector<std::string> &argumentTypes,
                                             const std::shared_ptr<Context> &context,
                                             const std::shared_ptr<Token> &token) = 0;
  // The concrete class name for code generation (a built-in collection
  // interface becomes its implementing class); exceptions give empty text.
  virtual std::string resolveTypeNameLenient(const std::string &typeName, const std::shared_ptr<Context> &context,
                                             const std::shared_ptr<Token> &token) = 0;
  // The plain, non-generic type is declared in the requesting source unit.
  virtual bool isDeclaredInSourceUnit(const std::string &typeName, const std::shared_ptr<Context> &context,
                                      const std::shared_ptr<Token> &token) = 0;
  // The instance a construction written without type arguments (Box(),
  // Box<>()) names by a generic class of the requesting source unit, outside
  // that class's body: each parameter its declared default, else Object.
  // Empty when the name is no such class.
  virtual std::string ownUnitDefaultInstance(const std::string &writtenName, const std::shared_ptr<Context> &context,
                                             const std::shared_ptr<Token> &token) {
    (void)writtenName;
    (void)context;
    (void)token;
    return {};
  }
  // The type's class declares a variadic generic parameter.
  virtual bool hasVariadicGenericParameter(const std::string &typeName, const std::shared_ptr<Context> &context,
                                           const std::shared_ptr<Token> &token) = 0;

  // ---- Imports -------------------------------------------------------------------------
  // Imports the package an import statement names (the text after "import")
  // into the scope's Context; a CompilerException at the statement's token when
  // the path is invalid, names a class, or no lookup root holds the package.
  virtual void resolveImportStatement(const std::string &importText, const std::shared_ptr<Context> &context,
                                      const std::shared_ptr<Token> &token) = 0;
};

// The seam object itself is constant-initialised, so installing from a
// namespace-scope initialiser of any file is safe.
extern constinit Seam<ClassLoaderOperations> installedClassLoader;
inline Seam<ClassLoaderOperations> &classLoaderSeam() { return installedClassLoader; }

// The static facade: one call of the installed implementation per operation.
class ClassLoader {
public:
  ClassLoader() = delete;

  static std::int64_t beginLoadingSession() { return classLoaderSeam().get().beginLoadingSession(); }
  static std::vector<std::string> endLoadingSession(std::int64_t id) {
    return classLoaderSeam().get().endLoadingSession(id);
  }
  static void suspendSessionRecording() { classLoaderSeam().get().suspendSessionRecording(); }
  static void resumeSessionRecording() { classLoaderSeam().get().resumeSessionRecording(); }
  static void resetThreadCaches() { classLoaderSeam().get().resetThreadCaches(); }
  static void resetResolutionCaches() { classLoaderSeam().get().resetResolutionCaches(); }
  static void resetAllThreadCaches() { classLoaderSeam().get().resetAllThreadCaches(); }
  static void resetSharedSourceMaps() { classLoaderSeam().get().resetSharedSourceMaps(); }
  static void resetGenericInstanceRecords() { classLoaderSeam().get().resetGenericInstanceRecords(); }
  static std::string sourceUnitOf(const std::string &sourcePath) {
    return classLoaderSeam().get().sourceUnitOf(sourcePath);
  }
  static std::string packageOfClassSource(const std::string &sourcePath) {
    return classLoaderSeam().get().packageOfClassSource(sourcePath);
  }
  static void declareSourceUnitFunctions(const std::string &unit, Context &context) {
    classLoaderSeam().get().declareSourceUnitFunctions(unit, context);
  }
  static std::string instantiateTypeName(const std::string &typeText, const std::shared_ptr<Context> &context,
                                         const std::shared_ptr<Token> &token) {
    return classLoaderSeam().get().instantiateTypeName(typeText, context, token);
  }
  static std::string generateGenericClassInstance(const std::string &typeText, const std::shared_ptr<Context> &context,
                                                  const std::shared_ptr<Token> &token) {
    return classLoaderSeam().get().generateGenericClassInstance(typeText, context, token);
  }
  static std::string instanceCacheKey(const std::string &typeText, const std::shared_ptr<Token> &token) {
    return classLoaderSeam().get().instanceCacheKey(typeText, token);
  }
  static std::string resolveTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                                     const std::shared_ptr<Token> &token) {
    return classLoaderSeam().get().resolveTypeName(typeName, context, token);
  }
  static std::string sourceFileForClass(const std::string &typeName, const std::shared_ptr<Context> &context,
                                        const std::shared_ptr<Token> &token) {
    return classLoaderSeam().get().sourceFileForClass(typeName, context, token);
  }
  static bool loadGenericInstanceInfo(const std::string &name, const std::shared_ptr<Context> &context) {
    return classLoaderSeam().get().loadGenericInstanceInfo(name, context);
  }
  static bool genericInstanceBaseName(const std::string &name, std::string &base) {
    return classLoaderSeam().get().genericInstanceBaseName(name, base);
  }
  static bool genericInstanceArguments(const std::string &name, std::vector<std::string> &arguments) {
    return classLoaderSeam().get().genericInstanceArguments(name, arguments);
  }
  static bool isGeneratedInstanceSource(const std::string &path) {
    return classLoaderSeam().get().isGeneratedInstanceSource(path);
  }
  static bool templatePositionOf(const std::string &path, std::int32_t line, std::int32_t column,
                                 const std::string &text, std::string &unitPath, std::int32_t &templateLine,
                                 std::int32_t &templateColumn) {
    return classLoaderSeam().get().templatePositionOf(path, line, column, text, unitPath, templateLine,
                                                      templateColumn);
  }
  static bool ensureClassLoaded(const std::string &typeName, const std::shared_ptr<Context> &context,
                                const std::shared_ptr<Token> &token) {
    return classLoaderSeam().get().ensureClassLoaded(typeName, context, token);
  }
  static bool ensureNominalType(const std::string &typeName, const std::shared_ptr<Context> &context,
                                const std::shared_ptr<Token> &token) {
    return classLoaderSeam().get().ensureNominalType(typeName, context, token);
  }
  static bool registerNominalType(const std::string &name, const std::shared_ptr<Context> &context,
                                  const std::shared_ptr<Token> &token) {
    return classLoaderSeam().get().registerNominalType(name, context, token);
  }
  static void preloadForParse(const std::string &pathText, const std::shared_ptr<Context> &context) {
    classLoaderSeam().get().preloadForParse(pathText, context);
  }
  static bool probeTypeInDerivedContext(const std::string &typeName, std::string &instanceName, std::string &sourcePath,
                                        std::shared_ptr<Context> &context) {
    return classLoaderSeam().get().probeTypeInDerivedContext(typeName, instanceName, sourcePath, context);
  }
  static bool isPackageVisible(const std::string &package, const std::shared_ptr<Context> &context,
                               const std::shared_ptr<Token> &token) {
    return classLoaderSeam().get().isPackageVisible(package, context, token);
  }
  static std::string displayTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                                     const std::shared_ptr<Token> &token) {
    return classLoaderSeam().get().displayTypeName(typeName, context, token);
  }
  static std::string sourceFileForSymbol(const std::string &symbol) {
    return classLoaderSeam().get().sourceFileForSymbol(symbol);
  }
  static void registerSymbolSource(const std::string &symbol, const std::string &sourcePath) {
    classLoaderSeam().get().registerSymbolSource(symbol, sourcePath);
  }
  static void recordSourceUse(const std::string &pathText) { classLoaderSeam().get().recordSourceUse(pathText); }
  static bool genericSignatureOf(const std::string &typeName, const std::shared_ptr<Context> &context,
                                 const std::shared_ptr<Token> &token, std::vector<std::string> &parameterNames,
                                 std::vector<std::string> &argumentTypes) {
    return classLoaderSeam().get().genericSignatureOf(typeName, context, token, parameterNames, argumentTypes);
  }
  static std::string instantiateGenericType(const std::string &className, const std::vector<std::string> &argumentTypes,
                                            const std::shared_ptr<Context> &context,
                                            const std::shared_ptr<Token> &token) {
    return classLoaderSeam().get().instantiateGenericType(className, argumentTypes, context, token);
  }
  static std::string resolveTypeNameLenient(const std::string &typeName, const std::shared_ptr<Context> &context,
                                            const std::shared_ptr<Token> &token) {
    return classLoaderSeam().get().resolveTypeNameLenient(typeName, context, token);
  }
  static bool isDeclaredInSourceUnit(const std::string &typeName, const std::shared_ptr<Context> &context,
                                     const std::shared_ptr<Token> &token) {
    return classLoaderSeam().get().isDeclaredInSourceUnit(typeName, context, token);
  }
  static std::string ownUnitDefaultInstance(const std::string &writtenName, const std::shared_ptr<Context> &context,
                                            const std::shared_ptr<Token> &token) {
    return classLoaderSeam().get().ownUnitDefaultInstance(writtenName, context, token);
  }
  static bool hasVariadicGenericParameter(const std::string &typeName, const std::shared_ptr<Context> &context,
                                          const std::shared_ptr<Token> &token) {
    return classLoaderSeam().get().hasVariadicGenericParameter(typeName, context, token);
  }

  // The source-level name of a generated instance: its registered base,
  // "<", its registered arguments joined by ", ", ">"; false otherwise.
  static bool genericInstanceDisplayName(const std::string &name, std::string &displayName) {
    std::string base;
    std::vector<std::string> arguments;
    if (!genericInstanceBaseName(name, base) || base.empty() || !genericInstanceArguments(name, arguments)) {
      return false;
    }
    displayName = base + "<";
    for (std::size_t i = 0; i < arguments.size(); ++i)
      displayName += (i == 0 ? "" : ", ") + arguments[i];
    displayName += ">";
    return true;
  }
};

// ClassLoaderOperations::resolveImportStatement of the installed loader.
inline void resolveImportStatement(const std::string &importText, const std::shared_ptr<Context> &context,
                                   const std::shared_ptr<Token> &token) {
  classLoaderSeam().get().resolveImportStatement(importText, context, token);
}

// ClassLoader::isPackageVisible as a free function.
inline bool isPackageVisible(const std::string &package, const std::shared_ptr<Context> &context,
                             const std::shared_ptr<Token> &token) {
  return ClassLoader::isPackageVisible(package, context, token);
}

} // namespace zolv::compiler
