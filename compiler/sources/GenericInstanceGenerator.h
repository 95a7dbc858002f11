// Generated sources of generic class instances: template sources extracted
// from the sources that declare generic classes, the rewriting of a
// template's class block into an instance body, the generator that writes an
// instance source with its "# @zolv-generic-" header, and the one place that
// names, reuses or generates and registers an instance. Internal to the class loader.
#pragma once

#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/DeclarationTextScanners.h"
#include "compiler/sources/KeyedSingleFlight.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;
class Token;

// The one flight that generates instance sources, keyed by the canonical output path.
KeyedSingleFlight<bool> &genericInstanceGenerationFlight();

// The lines and whole text (ending in a line feed) of a source: its in-memory
// text first, else the file; false when it has neither.
bool readSourceLines(const std::filesystem::path &path, std::vector<std::string> &lines, std::string &text);
// The import lines of a source's header (block comments removed, trimmed).
std::vector<std::string> collectHeaderImportLines(const std::vector<std::string> &lines);
// The package line of a source's header, or empty text.
std::string findPackageLine(const std::vector<std::string> &lines);

// Writes the template source of a generic class declared in another source
// (its package and import lines, the unit it belongs to and the class block);
// empty when the source cannot be read, declares no such class, or the file
// cannot be published. A class nested in others is found through the names
// of the classes around it, outermost first, as the source writes them.
std::filesystem::path generateTemplateSource(const std::string &declaringSourcePath,
                                             const std::string &simpleClassName,
                                             const std::vector<std::string> &enclosing = {});

// canonical template path + "::" + base, then "::" + name + ":v" or ":s" per parameter.
std::string templateOccurrenceKey(const std::string &templatePath, const std::string &baseClassName,
                                  const std::vector<GenericParamSpec> &parameters);
// The template's parameter uses and self references, cached per thread by stamp.
const std::vector<TemplateOccurrence> &templateOccurrences(const std::string &templatePath,
                                                           const std::string &baseClassName,
                                                           const std::vector<GenericParamSpec> &parameters,
                                                           const std::vector<std::string> &lines,
                                                           const std::string &text);
// A place where a generic class of a unit names an instance of a generic
// class of the same unit (by its simple name) whose arguments hold the
// naming class's parameters more deeply, in a way that comes back to them:
// Box<Box<T>> in Box<T>, Pair<Pair<A, B>, String> beside Pair<B, A> in
// Pair<A, B>, or Pong<Ping<T>> in Ping<T> with Ping<Pong<U>> in Pong<U>.
// Each instance then names a deeper one, without end.
struct GrowingInstanceSite {
  std::size_t line = 0;
  std::int32_t column = 0; // of the class's name, from 1
  std::string named;
  std::string written; // the instance as the unit writes it ("Pair<Pair<A, B>, String>")
  std::string grows;   // the simple name of its deepest argument's class ("Pair")
  std::string in;      // the class whose block holds it
};
// The growing places of the unit's text (lines as indices); classes with a
// variadic parameter and methods with generic parameters of their own take
// no part. Kept per text.
std::vector<GrowingInstanceSite> endlesslyGrowingInstanceSites(const std::string &unitPath,
                                                               const std::vector<std::string> &lines,
                                                               const std::string &text);
// The class block of the template rewritten for one instance.
std::vector<std::string> rewriteInstanceBody(const std::vector<std::string> &lines, const std::string &text,
                                             const std::string &templatePath, const std::string &templateUnit,
                                             const std::string &instanceName, const std::string &baseClassName,
                                             const std::vector<GenericParamSpec> &parameters,
                                             const std::vector<std::string> &arguments,
                                             const std::shared_ptr<Context> &context);
// The instance name (with array suffixes) of a generic supertype text,
// generating its source when needed; the normalised text when it cannot or
// need not be instantiated.
std::string instantiateGenericSupertype(const std::string &typeText, const std::shared_ptr<Context> &context,
                                        const std::shared_ptr<Token> &token);

// The generator: writes the instance source (nothing when the same text is
// there). Exceptions for a missing template and a failed publication; false
// when a header value would hold a line break. The base it records is the
// qualified base given, else package + "." + base class name.
bool generateGenericInstanceUncoordinated(const std::string &instanceName, const std::string &baseClassName,
                                          const std::string &package, const std::string &templatePath,
                                          const std::string &requestingSourcePath,
                                          const std::vector<GenericParamSpec> &parameters,
                                          const std::vector<std::string> &arguments, const std::string &outputPath,
                                          const std::string &qualifiedBaseName = {});
// The generator run through genericInstanceGenerationFlight.
bool generateGenericInstance(const std::string &instanceName, const std::string &baseClassName,
                             const std::string &package, const std::string &templatePath,
                             const std::string &requestingSourcePath, const std::vector<GenericParamSpec> &parameters,
                             const std::vector<std::string> &arguments, const std::string &outputPath);

// One instance to name and make: the generic class, its template and
// parameters, the canonical arguments and the kept requesting unit before
// its clearing rules.
struct InstanceRequest {
  std::string qualifiedBase;
  std::string simpleName;
  std::string package;
  std::string templatePath;
  std::vector<GenericParamSpec> parameters;
  std::vector<std::string> arguments;
  std::string keptUnit;
};

// The instance's name and file, reused when current or generated, then
// registered (instance source, class source path, use, registry record).
// False when the generator answered false; output names the file either way.
bool materializeGenericInstance(const InstanceRequest &request, std::string &instanceName, std::string &output);

} // namespace zolv::compiler
