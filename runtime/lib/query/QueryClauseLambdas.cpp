// The translated clause lambdas (QueryClauseLambdas.h). Each node does what
// the evaluator's node of that kind does, step by step: the same test of the
// pending error after each node, the same error texts, the same operator
// routine (applyLambdaOperator) whenever an operand is not a number.
#include "runtime/lib/query/QueryClauseLambdas.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/base/LambdaSpecNames.h"
#include "compiler/base/NumericOrder.h"
#include "runtime/core/eval/CallbackObjects.h"
#include "runtime/core/eval/LambdaSpecFieldCache.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/services/NumericComparison.h"
#include "runtime/lib/query/QueryEvaluator.h"
#include "runtime/lib/query/QueryMemberSlots.h"

namespace zolv::runtime::query {

namespace ls = zolv::lambda_spec;

namespace {

// Bodies larger or deeper than this are left to the evaluator whole.
constexpr int kMaximumNodes = 512;
constexpr int kMaximumDepth = 64;

enum class NodeKind : std::uint8_t {
  Const,
  Param,
  ParamMember,
  LocalRef,
  Op,
  Conditional,
  SingleEvaluation,
  Tuple,
  General
};

enum class LocalStorage : std::uint8_t { Integer, Floating, Truth, Pointer };

// The operators whose two numbers are compared without a box.
enum class Comparison : std::uint8_t { None, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

struct Member {
  std::string name;
  QueryMemberAccessor accessor;
};

struct Node {
  NodeKind kind = NodeKind::General;
  // The description node (General, SingleEvaluation) or the constant.
  const void *spec = nullptr;
  void *value = nullptr;
  // Const: whether the constant is a number, and its value.
  bool numeric = false;
  NumericValue number{};
  // Param, ParamMember: the parameter's index.
  std::int64_t index = 0;
  std::vector<Member> chain;
  // LocalRef.
  void *cell = nullptr;
  LocalStorage storage = LocalStorage::Pointer;
  // Op.
  std::string op;
  std::string resultType;
  Comparison comparison = Comparison::None;
  bool logical = false; // "and" or "or"
  // Children: Op's left and right, Conditional's condition, then and else,
  // SingleEvaluation's value; -1 for none.
  int first = -1;
  int second = -1;
  int third = -1;
  // Tuple: its class (in resultType), its items and their field names.
  std::vector<int> items;
  std::vector<std::string> itemFields;
};

// A class test's answer kept for the object class last met in
// one registry generation: only for a runtime object of a plain class name
// and a plain declared name, whose answer its class alone gives
// (InstanceTests keeps it so too), and only when it holds.
struct ClassMemo {
  // The object class (objectClassId: a class name and type id) last met;
  // 0: none.
  std::uint32_t classId = 0;
  std::uint64_t generation = 0;
  // A text passed the test in that generation (every text is of one class).
  bool text = false;
  std::uint64_t textGeneration = 0;
  // An integer of this box class (a member's unboxed value) passed it.
  const char *integerBox = nullptr;
  std::uint64_t integerBoxGeneration = 0;
  // One of the two shared Booleans passed it in that generation (0: none),
  // its class answering the test: so does the other.
  std::uint64_t sharedTruthGeneration = 0;
};

// Whether a class alone answers the test against a declared type name, as
// the instance tests take it: the name is of no function type, and its base
// (before '<', after the last '.') names no tuple, collection or sequence,
// whose test reads the value's elements or components.
bool classAnswersType(std::string_view name) {
  if (name.empty() || name.find("->") != std::string_view::npos) return false;
  std::string_view base = name.substr(0, name.find('<'));
  if (const std::size_t dot = base.rfind('.'); dot != std::string_view::npos) base = base.substr(dot + 1);
  if (base.empty() || base.find('[') != std::string_view::npos) return false;
  for (std::string_view read : {"Tuple", "List", "Array", "Collection", "Generator", "Set", "Map", "Sequence", "Iterable"})
    if (base.find(read) != std::string_view::npos) return false;
  return true;
}

// Whether an object's class name is one whose tests its class answers (not
// the plain Object of a function value, whose fields say what it
// implements, an NDArray or a tuple).
bool classAnswersTests(const std::string &className) {
  return !className.empty() && className != "Object" && className != "zolv.Object" && className != "NDArray" &&
         className.find("Tuple") == std::string::npos;
}

} // namespace

struct ClauseLambda {
  std::vector<Node> nodes;
  int root = -1;
  std::string parameterType;
  bool checkParameter = false;
  bool plainParameterType = false;
  std::string returnType;
  bool checkReturn = false;
  bool plainReturnType = false;
  ClassMemo parameterMemo;
  ClassMemo returnMemo;
  // A body that is one member chain of the parameter, or one comparison of
  // such a chain with a numeric constant, runs without the walk of the tree
  // (by the same steps); `memberFirst`: the member is the left operand.
  enum class Shape : std::uint8_t { Tree, Member, MemberWithConstant };
  Shape shape = Shape::Tree;
  bool memberFirst = true;
};

namespace {

bool translationsOff() {
  static const bool off = [] {
    const char *value = std::getenv("ZOLV_QUERY_INTERPRET_CLAUSES");
    return value != nullptr && std::string_view(value) == "1";
  }();
  return off;
}

struct Translator {
  ClauseLambda &lambda;
  int count = 0;
  bool tooLarge = false;

