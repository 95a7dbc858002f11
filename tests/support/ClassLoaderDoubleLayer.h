// A test double of the class loader as a layer: it answers the operations
// it overrides and hands every other one to the implementation installed
// before it, so that the stand-in files a test binary links compose (each
// installs its layer while the program starts, in any order, since no two
// layers of a binary answer the same operation). An operation that no layer
// answers throws "the class loader double does not answer NAME".
#pragma once

#include "compiler/base/Token.h"
#include "compiler/context/ClassLoaderFacade.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace zolv::compiler::testing {

// Forms one link of a chain: an override inherited from here passes its arguments unchanged to the
// implementation reached through below(), which may forward in turn until one has an answer of its
// own. Control moves only downwards, so a forwarded call does not consult the layers above.
// installOverBelow has to run before the first forwarded call, because it fills in the link.
// Derived doubles override just the operations they answer and can build a cache key with
// positionCacheKey.
class ClassLoaderDoubleLayer : public ClassLoaderOperations {
public:
  // Installs this layer over whatever classLoaderSeam() holds; returns true
  // (for a namespace-scope initialiser).
  bool installOverBelow() {
    // What the seam held before becomes the link downwards. Run this once per layer: if the seam
    // already held this object, below_ would point back to it and a forwarded call would recurse
    // without end. The seam is given a bare pointer, so the layer must outlive its use there.
    below_ = classLoaderSeam().install(this);
    return true;
  }

  // The string repeats the method name by hand, and nothing checks it against the call beside it.
  // It serves only the exception text, so a wrong one would leave forwarding intact but report the
  // wrong operation.
  std::int64_t beginLoadingSession() override { return below("beginLoadingSession").beginLoadingSession(); }
  // The id is the one beginLoadingSession returned. A layer that overrides one of the two should
  // override both, or the id goes to an implementation that did not issue it.
  std::vector<std::string> endLoadingSession(std::int64_t id) override {
    return below("endLoadingSession").endLoadingSession(id);
  }
  void suspendSessionRecording() override { below("suspendSessionRecording").suspendSessionRecording(); }
  void resumeSessionRecording() override { below("resumeSessionRecording").resumeSessionRecording(); }
  // Operations without a result are forwarded as well instead of doing nothing, so a reset that
  // nobody answers throws rather than passing unnoticed.
  void resetThreadCaches() override { below("resetThreadCaches").resetThreadCaches(); }
  void resetResolutionCaches() override { below("resetResolutionCaches").resetResolutionCaches(); }
  void resetAllThreadCaches() override { below("resetAllThreadCaches").resetAllThreadCaches(); }
  void resetSharedSourceMaps() override { below("resetSharedSourceMaps").resetSharedSourceMaps(); }
  void resetGenericInstanceRecords() override { below("resetGenericInstanceRecords").resetGenericInstanceRecords(); }
  std::string sourceUnitOf(const std::string &sourcePath) override {
    return below("sourceUnitOf").sourceUnitOf(sourcePath);
  }
  std::string packageOfClassSource(const std::string &sourcePath) override {
    return below("packageOfClassSource").packageOfClassSource(sourcePath);
  }
  void declareSourceUnitFunctions(const std::string &unit, Context &context) override {
    below("declareSourceUnitFunctions").declareSourceUnitFunctions(unit, context);
  }
  std::string instantiateTypeName(const std::string &typeText, const std::shared_ptr<Context> &context,
                                  const std::shared_ptr<Token> &token) override {
    return below("instantiateTypeName").instantiateTypeName(typeText, context, token);
  }
  std::string generateGenericClassInstance(const std::string &typeText, const std::shared_ptr<Context> &context,
                                           const std::shared_ptr<Token> &token) override {
    return below("generateGenericClassInstance").generateGenericClassInstance(typeText, context, token);
  }
  // A derived double whose instances depend only on the type text and the token can answer this
  // with positionCacheKey.
  std::string instanceCacheKey(const std::string &typeText, const std::shared_ptr<Token> &token) override {
    return below("instanceCacheKey").instanceCacheKey(typeText, token);
  }
  std::string resolveTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                              const std::shared_ptr<Token> &token) override {
    return below("resolveTypeName").resolveTypeName(typeName, context, token);
  }
  std::string sourceFileForClass(const std::string &typeName, const std::shared_ptr<Context> &context,
                                 const std::shared_ptr<Token> &token) override {
    return below("sourceFileForClass").sourceFileForClass(typeName, context, token);
  }
  bool loadGenericInstanceInfo(const std::string &name, const std::shared_ptr<Context> &context) override {
    return below("loadGenericInstanceInfo").loadGenericInstanceInfo(name, context);
  }
  // The out parameter is passed on by reference, so the answering layer writes straight into the
  // caller's string; this one neither clears nor fills it. The same holds for the other operations
  // with out parameters.
  bool genericInstanceBaseName(const std::string &name, std::string &base) override {
    return below("genericInstanceBaseName").genericInstanceBaseName(name, base);
  }
  bool genericInstanceArguments(const std::string &name, std::vector<std::string> &arguments) override {
    return below("genericInstanceArguments").genericInstanceArguments(name, arguments);
  }
  bool ensureClassLoaded(const std::string &typeName, const std::shared_ptr<Context> &context,
                         const std::shared_ptr<Token> &token) override {
    return below("ensureClassLoaded").ensureClassLoaded(typeName, context, token);
  }
  bool ensureNominalType(const std::string &typeName, const std::shared_ptr<Context> &context,
                         const std::shared_ptr<Token> &token) override {
    return below("ensureNominalType").ensureNominalType(typeName, context, token);
  }
  bool registerNominalType(const std::string &name, const std::shared_ptr<Context> &context,
                           const std::shared_ptr<Token> &token) override {
    return below("registerNominalType").registerNominalType(name, context, token);
  }
  void preloadForParse(const std::string &pathText, const std::shared_ptr<Context> &context) override {
    below("preloadForParse").preloadForParse(pathText, context);
  }
  bool probeTypeInDerivedContext(const std::string &typeName, std::string &instanceName, std::string &sourcePath,
                                 std::shared_ptr<Context> &context) override {
    return below("probeTypeInDerivedContext").probeTypeInDerivedContext(typeName, instanceName, sourcePath, context);
  }
  bool isPackageVisible(const std::string &package, const std::shared_ptr<Context> &context,
                        const std::shared_ptr<Token> &token) override {
    return below("isPackageVisible").isPackageVisible(package, context, token);
  }
  std::string displayTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                              const std::shared_ptr<Token> &token) override {
    return below("displayTypeName").displayTypeName(typeName, context, token);
  }
  std::string sourceFileForSymbol(const std::string &symbol) override {
    return below("sourceFileForSymbol").sourceFileForSymbol(symbol);
  }
  void registerSymbolSource(const std::string &symbol, const std::string &sourcePath) override {
    below("registerSymbolSource").registerSymbolSource(symbol, sourcePath);
  }
  void recordSourceUse(const std::string &pathText) override { below("recordSourceUse").recordSourceUse(pathText); }
  bool genericSignatureOf(const std::string &typeName, const std::shared_ptr<Context> &context,
                          const std::shared_ptr<Token> &token, std::vector<std::string> &parameterNames,
                          std::vector<std::string> &argumentTypes) override {
    return below("genericSignatureOf").genericSignatureOf(typeName, context, token, parameterNames, argumentTypes);
  }
  std::string instantiateGenericType(const std::string &className, const std::vector<std::string> &argumentTypes,
                                     const std::shared_ptr<Context> &context,
                                     const std::shared_ptr<Token> &token) override {
    return below("instantiateGenericType").instantiateGenericType(className, argumentTypes, context, token);
  }
  // Forwarded under its own name, not through resolveTypeName, so a layer that overrides only
  // resolveTypeName leaves the lenient form to the implementation beneath.
  std::string resolveTypeNameLenient(const std::string &typeName, const std::shared_ptr<Context> &context,
                                     const std::shared_ptr<Token> &token) override {
    return below("resolveTypeNameLenient").resolveTypeNameLenient(typeName, context, token);
  }
  bool isDeclaredInSourceUnit(const std::string &typeName, const std::shared_ptr<Context> &context,
                              const std::shared_ptr<Token> &token) override {
    return below("isDeclaredInSourceUnit").isDeclaredInSourceUnit(typeName, context, token);
  }
  bool hasVariadicGenericParameter(const std::string &typeName, const std::shared_ptr<Context> &context,
                                   const std::shared_ptr<Token> &token) override {
    return below("hasVariadicGenericParameter").hasVariadicGenericParameter(typeName, context, token);
  }
  void resolveImportStatement(const std::string &importText, const std::shared_ptr<Context> &context,
                              const std::shared_ptr<Token> &token) override {
    below("resolveImportStatement").resolveImportStatement(importText, context, token);
  }

