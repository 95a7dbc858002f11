// The test of a member access through a receiver that may be null: a
// compare and a branch where the access is written, with no call on the
// path of a real object. The null side, a block written after the access,
// raises NullException "Cannot read C.f on null", "Cannot write C.f on null"
// or "Cannot call C.m() on null" (C the receiver's class as the program
// writes it), or for a loop over it or an operand of a list operator
// "Cannot iterate over null C", "Cannot concatenate null C" or "Cannot
// repeat null C", at the access and skips it: it goes to the error handler, or,
// in code that has none, joins the access's end with the zero of its type.
#pragma once

#include "compiler/base/Token.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/ILValue.h"

#include <string>

namespace zolv::compiler {

enum class NullMemberAccess { Read, Write, Call, Iterate, Concatenate, Repeat };

// The message of an access of `member` through a null receiver of
// `receiverType` (the member is not named for a loop or an operand).
std::string nullReceiverMessage(NullMemberAccess access, const std::string &receiverType, const std::string &member);

class NullReceiverGuard {
public:
  // Writes the test of `receiver` (an "i8*" value); the access follows on
  // the non-null side. A receiver that is not an "i8*" value is not tested.
  NullReceiverGuard(ILGenContext &context, const ILValue &receiver, TokenPtr token, NullMemberAccess access,
                    const std::string &receiverType, const std::string &member);
  NullReceiverGuard(const NullReceiverGuard &) = delete;
  NullReceiverGuard &operator=(const NullReceiverGuard &) = delete;

  // After the access: writes the null side and returns the access's value
  // (joined with its zero where the null side comes back). Call it once.
  ILValue finish(const ILValue &accessed);

private:
  ILGenContext &context_;
  TokenPtr token_;
  std::string message_;
  std::string nullLabel_;
  bool active_ = false;
};

} // namespace zolv::compiler
