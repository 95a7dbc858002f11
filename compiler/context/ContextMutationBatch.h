// ContextMutationBatch: while it exists, the mutations of its context's tree
// move the root revision once at each end of the outermost batch, plus once
// per revision that a query observed in between. Batches nest by depth.
#pragma once

namespace zolv::compiler {

class Context;

class ContextMutationBatch {
public:
  // Enters a batch on the root of the context; a null context does nothing.
  explicit ContextMutationBatch(Context *context);
  ContextMutationBatch(const ContextMutationBatch &) = delete;
  ContextMutationBatch &operator=(const ContextMutationBatch &) = delete;
  ~ContextMutationBatch();

private:
  Context *context_;
};

} // namespace zolv::compiler
