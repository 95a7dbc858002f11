/*
 * Recovers how a generated instance source came about: its template, its parameters and arguments,
 * and whether the current generator version wrote it. The directive readers scan the comment lines
 * at the top of the text and stop at the first line of code. The reader of a whole instance tries
 * its sources in a fixed order: arguments in the header, then metadata records, then the mangled
 * class name together with the template's own header. Arguments from the first two are qualified
 * before they are handed out, while those decoded from the name stay in mangled form. Version
 * answers for files on disk are cached in the loader state.
 */
#include "compiler/sources/GenericInstanceHeaders.h"

#include "compiler/context/Context.h"
#include "compiler/sources/ClassHeaders.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/ClassSourceLookup.h"
#include "compiler/sources/GenericInstanceNaming.h"
#include "compiler/sources/MetadataImport.h"
#include "compiler/sources/ObjectMetadata.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceLineClassifiers.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/sources/SourcePathServices.h"
#include "compiler/sources/SourceUnits.h"
#include "compiler/base/Settings.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace instance_header_detail {

// The value of the directive in the header of the text: blank, package and
// import lines and other comments are passed; any other line ends the scan.
template <class Lines>
std::string directiveValue(const Lines &lines, std::string_view directive) {
  // The first match wins. Lines are trimmed before the test and the directives passed in end in a
  // blank, so a directive written without a value does not match and is passed over like any other
  // comment.
  for (const std::string_view raw : lines) {
    const std::string_view line = trimScanWhitespace(raw);
    if (line.empty() || line.starts_with("package ") || line.starts_with("import ")) continue;
    if (line.starts_with(directive)) return std::string(trimScanWhitespace(line.substr(directive.size())));
    if (line.front() != '#') break;
  }
  return {};
}

// Contents that cannot be had and a directive that is absent both give an empty string. The value
// is copied out, so it does not depend on the contents, which are held only for the scan.
std::string sourceDirective(const fs::path &path, std::string_view directive) {
  const std::shared_ptr<const SourceContents> contents = sourceContentsOf(path);
  return contents ? directiveValue(contents->lines, directive) : std::string();
}

} // namespace instance_header_detail

namespace ihd = instance_header_detail;

// Where native() is a std::string, as on POSIX, this picks the text overload and does not call
// itself.
std::string readGenericBaseHeader(const fs::path &sourcePath) { return readGenericBaseHeader(sourcePath.native()); }

std::string readGenericBaseHeader(const std::string &sourcePath) {
  // sourceContentsOf for the text: in memory, else the source manager's.
  if (sourcePath.empty()) return {};
  // The in-memory lookup comes first, so a registered text hides whatever the disk holds under the
  // same path.
  std::shared_ptr<const SourceContents> contents = findInMemorySource(sourcePath);
  if (!contents) contents = SourceManager::instance().readContents(sourcePath);
  std::string base = contents ? ihd::directiveValue(contents->lines, "# @zolv-generic-base ") : std::string();
  // For "app.util.Box" the last dot is at 8, so nine characters go and "Box" stays. A name without
  // a dot is left whole.
  if (const std::size_t dot = base.rfind('.'); dot != std::string::npos) base.erase(0, dot + 1);
  return base;
}

std::string readGenericCallerSourceUnit(const fs::path &sourcePath) {
  return ihd::sourceDirective(sourcePath, "# @zolv-generic-caller-source-unit ");
}

std::string readGenericTemplateSourceUnit(const fs::path &sourcePath) {
  return ihd::sourceDirective(sourcePath, "# @zolv-generic-source-unit ");
}

