#include "compiler/semantic/generics/GenericMethodBundleUnits.h"

#include "compiler/codegen/ir/Module.h"
#include "compiler/codegen/ir/ModuleFinishing.h"
#include "compiler/codegen/ir/ModuleOutputStream.h"
#include "compiler/codegen/module/ChunkModule.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/context/Context.h"
#include "compiler/semantic/generics/GenericMessages.h"
#include "compiler/semantic/generics/GenericMethodBundleFormat.h"
#include "compiler/semantic/generics/GenericMethodBundleSpecializations.h"
#include "compiler/semantic/generics/GenericMethodBundles.h"
#include "compiler/semantic/generics/TemplateSource.h"
#include "compiler/syntax/GeneratedSourceUnits.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceHashing.h"
#include "compiler/sources/SourceManager.h"

#include <algorithm>
#include <stdexcept>

namespace zolv::compiler {

namespace bundle_unit_detail {

bool isRegularFileWithTime(const std::string &path, std::int64_t &time) {
  if (path.empty()) return false;
  SourceManager &sources = SourceManager::instance();
  const SourceManager::StatusSnapshot status = sources.status(path);
  return status.exists && status.isRegularFile && sources.lastWriteTime(path, time);
}

// Owner loading does not add the owner's files to the compilation's
// sessions; the files that matter are recorded one by one.
void loadOwnerUnrecorded(const std::string &owner, const std::shared_ptr<Context> &context) {
  ClassLoader::suspendSessionRecording();
  try {
    ClassLoader::ensureClassLoaded(owner, context, nullptr);
  } catch (...) {
    ClassLoader::resumeSessionRecording();
    throw;
  }
  ClassLoader::resumeSessionRecording();
}

// The file that declares the class of a generated generic instance source:
// its "# @zolv-generic-source-unit " line among the leading comment lines;
// empty for any other source.
std::string declaringFileOfInstanceSource(const std::string &path) {
  constexpr std::string_view directive = "# @zolv-generic-source-unit ";
  const std::shared_ptr<const SourceContents> contents = path.empty() ? nullptr : loadSourceLines(path);
  if (!contents) return {};
  for (const std::string_view line : contents->lines) {
    if (line.starts_with(directive)) return std::string(line.substr(directive.size()));
    if (!line.empty() && line.front() != '#' && !line.starts_with("import ") && !line.starts_with("package ")) break;
  }
  return {};
}

}  // namespace bundle_unit_detail

std::string genericMethodBundleModuleName(const std::string &path) {
  return "__zolv_generic_method_bundle_" + stableNameHash(path);
}

std::string materializeGenericMethodBundles(const std::string &path, std::shared_ptr<Context> context) {
  using namespace bundle_unit_detail;
  // The bundle as it is on disk now (its compiler holds its lock).
  const GenericMethodBundle bundle = readGenericMethodBundleNow(path);
  if (!bundle.valid) throw std::runtime_error("Invalid generic method bundle source: " + path);
  // The Context, and the caller's declarations in it.
  if (!context) context = std::make_shared<Context>(nullptr);
  context->setSourcePath(path);
  const std::string &caller = bundle.callerSourceUnit;
  if (!caller.empty()) {
    const SourceManager::StatusSnapshot status = SourceManager::instance().status(caller);
    if (!findInMemorySource(caller) && !(status.exists && status.isRegularFile)) {
      throw std::runtime_error("Stale generic method bundle caller source: " + caller);
    }
    ClassLoader::preloadForParse(caller, context);
  }
  // The owner, its package and imports, and the sources used.
  loadOwnerUnrecorded(bundle.owner, context);
  std::string ownerSource = ClassLoader::sourceFileForClass(bundle.owner, context, nullptr);
  if (ownerSource.empty()) {
    const std::vector<GenericMethodDeclaration> declarations = genericMethodDeclarationsOfOwner(context, bundle.owner);
    if (!declarations.empty()) ownerSource = declarations.front().sourcePath;
  }
  if (!ownerSource.empty()) {
    const SourceHeaderDeclarations header = readSourceHeaderDeclarations(ownerSource);
    if (!header.package.empty()) context->setPackageName(header.package);
    for (const std::string &package : header.imports) context->addImportedPackage(package);
    ClassLoader::recordSourceUse(ownerSource);
  }
  if (!caller.empty()) ClassLoader::recordSourceUse(caller);
  // Every declared block rebuilt, its tree reporting the bundle file.
  std::vector<SpecializedGenericMethod> records;
  materializeBundleSpecializations(context, bundle.owner, bundle.typeArguments, bundle, nullptr, path, records);
  if (records.empty()) throw std::runtime_error("Generic method bundle has no declared specialization: " + path);
  std::vector<std::string> missing;
  for (const GenericMethodSpecialization &block : bundle.specializations) {
    if (block.symbol.empty()) continue;
    const bool built = std::any_of(records.begin(), records.end(), [&](const SpecializedGenericMethod &record) {
      return record.spec.symbolName == block.symbol;
    });
    if (!built && std::find(missing.begin(), missing.end(), block.symbol) == missing.end()) {
      missing.push_back(block.symbol);
    }
  }
  if (!missing.empty()) {
    std::string message = "Generic method bundle could not materialize its declared specialization";
    if (missing.size() > 1) message += "s";
    message += ": ";
    for (std::size_t i = 0; i < missing.size(); ++i) message += (i == 0 ? "" : ", ") + missing[i];
    throw std::runtime_error(message);
  }
  // One template per symbol under the module's name.
  const std::string module = genericMethodBundleModuleName(path);
  for (const SpecializedGenericMethod &record : records) {
    const std::string &owner = record.declaration.owner.empty() ? bundle.owner : record.declaration.owner;
    Context::declareGenericMethodTemplate(context.get(), module, record.spec.symbolName, owner, record.method,
                                          record.memberStem);
  }
  // The module: every template of the module defined as a weak
  // function, nothing defined elsewhere. Written as module lines, so that
  // the declarations of what the bodies call in other units (a top-level
  // function of the file that declares the class) are kept.
  FileNode file(path, context);
  zir::Module ir;
  {
    zir::ModuleOutputStream stream(ir);
    generateChunkModuleIR(file, stream, module, {}, {}, {}, {}, false, "", false);
    stream.finish();
  }
  return finishModuleTextForCompile(ir);
}

bool isBundleObjectStale(const std::string &bundlePath, const std::string &objectPath) {
  using namespace bundle_unit_detail;
  const GenericMethodBundle bundle = readGenericMethodBundle(bundlePath);
  if (!bundle.valid) return false;
  std::int64_t objectTime = 0;
  if (!isRegularFileWithTime(objectPath, objectTime)) return true;
  // A source saved after the object.
  std::string ownerSource;
  try {
    ownerSource = ClassLoader::sourceFileForClass(bundle.owner, nullptr, nullptr);
  } catch (const std::exception &) {
    // An owner the class loader cannot place has no newer source.
  }
  std::int64_t time = 0;
  if (isRegularFileWithTime(ownerSource, time) && comparableWriteTime(time) > objectTime) return true;
  // The file that declares a generic owner's class: the object holds copies
  // of that file's generic functions that the methods call, and the
  // instance's source is written anew only when the class's text changes.
  const std::string templateUnit = declaringFileOfInstanceSource(ownerSource);
  if (isRegularFileWithTime(templateUnit, time) && comparableWriteTime(time) > objectTime) return true;
  return isRegularFileWithTime(bundle.callerSourceUnit, time) && comparableWriteTime(time) > objectTime;
}

}  // namespace zolv::compiler