  int general(const void *spec) {
    Node node;
    node.kind = NodeKind::General;
    node.spec = spec;
    return add(std::move(node));
  }

  int add(Node node) {
    if (++count > kMaximumNodes) tooLarge = true;
    lambda.nodes.push_back(std::move(node));
    return static_cast<int>(lambda.nodes.size()) - 1;
  }

  int translate(const void *spec, int depth) {
    if (depth > kMaximumDepth) {
      tooLarge = true;
      return -1;
    }
    if (spec == nullptr || !specIsObject(spec)) return general(spec);
    const std::string_view kind = specTextField(spec, ls::kSpecKind);
    Node node;
    node.spec = spec;
    if (kind == ls::kConst) {
      node.kind = NodeKind::Const;
      node.value = specPointerField(spec, ls::kConstValue);
      node.numeric = numericValueOfObject(node.value, node.number);
      if (node.numeric && node.number.kind == NumericKind::FloatingPoint) node.number.integerBits = 0;
      return add(std::move(node));
    }
    if (kind == ls::kParam || kind == ls::kParamMember) {
      node.kind = kind == ls::kParam ? NodeKind::Param : NodeKind::ParamMember;
      node.index = specIntegerField(spec, ls::kParamIndex);
      if (node.kind == NodeKind::ParamMember) {
        // The chain's members as the evaluator splits it: empty parts
        // are skipped.
        const std::string_view chain = specTextField(spec, ls::kMemberChain);
        std::size_t start = 0;
        while (start <= chain.size()) {
          std::size_t end = chain.find('.', start);
          if (end == std::string_view::npos) end = chain.size();
          if (end > start) node.chain.push_back(Member{std::string(chain.substr(start, end - start)), {}});
          start = end + 1;
        }
      }
      return add(std::move(node));
    }
    if (kind == ls::kLocalRef) {
      void *cell = specPointerField(spec, ls::kLocalCell);
      const std::string_view type = specTextField(spec, ls::kLocalType);
      if (!isRuntimeObject(cell) || type.empty()) return general(spec);
      node.kind = NodeKind::LocalRef;
      node.cell = cell;
      node.storage = type == "i64"      ? LocalStorage::Integer
                     : type == "double" ? LocalStorage::Floating
                     : type == "i1"     ? LocalStorage::Truth
                                        : LocalStorage::Pointer;
      return add(std::move(node));
    }
    if (kind == ls::kOp) {
      const std::string_view name = specTextField(spec, ls::kOpName);
      // Steps (they may change a parameter for the rest of the call) and
      // malformed operators are the evaluator's.
      if (name.empty() || name == "++" || name == "--") return general(spec);
      node.kind = NodeKind::Op;
      node.op = std::string(name);
      node.resultType = std::string(specTextField(spec, ls::kResultType));
      node.logical = name == "and" || name == "or";
      node.comparison = name == "==" ? Comparison::Equal
                        : name == "!=" ? Comparison::NotEqual
                        : name == "<"  ? Comparison::Less
                        : name == "<=" ? Comparison::LessEqual
                        : name == ">"  ? Comparison::Greater
                        : name == ">=" ? Comparison::GreaterEqual
                                       : Comparison::None;
      const void *left = specPointerField(spec, ls::kLeftSpec);
      const void *right = specPointerField(spec, ls::kRightSpec);
      const int at = add(std::move(node));
      const int leftNode = left != nullptr ? translate(left, depth + 1) : -1;
      const int rightNode = right != nullptr ? translate(right, depth + 1) : -1;
      lambda.nodes[static_cast<std::size_t>(at)].first = leftNode;
      lambda.nodes[static_cast<std::size_t>(at)].second = rightNode;
      return at;
    }
    if (kind == ls::kConditional) {
      node.kind = NodeKind::Conditional;
      const int at = add(std::move(node));
      const int condition = translate(specPointerField(spec, ls::kConditionSpec), depth + 1);
      const int then = translate(specPointerField(spec, ls::kThenSpec), depth + 1);
      const int otherwise = translate(specPointerField(spec, ls::kElseSpec), depth + 1);
      Node &made = lambda.nodes[static_cast<std::size_t>(at)];
      made.first = condition;
      made.second = then;
      made.third = otherwise;
      return at;
    }
    if (kind == ls::kSingleEvaluation) {
      node.kind = NodeKind::SingleEvaluation;
      const int at = add(std::move(node));
      const int value = translate(specPointerField(spec, ls::kValueSpec), depth + 1);
      lambda.nodes[static_cast<std::size_t>(at)].first = value;
      return at;
    }
    if (kind == ls::kTuple) {
      // A tuple without a class is the evaluator's (it reports it).
      const std::string_view type = specTextField(spec, ls::kTupleType);
      if (type.empty()) return general(spec);
      node.kind = NodeKind::Tuple;
      node.resultType = std::string(type);
      const int at = add(std::move(node));
      // The items as the evaluator lists them: none when the list is not
      // one. The lambda keeps them alive.
      const void *list = specPointerField(spec, ls::kArgSpecs);
      RootedValueVector items;
      if (isRuntimeObject(list)) {
        if (ListStorage *storage = listStorageIn(asRuntimeObject(list))) {
          std::unique_lock<std::mutex> lock = lockListStorage(storage);
          items = storage->snapshotBoxed();
        }
      }
      for (void *item : items) {
        const int child = translate(item, depth + 1);
        Node &made = lambda.nodes[static_cast<std::size_t>(at)];
        made.itemFields.push_back("_" + std::to_string(made.items.size()));
        made.items.push_back(child);
      }
      return at;
    }
    return general(spec);
  }
};

// A number copied member by member: a copy of it whole loads what a member
// read has just stored in smaller parts, which the processor then waits for.
[[gnu::always_inline]] inline void copyNumber(const NumericValue &from, NumericValue &to) {
  to.kind = from.kind;
  to.integerBits = from.integerBits;
  to.doubleValue = from.doubleValue;
}

// A value as a node gives it: a runtime value, or an integer of one of the
// eight integer classes not boxed yet (a member's backing slot).
struct Value {
  void *pointer = nullptr;
  bool unboxed = false;
  NumericValue number{};
  const char *boxType = nullptr;
  // A constant's number, read once (0: not known, 1: a number, 2: none).
  std::uint8_t known = 0;

