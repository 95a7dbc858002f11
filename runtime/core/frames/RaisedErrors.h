// The error types the runtime raises by name, from RaisedErrors.def: one
// constant per type, the only spelling under which anything raises it
// (`Zolv_raise(raised::ConnectException, ...)`), and the chain of
// superclasses that handler matching and instance tests follow for an error
// whose class no loaded unit registered.
#pragma once

#include <string_view>

namespace zolv::runtime {

namespace raised {
#define ZOLV_RAISED_ERROR_ROOT(Id, Spelling) inline constexpr const char *Id = Spelling;
#define ZOLV_RAISED_ERROR(Id, Spelling, ParentId) inline constexpr const char *Id = Spelling;
#include "runtime/core/frames/RaisedErrors.def"
} // namespace raised

struct RaisedErrorType {
  std::string_view name;
  std::string_view parent;  // empty for the root

  // Spelled with its package: the name is the library class's registry key,
  // and the table alone decides the chain (no program class takes the name).
  constexpr bool qualified() const { return name.find('.') != std::string_view::npos; }
};

inline constexpr RaisedErrorType kRaisedErrorTypes[] = {
#define ZOLV_RAISED_ERROR_ROOT(Id, Spelling) {raised::Id, {}},
#define ZOLV_RAISED_ERROR(Id, Spelling, ParentId) {raised::Id, raised::ParentId},
#include "runtime/core/frames/RaisedErrors.def"
};

// The row of a raised type: by its spelling, or for a built-in class of
// package zolv also by its qualified name ("zolv.KeyException"). Null for
// any other name: a program's class of the same simple name is not the
// library's.
const RaisedErrorType *findRaisedErrorType(std::string_view typeName);
// The row of a raised type spelled with its package, or null.
const RaisedErrorType *findQualifiedRaisedErrorType(std::string_view typeName);

// Whether a raised type is the type named `ancestor` or one of its subclasses,
// by the table's chain; false when typeName is no raised type. Names compare
// as type references do (a simple name matches a qualified one of that simple
// name; two qualified names only when equal).
bool raisedErrorTypeExtends(std::string_view typeName, std::string_view ancestor);

} // namespace zolv::runtime
