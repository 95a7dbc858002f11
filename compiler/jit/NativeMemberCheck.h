// Native members of a program's own classes: a method or constructor
// declared native has no body and forwards to a runtime function, and the
// runtime implements such functions only for the standard library's classes.
// A program's class that declares one is refused at the declaration, before
// any IR is written for it.
#pragma once

#include <string_view>

namespace zolv::compiler {

class FileNode;

namespace native_member_messages {
// Followed by the class name, then by nativeMemberUnimplemented.
inline constexpr std::string_view nativeConstructorPrefix = "Native constructor ";
// Followed by the class name, ".", the method's name, then by nativeMemberUnimplemented.
inline constexpr std::string_view nativeMethodPrefix = "Native method ";
inline constexpr std::string_view nativeMemberUnimplemented =
    " has no implementation in the runtime (only classes of the standard library declare native members)";
} // namespace native_member_messages

// Throws a CompilerException (TypeError) at the first native method or
// constructor of the unit's classes (nested ones included) whose runtime
// function the host symbol table does not hold. A unit of the standard
// library, an interface's members and a generated instance of a generic class
// are not checked.
void checkNativeMembersImplemented(const FileNode &file);

} // namespace zolv::compiler
