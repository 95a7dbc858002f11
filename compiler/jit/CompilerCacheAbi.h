// The compiler ABI number and the stamp file that records it in the version
// cache root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace zolv {

// The number of the compiler's ABI: objects cached by a compiler of another
// number are rebuilt. Its stamp file lies in the version cache root.
inline constexpr int compilerAbiNumber = 275;
inline constexpr std::string_view compilerAbiStampFileName = ".zolv-compiler-abi";

} // namespace zolv

namespace zolv::compiler {

// The object ABI of this compiler; every user takes it from here.
int compilerAbiVersion();

// The version cache root joined with ".zolv-compiler-abi".
std::filesystem::path compilerAbiStampPath();

// What the run-list driver compares between scripts to notice that another
// process rewrote the stamp.
struct CompilerAbiStampState {
  bool exists = false;
  std::int64_t lastWriteTime = INT64_MIN; // 100 ns ticks since 1601

  bool operator==(const CompilerAbiStampState &) const = default;
};

// Never throws for a missing or unreadable stamp.
CompilerAbiStampState readCompilerAbiStampState();

// The stamp's first line parsed as a number (leading blanks, an optional sign;
// text after the digits ignored); true when it is the current ABI number.
bool compilerAbiStampIsCurrent(const std::filesystem::path &stampPath);

} // namespace zolv::compiler
