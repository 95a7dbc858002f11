// The stable name hash in the form that names generated files; the hashing
// rules themselves are the floor's (compiler/base/Hashing.h).
#pragma once

#include "compiler/base/Hashing.h"

#include <string>
#include <string_view>

namespace zolv::compiler {

// stableNameHashValue in lower-case hexadecimal without leading zeros: the
// form that names generated template, instance and bundle files and symbols.
std::string stableNameHash(std::string_view text);

} // namespace zolv::compiler
