// An installed seam: the interface a stage declares for the operations it
// needs of a stage above it, which that stage installs at start-up (zolvw's
// main, the test tools' mains, each test fixture). Calling a seam that
// nothing installed is an internal error that names the seam.
#pragma once

#include <atomic>

namespace zolv::compiler {

// Throws std::logic_error "internal error: the seam '<name>' is used before
// anything installed it".
[[noreturn]] void failUninstalledSeam(const char *name);

template <typename Interface> class Seam {
public:
  explicit constexpr Seam(const char *name) : name_(name) {}
  Seam(const Seam &) = delete;
  Seam &operator=(const Seam &) = delete;

  // Installs the implementation (not owned; it outlives every caller), or
  // removes it with nullptr; returns the one installed before.
  Interface *install(Interface *implementation) {
    return installed_.exchange(implementation, std::memory_order_acq_rel);
  }
  Interface &get() const {
    Interface *implementation = installed_.load(std::memory_order_acquire);
    if (!implementation) failUninstalledSeam(name_);
    return *implementation;
  }
  bool isInstalled() const { return installed_.load(std::memory_order_acquire) != nullptr; }
  const char *name() const { return name_; }

private:
  const char *name_;
  std::atomic<Interface *> installed_{nullptr};
};

// Installs an implementation for the life of a scope and puts the previous
// one back at its end (test fixtures).
template <typename Interface> class ScopedSeamInstall {
public:
  ScopedSeamInstall(Seam<Interface> &seam, Interface *implementation)
      : seam_(seam), previous_(seam.install(implementation)) {}
  ~ScopedSeamInstall() { seam_.install(previous_); }
  ScopedSeamInstall(const ScopedSeamInstall &) = delete;
  ScopedSeamInstall &operator=(const ScopedSeamInstall &) = delete;

private:
  Seam<Interface> &seam_;
  Interface *previous_;
};

} // namespace zolv::compiler
