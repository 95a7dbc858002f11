// What the query block parser asks of the type system about sources and
// relationships: the parts of a generic type name, the element type of a
// query source type, and where a mapped entity relationship leads.
#pragma once

#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {
class Context;
}

namespace zolv::compiler::zql {

// "Base<A, B<C>>" -> "Base", {"A", "B<C>"}; true when the text is generic
// (also with no argument between the brackets). Otherwise the base is the
// whole text and the answer false.
bool splitGenericTypeName(std::string_view typeText, std::string &base, std::vector<std::string> &arguments);
// The element type T of a type that is, or implements, a query source kind
// (Queryable<T>, Repository<T, I> ...); empty when it is none.
std::string queryableElementType(const std::shared_ptr<Context> &context, const TokenPtr &position,
                                 const std::string &typeName);
// Whether the member of the owner type is a mapped entity relationship with
// a known target: the target entity type, and whether it holds many of them.
bool resolveRelationshipMember(const std::shared_ptr<Context> &context, const TokenPtr &position,
                               const std::string &ownerType, const std::string &memberName, std::string &targetType,
                               bool &toMany);
// Whether the class loads into the context's tree (the class loader's
// ensureClassLoaded, a failure read as false). A class that loaded stays
// loaded in its tree, so the later queries of the tree and source ask the
// same loader for it no more; a failure is not remembered.
bool zqlClassLoads(const std::string &typeName, const std::shared_ptr<Context> &context, const TokenPtr &position);

} // namespace zolv::compiler::zql
