#include "runtime/core/frames/PendingErrors.h"

#include <atomic>
#include <new>
#include <unordered_set>
#include <vector>

#include "runtime/core/frames/CallFrames.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeReferences.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "platform/Interrupts.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime {

namespace errors_detail {

thread_local constinit PendingWordBlock pendingBlock [[gnu::tls_model("initial-exec")]]{0, stackFloorUnread, 0, 0,
                                                                                         nullptr};

// The rest of the record. The error object sits in a rooted cell made on the
// first raise of an object; the cell is freed with the thread.
struct PendingErrorRecord {
  std::int32_t kind = 0;
  std::string message;
  std::string typeName;
  // The trace text, made from the frames captured at the raise when it is
  // first read (a caught error is usually never asked for it).
  std::string stackTrace;
  std::vector<CapturedFrame> frames;
  bool traceFormatted = true;
  void **errorObjectCell = nullptr;
  std::int32_t expectedErrorScopeDepth = 0;
  ~PendingErrorRecord() { gcFreeRooted(errorObjectCell); }

  void *errorObject() const { return errorObjectCell == nullptr ? nullptr : *errorObjectCell; }
  void setErrorObject(void *object) {
    if (object == nullptr && errorObjectCell == nullptr) return;
    if (errorObjectCell == nullptr) errorObjectCell = static_cast<void **>(gcAllocRooted(sizeof(void *)));
    *errorObjectCell = object;
  }
};
thread_local PendingErrorRecord pendingError;

// The thread that an interrupt is for (its pending word) and whether one has
// arrived that is not yet its pending error. The signal handler sets both
// words; only that thread turns the interrupt into its error.
std::atomic<std::int32_t *> interruptTarget{nullptr};
std::atomic<bool> interruptWaiting{false};

void interruptArrived() {
  interruptWaiting.store(true);
  if (std::int32_t *word = interruptTarget.load()) *word = 1;
}

const char *kindTypeName(std::int32_t kind) {
  if (kind == kSyntaxErrorKind) return raised::SyntaxError;
  if (kind == kTypeErrorKind) return raised::TypeError;
  return raised::Exception;
}

// Fills the record; a trace that cannot be captured for want of memory is left empty.
void installPending(std::int32_t kind, std::string_view typeName, std::string_view message, void *errorObject) {
  PendingErrorRecord &record = pendingError;
  pendingBlock.word = 1;
  record.kind = kind;
  try {
    record.typeName.assign(typeName);
    record.message.assign(message);
    record.stackTrace.clear();
    captureStackFrames(record.frames);
    record.traceFormatted = false;
    record.setErrorObject(errorObject);
  } catch (const std::bad_alloc &) {
    record.frames.clear();
    record.traceFormatted = true;
  }
}

// On the interrupted thread, a waiting interrupt becomes the pending error
// once no other error holds the record (until then it waits).
inline void takeInterrupt() {
  if (!interruptWaiting.load(std::memory_order_relaxed)) [[likely]]
    return;
  if (interruptTarget.load() != &pendingBlock.word) return;
  if (pendingError.kind != 0 || !pendingError.typeName.empty() || !pendingError.message.empty()) return;
  interruptWaiting.store(false);
  // The thread's waits are ordinary again: its finally blocks may wait.
  platform::takeArrivedInterrupt();
  installPending(kOtherErrorKind, kInterruptedErrorType, kInterruptedMessage, nullptr);
}

// The pending trace's text, made now when it was not yet; empty when memory
// runs out.
const std::string &traceText(PendingErrorRecord &record) {
  if (record.traceFormatted) return record.stackTrace;
  record.traceFormatted = true;
  try {
    record.stackTrace = formatStackFrames(record.frames);
  } catch (const std::bad_alloc &) {
    record.stackTrace.clear();
  }
  return record.stackTrace;
}

// The text of a "message" or "_message" slot: a non-null runtime string.
bool slotText(FieldRef slot, std::string &out) {
  if (slot == nullptr || slot->kind != FieldSlotKind::Pointer || slot->pointer == nullptr) return false;
  if (!isRuntimeText(slot->pointer)) return false;
  out = static_cast<const char *>(slot->pointer);
  return true;
}

bool registeredTypeMatches(const std::string &thrownCanonical, const std::string &thrownSimple,
                           const std::string &expectedCanonical, const std::string &expectedSimple) {
  RegistryLock lock;
  const RuntimeTypeRecord *record = findRuntimeType(thrownCanonical);
  if (record == nullptr) record = findRuntimeType(thrownSimple);
  if (record == nullptr) return false;
  if (!nestedInOtherClasses(record->name, expectedCanonical) &&
      typeRecordHasName(*record, expectedCanonical, expectedSimple))
    return true;
  for (const std::string &ancestor : record->ancestors)
    if (runtimeTypeRefsMatch(ancestor, expectedCanonical)) return true;
  // The super chain, cut where it loops.
  std::unordered_set<std::string> visited;
  std::string current = record->superName;
  while (!current.empty() && visited.insert(current).second) {
    const std::string parentCanonical = runtimeCanonicalTypeName(baseTypeName(current));
    const bool otherOuter = nestedInOtherClasses(parentCanonical, expectedCanonical);
    if (parentCanonical == expectedCanonical || (errorTypeSimpleName(parentCanonical) == expectedSimple && !otherOuter))
      return true;
    const RuntimeTypeRecord *parent = findRuntimeType(parentCanonical);
    if (parent == nullptr) return raisedErrorTypeExtends(parentCanonical, expectedCanonical);
    if (!nestedInOtherClasses(parent->name, expectedCanonical) &&
        typeRecordHasName(*parent, expectedCanonical, expectedSimple))
      return true;
    current = parent->superName;
  }
  return false;
}

// The matching rule itself: canonical names, the chains of raised types,
// registered ancestors; "Exception" takes every error but the cancellations.
std::int32_t errorTypesMatch(const char *thrownType, const char *expectedType) {
  const std::string thrownCanonical = runtimeCanonicalTypeName(thrownType);
  const std::string expectedCanonical = runtimeCanonicalTypeName(expectedType);
  if (thrownCanonical.empty() || expectedCanonical.empty() || thrownCanonical == "None") return 0;
  const std::string thrownSimple = errorTypeSimpleName(thrownCanonical);
  const std::string expectedSimple = errorTypeSimpleName(expectedCanonical);
  if (thrownSimple == kTestTimeoutCancellationType || thrownSimple == kTestClassTimeoutCancellationType ||
      thrownSimple == kInterruptedErrorType)
    return 0;
  if (expectedSimple == raised::Exception || thrownCanonical == expectedCanonical ||
      (thrownSimple == expectedSimple && !nestedInOtherClasses(thrownCanonical, expectedCanonical)))
    return 1;
  // A type the runtime raises by name has its chain in the table, whether or
  // not the program loaded its class; a qualified one is the library's class
  // whatever classes of its simple name the program registered.
  if (raisedErrorTypeExtends(thrownCanonical, expectedCanonical)) return 1;
  if (findQualifiedRaisedErrorType(thrownCanonical) != nullptr) return 0;
  return registeredTypeMatches(thrownCanonical, thrownSimple, expectedCanonical, expectedSimple) ? 1 : 0;
}

// The last answers of Zolv_errorTypeMatches on this thread, with the
// registry generation they were given under.
struct TypeMatchAnswer {
  std::uint64_t generation = ~std::uint64_t{0};
  std::string thrown;
  std::string expected;
  std::int32_t matches = 0;
};
constexpr std::size_t kTypeMatchAnswers = 4;
thread_local TypeMatchAnswer recentTypeMatches[kTypeMatchAnswers];
thread_local std::size_t nextTypeMatchSlot = 0;

} // namespace errors_detail

