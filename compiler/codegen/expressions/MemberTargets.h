// Reads and writes of a field or property that an assignment targets: an
// accessor call, a named field, a static field, or the run-time property
// access by name; a property of a class that is not final is reached
// through a run-time test of the object's class joining the two paths.
#pragma once

#include "compiler/codegen/ir/ILValue.h"
#include "compiler/base/Token.h"

#include <functional>
#include <memory>
#include <string>

namespace zolv::compiler {

class Context;
struct FieldInfo;

// The member's current value (compound assignments read before they write).
ILValue emitMemberLoad(const std::string &owner, const std::string &memberName, const FieldInfo &member,
                       bool staticAccess, const ILValue &object, const TokenPtr &token,
                       const std::shared_ptr<Context> &context, const std::string &receiverClass, bool throughSuper);
// Stores a value that already has the member's IR type. direct skips the
// run-time test (a constructor's initialisation, a store through super).
void emitMemberStore(const std::string &owner, const std::string &receiverClass, const std::string &memberName,
                     const FieldInfo &member, bool staticAccess, const ILValue &object, const ILValue &value,
                     const TokenPtr &token, const std::shared_ptr<Context> &context, bool direct);
// A compound assignment of a declared Int or Double field of an object, read
// and written in one place (emitFixedFieldUpdate); false, with nothing
// written, for any other member. `update` gets the current value and gives
// the new one, of the member's IR type, emitting no call.
bool emitFixedMemberUpdate(const std::string &owner, const std::string &receiverClass, const std::string &memberName,
                           const FieldInfo &member, bool staticAccess, const ILValue &object,
                           const std::shared_ptr<Context> &context, bool throughSuper,
                           const std::function<ILValue(const ILValue &)> &update);

} // namespace zolv::compiler
