// Compiler::buildExecutable: one Zolv source to a standalone native
// executable. The unit is compiled (or its cached object reused), the objects
// of the units it depends on are gathered through the dependency loader,
// driven to build a link list instead of loading into a JIT, a bootstrap
// source holding the executable's main is written, and the native builder
// compiles and links it all in a private staging directory that is removed
// at the end, after a failure too.
#include "compiler/jit/Compiler.h"
#include "compiler/jit/CachedObjects.h"

#include "compiler/base/Settings.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/sources/LookupTypeNames.h"
#include "compiler/jit/DependencyLoading.h"
#include "compiler/jit/ExecutableBuild.h"
#include "compiler/jit/ExecutableSymbolTable.h"
#include "compiler/jit/NativeExecutableBuilder.h"
#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/jit/UnitNaming.h"
#include "compiler/sources/FilePrivateTypes.h"
#include "compiler/sources/SourceManager.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/ProgramRun.h"

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace executable_build_detail {

// Removes the staging directory and everything in it when the build ends;
// every error is ignored.
class TemporaryDirectoryGuard {
public:
  explicit TemporaryDirectoryGuard(fs::path directory) : directory_(std::move(directory)) {}
  TemporaryDirectoryGuard(const TemporaryDirectoryGuard &) = delete;
  TemporaryDirectoryGuard &operator=(const TemporaryDirectoryGuard &) = delete;
  ~TemporaryDirectoryGuard() {
    if (directory_.empty()) return;
    std::error_code error;
    platform::removeTree(directory_, error);
  }

private:
  fs::path directory_;
};

bool isExistingSourceFile(const fs::path &path) {
  return !path.empty() && SourceManager::instance().statusOf(path).isRegularFile;
}

bool isExistingFileFollowingLinks(const fs::path &path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

constexpr std::string_view stagingPrefix = "zolv-executable-";

// A new private directory (mode 0700) in the system's temporary
// directory, or in the current one when there is none; its name carries the
// process id, so that a later build can tell a folder left by a killed one.
fs::path createStagingDirectory() {
  std::error_code error;
  fs::path parent = fs::temp_directory_path(error);
  if (error || parent.empty()) parent = fs::current_path();
  platform::removeFoldersOfEndedProcesses(parent, stagingPrefix);
  fs::path staging = platform::createUniqueDirectory(
      parent, std::string(stagingPrefix) + std::to_string(platform::processId()) + "-", error);
  if (error) throw std::runtime_error("Unable to create temporary executable build directory: " + error.message());
  return staging;
}

} // namespace executable_build_detail

std::string canonicalPathOrCopy(const std::string &text) {
  if (text.empty()) return text;
  return SourceManager::instance().canonicalPath(text);
}

void addObjectToExecutableLink(ExecutableLinkSet &linkSet, const std::string &objectPath) {
  const std::string key = canonicalPathOrCopy(objectPath);
  if (key.empty() || linkSet.linkedObjects.contains(key)) return;
  const auto inspection = ObjectArtifactStore::inspect(key);
  if (!inspection) return;
  const std::unordered_set<std::string> duplicable(inspection->duplicableSymbols.begin(),
                                                   inspection->duplicableSymbols.end());
  bool hasNewDefinition = false;
  std::vector<std::string> conflicts;
  for (const std::string &symbol : inspection->definedSymbols) {
    if (!linkSet.linkedDefinitions.contains(symbol)) hasNewDefinition = true;
    if (!duplicable.contains(symbol) && linkSet.strongDefinitions.contains(symbol)) conflicts.push_back(symbol);
  }
  if (!conflicts.empty()) {
    if (hasNewDefinition) {
      throw std::runtime_error("Native object partially overlaps an already linked compile unit: " + key +
                               " (duplicate symbol " + conflicts.front() + ")");
    }
    // A second copy of a unit already linked.
    linkSet.linkedObjects.insert(key);
    return;
  }
  linkSet.linkedObjects.insert(key);
  for (const std::string &symbol : inspection->definedSymbols) {
    linkSet.linkedDefinitions.insert(symbol);
    if (!duplicable.contains(symbol)) linkSet.strongDefinitions.insert(symbol);
  }
  linkSet.linkObjects->push_back(key);
}

namespace executable_build_detail {

// A C++ string literal of the text (defined below).
std::string cppStringLiteral(const std::string &text);

// The first existing file of that name in the folders that may hold the
// native core: the standard library's "native" folder, then the "lib/native"
// folder beside the running tool's "bin" folder. A tool run from its build
// folder (build/bin/zolvw) reads the library from the source tree, whose
// lib/ holds no native folder: the build writes the core into its own lib/.
fs::path findNativeFile(std::string_view name) {
  std::vector<fs::path> folders;
  if (const std::string root = settings().standardLibraryRoot(); !root.empty()) {
    folders.push_back(fs::path(root) / "native");
  }
  if (const std::string tool = settings().executablePath(); !tool.empty()) {
    folders.push_back(fs::path(tool).parent_path().parent_path() / "lib" / "native");
  }
  for (const fs::path &folder : folders) {
    const fs::path candidate = folder / name;
    if (isExistingFileFollowingLinks(candidate)) return candidate;
  }
  return {};
}

} // namespace executable_build_detail

fs::path findNativeCoreLibrary() {
  fs::path found = executable_build_detail::findNativeFile("libzolvcore.a");
  if (found.empty()) throw std::runtime_error("Unable to find libzolvcore; rebuild/install Zolv before using -x");
  return found;
}

fs::path findStandaloneLinkFlagsFile() {
  return executable_build_detail::findNativeFile("zolv-standalone-link-flags.txt");
}

fs::path defaultExecutableOutputPath(const fs::path &sourcePath) {
  return fs::current_path() / sourcePath.filename().replace_extension();
}

std::string executableBootstrapText(const std::vector<std::string> &registrationFunctions,
                                    const std::string &entryName, const std::string &programFileKey) {
  std::string text;
  text += "#include <iostream>\n";
  text += "#include <string>\n";
  text += "#include <string_view>\n";
  text += "#include <vector>\n";
  text += "namespace zolv { namespace compiler { class Runtime { public: static Runtime & getInstance(); void "
          "setApplicationArguments(const std::vector<std::string> & args); }; } }\n";
  text += "extern \"C\" int Zolv_hasPendingError();\n";
  text += "extern \"C\" const char * Zolv_lastErrorTypeName();\n";
  text += "extern \"C\" const char * Zolv_lastErrorMessage();\n";
  text += "extern \"C\" const char * Zolv_lastErrorStackTrace();\n";
  text += "extern \"C\" void Zolv_clearLastErrorState();\n";
  text += "extern \"C\" void Zolv_gcInitialize();\n";
  text += "extern \"C\" const char " + std::string(programSymbolTableName) + "[];\n";
  text += "extern \"C\" const long long " + std::string(programSymbolCountName) + ";\n";
  text += "extern \"C\" void zolv_standalone_register_program_symbols(const void * table, long long count);\n";
  text += "extern \"C\" void zolv_standalone_set_program_file_key(const char * key);\n";
  text += "namespace zolv { namespace runtime { void joinUserThreadsAtShutdown(); int finishRun(int exitCode); "
          "std::string_view withoutFileKey(std::string_view name); } }\n";
  for (const std::string &name : registrationFunctions) text += "extern \"C\" void " + name + "();\n";
  text += "extern \"C\" int " + entryName + "();\n";
  text += "using ZolvRegistrationFn = void (*)();\n";
  text += "static ZolvRegistrationFn zolv_registration_functions[] = {\n";
  for (const std::string &name : registrationFunctions) text += "  &" + name + ",\n";
  text += "  nullptr\n";
  text += "};\n";
  text += "int main(int argc, char ** argv) {\n";
  text += "  Zolv_gcInitialize();\n";
  text += "  zolv_standalone_register_program_symbols(" + std::string(programSymbolTableName) + ", " +
          std::string(programSymbolCountName) + ");\n";
  text += "  zolv_standalone_set_program_file_key(" + executable_build_detail::cppStringLiteral(programFileKey) + ");\n";
  text += "  std::vector<std::string> args;\n";
  text += "  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : \"\");\n";
  text += "  zolv::compiler::Runtime::getInstance().setApplicationArguments(args);\n";
  text += "  for (ZolvRegistrationFn * registration = zolv_registration_functions; *registration != nullptr; "
          "++registration) {\n";
  text += "    (*registration)();\n";
  text += "  }\n";
  text += "  int code = " + entryName + "();\n";
  // Threads the program left running end before it does, as under zolvw.
  text += "  zolv::runtime::joinUserThreadsAtShutdown();\n";
  text += "  if (Zolv_hasPendingError()) {\n";
  text += "    const char * type = Zolv_lastErrorTypeName();\n";
  text += "    const char * msg = Zolv_lastErrorMessage();\n";
  text += "    const char * stack = Zolv_lastErrorStackTrace();\n";
  // A class of the script is named as the program wrote it, as zolvw names it.
  text += "    std::cerr << \"Exception in thread \\\"main\\\" \" << (type ? zolv::runtime::withoutFileKey(type) : "
          "std::string_view(\"Exception\"));\n";
  text += "    if (msg && *msg) std::cerr << \": \" << msg;\n";
  text += "    std::cerr << \"\\n\";\n";
  // The trace's own final line feed ends it; a second would print an empty line.
  text += "    if (stack && *stack) std::cerr << stack << (std::string(stack).back() == '\\n' ? \"\" : \"\\n\");\n";
  text += "    const bool interrupted = type != nullptr && std::string(type) == \"InterruptedError\";\n";
  text += "    Zolv_clearLastErrorState();\n";
  text += "    if (interrupted) return zolv::runtime::finishRun(130);\n";
  text += "    return zolv::runtime::finishRun(code == 0 ? 1 : code);\n";
  text += "  }\n";
  text += "  return zolv::runtime::finishRun(code);\n";
  text += "}\n";
  return text;
}

std::vector<std::string> genericInstanceNamesInObject(const std::string &bytes) {
  const auto isNameCharacter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '$';
  };
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  std::size_t position = 0;
  while (position < bytes.size()) {
    if (!isNameCharacter(bytes[position])) {
      ++position;
      continue;
    }
    std::size_t end = position;
    while (end < bytes.size() && isNameCharacter(bytes[end])) ++end;
    std::string token = bytes.substr(position, end - position);
    position = end;
    if (token.find("__T_") == std::string::npos || token.starts_with("__zolv") || !isGenericInstanceName(token)) {
      continue;
    }
    if (seen.insert(token).second) names.push_back(std::move(token));
  }
  return names;
}