bool readGenericSourceVersion(std::string_view sourceText) {
  std::vector<std::string_view> lines;
  // The bound is inclusive so that a text ending in a newline yields a last empty line: for "a\n"
  // the final start is 2, equal to the size. The loop then ends through the break. The pieces are
  // views into sourceText, not copies.
  for (std::size_t start = 0; start <= sourceText.size();) {
    const std::size_t end = sourceText.find('\n', start);
    lines.push_back(sourceText.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const std::string value = ihd::directiveValue(lines, "# @zolv-generic-version ");
  if (value.empty()) return false;
  // As std::stoi reads it: leading blanks and a sign, trailing text ignored.
  errno = 0;
  char *end = nullptr;
  // strtol reports overflow only through errno and never resets it, hence the clearing before the
  // call. "72 x" reads as 72, while "x72" leaves end at the start of the text and counts as no
  // version.
  const long number = std::strtol(value.c_str(), &end, 10);
  if (end == value.c_str() || errno == ERANGE || number < INT32_MIN || number > INT32_MAX) return false;
  return number == kGenericSourceGeneratorVersion;
}

bool isGeneratedSourceVersionCurrent(const fs::path &path) {
  // A key; an in-memory text is read each time.
  const std::string key = canonicalSourcePath(path);
  if (key.empty()) return false;
  std::string text;
  // This answer bypasses the cache, whose entries are checked against a file's write time.
  if (readInMemorySource(key, text)) return readGenericSourceVersion(text);
  // An unchanged file answers from the cache.
  const SourceManager::StatusSnapshot status = sourceFileStatus(path);
  std::int64_t time = 0;
  // The time is taken before the text is read. If the file is rewritten in between, the answer is
  // stored under the older time, and a later call that sees the new time reads again.
  if (!status.exists || !status.isRegularFile || !sourceLastWriteTime(path, time)) return false;
  LoaderMap<GeneratedSourceVersion> &cache = classLoaderState().generatedSourceVersionCache;
  if (const auto hit = cache.find(key); hit != cache.end() && hit->second.writeTime == time) return hit->second.current;
  // Read and remembered.
  const std::shared_ptr<const SourceContents> contents = SourceManager::instance().readContentsAtPath(path);
  // A failed read is not remembered, so the next call tries again.
  if (!contents) return false;
  const bool current = readGenericSourceVersion(contents->text);
  cache[key] = GeneratedSourceVersion{time, current};
  return current;
}

namespace instance_header_detail {

// The directives of a generated source's header, up to its first line of code.
struct HeaderValues {
  std::string package;
  // Kept as written, package included, unlike the result of readGenericBaseHeader.
  std::string base;
  std::string caller;
  std::vector<std::string> params;
  // In header order, one entry for each directive line with a value, and not yet qualified.
  std::vector<std::string> args;
};

// Collects the directives in one pass. A repeated package, base or caller line replaces the
// earlier value, while parameter and argument lines add up. Contents that cannot be had leave all
// values empty.
HeaderValues readHeaderValues(const fs::path &path) {
  HeaderValues values;
  const std::shared_ptr<const SourceContents> contents = sourceContentsOf(path);
  if (!contents) return values;
  auto rest = [](std::string_view line, std::string_view directive) {
    return std::string(trimScanWhitespace(line.substr(directive.size())));
  };
  for (const std::string_view raw : contents->lines) {
    const std::string_view line = trimScanWhitespace(raw);
    if (line.empty() || line.starts_with("import ")) continue;
    if (line.starts_with("package ")) {
      values.package = rest(line, "package ");
    } else if (line.starts_with("# @zolv-generic-base ")) {
      values.base = rest(line, "# @zolv-generic-base ");
    } else if (line.starts_with("# @zolv-generic-caller-source-unit ")) {
      values.caller = rest(line, "# @zolv-generic-caller-source-unit ");
    } else if (line.starts_with("# @zolv-generic-param ")) {
      if (std::string value = rest(line, "# @zolv-generic-param "); !value.empty()) values.params.push_back(value);
    } else if (line.starts_with("# @zolv-generic-arg ")) {
      if (std::string value = rest(line, "# @zolv-generic-arg "); !value.empty()) values.args.push_back(value);
    } else if (line.front() != '#') {
      break;
    }
  }
  return values;
}

// A "CGI" record of the instance: at least four fields, the first decoding to its name.
bool describesInstance(const MetadataRecord &record, const std::string &instanceName) {
  // The test for four fields is what lets fillFromInstanceRecord index fields 1 to 3 without
  // checking.
  return record.tag == "CGI" && record.fields.size() >= 4 && decodeHexField(record.fields[0]) == instanceName;
}

// Base, parameters and arguments from an instance record; the arguments are
// qualified in a scope of the source with the recorded package and imports.
bool fillFromInstanceRecord(const MetadataRecord &record, const std::string &package,
                            const std::vector<std::string> &imports, const std::string &sourcePath,
                            const std::shared_ptr<Context> &context, const std::string &callerUnit, std::string &base,
                            std::vector<std::string> &params, std::vector<std::string> &args) {
  base = decodeHexField(record.fields[1]);
  params = parseMetadataNameList(record.fields[2]);
  // The recorded package and imports are set on a new scope over the given context, so the setters
  // are not called on the caller's own Context.
  auto scope = std::make_shared<Context>(context);
  scope->setSourcePath(sourcePath);
  if (!package.empty()) scope->setPackageName(package);
  for (const std::string &imported : imports) {
    if (!imported.empty()) scope->addImportedPackage(imported);
  }
  for (const std::string &argument : parseMetadataNameList(record.fields[3])) {
    // Arguments are appended, so the list must be empty on entry; readGenericInstanceHeader clears
    // it first.
    args.push_back(qualifyGeneratedTypeText(argument, scope, callerUnit, {}));
  }
  // An empty base makes the result false although params and args may already be filled.
  return !base.empty();
}

// With no base directive, package "app" and prefix "Box" give "app.Box"; without a package the
// prefix stands alone.
std::string baseFor(const HeaderValues &values, const std::string &prefix) {
  if (!values.base.empty()) return values.base;
  return values.package.empty() ? prefix : values.package + "." + prefix;
}

} // namespace instance_header_detail

// A true result does not promise arguments: when no class file or no declared generic parameter is
// found, args stays empty. After false the outputs may be partly filled, so they mean something
// only after true.
bool readGenericInstanceHeader(const std::string &instanceName, const std::string &sourcePath,
                               const std::shared_ptr<Context> &context, std::string &base,
                               std::vector<std::string> &params, std::vector<std::string> &args) {
  // The header's directives.
  base.clear();
  params.clear();
  args.clear();
  if (sourcePath.empty()) return false;
  const std::string callerUnit = readGenericCallerSourceUnit(sourcePath);
  const ihd::HeaderValues values = ihd::readHeaderValues(sourcePath);
  const std::size_t marker = instanceName.find("__T_");
  // For "Box__T_Int__ab12" the marker is at 3 and the prefix is "Box".
  const std::string prefix = marker == std::string::npos ? std::string() : instanceName.substr(0, marker);
  // Needs base and params to be set before the call. Parameter names missing from the header are
  // taken from the template's class file, looked up by the full base first and by the bare prefix
  // second.
  auto finishFromHeader = [&]() {
    const std::string unit = values.caller.empty() ? callerUnit : ClassLoader::sourceUnitOf(values.caller);
    for (const std::string &argument : values.args) args.push_back(qualifyGeneratedTypeText(argument, context, unit, {}));
    if (params.empty()) {
      fs::path file = classFileFor(base, context);
      if (file.empty()) file = classFileFor(prefix, context);
      std::unordered_map<std::string, std::string> defaults;
      if (!file.empty()) params = classHeaderParameterNames(file, prefix, defaults);
    }
    return true;
  };
  // Arguments in the header.
  if (!values.args.empty() && marker != std::string::npos) {
    base = ihd::baseFor(values, prefix);
    params = values.params;
    return finishFromHeader();
  }
  // The object metadata's instance record.
  if (const ObjectMetadata *metadata = readObjectMetadata(sourcePath)) {
    for (const MetadataRecord &record : metadata->records) {
      if (!ihd::describesInstance(record, instanceName)) continue;
      // The first matching record decides. If its base is empty, the result is false and no later
      // source is tried.
      return ihd::fillFromInstanceRecord(record, metadata->packageName, metadata->imports, sourcePath, context,
                                         callerUnit, base, params, args);
    }
  }
  // The cached object's metadata section read as it stands, without the
  // currency checks: the package and imports recorded before the instance's line.
  const std::string objectPath = settings().objectPathForSource(sourcePath);
  std::error_code error;
  // The error_code overload reports a file system failure as false instead of throwing.
  if (!objectPath.empty() && fs::is_regular_file(objectPath, error)) {
    ObjectMetadata section;
    if (parseObjectMetadataText(objectMetadataText(objectPath), section)) {
      std::string package;
      std::vector<std::string> imports;
      // Record order matters here: the package is the latest one seen before the instance's
      // record, and the imports are those gathered up to it.
      for (const MetadataRecord &record : section.records) {
        if (record.tag == "PKG" && !record.fields.empty()) package = decodeHexField(record.fields.front());
        if (record.tag == "IMP" && !record.fields.empty()) imports.push_back(decodeHexField(record.fields.front()));
        if (ihd::describesInstance(record, instanceName)) {
          return ihd::fillFromInstanceRecord(record, package, imports, sourcePath, context, callerUnit, base, params,
                                             args);
        }
      }
    }
  }
  // The name and the class's header.
  if (instanceName.size() < 4 || marker == std::string::npos) return false;
  base = ihd::baseFor(values, prefix);
  if (!values.params.empty()) params = values.params;
  if (!values.args.empty()) return finishFromHeader();
  fs::path file = classFileFor(base, context);
  if (file.empty()) file = classFileFor(prefix, context);
  if (file.empty()) return true;
  std::unordered_map<std::string, std::string> defaults;
  const std::vector<GenericParamSpec> declared = readClassGenericParameters(file, prefix, defaults);
  if (declared.empty()) return true;
  for (const GenericParamSpec &parameter : declared) {
    // A variadic parameter can stand for several arguments, so the number of declared parameters
    // cannot check the split of the name.
    if (parameter.variadic) return false;
  }
  // For "Pair__T_Int_String__ab12" and two declared parameters this yields "Int" and "String".
  return decodeInstanceArguments(instanceName, declared.size(), args);
}

} // namespace zolv::compiler