void installInterruptHandler() {
  errors_detail::interruptTarget.store(&errors_detail::pendingBlock.word);
  platform::installInterruptHandler(&errors_detail::interruptArrived);
}

void setPendingError(std::string_view typeName, std::string_view message, void *errorObject) {
  errors_detail::takeInterrupt();
  if (errors_detail::pendingBlock.word != 0) return;
  const std::int32_t kind = typeName == raised::SyntaxError ? kSyntaxErrorKind
                            : typeName == raised::TypeError ? kTypeErrorKind
                                                      : kOtherErrorKind;
  errors_detail::installPending(kind, typeName, message, errorObject);
}

void setPendingRuntimeError(std::int32_t kind, std::string_view message) {
  errors_detail::takeInterrupt();
  if (errors_detail::pendingBlock.word != 0) return;
  errors_detail::installPending(kind, {}, message, nullptr);
}

void clearPendingError() {
  errors_detail::PendingErrorRecord &record = errors_detail::pendingError;
  errors_detail::pendingBlock.word = 0;
  record.kind = 0;
  record.message.clear();
  record.typeName.clear();
  record.stackTrace.clear();
  record.frames.clear();
  record.traceFormatted = true;
  record.setErrorObject(nullptr);
  // An interrupt that waited behind the cleared error is found by the next test.
  if (errors_detail::interruptWaiting.load(std::memory_order_relaxed) &&
      errors_detail::interruptTarget.load() == &errors_detail::pendingBlock.word)
    errors_detail::pendingBlock.word = 1;
}