namespace executable_build_detail {

// A C++ string literal of the text.
std::string cppStringLiteral(const std::string &text) {
  std::string literal = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      literal += '\\';
      literal += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      const char digits[] = {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                             static_cast<char>('0' + (byte & 7))};
      literal.append(digits, sizeof digits);
    } else {
      literal += c;
    }
  }
  return literal + "\"";
}

} // namespace executable_build_detail

std::string executableGenericInstancesText(const std::vector<GenericInstanceRecord> &records) {
  if (records.empty()) return "";
  using executable_build_detail::cppStringLiteral;
  std::string text = "extern \"C\" void zolv_standalone_register_generic_instance(const char * name, const char * "
                     "base, const char * arguments);\n";
  text += "static const bool zolv_generic_instances_registered = (\n";
  for (const GenericInstanceRecord &record : records) {
    std::string arguments;
    for (const std::string &argument : record.arguments) {
      if (!arguments.empty()) arguments += '\n';
      arguments += argument;
    }
    text += "  zolv_standalone_register_generic_instance(" + cppStringLiteral(record.name) + ", " +
            cppStringLiteral(record.base) + ", " + cppStringLiteral(arguments) + "),\n";
  }
  text += "  true);\n";
  return text;
}

void Compiler::buildExecutable(const std::string &source, const std::string &output, bool rebuild, bool keepSymbols) {
  using namespace executable_build_detail;
  SourceManager &sources = SourceManager::instance();
  // 1-4. The source: a .zv file that exists.
  if (source.empty()) throw std::runtime_error("No input file provided for executable generation");
  const fs::path given(source);
  fs::path sourcePath = sources.canonicalPathOf(given);
  if (sourcePath.empty()) sourcePath = given;
  if (sourcePath.extension() != fs::path(".zv")) {
    throw std::runtime_error("Executable generation expects a .zv source file: " + source);
  }
  if (!isExistingSourceFile(sourcePath)) throw std::runtime_error("Source file does not exist: " + sourcePath.string());

  // 5-6. The unit compiled into the cache (or its current object), not run.
  Compiler unit(sourcePath.string(), nullptr, rebuild, false, true);
  if (unit.objectPath.empty()) throw std::runtime_error("Executable generation cannot use in-memory eval/REPL compile units");

  // 7-9. The dependencies' objects, each after what it requires, then the unit's.
  const std::string unitKey = canonicalPathOrCopy(sourcePath.string());
  const auto required = requiredSourcesOfObject(unit.objectPath);
  const std::vector<std::string> dependencies(required->begin(), required->end());
  std::vector<std::string> linkObjects;
  ExecutableLinkSet linkSet;
  linkSet.linkObjects = &linkObjects;
  // A program whose dependency does not compile leaves no object of its own.
  try {
    compileAndLoadDependencies(
        unitKey, dependencies,
        [&linkSet](const std::string &object) { return linkSet.linkedObjects.contains(canonicalPathOrCopy(object)); },
        [](const std::string &object) { return executable_build_detail::isExistingSourceFile(object); },
        [&linkSet](const std::string &object) { addObjectToExecutableLink(linkSet, object); }, unit.context,
        DependencyLoadMode::Transitive, ObjectPathPredicate());
  } catch (...) {
    dropCachedObject(unit.objectPath);
    throw;
  }
  addObjectToExecutableLink(linkSet, unit.objectPath);
  if (linkObjects.empty()) throw std::runtime_error("No object file produced for executable generation");

  // The registration functions of the dependencies, each once, in link
  // order. The unit's entry registers the unit's own types itself.
  const std::string unitObjectKey = canonicalPathOrCopy(unit.objectPath);
  std::vector<std::string> registrations;
  std::unordered_set<std::string> registered;
  for (const std::string &object : linkObjects) {
    if (object == unitObjectKey) continue;
    const auto inspection = ObjectArtifactStore::inspect(object);
    if (!inspection) continue;
    for (const std::string &name : inspection->registrationFunctions) {
      if (registered.insert(name).second) registrations.push_back(name);
    }
  }

  // The generic instances the objects name, described while the class
  // loader still knows them.
  std::vector<GenericInstanceRecord> genericInstances;
  for (const std::string &object : linkObjects) {
    std::ifstream in(object, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string &name : genericInstanceNamesInObject(bytes)) {
      GenericInstanceRecord record;
      record.name = name;
      if (!ClassLoader::genericInstanceBaseName(name, record.base) ||
          !ClassLoader::genericInstanceArguments(name, record.arguments)) {
        continue;
      }
      genericInstances.push_back(std::move(record));
    }
  }

  // The output path, its folder created.
  fs::path outputPath = output.empty() ? defaultExecutableOutputPath(sourcePath) : fs::path(output);
  if (!outputPath.is_absolute()) outputPath = fs::current_path() / outputPath;
  outputPath = outputPath.lexically_normal();
  if (outputPath.has_parent_path()) {
    std::error_code error;
    fs::create_directories(outputPath.parent_path(), error);
    if (error) throw std::runtime_error("Unable to create executable output directory: " + error.message());
  }

  // The core library and its link flags.
  const fs::path coreLibrary = findNativeCoreLibrary();
  const fs::path linkFlagsFile = findStandaloneLinkFlagsFile();
  if (linkFlagsFile.empty()) {
    throw std::runtime_error("Unable to find native standalone link metadata; rebuild/install Zolv before using -x");
  }

  // 14-16. The staging directory and the bootstrap in it.
  const fs::path staging = createStagingDirectory();
  const TemporaryDirectoryGuard guard(staging);
  const fs::path bootstrapPath = staging / "zolv_executable_bootstrap.cpp";
  const std::string entryName = entrySymbolName(sourcePath.string());
  {
    std::ofstream out(bootstrapPath, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Unable to write executable bootstrap: " + bootstrapPath.string());
    const std::string stem = declaringFileStem(sourcePath.string());
    out << executableBootstrapText(registrations, entryName, stem.empty() ? std::string() : encodeFileKey(stem))
        << executableGenericInstancesText(genericInstances);
  }

  // The program's functions by name, for what the runtime looks up so.
  std::vector<std::string> functions;
  for (const std::string &object : linkObjects) {
    for (std::string &name : definedFunctionSymbols(object)) functions.push_back(std::move(name));
  }
  const fs::path symbolTable = staging / "zolv_program_symbols.o";
  writeProgramSymbolTableObject(functions, symbolTable);

  // Compile and link.
  NativeExecutableRequest request;
  request.bootstrapSource = bootstrapPath;
  for (const std::string &object : linkObjects) request.objectFiles.emplace_back(object);
  request.objectFiles.push_back(symbolTable);
  request.nativeCoreLibrary = coreLibrary;
  request.nativeLinkFlagsFile = linkFlagsFile;
  request.outputExecutable = outputPath;
  request.temporaryDirectory = staging;
  request.keepSymbols = keepSymbols;
  request.programEntrySymbols = registrations;
  request.programEntrySymbols.push_back(entryName);
  request.programEntrySymbols.push_back(programSymbolTableName);
  request.programEntrySymbols.push_back(programSymbolCountName);
  buildNativeExecutable(request);

  std::cout << "[zolv] executable written: " << outputPath.string() << "\n" << std::flush;
}

} // namespace zolv::compiler
