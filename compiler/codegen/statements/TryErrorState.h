// The emitters a try statement calls on each of its roads: closing its
// resources (last opened first), capturing the first error a close raised,
// re-raising that error, and moving the pending error aside so the finally
// code runs with none pending. Each writes IR at the current point of the
// thread's current ILGenContext whenever it is called, so one statement
// writes the same sequence several times (normal road, exceptional road,
// every return, break or continue that leaves it).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zolv::compiler {

class ILGenContext;
class TryCatchNode;

// The five stack slots of one error held aside: type name, message and
// stack-trace text (copies in collected memory), the error object (may be
// null) and an i1 that says an error is held.
struct HeldErrorSlots {
  std::string type;
  std::string message;
  std::string trace;
  std::string object;
  std::string pending;
};

// Allocates the five slots (four i8*, one i1) and stores null and 0 in them.
HeldErrorSlots emitHeldErrorSlots(ILGenContext &context);

class TryErrorStateEmitters {
public:
  TryErrorStateEmitters(const TryCatchNode &node, ILGenContext &context, HeldErrorSlots closeError);

  // One i1 slot per resource of the node, parallel to its resources: 1 once
  // the resource's declaration has run, 0 once it is closed.
  void setOpenFlags(std::vector<std::string> flags) { openFlags_ = std::move(flags); }
  // The slots of the error the exceptional road carries over the finally code.
  void setSavedError(HeldErrorSlots slots) { savedError_ = std::move(slots); }

  // Closes every opened, non-null resource, last declared first, through a
  // reflected call of close(); each close is followed by the capture.
  void emitCloseResources(bool suppress) const;
  // Moves an error a close left pending into the close-error slots (only the
  // first of a road, never with suppress) and clears it.
  void emitResourceCloseErrorCapture(bool suppress) const;
  // Re-raises a captured close error, keeping its trace, and branches to the
  // target, or to the error handler when the target is empty.
  void emitPendingCloseErrorCheck(const std::string &target) const;
  // Moves the pending error into the saved-error slots and clears it.
  void emitSaveLastErrorState() const;

  const HeldErrorSlots &savedError() const { return savedError_; }

private:
  const TryCatchNode &node_;
  ILGenContext &context_;
  HeldErrorSlots closeError_;
  HeldErrorSlots savedError_;
  std::vector<std::string> openFlags_;
};

} // namespace zolv::compiler
