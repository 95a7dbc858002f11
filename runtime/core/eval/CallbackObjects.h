// Callback objects: the runtime form of a function value (a lambda, a
// reference to a named function, the built-in print, a bound method call).
// Compiled code builds them as plain objects with named fields (names in
// compiler/base/LambdaSpecNames.h); this runs them with their argument,
// count and result checks, and answers whether one fits a function type.
//
// The checking functions report through an error text and answer false; the
// raising is their callers'. Callbacks run on the calling thread; the type
// tests take the registry lock inside, nothing here takes one of its own.
#pragma once

#include <string>
#include <string_view>

#include "runtime/core/eval/LambdaSpecEvaluator.h"

namespace zolv::runtime {

bool invokeLambdaExpression(const void *callback, const LambdaArguments &arguments, void *&result,
                            std::string &error);
// A call whose site takes the result as siteResultType (the body of a lambda
// with parameters of no type typed with the arguments' types there): a
// lambda with such a parameter checks its result against that type instead
// of the result type its own typing gave; any other callback checks both.
// False when the object is no callback that runs here (nothing ran).
bool invokeCallbackValuesAs(const void *callback, const LambdaArguments &arguments, std::string_view siteResultType,
                            void *&result, std::string &error);
// The result as a call site taking it as the type receives it: as it is, or a
// number of a narrower type as that type; false with the error text
// "lambda return type must be ..." when it is neither.
bool checkCallResultType(void *&result, std::string_view type, std::string &error);
// isTypeError (may be null) tells a failure to report as a TypeError.
bool invokeFunctionCallback(const void *callback, const LambdaArguments &arguments, void *&result,
                            std::string &error, bool *isTypeError);
// Runs any callback object; every failure is left as the pending error.
void invokeCallbackObject(const void *callback, const LambdaArguments &arguments);
// False when the object has no callback kind that runs here (nothing ran).
// The callback kinds tryInvokeCallbackObject runs ("lambdaExpr",
// "functionCall", "builtinPrint", "methodCall").
bool isDirectCallbackObject(const void *callback);
// Whether the object is a lambda whose body the evaluator runs.
bool isLambdaExpressionCallback(const void *callback);
// tryInvokeCallbackObject with the arguments as values.
bool tryInvokeCallbackValues(const void *callback, const LambdaArguments &arguments, void *&result,
                             std::string &error);
bool tryInvokeCallbackObject(const void *callback, void *argumentList, void *&result, std::string &error);
// False when the object does not implement that functional method.
bool tryInvokeFunctionalCallback(const void *callback, std::string_view methodName, void *argumentList,
                                 void *&result, std::string &error);
// The same with the arguments as values.
bool tryInvokeFunctionalCallbackValues(const void *callback, std::string_view methodName,
                                       const LambdaArguments &arguments, void *&result, std::string &error);

// A list holding one array gives the array's elements, unless the callback
// given takes exactly one parameter declared as an array.
LambdaArguments callbackArgumentsToVector(void *argumentList, const void *callback = nullptr);
LambdaArguments collectLeafArguments(const void *callback, const LambdaArguments &arguments);

// Whether a value is a callback that fits the function type text
// "(P1, P2) -> R".
bool callbackMatchesFunctionType(const void *value, std::string_view functionType);
// Assignability of type names at run time; function types compare their
// parameters contravariantly and their results covariantly.
bool runtimeTypeAssignable(std::string_view target, std::string_view source);
bool valueMatchesDeclaredType(const void *value, std::string_view declaredType);

// A function type text split into its parameter types and result type; false
// for a text that is no function type.
bool splitFunctionTypeText(std::string_view text, std::vector<std::string> &parameters, std::string &result);

} // namespace zolv::runtime
