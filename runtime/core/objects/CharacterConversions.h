// The two range checks of the character types, shared by the field natives,
// boxing and the constructors of the character classes.
#pragma once

#include <cstdint>

extern "C" {
// The value when it is a Unicode scalar (0..0x10FFFF without surrogates);
// otherwise ValueException "Char value must be a Unicode scalar (0..0x10FFFF,
// excluding surrogates)" and 0.
std::int64_t Zolv_intToChar(std::int64_t value);
// The value when it is at most 0xFFFF (unsigned); otherwise TypeError
// "CodeUnit code unit out of range (0..0xFFFF)" and 0. Also bound as
// zolv_CodeUnit_toInt.
std::int64_t Zolv_intToCodeUnit(std::int64_t value);
std::int64_t zolv_CodeUnit_toInt(std::int64_t value);
}

namespace zolv::runtime {

inline constexpr const char *kCharRangeMessage =
    "Char value must be a Unicode scalar (0..0x10FFFF, excluding surrogates)";
inline constexpr const char *kCodeUnitRangeMessage = "CodeUnit code unit out of range (0..0xFFFF)";

} // namespace zolv::runtime
