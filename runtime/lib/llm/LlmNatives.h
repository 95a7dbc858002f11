// The natives of zolv.llm: completion dispatch of LLMChatSession to the
// session class's own "complete", and the tool registry of ToolRegistry.
//
// Tools: a stored object gets a handle (1, 2, 3 ..., process-wide, never
// reused; 0 stands for no object) in the handle store, whose entries live in
// rooted collector memory, so a stored object stays alive for the rest of
// the process. A tool name binds to (handle, method name) in the binding
// registry, in ordinary memory; binding a name again replaces it. Each has
// its own mutex; no native holds both, and none holds either while Zolv code
// runs, so a tool may store, bind and invoke other tools.
//
// invokeRegistered reaches only methods the program bound by name: it is the
// one way for text from outside (a model's answer) to run a tool.
// invokeHandle and invokeMethod call any method by name and are for the
// program's own use.
//
// Failures raise "TypeError" and return null; errors of the invoked methods
// stay pending as they raised them.
#pragma once

#include <cstdint>
#include <string_view>

extern "C" {
void *zolv_llm_LLMChatSession__complete(void *session, void *request);

std::int64_t zolv_llm_ToolRegistry__storeHandle(void *target);
void *zolv_llm_ToolRegistry__invokeHandle(std::int64_t handle, const char *methodName, void *arguments);
void *zolv_llm_ToolRegistry__invokeMethod(void *target, const char *methodName, void *arguments);
std::int64_t zolv_llm_ToolRegistry_coerceHandle(void *value);
void zolv_llm_ToolRegistry_registerBinding(void *self, const char *toolName, std::int64_t handle,
                                           const char *methodName);
void *zolv_llm_ToolRegistry_invokeRegistered(void *self, const char *toolName, void *arguments);
const char *zolv_llm_ToolRegistry_getMethodAnnotationArgumentValue(const char *typeName, const char *methodName,
                                                                   std::int64_t annotationIndex,
                                                                   const char *argumentName);
const char *zolv_llm_ToolRegistry_getMethodParameterAnnotationArgumentValue(const char *typeName,
                                                                            const char *methodName,
                                                                            const char *parameterName,
                                                                            std::int64_t annotationIndex,
                                                                            const char *argumentName);
}

namespace zolv::runtime::llm {

// The handle a text stands for: optional leading white space and one sign,
// then decimal digits up to the first other character; 0 without a digit or
// outside the signed 64-bit range.
std::int64_t parseHandleText(std::string_view text);

// The dispatch entry names tried for a session class, in order:
// "__zolv_dyninvoke_" + the sanitised name + "_complete", then the same of
// the simple name without type arguments (one name when both are equal).
void completeEntryCandidates(std::string_view typeName, std::string &full, std::string &simple);

} // namespace zolv::runtime::llm
