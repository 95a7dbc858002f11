// Bindings and events: a BindingRef ("_target", "_member") reads and writes
// one member of one object by name; Binding watches register callbacks per
// (target, member) and a notification calls them with the member's new value;
// an EventSupport keeps its handlers in the list field "_handlers" and an
// emission calls each with the event.
//
// The watch table keys a target by its hidden address and holds it through a
// disappearing link only: a collected target's entry is dropped on the next
// table access, so its callbacks are released and a new object at the same
// address starts without watchers. Watched callbacks are collector roots
// while a handler holds them. The table has a mutex of its own, held only
// while the table is read or changed; callbacks run after it is released.
#pragma once

#include <cstddef>
#include <string>

#include "runtime/core/eval/LambdaSpecEvaluator.h"

extern "C" {
void *zolv_binding_BindingRef_read(void *reference);
char *zolv_binding_BindingRef_readText(void *reference);
void zolv_binding_BindingRef_write(void *reference, void *value);
void zolv_binding_BindingRef_writeText(void *reference, const char *text);
void zolv_binding_Binding_watchRaw(void *reference, void *callback);
void zolv_binding_Binding_unwatchRaw(void *reference, void *callback);
void zolv_binding_Binding_notifyMemberRaw(void *target, const char *member);
void *zolv_events_EventSupport_connectRaw(void *owner, void *handler);
void *zolv_events_EventSupport_disconnectRaw(void *owner, void *handler);
void zolv_events_EventSupport_emitRaw(void *owner, void *event);
void zolv_events_EventSupport_invokeCallback(void *callback, void *argument);
}

namespace zolv::runtime {

// The member's value as a binding reads it: a property through its getter
// symbols or backing field, else the field (boxed by its kind) or "_" +
// member; null when there is none. Raises nothing itself.
void *readBoundMember(void *target, const std::string &member);
// The text of a bound value: empty for null, a String unchanged, any other
// value as its toString gives it.
std::string boundValueText(void *value);
// The callback equality of unwatching and disconnecting: the same value, or
// two BindingRefs naming the same target and member.
bool sameCallback(void *a, void *b);
// Runs a BindingRef used as a callback (the member's method on the target);
// false when the callback is no BindingRef.
bool invokeBindingRefCallback(const void *callback, const LambdaArguments &arguments);
// Handlers registered for (target, member); none once the target was collected.
std::size_t bindingWatchCount(void *target, const std::string &member);
// The entries of the watch table, live or not yet swept (tests).
std::size_t bindingWatchEntryCount();

} // namespace zolv::runtime
