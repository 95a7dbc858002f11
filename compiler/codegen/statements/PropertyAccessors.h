// Property accessors: the getter ("__zolv_propget_") and setter
// ("__zolv_propset_") definitions of a class's properties, the field access
// by name they use, the frame test of accessor bodies, the getters of the
// built-in collections' native size properties, and the extra steps of
// signal properties (compare, store, notify).
#pragma once

#include "compiler/codegen/ir/ILValue.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class ClassNode;
class ILGenContext;
class PropertyNode;

void emitPropertyAccessor(std::ostream &out, const ClassNode *classNode, const std::shared_ptr<PropertyNode> &property,
                          bool isSetter);
ILValue emitFieldGet(ILGenContext &generation, const std::string &object, const std::string &fieldName,
                     const std::string &irType);
void emitFieldSet(ILGenContext &generation, const std::string &object, const std::string &fieldName,
                  const ILValue &value);
bool accessorBodyIsFrameless(const std::vector<std::shared_ptr<AbstractNode>> &statements);
// True when the property is a native size property of a built-in collection
// class and its getter has been dealt with here.
bool emitNativePropertyGetter(std::ostream &out, const ClassNode *classNode,
                              const std::shared_ptr<PropertyNode> &property,
                              std::unordered_set<std::string> &emittedSymbols);
std::string nativeCollectionSizeSymbol(std::string_view className, std::string_view member);
std::string lookupCollectionSizeNative(std::string_view simpleClassName, std::string_view member);

// Signal properties. emitValuesDiffer: true when the two values differ; a
// change to or from NaN counts, NaN to NaN does not; references differ when
// they are not deeply equal.
std::string emitValuesDiffer(ILGenContext &generation, const ILValue &before, const ILValue &after);
void emitSignalNotification(ILGenContext &generation, const std::shared_ptr<PropertyNode> &property,
                            const std::string &propertyName, bool isStatic);
// The notification on the path where the value went from before to after
// (a block labelled notifyLabel); both paths join at "signal_done".
void emitSignalNotificationOnChange(ILGenContext &generation, const std::shared_ptr<PropertyNode> &property,
                                    const std::string &propertyName, bool isStatic, const ILValue &before,
                                    const ILValue &after, const std::string &notifyLabel);
ILValue emitPropertyGetterCall(ILGenContext &generation, const std::string &getterSymbol, const std::string &irType,
                               bool isStatic, const std::string &receiverType, const std::string &receiver);

} // namespace zolv::compiler
