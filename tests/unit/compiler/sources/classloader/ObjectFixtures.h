// Cached objects for the class-loader tests: metadata texts written record by
// record in the object format ("ZOLV_META_V2", tab-separated hex fields), and
// real ELF objects carrying them in ".zolv.meta" sections, made with the
// LLVM assembler and object copier and put where the Runtime looks for a
// source's object.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/jit/ObjectSeal.h"
#include "compiler/sources/SourcePathServices.h"
#include "driver/Runtime.h"
#include "tests/unit/compiler/sources/SourcesTestSupport.h"

namespace zolv::compiler::testing {

// Lower-case hex, two digits a byte.
inline std::string hexText(std::string_view text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// One parameter of a parameter list: name, type, positional variadic,
// default tokens (already a token-list text), flags, named variadic, mode.
struct MetaParameter {
  std::string name;
  std::string type;
  std::string rest = "0::0:0:0";  // variadic, default, flags, named variadic, mode
};

// A parameter-list field (hex of the '|'-joined, ':'-separated entries).
inline std::string parameterField(std::initializer_list<MetaParameter> parameters) {
  std::string list;
  for (const MetaParameter &parameter : parameters) {
    if (!list.empty()) list += '|';
    list += hexText(parameter.name) + ":" + hexText(parameter.type) + ":" + parameter.rest;
  }
  return hexText(list);
}

// A string-list field.
inline std::string stringListField(std::initializer_list<std::string_view> items) {
  std::string list;
  bool first = true;
  for (const std::string_view item : items) {
    if (!first) list += '|';
    first = false;
    list += hexText(item);
  }
  return hexText(list);
}

// A metadata text, magic line first; fields are given as they are written.
class MetaText {
public:
  MetaText &record(std::string_view tag, std::initializer_list<std::string_view> fields) {
    text_ += tag;
    for (const std::string_view field : fields) {
      text_ += '\t';
      text_ += field;
    }
    text_ += '\n';
    return *this;
  }
  const std::string &text() const { return text_; }

private:
  std::string text_ = "ZOLV_META_V2\n";
};

// Runs a shell command; true on exit status 0.
inline bool runCommand(const std::string &command) { return std::system(command.c_str()) == 0; }

// An empty relocatable ELF object, made once per process and removed when
// the process ends.
inline const std::filesystem::path &emptyObjectFile() {
  struct MadeObject {
    std::filesystem::path path;
    ~MadeObject() {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove(path, ignored);
    }
  };
  static const MadeObject object = [] {
    const std::filesystem::path made =
        std::filesystem::temp_directory_path() / ("zolv-empty-object-" + std::to_string(::getpid()) + ".o");
    if (!runCommand("printf '' | llvm-mc-22 -filetype=obj -triple x86_64-pc-linux-gnu -o '" + made.string() + "'")) {
      return MadeObject{};
    }
    return MadeObject{made};
  }();
  return object.path;
}

// Writes an object at objectPath whose ".zolv.meta" sections hold the texts
// (one section each, in order; none for an empty list). False when a tool failed.
inline bool writeMetadataObject(const std::filesystem::path &objectPath, const std::vector<std::string> &sections) {
  const std::filesystem::path &empty = emptyObjectFile();
  if (empty.empty()) return false;
  std::filesystem::create_directories(objectPath.parent_path());
  std::string command = "llvm-objcopy-22";
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const std::filesystem::path part = objectPath.string() + ".section" + std::to_string(i);
    writeFile(part, sections[i]);
    command += " --add-section .zolv.meta='" + part.string() + "'";
  }
  if (!sections.empty()) command += " --set-section-flags .zolv.meta=alloc,readonly";
  command += " '" + empty.string() + "' '" + objectPath.string() + "'";
  const bool made = runCommand(command);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    std::filesystem::remove(objectPath.string() + ".section" + std::to_string(i));
  }
  // An object in the cache carries the seal the pipeline gives its objects.
  if (const std::string identity = objectSealIdentity(objectPath.string()); made && !identity.empty()) {
    std::string bytes = fileText(objectPath);
    appendObjectSeal(bytes, identity);
    writeFile(objectPath, bytes);
  }
  // The program never sees the object being written: forget what the caches know.
  clearSourceCaches();
  ObjectArtifactStore::clear();
  return made;
}

// The object the Runtime keeps for a source.
inline std::filesystem::path objectPathFor(const std::filesystem::path &source) {
  return Runtime::getInstance().objectPathForSource(source.string());
}

// Writes the source's object with one metadata section, no older than the source.
inline bool writeSourceObject(const std::filesystem::path &source, const std::string &metadata) {
  const std::filesystem::path object = objectPathFor(source);
  if (object.empty() || !writeMetadataObject(object, {metadata})) return false;
  std::filesystem::last_write_time(object, std::filesystem::last_write_time(source) + std::chrono::seconds(1));
  clearSourceCaches();
  ObjectArtifactStore::clear();
  return true;
}

// Sets a file's write time relative to another's and drops the cached facts.
inline void setWriteTimeRelativeTo(const std::filesystem::path &file, const std::filesystem::path &reference,
                                   std::filesystem::file_time_type::duration offset) {
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(reference) + offset);
  clearSourceCaches();
  ObjectArtifactStore::clear();
}

} // namespace zolv::compiler::testing
