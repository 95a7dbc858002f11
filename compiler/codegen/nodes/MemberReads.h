// The direct read of a field, a property or a static field: the getter call
// of a property read through accessors, else the runtime's named-field and
// static-field readers (with the dependency line that makes the JIT load a
// class whose static field a unit reads).
#pragma once

#include "compiler/codegen/ir/ILValue.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/base/Token.h"

#include <memory>
#include <string>

namespace zolv::compiler {

class Context;
class ILGenContext;

struct MemberReadRequest {
  FieldInfo member;
  bool receiverIsInterface = false;      // a property read through an interface
  bool isNativeBuiltinProperty = false;  // a native property served by the runtime's accessors
  std::string receiverTypeName;          // the static class of the receiver (the class named, for a static read)
  std::string declaringTypeName;         // the class that declares the member; may be empty
  std::shared_ptr<Context> context;      // may be null
  TokenPtr token;
  std::string memberName;
  bool isStaticAccess = false;
  std::string memberIRType;
  ILGenContext *ilContext = nullptr;     // the current context when null
  ILValue object;                        // instance reads only
  std::string fieldNameConstant;         // the string constant naming the storage field
  bool readsBackingField = false;        // the storage field is "_" + the member's name
};

// The getter path when the member is a property that is read through an
// interface, has no storage, is a native built-in property, a signal or an
// entity relation; the storage path otherwise.
ILValue emitMemberRead(const MemberReadRequest &request);

// The owner part of accessor symbols ("__zolv_propget_" + prefix + class +
// "_" + member): package and enclosing classes with '_' and a final '_'.
std::string accessorSymbol(const std::shared_ptr<Context> &context, const std::string &prefix,
                           const std::string &accessorClass, const std::string &memberName);

} // namespace zolv::compiler
