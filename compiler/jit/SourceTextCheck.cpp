/*
 * Judges a file by its content first and its name second: a leading ZIP record picks one of three
 * archive messages, and otherwise the first NUL byte gives the binary-data message. An empty
 * message means the text is accepted, and the throwing form just returns on it.
 */
#include "compiler/jit/SourceTextCheck.h"

#include "compiler/base/SourcePaths.h"

#include <filesystem>
#include <stdexcept>

namespace zolv::compiler {

namespace {

// A text shorter than four bytes matches neither record, so an empty file counts as source text.
bool startsWithZipRecord(std::string_view text) {
  // A local file header, or the end record of an empty archive.
  return text.starts_with(std::string_view("PK\x03\x04", 4)) || text.starts_with(std::string_view("PK\x05\x06", 4));
}

// The extension includes its dot and the comparison is case-sensitive: "a.ZAB" does not match
// ".zab".
bool hasExtension(const std::string &path, std::string_view extension) {
  return std::filesystem::path(path).extension().native() == extension;
}

} // namespace

std::string sourceTextRefusal(const std::string &displayPath, std::string_view text) {
  const std::string name = std::filesystem::path(displayPath).filename().string();
  // The stem loses only the last extension: "lib.v2.zar" suggests the folder "lib.v2".
  const std::string folder = std::filesystem::path(displayPath).stem().string();
  if (startsWithZipRecord(text)) {
    // The manifest's name stands among the entry names of a binary archive.
    if (hasExtension(displayPath, ".zab") || text.find("binary.json") != std::string_view::npos) {
      return displayPath + " is a binary archive: zolvw runs Zolv source files, not archives; unpack it (unzip " + name +
             " -d " + folder + ") and load its objects with ClassLoader.loadObjectBundle, in the order its binary.json "
             "lists them";
    }
    // Reached only when "binary.json" occurs nowhere in the bytes.
    if (hasExtension(displayPath, ".zar")) {
      return displayPath + " is a source archive: zolvw runs Zolv source files, not archives; unpack it (unzip " + name +
             " -d " + folder + ") and run its script from there";
    }
    return displayPath + " is a ZIP archive, not a Zolv source file";
  }
  // Tested after the ZIP records, because an archive commonly holds NUL bytes too and would get
  // this vaguer message. Offsets count from 0.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return displayPath + " is not a Zolv source file: it holds binary data (a NUL byte at offset " + std::to_string(nul) +
           ")";
  }
  return {};
}

void requireSourceText(const std::string &sourcePath, std::string_view text) {
  const std::string refusal = sourceTextRefusal(displaySourcePath(sourcePath), text);
  if (!refusal.empty()) throw std::runtime_error(refusal);
}

} // namespace zolv::compiler