  void *boxed() {
    if (unboxed) {
      pointer = boxIntegerAsType(std::string_view(boxType), static_cast<std::int64_t>(number.integerBits));
      unboxed = false;
    }
    return pointer;
  }
  // The number the evaluator's operators read from the value, if any.
  bool numeric(NumericValue &out) const {
    if (unboxed || known == 1) {
      copyNumber(number, out);
      return true;
    }
    if (known == 2) return false;
    if (!numericValueOfObject(pointer, out)) return false;
    if (out.kind == NumericKind::FloatingPoint) out.integerBits = 0;
    return true;
  }
};

// A member read's value as a node's value.
void takeMemberValue(const QueryMemberValue &read, Value &out) {
  out.pointer = read.value;
  out.unboxed = read.unboxed;
  copyNumber(read.number, out.number);
  out.boxType = read.boxType;
  out.known = 0;
}

std::string pendingMessageOr(std::string_view fallback) {
  const char *message = hasPendingError() ? Zolv_lastErrorMessage() : nullptr;
  return message != nullptr && *message != '\0' ? std::string(message) : std::string(fallback);
}

// An unordered pair (a NaN) raises QueryTranslationException and answers
// false; the caller's test of the error then ends the clause.
bool orderingHolds(Comparison comparison, std::int32_t order, std::string &error) {
  if (order == kUnordered) {
    error = kNaNHasNoQueryOrdering;
    Zolv_raise(raised::QueryTranslationException, kNaNHasNoQueryOrdering);
    return false;
  }
  switch (comparison) {
  case Comparison::Less: return order == -1;
  case Comparison::LessEqual: return order != 1;
  case Comparison::Greater: return order == 1;
  case Comparison::GreaterEqual: return order != -1;
  default: return false;
  }
}

// lambdaTruthValue, the two shared Booleans answered without a class test.
bool truthOf(const void *value, bool &truth, std::string &error) {
  if (value == Zolv_boxBool(1)) {
    truth = true;
    return true;
  }
  if (value == Zolv_boxBool(0)) {
    truth = false;
    return true;
  }
  return lambdaTruthValue(value, truth, error);
}

// `object`: asRuntimeObject(value).
bool memoHolds(const ClassMemo &memo, const void *value, const RuntimeObject *object) {
  if (object == nullptr)
    return memo.text && isRuntimeText(value) && memo.textGeneration == registryGeneration();
  return memo.classId != 0 && objectClassId(object) == memo.classId && memo.generation == registryGeneration();
}

// valueMatchesDeclaredType, its positive answer for a plain class (or a
// text) kept.
bool matchesDeclared(ClassMemo &memo, bool plainType, const void *value, const RuntimeObject *object,
                     const std::string &type) {
  if (plainType && memoHolds(memo, value, object)) return true;
  const std::uint64_t generation = registryGeneration();
  if (!valueMatchesDeclaredType(value, type)) return false;
  if (plainType && object != nullptr && object->className() != nullptr && classAnswersTests(*object->className())) {
    memo.classId = objectClassId(object);
    memo.generation = generation;
  } else if (plainType && object == nullptr && isRuntimeText(value)) {
    memo.text = true;
    memo.textGeneration = generation;
  }
  return true;
}

// The result check of matchesDeclared; the two shared Booleans are told
// by their addresses once one of them passed, with no object test.
bool resultMatches(ClauseLambda &lambda, const void *result) {
  ClassMemo &memo = lambda.returnMemo;
  const bool sharedTruth = result == Zolv_boxBool(1) || result == Zolv_boxBool(0);
  if (sharedTruth && lambda.plainReturnType && memo.sharedTruthGeneration != 0 &&
      memo.sharedTruthGeneration == registryGeneration())
    return true;
  const RuntimeObject *object = asRuntimeObject(result);
  if (!matchesDeclared(memo, lambda.plainReturnType, result, object, lambda.returnType)) return false;
  if (sharedTruth && lambda.plainReturnType && object != nullptr && memo.classId == objectClassId(object))
    memo.sharedTruthGeneration = memo.generation;
  return true;
}

std::string typeNameOrNull(const void *value) { return value == nullptr ? "null" : objectTypeNameText(value); }

struct Run {
  ClauseLambda &lambda;
  // The row, the call's one argument; the argument list is made only for a
  // node the evaluator runs (then `arguments` points at it, or at the
  // arguments a step in such a node changed).
  void *row;
  std::string &error;
  const LambdaArguments *arguments = nullptr;
  SingleEvaluationCache cache{};
  LambdaArguments own{};
  LambdaArguments changed{};

