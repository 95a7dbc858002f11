// The real class loader: the implementation of ClassLoaderOperations that
// zolvw and the programs running the real stages install (see
// compiler/context/ClassLoaderFacade.h for what each operation does). It holds
// no state of its own: the operations keep theirs per thread
// (ClassLoaderState.h) or process-wide. Its definitions are spread over the
// files of zolv_classloader by subject.
#pragma once

#include "compiler/context/ClassLoaderFacade.h"

namespace zolv::compiler {

// Each operation overrides one in ClassLoaderOperations, so a signature can change only together
// with the base. With no data members, one instance can serve every caller; what an operation
// remembers lives outside the object.
class SourceClassLoader final : public ClassLoaderOperations {
public:
  // The returned id is what endLoadingSession takes, so the caller has to keep it until the
  // session ends.
  std::int64_t beginLoadingSession() override;
  std::vector<std::string> endLoadingSession(std::int64_t id) override;
  void suspendSessionRecording() override;
  void resumeSessionRecording() override;
  // A pointer obtained from readObjectMetadata must not be held across a reset of this thread's
  // caches, since it points into them.
  void resetThreadCaches() override;
  void resetResolutionCaches() override;
  void resetAllThreadCaches() override;
  void resetSharedSourceMaps() override;
  void resetGenericInstanceRecords() override;

  std::string sourceUnitOf(const std::string &sourcePath) override;
  std::string packageOfClassSource(const std::string &sourcePath) override;
  // Takes the Context by reference, so the caller must have one, unlike the operations that accept
  // a shared pointer.
  void declareSourceUnitFunctions(const std::string &unit, Context &context) override;

  // Takes the whole type as one text; instantiateGenericType takes the class name and its argument
  // types already separated.
  std::string instantiateTypeName(const std::string &typeText, const std::shared_ptr<Context> &context,
                                  const std::shared_ptr<Token> &token) override;
  std::string generateGenericClassInstance(const std::string &typeText, const std::shared_ptr<Context> &context,
                                           const std::shared_ptr<Token> &token) override;
  std::string instanceCacheKey(const std::string &typeText, const std::shared_ptr<Token> &token) override;
  // Has the same parameters and result as resolveTypeNameLenient, so the compiler will not notice
  // if one is called in place of the other.
  std::string resolveTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                              const std::shared_ptr<Token> &token) override;
  std::string sourceFileForClass(const std::string &typeName, const std::shared_ptr<Context> &context,
                                 const std::shared_ptr<Token> &token) override;

  bool loadGenericInstanceInfo(const std::string &name, const std::shared_ptr<Context> &context) override;
  // The name comes back through base and the return value reports success, so test the result
  // before using it.
  bool genericInstanceBaseName(const std::string &name, std::string &base) override;
  bool genericInstanceArguments(const std::string &name, std::vector<std::string> &arguments) override;
  bool isGeneratedInstanceSource(const std::string &path) override;
  // The first four parameters are inputs and the last three receive the position in the template's
  // unit. Line and column share a type, so swapping them still compiles.
  bool templatePositionOf(const std::string &path, std::int32_t line, std::int32_t column, const std::string &text,
                          std::string &unitPath, std::int32_t &templateLine, std::int32_t &templateColumn) override;

  bool ensureClassLoaded(const std::string &typeName, const std::shared_ptr<Context> &context,
                         const std::shared_ptr<Token> &token) override;
  bool ensureNominalType(const std::string &typeName, const std::shared_ptr<Context> &context,
                         const std::shared_ptr<Token> &token) override;
  bool registerNominalType(const std::string &name, const std::shared_ptr<Context> &context,
                           const std::shared_ptr<Token> &token) override;
  // Returns nothing, so a caller learns of the outcome only through the Context or an exception.
  void preloadForParse(const std::string &pathText, const std::shared_ptr<Context> &context) override;
  // The context is a non-const reference to the shared pointer, so the call can replace the
  // caller's pointer itself. Pass a separate variable if the original Context is still needed
  // afterwards.
  bool probeTypeInDerivedContext(const std::string &typeName, std::string &instanceName, std::string &sourcePath,
                                 std::shared_ptr<Context> &context) override;
  bool isPackageVisible(const std::string &package, const std::shared_ptr<Context> &context,
                        const std::shared_ptr<Token> &token) override;

  // The free function displayTypeNameOf below has no token parameter, so the form it builds
  // depends on the name, the Context and the installed loader's registries.
  std::string displayTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                              const std::shared_ptr<Token> &token) override;
  std::string sourceFileForSymbol(const std::string &symbol) override;
  // The symbol comes first and the path second; both are strings, so a swapped call still
  // compiles.
  void registerSymbolSource(const std::string &symbol, const std::string &sourcePath) override;
  void recordSourceUse(const std::string &pathText) override;

  // Both lists are outputs of the same type: names first, then argument types.
  bool genericSignatureOf(const std::string &typeName, const std::shared_ptr<Context> &context,
                          const std::shared_ptr<Token> &token, std::vector<std::string> &parameterNames,
                          std::vector<std::string> &argumentTypes) override;
  // The arguments arrive as a list in order, so no type text has to be split at its commas here.
  std::string instantiateGenericType(const std::string &className, const std::vector<std::string> &argumentTypes,
                                     const std::shared_ptr<Context> &context,
                                     const std::shared_ptr<Token> &token) override;
  std::string resolveTypeNameLenient(const std::string &typeName, const std::shared_ptr<Context> &context,
                                     const std::shared_ptr<Token> &token) override;
  bool isDeclaredInSourceUnit(const std::string &typeName, const std::shared_ptr<Context> &context,
                              const std::shared_ptr<Token> &token) override;
  std::string ownUnitDefaultInstance(const std::string &writtenName, const std::shared_ptr<Context> &context,
                                     const std::shared_ptr<Token> &token) override;
  bool hasVariadicGenericParameter(const std::string &typeName, const std::shared_ptr<Context> &context,
                                   const std::shared_ptr<Token> &token) override;

  void resolveImportStatement(const std::string &importText, const std::shared_ptr<Context> &context,
                              const std::shared_ptr<Token> &token) override;
};

// SourceClassLoader::displayTypeName (DisplayTypeName.cpp): the display form
// itself, whose registry queries go through the installed loader.
std::string displayTypeNameOf(const std::string &typeName, const std::shared_ptr<Context> &context);

// Installs one process-wide SourceClassLoader into classLoaderSeam().
void installSourceClassLoader();

} // namespace zolv::compiler
