// Installs what this stage implements for the stages below it: expression
// typing (compiler/codegen/nodes/ExpressionTypingSeam.h), generic
// specialisation (compiler/codegen/calls/GenericSpecializationSeam.h) and
// the parse-time checks (compiler/syntax/ParseTimeChecks.h), which also
// answer global typing's dotted-reference check
// (compiler/codegen/nodes/DottedReferenceCheck.h). zolvw's main and
// the tools call it at start-up; executables that run the stages without a
// main of their own (test binaries, benchmarks) link zolv_semantic_installed,
// which calls it while the program starts.
#pragma once

namespace zolv::compiler {

void installSemanticStage();

} // namespace zolv::compiler
