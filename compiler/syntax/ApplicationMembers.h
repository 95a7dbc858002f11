// Names that the parser refuses because they would shadow a static member of
// the library class Application: a file-level function, variable, constant or
// readonly binding named like Application's public static methods, fields or
// properties makes a call or read of that name ambiguous.
#pragma once

#include "compiler/base/Token.h"

#include <memory>
#include <string>

namespace zolv::compiler {

class Context;

// What the name is on Application ("Application" or "zolv.Application").
enum ApplicationMemberKind : int {
  NotAnApplicationMember = 0,
  ApplicationStaticMethod = 1,         // a public static method, generic ones included
  ApplicationStaticFieldOrProperty = 2,
};

// The kind of the public static member of Application named name; 0 for an
// empty Context, an empty or dotted name, and names Application does not
// declare as public static. Makes Application known to the Context through
// the class loader first (at the token) unless it is already registered.
int applicationMemberKind(const std::shared_ptr<Context> &context, const std::string &name, const TokenPtr &token);

// The ambiguity message: kindWord + " '" + name + "' is ambiguous with
// Application." + name, then "()" for a method, + " and cannot be redefined".
std::string applicationMemberAmbiguity(const std::string &kindWord, const std::string &name, int kind);

// Throws the ambiguity message (SyntaxError, at the token) when the token's
// text names a public static member of Application; nothing without a token.
// The kind words are those of StatementMessages ("Variable", "Constant",
// "Readonly binding", "Function").
void checkApplicationMemberRedefinition(const std::shared_ptr<Context> &context, const TokenPtr &nameToken,
                                        const std::string &kindWord);

} // namespace zolv::compiler
