// zolvw: the process entry.
#include "driver/FatalHandlers.h"
#include "driver/MainRoutine.h"
#include "driver/ProductModeServices.h"
#include "compiler/semantic/SemanticStage.h"
#include "compiler/jit/ObjectSectionsInstall.h"
#include "compiler/sources/SourceClassLoader.h"
#include "compiler/sources/SourceKeysInstall.h"
#include "compiler/syntax/SourceParsingInstall.h"
#include "query/QueryParsingInstall.h"
#include "runtime/core/threads/LanguageThreads.h"
#include "runtime/lib/LibraryServicesInstall.h"

#include <llvm/Support/CommandLine.h>

namespace {

// LLVM's libraries register about 1,800 command-line options from their
// static initialisers, one table insertion each. Grown from empty, the table
// is rehashed and reallocated six times on every start; sized once before
// the first registration (this initialiser's priority puts it before every
// unprioritised one of the executable), it is filled in place.
struct OptionTableReservation {
  OptionTableReservation() { llvm::cl::SubCommand::getTopLevel().OptionsMap.reserve(optionsRegisteredAtStart); }
  static constexpr unsigned optionsRegisteredAtStart = 2048;
};
[[gnu::init_priority(101)]] const OptionTableReservation optionTableReservation;

} // namespace

int main(int argc, char **argv) {
  // The fatal handlers first; they stay for the life of the process.
  zolv::installFatalHandlers();
  // The stages install what the stages below them call.
  zolv::compiler::installSourceClassLoader();
  zolv::compiler::installSourceParsing();
  zolv::compiler::installSourceKeys();
  zolv::compiler::installObjectSections();
  zolv::compiler::installSemanticStage();
  zolv::compiler::installQueryParsing();
  zolv::runtime::installLibraryServices();
  zolv::ProductModeServices services;
  // Threads that an interrupted run left behind end with the process here.
  return zolv::runtime::finishRun(zolv::runMain(argc, argv, services));
}
