// The calling thread's type-query memo tables belong to expression typing,
// which sits above the type context. The context empties them through
// clearThreadTypeQueryCaches whenever it records a change; typing installs
// the routine that empties its tables once, before any compilation starts.
//
// A change can also be watched: while a PrivateScopeWatch lives on a thread,
// every change the context records on that thread is reported to it with the
// scope it was made in, and the watch tells afterwards whether any change
// touched a scope other than the private ones it was given (scopes made for
// one piece of work, which nothing else sees: a freshly parsed copy of a
// generic template, for instance).
#pragma once

#include <vector>

namespace zolv::compiler {

class Context;

using ThreadTypeQueryCacheClearer = void (*)();

// Empties the calling thread's type-query memo tables (nothing while no
// clearer is installed: no typer, no tables). A change made in the given
// scope; null (or the overload without one) when the scope is not known,
// which every active watch counts as a change outside its private scopes.
void clearThreadTypeQueryCaches();
void clearThreadTypeQueryCaches(const Context *changed);

// Installs the routine that empties the calling thread's tables; returns the
// previous one. Any thread may call it; the clearer must be thread-safe.
ThreadTypeQueryCacheClearer installThreadTypeQueryCacheClearer(ThreadTypeQueryCacheClearer clearer);

// Reports a change made in the scope to the calling thread's active watches
// (null: a change of an unknown scope).
void noteContextChange(const Context *changed);

// Declares a new scope private to every active watch of the calling thread
// (a scope made during the work they watch, which nothing made before it can
// see): a change made in it or in any scope below it is not a change
// outside. Does nothing while no watch is active.
void notePrivateScope(const Context *scope);

// Watches the calling thread's changes from construction to destruction.
// Watches nest; a change is reported to every active one, and each judges it
// by the private scopes noted while it was active. Lives on the stack of the
// thread that made it.
class PrivateScopeWatch {
public:
  PrivateScopeWatch();
  PrivateScopeWatch(const PrivateScopeWatch &) = delete;
  PrivateScopeWatch &operator=(const PrivateScopeWatch &) = delete;
  ~PrivateScopeWatch();

  // True once a change was recorded outside the private scopes.
  bool changedOutside() const { return changedOutside_; }

private:
  friend void noteContextChange(const Context *changed);
  friend void notePrivateScope(const Context *scope);
  void note(const Context *changed);

  std::vector<const Context *> privateScopes_;
  bool changedOutside_ = false;
};

} // namespace zolv::compiler