  std::size_t argumentCount() const { return arguments == nullptr ? 1 : arguments->size(); }
  void *argument(std::size_t index) const { return arguments == nullptr ? row : (*arguments)[index]; }

  Value evaluate(int at);
  Value evaluateKind(Node &node);
  Value member(Node &node);
  Value op(Node &node);
};

Value Run::evaluate(int at) {
  if (!error.empty()) return {};
  Value value;
  if (at < 0) {
    // A missing operand, as the evaluator meets a null node.
    error = "Invalid lambda expression";
    return {};
  }
  value = evaluateKind(lambda.nodes[static_cast<std::size_t>(at)]);
  if (error.empty() && hasPendingError()) error = pendingMessageOr("Lambda evaluation failed");
  return error.empty() ? value : Value{};
}

Value Run::member(Node &node) {
  if (node.index < 0 || node.index >= static_cast<std::int64_t>(argumentCount())) return {};
  Value current;
  current.pointer = argument(static_cast<std::size_t>(node.index));
  for (Member &member : node.chain) {
    void *target = current.boxed();
    if (target == nullptr) return {};
    QueryMemberValue read;
    readDynamicMemberValue(target, member.name.c_str(), read, member.accessor);
    if (hasPendingError()) {
      error = pendingMessageOr("Lambda member access failed");
      return {};
    }
    takeMemberValue(read, current);
  }
  return current;
}

Value Run::op(Node &node) {
  Value left;
  if (node.first >= 0) {
    left = evaluate(node.first);
    if (!error.empty()) return {};
  }
  if (node.logical) {
    bool truth = false;
    if (!truthOf(left.boxed(), truth, error)) return {};
    if (node.op == "and" && !truth) return Value{Zolv_boxBool(0)};
    if (node.op == "or" && truth) return Value{Zolv_boxBool(1)};
  }
  if (node.second < 0) {
    error = "Invalid lambda expression";
    return {};
  }
  Value right = evaluate(node.second);
  if (!error.empty()) return {};
  // Two numbers under a comparison: the evaluator's first step, without
  // their boxes.
  if (node.comparison != Comparison::None && node.first >= 0) {
    NumericValue a;
    NumericValue b;
    if (left.numeric(a) && right.numeric(b)) {
      const std::int32_t order = compareNumericValues(a, b);
      if (node.comparison == Comparison::Equal || node.comparison == Comparison::NotEqual)
        return Value{Zolv_boxBool((order == 0) == (node.comparison == Comparison::Equal) ? 1 : 0)};
      return Value{Zolv_boxBool(orderingHolds(node.comparison, order, error) ? 1 : 0)};
    }
  }
  void *leftValue = left.boxed();
  void *rightValue = right.boxed();
  return Value{applyQueryClauseOperator(node.op, node.resultType, leftValue, rightValue, node.first >= 0, error)};
}

Value Run::evaluateKind(Node &node) {
  switch (node.kind) {
  case NodeKind::Const: {
    Value value;
    value.pointer = node.value;
    value.number = node.number;
    value.known = node.numeric ? 1 : 2;
    return value;
  }
  case NodeKind::Param:
    if (node.index < 0 || node.index >= static_cast<std::int64_t>(argumentCount())) return {};
    return Value{argument(static_cast<std::size_t>(node.index))};
  case NodeKind::ParamMember: return member(node);
  case NodeKind::LocalRef:
    switch (node.storage) {
    case LocalStorage::Integer: return Value{Zolv_boxInt(Zolv_getField_i64(node.cell, ls::kCellValue))};
    case LocalStorage::Floating: return Value{Zolv_boxDouble(Zolv_getField_double(node.cell, ls::kCellValue))};
    case LocalStorage::Truth: return Value{Zolv_boxBool(Zolv_getField_i1(node.cell, ls::kCellValue) != 0 ? 1 : 0)};
    case LocalStorage::Pointer: return Value{Zolv_getField_ptr(node.cell, ls::kCellValue)};
    }
    return {};
  case NodeKind::Op: return op(node);
  case NodeKind::Conditional: {
    Value condition = evaluate(node.first);
    if (!error.empty()) return {};
    bool truth = false;
    if (!truthOf(condition.boxed(), truth, error)) return {};
    return evaluate(truth ? node.second : node.third);
  }
  case NodeKind::SingleEvaluation: {
    const auto found = cache.find(node.spec);
    if (found != cache.end()) return Value{found->second};
    Value value = evaluate(node.first);
    void *boxed = value.boxed();
    if (error.empty()) cache.emplace(node.spec, boxed);
    return Value{boxed};
  }
  case NodeKind::Tuple: {
    // Evaluator::tuple: the tuple made first, then each item in order
    // stored as its field, then the count.
    void *result = Zolv_allocObject(node.resultType.c_str());
    if (result == nullptr) {
      error = "Unable to allocate tuple lambda result";
      return {};
    }
    const RootedValueVector keep{result};
    for (std::size_t i = 0; i < node.items.size(); ++i) {
      Value item = evaluate(node.items[i]);
      if (!error.empty()) return {};
      void *value = item.boxed();
      Zolv_setField_ptr(result, node.itemFields[i].c_str(), value);
    }
    Zolv_setField_i64(result, "size", static_cast<std::int64_t>(node.items.size()));
    return Value{result};
  }
  case NodeKind::General: {
    void *value = nullptr;
    LambdaArguments after;
    if (arguments == nullptr) {
      own.assign(1, row);
      arguments = &own;
    }
    // (a null row or member reads as null in the clause, as in its
    // translated nodes)
    const NullMembersReadAsNull clause;
    if (evaluateLambdaSpecNode(node.spec, *arguments, error, cache, value, after)) {
      // A parameter stepped in the node: the rest of the call reads the
      // arguments as they stand after it.
      changed = std::move(after);
      arguments = &changed;
    }
    return Value{value};
  }
  }
  return {};
}

// Whether the node reads a member chain of the call's one parameter.
bool oneRowMember(const Node &node) {
  return node.kind == NodeKind::ParamMember && node.index == 0 && !node.chain.empty();
}

void classifyShape(ClauseLambda &lambda) {
  const Node &root = lambda.nodes[static_cast<std::size_t>(lambda.root)];
  if (oneRowMember(root)) {
    lambda.shape = ClauseLambda::Shape::Member;
    return;
  }
  if (root.kind != NodeKind::Op || root.comparison == Comparison::None || root.first < 0 || root.second < 0) return;
  const Node &first = lambda.nodes[static_cast<std::size_t>(root.first)];
  const Node &second = lambda.nodes[static_cast<std::size_t>(root.second)];
  if (oneRowMember(first) && second.kind == NodeKind::Const && second.numeric) {
    lambda.shape = ClauseLambda::Shape::MemberWithConstant;
    lambda.memberFirst = true;
  } else if (first.kind == NodeKind::Const && first.numeric && oneRowMember(second)) {
    lambda.shape = ClauseLambda::Shape::MemberWithConstant;
    lambda.memberFirst = false;
  }
}

// Run::member of a member chain of the row (`rowObject`: asRuntimeObject
// of it): null where the row or a member on the way is null, the first
// member read's error as the error.
bool readRowMember(Node &node, void *row, RuntimeObject *rowObject, std::string &error, Value &out) {
  out = Value{};
  out.pointer = row;
  bool first = true;
  for (Member &member : node.chain) {
    void *target = out.boxed();
    if (target == nullptr) {
      out = Value{};
      return true;
    }
    QueryMemberValue read;
    RuntimeObject *object = first ? rowObject : asRuntimeObject(target);
    first = false;
    // A member the accessor reads from its slot straight raises nothing.
    if (object == nullptr || !readCachedMemberSlot(object, member.accessor, read)) {
      readDynamicMemberValue(target, object, member.name.c_str(), read, member.accessor);
      if (hasPendingError()) {
        error = pendingMessageOr("Lambda member access failed");
        out = Value{};
        return false;
      }
    }
    takeMemberValue(read, out);
  }
  return true;
}

// The body's value for the row by its shape, as Run::evaluate gives it.
// Every road returns `result`, made in place in the caller's value.
Value evaluateBody(ClauseLambda &lambda, void *row, RuntimeObject *rowObject, std::string &error) {
  Value result;
  if (lambda.shape == ClauseLambda::Shape::Tree) {
    Run run{lambda, row, error};
    result = run.evaluate(lambda.root);
    return result;
  }
  Node &root = lambda.nodes[static_cast<std::size_t>(lambda.root)];
  if (lambda.shape == ClauseLambda::Shape::Member) {
    if (!readRowMember(root, row, rowObject, error, result)) result = Value{};
    return result;
  }
  // Run::op of the member and the constant: the member read, then the two
  // numbers compared without boxes, or the operator routine on the values.
  Node &constant = lambda.nodes[static_cast<std::size_t>(lambda.memberFirst ? root.second : root.first)];
  Value member;
  if (!readRowMember(lambda.nodes[static_cast<std::size_t>(lambda.memberFirst ? root.first : root.second)], row,
                     rowObject, error, member))
    return result;
  NumericValue number;
  if (member.numeric(number)) {
    const std::int32_t order =
        lambda.memberFirst ? compareNumericValues(number, constant.number) : compareNumericValues(constant.number, number);
    if (root.comparison == Comparison::Equal || root.comparison == Comparison::NotEqual)
      result.pointer = Zolv_boxBool((order == 0) == (root.comparison == Comparison::Equal) ? 1 : 0);
    else
      result.pointer = Zolv_boxBool(orderingHolds(root.comparison, order, error) ? 1 : 0);
  } else {
    void *memberValue = member.boxed();
    result.pointer = applyQueryClauseOperator(root.op, root.resultType,
                                              lambda.memberFirst ? memberValue : constant.value,
                                              lambda.memberFirst ? constant.value : memberValue, true, error);
  }
  if (error.empty() && hasPendingError()) error = pendingMessageOr("Lambda evaluation failed");
  if (!error.empty()) result = Value{};
  return result;
}

// The calling thread's translations, by lambda, for the collector's epoch
// they were made in (then the address still holds the lambda they read).
struct TableEntry {
  const void *function = nullptr;
  const char *method = nullptr;
  std::uint64_t epoch = 0;
  std::shared_ptr<ClauseLambda> lambda;
};
thread_local std::array<TableEntry, 16> translations;

std::shared_ptr<ClauseLambda> translateNow(const void *function, const char *method) {
  if (!isRuntimeObject(function) || specTextField(function, ls::kCallbackKind) != ls::kLambdaExpr) return nullptr;
  if (specTextField(function, ls::kFunctionalMethod) != method) return nullptr;
  if (Zolv_getField_i64(const_cast<void *>(function), ls::kParamCount) != 1 ||
      specIntegerField(function, ls::kParamCount) != 1)
    return nullptr;
  if (specPointerField(function, ls::kBoundArgs) != nullptr) return nullptr;
  auto lambda = std::make_shared<ClauseLambda>();
  lambda->parameterType = std::string(specTextField(function, "_paramType0"));
  lambda->checkParameter = !lambda->parameterType.empty();
  lambda->plainParameterType = classAnswersType(lambda->parameterType);
  lambda->returnType = std::string(specTextField(function, ls::kReturnType));
  const std::string returnSimple = runtimeSimpleTypeName(lambda->returnType);
  // An empty or Object result type takes every value.
  lambda->checkReturn = !lambda->returnType.empty() && !returnSimple.empty() && returnSimple != "Object" &&
                        returnSimple != "Void";
  lambda->plainReturnType = classAnswersType(lambda->returnType);
  Translator translator{*lambda};
  lambda->root = translator.translate(specPointerField(function, ls::kExprSpec), 0);
  if (translator.tooLarge || lambda->root < 0) return nullptr;
  // A body that is one general node gains nothing.
  if (lambda->nodes[static_cast<std::size_t>(lambda->root)].kind == NodeKind::General) return nullptr;
  classifyShape(*lambda);
  return lambda;
}

} // namespace

std::shared_ptr<ClauseLambda> translateClauseLambda(const void *function, const char *method, bool fromTable) {
  if (translationsOff() || function == nullptr) return nullptr;
  if (!fromTable) return translateNow(function, method);
  const std::uint64_t epoch = gcEpoch();
  const auto bits = reinterpret_cast<std::uintptr_t>(function);
  TableEntry &entry = translations[((bits >> 4) ^ (bits >> 12)) & (translations.size() - 1)];
  if (entry.function == function && entry.method == method && entry.epoch == epoch) return entry.lambda;
  std::shared_ptr<ClauseLambda> lambda = translateNow(function, method);
  entry = TableEntry{function, method, epoch, lambda};
  return lambda;
}

bool runClauseLambdaValue(ClauseLambda &lambda, void *row, std::string &error, QueryMemberValue &out) {
  error.clear();
  out = QueryMemberValue();
  // Tested once for the parameter check and the row's member read.
  RuntimeObject *const rowObject =
      lambda.checkParameter || lambda.shape != ClauseLambda::Shape::Tree ? asRuntimeObject(row) : nullptr;
  if (lambda.checkParameter &&
      !matchesDeclared(lambda.parameterMemo, lambda.plainParameterType, row, rowObject, lambda.parameterType)) {
    error = "argument 1 of lambda must be a " + lambda.parameterType + " (not a " + typeNameOrNull(row) + ")";
    return false;
  }
  Value value = evaluateBody(lambda, row, rowObject, error);
  if (!error.empty()) return false;
  if (value.unboxed) {
    // The result check of an integer whose box class passed it before
    // needs no box (the class alone answers it); any other is checked on
    // its box, which the result then keeps.
    ClassMemo &memo = lambda.returnMemo;
    const bool known = !lambda.checkReturn || (lambda.plainReturnType && memo.integerBox == value.boxType &&
                                               memo.integerBoxGeneration == registryGeneration());
    if (known) {
      out.unboxed = true;
      copyNumber(value.number, out.number);
      out.boxType = value.boxType;
      return true;
    }
    const std::uint64_t generation = registryGeneration();
    const char *boxType = value.boxType;
    void *result = value.boxed();
    if (!error.empty() || hasPendingError()) return false;
    if (!matchesDeclared(memo, lambda.plainReturnType, result, asRuntimeObject(result), lambda.returnType)) {
      error = "lambda return type must be " + lambda.returnType + " (not " + typeNameOrNull(result) + ")";
      return false;
    }
    if (lambda.plainReturnType) {
      memo.integerBox = boxType;
      memo.integerBoxGeneration = generation;
    }
    out.value = result;
    return true;
  }
  void *result = value.pointer;
  if (lambda.checkReturn && !resultMatches(lambda, result)) {
    error = "lambda return type must be " + lambda.returnType + " (not " + typeNameOrNull(result) + ")";
    return false;
  }
  out.value = result;
  return true;
}

void *runClauseLambda(ClauseLambda &lambda, void *row, std::string &error) {
  error.clear();
  // Tested once for the parameter check and the row's member read.
  RuntimeObject *const rowObject =
      lambda.checkParameter || lambda.shape != ClauseLambda::Shape::Tree ? asRuntimeObject(row) : nullptr;
  if (lambda.checkParameter &&
      !matchesDeclared(lambda.parameterMemo, lambda.plainParameterType, row, rowObject, lambda.parameterType)) {
    error = "argument 1 of lambda must be a " + lambda.parameterType + " (not a " + typeNameOrNull(row) + ")";
    return nullptr;
  }
  Value value = evaluateBody(lambda, row, rowObject, error);
  void *result = value.boxed();
  if (!error.empty()) return nullptr;
  if (lambda.checkReturn && !resultMatches(lambda, result)) {
    error = "lambda return type must be " + lambda.returnType + " (not " + typeNameOrNull(result) + ")";
    return nullptr;
  }
  return result;
}

} // namespace zolv::runtime::query
