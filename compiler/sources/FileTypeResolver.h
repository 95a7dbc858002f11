// FileTypeResolver: qualifies type texts as one source file means them, for
// the class loader's declaration-only reading. One resolver serves one read of
// one file: simple names are qualified only by the packages the file sees
// ("zolv", its own package, its imports), answers are cached per cleaned text.
#pragma once

#include "compiler/context/Context.h"
#include "compiler/sources/SourceDeclarationMetadata.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

// The class-path questions the resolver asks. An empty member answers "not
// found". The class loader passes its own lookups; tests pass fakes.
struct FileTypeLookups {
  // The qualified name of a type declared at the top level of the source unit.
  std::function<std::string(const std::string &simpleName, const std::string &sourceUnit)>
      qualifyThroughUnitDeclarations;
  // The source file of a class seen from the context; empty when none.
  std::function<std::filesystem::path(const std::string &className, const std::shared_ptr<Context> &context)>
      classFileFor;
  // The declaration metadata of a source file; never null.
  std::function<std::shared_ptr<const SourceDeclarationMetadata>(const std::filesystem::path &path)>
      sourceMetadataForPath;
};

// The class loader's own answers to these questions.
FileTypeLookups classLoaderFileTypeLookups();

// The type text of a declaration without its clutter: trimmed, cut before
// " throws " and before a top-level assignment, a trailing ':' removed.
std::string cleanDeclaredTypeText(std::string_view text);
// The items of a comma-separated type list at depth 0 of (), <> and [] (every
// '>' closes), trimmed, empty items dropped.
std::vector<std::string> splitTypeList(std::string_view text);

class FileTypeResolver {
public:
  FileTypeResolver(std::shared_ptr<Context> fileContext, std::string sourceUnit, FileTypeLookups lookups);

  // The type text as the file means it (qualifyTypeText); empty when the
  // cleaned text is empty. Names that cannot be placed come back as written.
  std::string qualifyTypeText(std::string_view text);
  // "zolv", the file scope's package and the imported packages.
  bool isVisiblePackage(std::string_view package) const;
  void addImportedPackage(const std::string &package) { importSet_.insert(package); }
  const NameSet &importSet() const { return importSet_; }
  const std::shared_ptr<Context> &fileContext() const { return fileContext_; }
  const std::string &sourceUnit() const { return sourceUnit_; }

private:
  std::string qualifySimpleName(const std::string &base);

  std::shared_ptr<Context> fileContext_;
  std::string sourceUnit_;
  FileTypeLookups lookups_;
  NameSet importSet_;
  NameMap<std::string> resultCache_;
};

} // namespace zolv::compiler
