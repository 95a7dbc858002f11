// The declaration fingerprint of a source file: a 64-bit FNV-1a hash, as
// lower-case hexadecimal text, over the lines that declare what other units
// see of the file (package, visible types, their non-private members and
// accessors, non-private top-level functions and fields). Bodies, comments,
// private declarations and white space outside strings do not count.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

// The seed of the fingerprint's hash state.
inline constexpr std::uint64_t kSourceApiHashSeed = 0x14650fb0739d0383ULL;

// The fingerprint of the file; empty when it cannot be read. Keeps no state.
std::string computeSourceApiHash(const std::filesystem::path &path);
// The same over lines already read; pathText decides the file-private rule.
std::string computeSourceApiHashOfLines(const std::vector<std::string_view> &lines, std::string_view pathText);

// A hash over the file's top-level statements that may define its module
// variables (each with the lines it continues on), whose types their values
// give, and over the headers of its top-level functions that those values
// may call (with the body of one whose result type its body gives). Empty
// when the file has no such statement or cannot be read.
std::string computeModuleLinesHash(const std::filesystem::path &path);

// Unpadded lower-case hexadecimal text of a 64-bit value ("0" for zero).
std::string lowerHexText(std::uint64_t value);

} // namespace zolv::compiler
