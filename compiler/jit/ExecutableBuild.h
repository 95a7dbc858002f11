// The pieces of Compiler::buildExecutable (ExecutableBuild.cpp) that tests
// reach: the link list of a build with its overlap rule, the places of the
// core library and its link flags, the default output and the bootstrap.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {

// The working state of one build.
struct ExecutableLinkSet {
  std::unordered_set<std::string> linkedObjects;     // canonical paths taken or left out as complete duplicates
  std::unordered_set<std::string> linkedDefinitions; // every defined symbol of the objects taken
  std::unordered_set<std::string> strongDefinitions; // those not weak or COMDAT where they came from
  std::vector<std::string> *linkObjects = nullptr;   // the objects to link, in the order taken
};

// Takes the object into the link, or leaves out a second copy of a unit
// already linked; throws "Native object partially overlaps an already linked
// compile unit: ..." when it redefines a strong symbol beside new ones.
void addObjectToExecutableLink(ExecutableLinkSet &linkSet, const std::string &objectPath);
// SourceManager's canonical path of a non-empty text; "" stays "".
std::string canonicalPathOrCopy(const std::string &text);
// <library root>/native/libzolvcore.a, else the one in lib/native beside the
// running tool's bin folder; throws when neither exists.
std::filesystem::path findNativeCoreLibrary();
// zolv-standalone-link-flags.txt, looked for as the core library is; empty
// when it does not exist.
std::filesystem::path findStandaloneLinkFlagsFile();
// The current directory joined with the source's file name without its extension.
std::filesystem::path defaultExecutableOutputPath(const std::filesystem::path &sourcePath);
// The C++ source of the executable's main. `programFileKey` is the file key
// of the script (the key its private classes are registered under), which
// the executable's look-ups of a class by name try first, as zolvw's do.
std::string executableBootstrapText(const std::vector<std::string> &registrationFunctions,
                                    const std::string &entryName, const std::string &programFileKey);

// A generic instance the program's objects name, as the class loader
// describes it while the executable is built: the runtime asks for its base
// and arguments (an array's element type, for one), which a program without
// the compiler cannot work out.
struct GenericInstanceRecord {
  std::string name;
  std::string base;
  std::vector<std::string> arguments;
};
// The names in the objects' bytes that look like generic instances (runs of
// name characters holding "__T_", symbols of members left out), each once.
std::vector<std::string> genericInstanceNamesInObject(const std::string &bytes);
// The bootstrap's lines that hand the records to the core library before
// main (nothing for no records).
std::string executableGenericInstancesText(const std::vector<GenericInstanceRecord> &records);

} // namespace zolv::compiler
