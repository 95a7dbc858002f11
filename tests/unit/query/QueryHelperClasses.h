// The library classes every compiled query reaches at run time, for the
// class-loader doubles of the front-end tests.
#pragma once

#include <array>

namespace zolv::compiler::zql {

inline constexpr std::array<const char *, 12> queryHelperClasses{
    "zolv.collections.ArrayList",
    "zolv.data.internal.QueryCompiler",
    "zolv.data.internal.CanonicalQuerySelector",
    "zolv.data.internal.CanonicalQueryOrder",
    "zolv.data.internal.QueryOrder",
    "zolv.data.internal.QueryOrderBase",
    "zolv.data.internal.qir.QirExpression",
    "zolv.data.internal.qir.QirOrder",
    "zolv.data.internal.qir.QirJoin",
    "zolv.data.internal.qir.QirJoinKind",
    "zolv.data.internal.qir.QirSubquery",
    "zolv.data.internal.qir.QirRuntimeJoinRow",
};

} // namespace zolv::compiler::zql