bool hasPendingError() { return errors_detail::pendingBlock.word != 0; }

std::string pendingStackTrace() {
  errors_detail::takeInterrupt();
  return hasPendingError() ? errors_detail::traceText(errors_detail::pendingError) : std::string();
}

void replacePendingStackTrace(std::string trace) {
  errors_detail::PendingErrorRecord &record = errors_detail::pendingError;
  record.stackTrace = std::move(trace);
  record.frames.clear();
  record.traceFormatted = true;
}

std::int32_t expectedErrorScopeDepth() { return errors_detail::pendingError.expectedErrorScopeDepth; }

void raiseOutOfMemoryError() { Zolv_raise(raised::OutOfMemoryError, kOutOfMemoryMessage); }

std::string errorTypeSimpleName(std::string_view typeName) {
  const std::string_view head = typeName.substr(0, std::min(typeName.find('<'), typeName.size()));
  const std::size_t dot = head.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == head.size()) return std::string(head);
  return std::string(head.substr(dot + 1));
}

// The class that a nested class's name puts it in ("Left" of "app$Left.Tag"
// or "pkg.Left.Tag"); empty for a name qualified by a package only (its
// qualifier's last part begins in lower case) or not at all.
std::string_view nestedOuterClassName(std::string_view name) {
  name = withoutFileKey(name.substr(0, std::min(name.find('<'), name.find("__T_"))));
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string_view qualifier = name.substr(0, dot);
  if (const std::size_t previous = qualifier.rfind('.'); previous != std::string_view::npos)
    qualifier.remove_prefix(previous + 1);
  return !qualifier.empty() && qualifier.front() >= 'A' && qualifier.front() <= 'Z' ? qualifier : std::string_view();
}

// Two names of one simple name that both say which class nests them, and
// name different classes: two different nested classes (Left.Tag is no
// Right.Tag), whatever packages the names carry.
bool nestedInOtherClasses(std::string_view valueClass, std::string_view wanted) {
  const std::string_view own = nestedOuterClassName(valueClass);
  const std::string_view other = nestedOuterClassName(wanted);
  return !own.empty() && !other.empty() && own != other;
}

bool runtimeTypeNamesMatch(std::string_view a, std::string_view b) {
  const std::string left = runtimeCanonicalTypeName(a);
  const std::string right = runtimeCanonicalTypeName(b);
  if (left.empty() || right.empty()) return false;
  if (left == right) return true;
  if (left.find('.') != std::string::npos && right.find('.') != std::string::npos) return false;
  return runtimeSimpleTypeNameView(left) == runtimeSimpleTypeNameView(right);
}

bool runtimeTypeRefsMatch(std::string_view a, std::string_view b) {
  const ParsedTypeReference left = parseTypeReference(std::string(a));
  const ParsedTypeReference right = parseTypeReference(std::string(b));
  if (!left.valid || !right.valid) return false;
  if (left.arrayDepth != right.arrayDepth || !runtimeTypeNamesMatch(left.baseName, right.baseName)) return false;
  if (left.arguments.size() != right.arguments.size()) return false;
  for (std::size_t i = 0; i < left.arguments.size(); ++i)
    if (!runtimeTypeRefsMatch(left.arguments[i], right.arguments[i])) return false;
  return true;
}

bool typeRecordHasName(const RuntimeTypeRecord &record, std::string_view expectedCanonical,
                       std::string_view expectedSimple) {
  for (std::string_view expected : {expectedCanonical, expectedSimple})
    for (const std::string *name : record.allNames())
      if (runtimeTypeRefsMatch(*name, expected)) return true;
  return false;
}

} // namespace zolv::runtime

namespace errors = zolv::runtime::errors_detail;
namespace rt = zolv::runtime;

