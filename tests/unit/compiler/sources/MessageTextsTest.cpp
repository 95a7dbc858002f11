// Every fixed message of the source services, against the text users
// are promised (typed here, not taken from the code).
#include "compiler/sources/SourceMessages.h"
#include "tests/support/MessageRows.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

TEST(SourceMessages, EveryMessageReadsAsSpecified) {
  ::zolv::testing::expectMessagesAsSpecified({
      {source_messages::kGeneratedSourcePathEmpty, "Generated source path is empty"},
      {source_messages::kCouldNotOpenTemporary, "Could not open temporary generated source: "},
      {source_messages::kCouldNotWriteTemporary, "Could not write temporary generated source: "},
      {source_messages::kCouldNotPublishPrefix, "Could not publish generated source '"},
      {source_messages::kIndexKeyEmpty, "Classpath index key cannot be empty"},
      {source_messages::kIndexBuilderEmpty, "Classpath index builder cannot be empty"},
      {source_messages::kResolutionIndexKeyEmpty, "Classpath resolution index key cannot be empty"},
      {source_messages::kResolutionEntryKeyEmpty, "Classpath resolution entry key cannot be empty"},
      {source_messages::kResolverEmpty, "Classpath resolver cannot be empty"},
  });
}

} // namespace
} // namespace zolv::compiler
