// Free operations of the class facts (the Context members live in ClassFacts.cpp).
#pragma once

#include <string_view>

namespace zolv::compiler {

// Stores the declaring owner of a member in the process-wide field-owner
// cache; an entry already stored under the key stays.
void storeSharedFieldOwner(std::string_view key, std::string_view owner);

} // namespace zolv::compiler
