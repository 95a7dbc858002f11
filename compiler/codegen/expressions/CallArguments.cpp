/*
 * Turns the expressions of a call into CallArgument records and matches them with the parameters
 * of functions, methods and constructors. normalizeNamedArguments flattens and orders the records,
 * the binding functions pair them with parameters by name and position, and the selection
 * functions ask the Context for an overload by argument names and types. When that first request
 * fails, they retype the arguments against one candidate at a time and ask again. Names and types
 * travel in vectors parallel to the records, so one index means the same argument in all of them.
 */
#include "compiler/codegen/expressions/CallArguments.h"

#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/base/CompilerException.h"
#include "compiler/sources/ClassLoader.h"

#include <algorithm>
#include <set>

namespace zolv::compiler {

namespace call_argument_detail {

// Ends with an open quote; the thrower appends the name and the closing quote.
constexpr const char *kDuplicateNamedArgument = "Duplicate named argument '";
constexpr const char *kPositionalAfterNamed = "Positional arguments cannot follow named arguments";

// The position of a record: its name token, else its value's token.
const Token *positionTokenOf(const CallArgument &argument) {
  // A named argument begins at its name, so that token, not the value's, decides its place in the
  // source order.
  if (argument.nameToken) return argument.nameToken.get();
  if (argument.value && argument.value->token) return argument.value->token.get();
  return nullptr;
}

TokenPtr valueTokenOf(const CallArgument &argument) { return argument.value ? argument.value->token : nullptr; }

}  // namespace call_argument_detail

// For count = 3 the record is named "count" and holds the value 3 alone. For a.b = 3 the record
// has no name and its value is the whole assignment, so it binds as a positional argument.
CallArgument callArgumentFromExpression(const std::shared_ptr<ExpressionNode> &expression) {
  // name = value with a plain identifier on the left is a named argument; a
  // dotted name on the left (a member access) is no parameter name.
  if (expression && dynamic_cast<const OperatorExpressionNode *>(expression.get()) != nullptr && expression->token &&
      expression->token->text == "=" && expression->children.size() == 2) {
    const auto &left = expression->children[0];
    auto value = std::dynamic_pointer_cast<ExpressionNode>(expression->children[1]);
    if (left && dynamic_cast<const ValueExpressionNode *>(left.get()) != nullptr && left->token &&
        left->token->type == TokenTypes::IDENTIFIER && left->token->text.find('.') == std::string::npos && value) {
      return {left->token->text, value, left->token};
    }
  }
  // A null expression also ends here, as a record without a value; code that reads the value has
  // to test it first.
  return {std::string(), expression, nullptr};
}

// Recurses into both sides of a "," node, left before right, so a, b, c yields three records in
// written order however the chain is nested. A child that is no ExpressionNode becomes a record
// without a value instead of vanishing, which keeps the argument count.
void appendCallArguments(std::vector<CallArgument> &out, const std::shared_ptr<ExpressionNode> &expression) {
  if (expression && dynamic_cast<const OperatorExpressionNode *>(expression.get()) != nullptr && expression->token &&
      expression->token->text == "," && expression->children.size() == 2) {
    appendCallArguments(out, std::dynamic_pointer_cast<ExpressionNode>(expression->children[0]));
    appendCallArguments(out, std::dynamic_pointer_cast<ExpressionNode>(expression->children[1]));
    return;
  }
  out.push_back(callArgumentFromExpression(expression));
}

bool callArgumentPositionLess(const CallArgument &a, const CallArgument &b) {
  const Token *first = call_argument_detail::positionTokenOf(a);
  const Token *second = call_argument_detail::positionTokenOf(b);
  // Records without a position, or from different sources, have no order between them: the answer
  // is false both ways round, so the sort treats the pair as equal.
  if (first == nullptr || second == nullptr) return false;
  const std::string firstSource = first->sourceName ? *first->sourceName : std::string();
  const std::string secondSource = second->sourceName ? *second->sourceName : std::string();
  if (firstSource != secondSource) return false;
  const auto firstLine = static_cast<std::uint32_t>(first->line);
  const auto secondLine = static_cast<std::uint32_t>(second->line);
  if (firstLine != secondLine) return firstLine < secondLine;
  return static_cast<std::uint32_t>(first->column) < static_cast<std::uint32_t>(second->column);
}

// Gives the records that the binding functions take. Both errors thrown here are SyntaxErrors and
// can arise only when at least one argument is named.
std::vector<CallArgument> normalizeNamedArguments(const std::vector<std::shared_ptr<AbstractNode>> &arguments) {
  // One record per argument, "," chains flattened.
  std::vector<CallArgument> records;
  for (const auto &argument : arguments) {
    appendCallArguments(records, std::dynamic_pointer_cast<ExpressionNode>(argument));
  }
  // Positional arguments only: nothing further.
  const bool anyNamed =
      std::any_of(records.begin(), records.end(), [](const CallArgument &record) { return !record.name.empty(); });
  // This list is neither sorted nor checked; it keeps the order in which the nodes were given.
  if (!anyNamed) return records;
  // Source order.
  std::stable_sort(records.begin(), records.end(), callArgumentPositionLess);
  // Each name once; no positional argument after a named one.
  std::set<std::string> seen;
  // This relies on the sort above: "after a named one" means later in the source, so in f(a = 1,
  // 2) the 2 is rejected, while f(2, a = 1) passes.
  bool sawNamed = false;
  for (const CallArgument &record : records) {
    if (!record.name.empty()) {
      // insert reports false when the name is in the set already, so the error points at the
      // second use.
      if (!seen.insert(record.name).second) {
        throw CompilerException(record.nameToken ? record.nameToken : call_argument_detail::valueTokenOf(record),
                                call_argument_detail::kDuplicateNamedArgument + record.name + "'",
                                CompilerException::SyntaxErrorKind);
      }
      sawNamed = true;
    } else if (sawNamed) {
      throw CompilerException(call_argument_detail::valueTokenOf(record), call_argument_detail::kPositionalAfterNamed,
                              CompilerException::SyntaxErrorKind);
    }
  }
  return records;
}

// Hands the work to bindArgumentsTo with names and counts only; values and types have no say in
// whether arguments bind. An empty name marks a positional argument.
bool bindArgumentsToParameters(const std::vector<CallArgument> &arguments,
                               const std::vector<std::string> &parameterNames, std::size_t parameterCount,
                               bool positionalVariadic, std::int32_t positionalVariadicIndex, bool namedVariadic,
                               std::int32_t namedVariadicIndex, ArgumentBinding &binding) {
  const std::vector<std::string> names = argumentNamesOf(arguments);
  return bindArgumentsTo(parameterNames, parameterCount, positionalVariadic, positionalVariadicIndex, namedVariadic,
                         namedVariadicIndex, nullptr, names, names.size(), binding);
}

// Rewrites argument types to suit one candidate, so that a failed overload resolution can be tried
// again. It returns true only if at least one type changed; false covers both arguments that do
// not bind and types that already stand as they are.
template <class Overload>
bool adaptArgumentTypesToOverload(const std::vector<CallArgument> &arguments, const Overload &overload,
                                  const std::vector<std::string> &types, std::vector<std::string> &adapted) {
  // Starting from a copy leaves unbound and variadic arguments with their own types.
  adapted = types;
  // The arguments bound to the overload's parameters.
  ArgumentBinding binding;
  if (!bindArgumentsToParameters(arguments, overload.parameterNames, overload.parameterTypes.size(),
                                 overload.positionalVariadic, overload.positionalVariadicIndex, overload.namedVariadic,
                                 overload.namedVariadicIndex, binding)) {
    return false;
  }
  // Each bound argument typed against its parameter.
  bool changed = false;
  for (std::size_t i = 0; i < binding.parameterArguments.size() && i < overload.parameterTypes.size(); ++i) {
    const auto index = static_cast<std::int32_t>(i);
    // A variadic parameter's declared type is not compared with a single argument here, so its
    // arguments are not retyped.
    if ((overload.positionalVariadic && index == overload.positionalVariadicIndex) ||
        (overload.namedVariadic && index == overload.namedVariadicIndex)) {
      continue;
    }
    // A negative entry is a parameter with no argument of its own; there is nothing to retype.
    const std::int32_t bound = binding.parameterArguments[i];
    if (bound < 0 || static_cast<std::size_t>(bound) >= arguments.size() ||
        static_cast<std::size_t>(bound) >= adapted.size() || !arguments[bound].value) {
      continue;
    }
    const std::string &parameterType = overload.parameterTypes[i];
    // The expression is first typed with the parameter type as the expected one. Only if that
    // brings nothing new is an implicit conversion considered, and then the argument takes the
    // parameter's type outright.
    std::string retyped = argumentTypeWithExpected(arguments[bound].value, parameterType, adapted[bound]);
    if (!retyped.empty() && retyped != adapted[bound]) {
      adapted[bound] = std::move(retyped);
      changed = true;
    } else if (adapted[bound] != parameterType &&
               needsImplicitConversion(parameterType, adapted[bound], arguments[bound].value)) {
      adapted[bound] = parameterType;
      changed = true;
    }
  }
  return changed;
}

// The body is visible only in this source file, so each overload kind used elsewhere must be
// instantiated here.
template bool adaptArgumentTypesToOverload<ConstructorOverload>(const std::vector<CallArgument> &,
                                                                const ConstructorOverload &,
                                                                const std::vector<std::string> &,
                                                                std::vector<std::string> &);
template bool adaptArgumentTypesToOverload<MethodOverload>(const std::vector<CallArgument> &, const MethodOverload &,
                                                           const std::vector<std::string> &,
                                                           std::vector<std::string> &);
// Fills a table from parameter to argument. For parameters a, b and the call (b = 1, 2), argument
// 0 goes to b by name and argument 1 to the first free parameter a, giving the table [1, 0]. On
// false the table may be partly filled and must not be used.
bool mapNamedArgumentsToParameters(const std::vector<CallArgument> &arguments,
                                   const std::vector<std::string> &parameterNames, std::size_t parameterCount,
                                   bool variadic, std::vector<std::int32_t> &argumentForParameter) {
  // -1 means that the parameter got no argument. Such gaps do not make the mapping fail, so the
  // caller has to deal with them.
  argumentForParameter.assign(parameterCount, -1);
  // Positional only: argument i to parameter i.
  const bool anyNamed = std::any_of(arguments.begin(), arguments.end(),
                                    [](const CallArgument &argument) { return !argument.name.empty(); });
  if (!anyNamed) {
    for (std::size_t i = 0; i < parameterCount && i < arguments.size(); ++i) {
      argumentForParameter[i] = static_cast<std::int32_t>(i);
    }
    // Surplus arguments are accepted only for a variadic target and do not appear in the table:
    // three arguments for two parameters fill just two entries.
    return arguments.size() <= parameterCount || variadic;
  }
  // Named arguments by name, positional ones to the next free parameter.
  std::size_t cursor = 0;
  for (std::size_t j = 0; j < arguments.size(); ++j) {
    std::size_t target = parameterCount;
    if (!arguments[j].name.empty()) {
      const auto found = std::find(parameterNames.begin(), parameterNames.end(), arguments[j].name);
      // Fails on an unknown name here, and below on a parameter that lies past parameterCount or
      // already has its argument.
      if (found == parameterNames.end()) return false;
      target = static_cast<std::size_t>(found - parameterNames.begin());
      if (target >= parameterCount || argumentForParameter[target] >= 0) return false;
    } else {
      while (cursor < parameterCount && argumentForParameter[cursor] >= 0) ++cursor;
      // Once any argument is named, a positional one without a free parameter fails, even when
      // variadic is set.
      if (cursor >= parameterCount) return false;
      // The cursor moves past the parameter just taken; it never goes back, so positional
      // arguments fill the free parameters in rising order.
      target = cursor++;
    }
    argumentForParameter[target] = static_cast<std::int32_t>(j);
  }
  return true;
}

// Needs a context that is not null. Each refined type list is resolved against all overloads of
// the name, not just against the candidate that suggested it, so the chosen overload may differ
// from that candidate. The first list that resolves wins, which makes the order of the candidates
// matter.
bool chooseFunctionOverload(const std::shared_ptr<Context> &context, const std::string &functionName,
                            const std::vector<std::string> &argumentNames, const std::vector<CallArgument> &arguments,
                            const std::vector<std::string> &argumentTypes, FunctionOverload &chosen) {
  if (context->resolveFunction(functionName, argumentNames, argumentTypes, chosen)) return true;
  for (const FunctionOverload &candidate : context->functionOverloads(functionName)) {
    std::vector<std::string> refined;
    if (installedTyping().refineArgumentTypesForOverload(arguments, candidate, argumentTypes, refined) &&
        context->resolveFunction(functionName, argumentNames, refined, chosen)) {
      return true;
    }
  }
  return false;
}

// Stricter than resolution: every argument must sit on an ordinary parameter of exactly its own
// type, with no conversion. A call without arguments passes as soon as it resolves and binds.
bool hasExactlyMatchingOverload(const std::shared_ptr<Context> &context, const std::string &functionName,
                                const std::vector<CallArgument> &arguments, FunctionOverload &overload) {
  // A user function the Context resolves for the arguments.
  if (!context || !context->isFunction(functionName)) return false;
  const std::vector<std::string> names = argumentNamesOf(arguments);
  std::vector<std::string> types;
  types.reserve(arguments.size());
  for (const CallArgument &argument : arguments) types.push_back(callArgumentTypeName(argument.value));
  if (!context->resolveFunction(functionName, names, types, overload)) return false;
  // The arguments bind.
  ArgumentBinding binding;
  const std::size_t count = overload.parameterTypes.size();
  if (!bindArgumentsToParameters(arguments, overload.parameterNames, count, overload.positionalVariadic,
                                 overload.positionalVariadicIndex, overload.namedVariadic, overload.namedVariadicIndex,
                                 binding)) {
    return false;
  }
  // Each argument on a parameter of its own, typed exactly as it.
  const auto instantiated = [&](const std::string &type, const TokenPtr &token) {
    // Both sides are instantiated with the same token before they are compared, so that the
    // comparison is between instances and not between spellings. If no instance name comes back,
    // the name as given is used.
    if (type.empty()) return type;
    std::string instance = ClassLoader::instantiateTypeName(type, context, token);
    return instance.empty() ? type : instance;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // This reads the binding in the other direction, from argument to parameter; -1 means that the
    // argument has no parameter.
    const std::int32_t parameter = i < binding.argumentParameters.size() ? binding.argumentParameters[i] : -1;
    if (parameter < 0 || static_cast<std::size_t>(parameter) >= count) return false;
    if ((overload.positionalVariadic && parameter == overload.positionalVariadicIndex) ||
        (overload.namedVariadic && parameter == overload.namedVariadicIndex)) {
      return false;
    }
    const std::string &type = types[i];
    // These names do not pin down an exact type, so they never count as a match, not even "Object"
    // for an Object parameter.
    if (type.empty() || type == "null" || type == "Object" || type == AutoTypedMarker) return false;
    const TokenPtr token = arguments[i].value ? arguments[i].value->token : nullptr;
    if (instantiated(type, token) != instantiated(overload.parameterTypes[static_cast<std::size_t>(parameter)], token)) {
      return false;
    }
  }
  return true;
}

// Infers each argument's type, then leaves the choice to the overload that takes the types; a
// caller that has the types already can call that one directly.
bool selectConstructorOverloadForArguments(const std::shared_ptr<Context> &context, const std::string &className,
                                           const std::vector<CallArgument> &arguments, ConstructorOverload &overload) {
  std::vector<std::string> types;
  for (const CallArgument &argument : arguments) types.push_back(callArgumentTypeName(argument.value));
  return selectConstructorOverloadForArguments(context, className, arguments, types, overload);
}

// Tries the types as given, then once for each accessible candidate with the types adapted to it.
// As the adapted list is resolved against the whole class again, the result can be another
// constructor than the candidate.
bool selectConstructorOverloadForArguments(const std::shared_ptr<Context> &context, const std::string &className,
                                           const std::vector<CallArgument> &arguments,
                                           const std::vector<std::string> &argumentTypes, ConstructorOverload &overload) {
  // The Context's own resolution first.
  if (!context) return false;
  const std::vector<std::string> names = argumentNamesOf(arguments);
  const std::vector<std::string> &types = argumentTypes;
  if (context->resolveConstructor(className, names, types, overload)) return true;
  // Each accessible overload that binds, with its arguments retyped.
  for (const ConstructorOverload &candidate : context->constructorOverloads(className)) {
    // Skipped before adapting, so that a constructor the caller may not use cannot steer the
    // types.
    if (!context->isAccessibleFrom(className, candidate.visibility)) continue;
    std::vector<std::string> refined;
    const bool changed = adaptArgumentTypesToOverload(arguments, candidate, types, refined);
    // An unchanged list would only repeat the request that has failed above.
    if (changed && context->resolveConstructor(className, names, refined, overload)) return true;
  }
  // No overload accepts the arguments.
  return false;
}

// Keeps one entry per argument, empty for a positional one, so that indexes still agree with the
// arguments.
std::vector<std::string> argumentNamesOf(const std::vector<CallArgument> &arguments) {
  std::vector<std::string> names;
  names.reserve(arguments.size());
  for (const CallArgument &argument : arguments) names.push_back(argument.name);
  return names;
}

// The literal null is answered as "null" without inference, which lets callers tell it from a
// typed value. An absent value gives an empty name.
std::string callArgumentTypeName(const std::shared_ptr<ExpressionNode> &value) {
  if (!value) return {};
  if (dynamic_cast<const ValueExpressionNode *>(value.get()) != nullptr && value->token &&
      value->token->type == TokenTypes::KEYWORD && value->token->text == "null") {
    return "null";
  }
  return inferExpressionType(value);
}

TokenPtr makeSyntheticToken(const TokenPtr &position, TokenTypes kind, std::string text) {
  if (!position) return makeToken(nullptr, kind, std::move(text), 1, 1);
  // makeToken takes the column before the line.
  auto token = makeToken(nullptr, kind, std::move(text), position->column, position->line);
  token->shareSourceName(*position);
  // The call and postfix marks and the argument count come from the position token too, not just
  // its place.
  token->isCall = position->isCall;
  token->isPostfix = position->isPostfix;
  token->argumentCount = position->argumentCount;
  return token;
}

TokenPtr cloneToken(const TokenPtr &token) {
  return token ? makeSyntheticToken(token, token->type, token->text) : nullptr;
}

// Gives the marker's text when the expression is one of the three identifiers that stand for an
// omitted slice part, else an empty string. Those identifiers are no variables, so a caller can
// test for them before treating the value as a name.
std::string sliceMissingMarkerOf(const std::shared_ptr<ExpressionNode> &expression) {
  const auto *value = dynamic_cast<const ValueExpressionNode *>(expression.get());
  if (value == nullptr || !value->token || value->token->type != TokenTypes::IDENTIFIER) return {};
  const std::string &text = value->token->text;
  if (text == sliceMissingStartMarker || text == sliceMissingStopMarker || text == sliceMissingStepMarker) return text;
  return {};
}

namespace {

// The Levenshtein distance of two short names, given up past the limit.
std::size_t argumentNameDistance(std::string_view a, std::string_view b, std::size_t limit) {
  // The difference in length is a lower bound of the distance, so beyond the limit no table is
  // needed; limit + 1 just means "too far".
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
  // Two rows are enough, because a cell depends only on its own row and the one above. Row 0 holds
  // the cost of building each prefix of b from nothing.
  std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      // The cheapest of dropping a letter of a, adding a letter of b, and keeping or replacing
      // one. Two swapped letters cost 2, as in "lenght" for "length".
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    std::swap(previous, current);
  }
  // The last swap has moved the finished row into previous. With an empty a the loop never runs
  // and row 0 already gives the length of b.
  return previous[b.size()];
}

std::string joinedParameterNames(const std::vector<std::string> &names) {
  std::string text;
  for (const std::string &name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

} // namespace

// Explains the first argument name that no overload has. An empty result means there is nothing to
// report: no overloads, one that takes any name, or names that are all known. The position is
// changed only along with a message, and only if the argument has a name token.
std::string unknownArgumentNameMessage(const std::vector<CallArgument> &arguments,
                                       const std::vector<ParameterNameList> &overloads, const std::string &callee,
                                       TokenPtr &position) {
  if (overloads.empty()) return {};
  for (const ParameterNameList &overload : overloads)
    if (overload.takesAnyName) return {};
  for (const CallArgument &argument : arguments) {
    if (argument.name.empty()) continue;
    // One overload with the name is enough, even if no single overload has all the names of the
    // call.
    const bool known = std::any_of(overloads.begin(), overloads.end(), [&](const ParameterNameList &overload) {
      return std::find(overload.names.begin(), overload.names.end(), argument.name) != overload.names.end();
    });
    if (known) continue;
    std::string message = callee + " has no parameter named '" + argument.name + "'";
    // The nearest parameter name, when the name looks mistyped: one edit
    // away for a name of four or five letters, two for a longer one; a
    // shorter name is no misspelling of another.
    const std::size_t allowed = argument.name.size() <= 3 ? 0 : argument.name.size() <= 5 ? 1 : 2;
    std::string nearest;
    // Starting one above the allowed distance lets only names within it pass the strict comparison
    // below; among equally near names the first one stays. With no edits allowed nothing can
    // match, because an equal name was already ruled out.
    std::size_t best = allowed + 1;
    for (const ParameterNameList &overload : overloads) {
      for (const std::string &name : overload.names) {
        const std::size_t distance = argumentNameDistance(argument.name, name, allowed);
        if (distance < best) {
          best = distance;
          nearest = name;
        }
      }
    }
    if (!nearest.empty()) message += " (did you mean '" + nearest + "'?)";
    // Overloads that differ only in their types have the same list of names, which should be shown
    // once. The same names in another order count as a different list.
    std::vector<std::vector<std::string>> distinct;
    for (const ParameterNameList &overload : overloads)
      if (std::find(distinct.begin(), distinct.end(), overload.names) == distinct.end())
        distinct.push_back(overload.names);
    if (distinct.size() == 1) {
      message += distinct[0].empty() ? "; it takes no parameters"
                                     : "; its parameters are " + joinedParameterNames(distinct[0]);
    } else {
      // Three lists read "(a), (a, b) or (c)"; an overload without parameters shows as "()".
      message += "; its overloads take ";
      for (std::size_t i = 0; i < distinct.size(); ++i)
        message += std::string(i == 0 ? "" : i + 1 == distinct.size() ? " or " : ", ") + "(" +
                   joinedParameterNames(distinct[i]) + ")";
    }
    if (argument.nameToken) position = argument.nameToken;
    return message;
  }
  return {};
}

}  // namespace zolv::compiler
