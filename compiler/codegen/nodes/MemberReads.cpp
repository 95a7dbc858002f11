#include "compiler/codegen/nodes/MemberReads.h"

#include "compiler/codegen/expressions/MemberAccess.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/FixedFieldAccess.h"
#include "compiler/codegen/nodes/PackedIntListAccess.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/context/TypeSpelling.h"
#include "compiler/sources/ClassLoader.h"

namespace zolv::compiler {

std::string accessorSymbol(const std::shared_ptr<Context> &context, const std::string &prefix,
                           const std::string &accessorClass, const std::string &memberName) {
  return prefix + classSymbolPrefix(context, accessorClass) + simpleTypeName(accessorClass) + "_" + memberName;
}

ILValue emitMemberRead(const MemberReadRequest &request) {
  ILGenContext &generation = request.ilContext ? *request.ilContext : currentILGenContext();
  const FieldInfo &member = request.member;
  const bool getterPath =
      member.flag(FieldInfo::Property) &&
      (request.receiverIsInterface || !member.flag(FieldInfo::Stored) || request.isNativeBuiltinProperty ||
       member.flag(FieldInfo::Signal) || member.flag(FieldInfo::AccessorCode));
  const std::string &irType = request.memberIRType;
  if (getterPath) {
    // The getter of the receiver's class (its instance class when the
    // member is declared on the instance's source-level form).
    std::string owner = request.receiverTypeName;
    const std::string simple = simpleTypeName(request.receiverTypeName);
    const std::string declared = request.declaringTypeName.empty() ? request.receiverTypeName : request.declaringTypeName;
    const std::string resolved = resolveReceiverTypeName(request.context, request.token, declared, owner);
    if (!resolved.empty()) owner = resolved;
    if (request.isNativeBuiltinProperty && (simple == "FilePath" || simple == "FolderPath")) owner = "zolv.io.Path";
    const std::string getter = accessorSymbol(request.context, "__zolv_propget_", owner, request.memberName);
    if (request.isStaticAccess) {
      if (irType == "void") {
        generation.emit("call void @" + getter + "()");
        return makeILValue("void", "");
      }
      const std::string result = generation.newTemporary();
      generation.emit(result + " = call " + irType + " @" + getter + "()");
      return makeILValue(irType, result);
    }
    const auto callGetter = [&] {
      const std::string result = generation.newTemporary();
      generation.emit(result + " = call " + irType + " @" + getter + "(" + request.object.type + " " +
                      request.object.value + ")");
      return result;
    };
    // The size of an array list: its storage's count when it has a plain
    // one, else the getter.
    const std::string ownerName = simpleTypeName(owner);
    if (request.isNativeBuiltinProperty && request.memberName == "size" && irType == "i64" &&
        request.object.type == "i8*" && (ownerName == "ArrayList" || ownerName.starts_with("ArrayList__T_")))
      return emitListSizeRead(generation, request.object.value, callGetter);
    return makeILValue(irType, callGetter());
  }
  const std::string readerSuffix = irType == "i64" ? "i64" : irType == "double" ? "double" : irType == "i1" ? "i1" : "ptr";
  const std::string resultType = readerSuffix == "ptr" ? "i8*" : irType;
  if (request.isStaticAccess) {
    // The storage path of a static member: the class named, instantiated,
    // recorded as a source the unit uses and as a JIT dependency.
    std::string className = request.receiverTypeName;
    if (request.context) {
      className = staticFieldClassName(className, request.context, request.token, request.memberName);
      const std::string source = ClassLoader::sourceFileForClass(className, request.context, request.token);
      if (!source.empty()) ClassLoader::recordSourceUse(source);
    }
    generation.emit("; zolv-jit-static-dependency " + className);
    const ILValue classConstant = currentILGenContext().stringConstant(className);
    const std::string result = currentILGenContext().newTemporary();
    generation.emit(result + " = call " + resultType + " @Zolv_getStaticField_" + readerSuffix + "(i8* " +
                    classConstant.value + ", i8* " + request.fieldNameConstant + ")");
    return makeILValue(resultType, result);
  }
  // A declared field of the receiver's class chain is read in place.
  if (!(readerSuffix == "ptr" && member.flag(FieldInfo::Property) && !request.readsBackingField)) {
    const std::string storageName = request.readsBackingField ? "_" + request.memberName : request.memberName;
    const std::string owner = request.declaringTypeName.empty() ? request.receiverTypeName : request.declaringTypeName;
    if (const FixedFieldPlace place = fixedFieldPlace(request.context, owner, storageName); place.offset != 0) {
      // Objects of the receiver's static class are the ones met most: its
      // layout word stands for the owner's where its slot of the name is the
      // owner's, kinds included.
      const std::string &receiver = request.receiverTypeName;
      const FixedFieldPlace own =
          receiver.empty() ? FixedFieldPlace{} : fixedFieldPlace(request.context, receiver, storageName);
      const bool sameSlot = own.offset == place.offset && own.check == place.check;
      return emitFixedFieldRead(generation, request.object.value, place,
                                fixedLayoutWordOf(request.context, sameSlot ? receiver : owner), readerSuffix,
                                request.fieldNameConstant);
    }
  }
  const std::string result = generation.newTemporary();
  // A stored property whose backing field is unknown is read by name: an
  // object value through the dynamic member lookup.
  const std::string reader = readerSuffix == "ptr" && member.flag(FieldInfo::Property) && !request.readsBackingField
                                 ? "Zolv_getMemberDynamic"
                                 : "Zolv_getField_" + readerSuffix;
  generation.emit(result + " = call " + resultType + " @" + reader + "(i8* " + request.object.value + ", i8* " +
                  request.fieldNameConstant + ")");
  return makeILValue(resultType, result);
}

} // namespace zolv::compiler
