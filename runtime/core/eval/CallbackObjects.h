// Callback objects: the runtime form of a function value (a lambda, a
// reference to a named function, the built-in print, a bound method call).
//
// Not built yet: no callback object runs in this build. The two entry points
// below answer "not handled" so that the reflective invocation natives go on
// to the receiver's own methods; the evaluator of function values replaces
// this file.
#pragma once

#include <string>
#include <string_view>

namespace zolv::runtime {

// False when the object has no callback kind that runs here (nothing ran).
bool tryInvokeCallbackObject(const void *callback, void *argumentList, void *&result, std::string &error);
// False when the object does not implement that functional method.
bool tryInvokeFunctionalCallback(const void *callback, std::string_view methodName, void *argumentList,
                                 void *&result, std::string &error);

} // namespace zolv::runtime
