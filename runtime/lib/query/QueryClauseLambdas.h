// The clause lambdas of a local query (a where, a key, a projection of one
// row) read once into a tree of resolved operations, then run for each row
// without reading the lambda's description again: constants taken once,
// parameter members read through a per-member accessor that, after the
// first object of a class, takes an auto property's backing slot in place,
// comparisons of two numbers without boxing them, the truth operators,
// conditionals and tuples. Every other node (calls, steps, text formatting,
// ...) runs through the lambda evaluator itself, on the same arguments and
// the same single-evaluation cache, so each value, error and the order of
// member reads and calls are the evaluator's.
//
// A translation holds addresses of the lambda's description nodes and
// constants in ordinary memory: the lambda object keeps them alive, and a
// translation is used only while its caller holds the lambda (a row loop), or
// from the calling thread's table within the collector's epoch it was made
// in. One translation serves one thread; nothing in it is shared.
//
// ZOLV_QUERY_INTERPRET_CLAUSES=1 in the environment turns the translation
// off (every clause lambda is evaluated as before; the tests compare both).
#pragma once

#include <memory>
#include <string>

#include "runtime/core/eval/LambdaSpecEvaluator.h"

namespace zolv::runtime::query {

struct ClauseLambda;
struct QueryMemberValue;

// The translation of a lambda of one parameter (no bound arguments) whose
// functional method is `method`; null for any other function value, a body
// too large or too deep to translate, or when translations are turned off.
// `fromTable`: look in (and fill) the calling thread's table, whose entries
// hold for the collector's epoch they were made in.
std::shared_ptr<ClauseLambda> translateClauseLambda(const void *function, const char *method, bool fromTable);

// The lambda called with the row as invokeLambdaExpression calls it (its
// parameter and result checks included): the result, or the error text of a
// failed call (the pending error of a native that raised stays pending).
void *runClauseLambda(ClauseLambda &lambda, void *row, std::string &error);

// The same call, its result as a member read gives it: an integer of the
// eight integer classes may stay unboxed (`number`, with the class of its
// box), boxed only when the result check cannot be answered without the box.
// False with the error text (or the pending error) of a failed call.
bool runClauseLambdaValue(ClauseLambda &lambda, void *row, std::string &error, QueryMemberValue &out);

} // namespace zolv::runtime::query
