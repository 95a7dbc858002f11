// The table names that have no function of their own, defined under their
// names for a standalone executable, where the linker (not the JIT's table)
// resolves what generated code calls: the stub of each native this build
// lacks, the shared do-nothing and returns-true functions under each name
// bound to them, and each alias as a jump to its target's function. All are
// weak, so a real definition always wins. Part of libzolvcore.a only; zolvw
// binds these names through HostSymbolTable.cpp.
//
// The stubs are declared here with placeholder types, so this file must not
// see the runtime's headers: it is kept out of unity batches.
#include "compiler/jit/symbols/HostSymbolStubs.h"

#include <cstdint>
#include <type_traits>

namespace zolv::compiler::standalone_host_symbols_detail {

constexpr bool sameText(const char *left, const char *right) {
  while (*left != '\0' && *left == *right) {
    ++left;
    ++right;
  }
  return *left == *right;
}

// Integer and pointer results come back in rax, a double in xmm0: the stub
// of a native declared to return double returns one.
template <bool Floating> using StubResult = std::conditional_t<Floating, double, std::uint64_t>;

} // namespace zolv::compiler::standalone_host_symbols_detail

#define ZOLV_STANDALONE_stub(Name, ReturnType)                                                                        \
  extern "C" __attribute__((weak))                                                                                   \
  zolv::compiler::standalone_host_symbols_detail::StubResult<                                                        \
      zolv::compiler::standalone_host_symbols_detail::sameText(ReturnType, "double")>                                \
  Name() {                                                                                                            \
    zolv::compiler::reportUnavailableNative(#Name);                                                                   \
    return 0;                                                                                                         \
  }
#define ZOLV_STANDALONE_nothing(Name, ReturnType)                                                                     \
  extern "C" __attribute__((weak)) void Name() {}
#define ZOLV_STANDALONE_returnsTrue(Name, ReturnType)                                                                 \
  extern "C" __attribute__((weak)) std::int32_t Name() { return 1; }
#define ZOLV_STANDALONE_native(Name, ReturnType)
#define ZOLV_STANDALONE_library(Name, ReturnType)

#define ZOLV_HOST_SYMBOL(Name, Binding, ReturnType, ParameterTypes, Attributes)                                       \
  ZOLV_STANDALONE_##Binding(Name, ReturnType)
// An alias jumps to the function its target names, whatever the signature.
#define ZOLV_HOST_ALIAS(Name, Target, ReturnType, ParameterTypes, Attributes)                                         \
  asm(".pushsection .text\n\t.weak " #Name "\n\t.type " #Name ", @function\n" #Name ":\n\tjmp " #Target            \
      "@PLT\n\t.size " #Name ", . - " #Name "\n\t.popsection");
#include "compiler/base/HostSymbols.def"

#undef ZOLV_STANDALONE_stub
#undef ZOLV_STANDALONE_nothing
#undef ZOLV_STANDALONE_returnsTrue
#undef ZOLV_STANDALONE_native
#undef ZOLV_STANDALONE_library