protected:
  // The type and where it is asked from, as the real loader's memo keys read
  // them: for doubles whose instantiation depends on nothing else.
  static std::string positionCacheKey(const std::string &typeText, const std::shared_ptr<Token> &token) {
    // Keeps neighbouring fields apart. Without it, token type 1 with text "2x" and token type 12
    // with text "x" would both read "12x". This relies on the fields not containing the character
    // themselves.
    const char separator = '\x1F';
    std::string key = typeText + separator;
    // The marker "0" stands for no token and "1" for a token, so a null token cannot share a key
    // with one whose fields are empty.
    if (!token) return key + "0";
    return key + "1" + separator + (token->sourceName ? *token->sourceName : std::string()) + separator +
           std::to_string(static_cast<int>(token->type)) + separator + token->text + separator +
           std::to_string(token->line) + ":" + std::to_string(token->column);
  }

  // Returns the next implementation as a reference, so callers need no null check of their own;
  // operation is used only for the error text.
  ClassLoaderOperations &below(const char *operation) {
    // Reached with a null link when this layer is the lowest or was not installed. Throwing here
    // names the operation, where following the link would dereference null.
    if (!below_)
      throw std::logic_error(std::string("the class loader double does not answer ") + operation);
    return *below_;
  }

private:
  // Not owned. It is null until installOverBelow runs, and stays null if the seam had nothing to
  // hand back.
  ClassLoaderOperations *below_ = nullptr;
};

} // namespace zolv::compiler::testing