extern "C" {

void Zolv_raise(const char *typeName, const char *message) {
  const char *type = typeName == nullptr ? raised::Exception : typeName;
  rt::setPendingError(type, message == nullptr ? type : message, nullptr);
}

void Zolv_raiseIndexOutOfBounds(std::int64_t index, std::int64_t size) {
  const std::string message = "Index out of bounds: index " + std::to_string(index) + ", size " +
                              std::to_string(size < 0 ? 0 : size);
  rt::setPendingError(raised::IndexException, message, nullptr);
}

void Zolv_raiseObject(void *errorObject) {
  if (errorObject == nullptr) {
    rt::setPendingError(raised::Exception, "null", nullptr);
    return;
  }
  std::string type = raised::Exception;
  std::string message;
  try {
    std::lock_guard lock(rt::runtimeObjectMutex());
    rt::RuntimeObject *object = rt::asRuntimeObject(errorObject);
    if (object != nullptr && object->className() != nullptr) type = *object->className();
    message = type;
    if (const rt::FieldRef slot = rt::findFieldSlot(object, std::string_view("message")))
      errors::slotText(slot, message);
    else
      errors::slotText(rt::findFieldSlot(object, std::string_view("_message")), message);
  } catch (const std::bad_alloc &) {
    message = type;
  }
  rt::setPendingError(type, message, errorObject);
}

std::int32_t Zolv_hasPendingError() { return errors::pendingBlock.word != 0 ? 1 : 0; }

std::int32_t *Zolv_pendingErrorFlagAddress() { return &errors::pendingBlock.word; }

const std::int64_t Zolv_pendingWordOffset = reinterpret_cast<const char *>(&errors::pendingBlock.word) -
                                            static_cast<const char *>(__builtin_thread_pointer());

const char *Zolv_lastErrorTypeName() {
  errors::takeInterrupt();
  if (errors::pendingBlock.word == 0) return "None";
  const errors::PendingErrorRecord &record = errors::pendingError;
  return record.typeName.empty() ? errors::kindTypeName(record.kind) : record.typeName.c_str();
}

const char *Zolv_lastErrorMessage() {
  errors::takeInterrupt();
  return errors::pendingBlock.word == 0 ? "" : errors::pendingError.message.c_str();
}

const char *Zolv_lastErrorStackTrace() {
  errors::takeInterrupt();
  return errors::pendingBlock.word == 0 ? "" : errors::traceText(errors::pendingError).c_str();
}

void *Zolv_lastErrorObject() {
  errors::takeInterrupt();
  return errors::pendingBlock.word == 0 ? nullptr : errors::pendingError.errorObject();
}

void Zolv_clearLastErrorState() { rt::clearPendingError(); }

void Zolv_restoreLastErrorState(const char *typeName, const char *message, const char *stackTrace, void *errorObject) {
  // The texts may point into the record that the clear empties.
  const std::string type = typeName == nullptr ? raised::Exception : typeName;
  const std::string text = message == nullptr ? "" : message;
  std::string trace = stackTrace == nullptr ? "" : stackTrace;
  rt::clearPendingError();
  rt::setPendingError(type, text, errorObject);
  rt::replacePendingStackTrace(std::move(trace));
}

void Zolv_captureResourceCleanupError(char **typeOut, char **messageOut, char **traceOut, void **objectOut,
                                      std::uint8_t *captured, std::int32_t suppressed) {
  errors::takeInterrupt();
  if (errors::pendingBlock.word == 0) return;
  if (suppressed == 0 && captured != nullptr && *captured == 0) {
    if (typeOut != nullptr) *typeOut = Zolv_gcDuplicateCString(Zolv_lastErrorTypeName());
    if (messageOut != nullptr) *messageOut = Zolv_gcDuplicateCString(errors::pendingError.message.c_str());
    if (traceOut != nullptr) *traceOut = Zolv_gcDuplicateCString(errors::traceText(errors::pendingError).c_str());
    if (objectOut != nullptr) *objectOut = errors::pendingError.errorObject();
    *captured = 1;
  }
  rt::clearPendingError();
}

std::int32_t Zolv_errorTypeMatches(const char *thrownType, const char *expectedType) {
  if (thrownType == nullptr || expectedType == nullptr || *thrownType == '\0' || *expectedType == '\0') return 0;
  // A catch dispatch asks the same question on every raise: the last answers
  // are kept per thread while the registry stays unchanged.
  const std::uint64_t generation = rt::registryGeneration();
  for (const errors::TypeMatchAnswer &answer : errors::recentTypeMatches)
    if (answer.generation == generation && answer.thrown == thrownType && answer.expected == expectedType)
      return answer.matches;
  const std::int32_t matches = errors::errorTypesMatch(thrownType, expectedType);
  errors::TypeMatchAnswer &slot = errors::recentTypeMatches[errors::nextTypeMatchSlot++ % errors::kTypeMatchAnswers];
  slot.generation = generation;
  slot.thrown = thrownType;
  slot.expected = expectedType;
  slot.matches = matches;
  return matches;
}

void Zolv_installInterruptHandler() { rt::installInterruptHandler(); }

void Zolv_pushExpectedErrorScope() { ++errors::pendingError.expectedErrorScopeDepth; }

void Zolv_popExpectedErrorScope() {
  if (errors::pendingError.expectedErrorScopeDepth > 0) --errors::pendingError.expectedErrorScopeDepth;
}

} // extern "C"
