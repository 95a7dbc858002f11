// The names of the lambda description format: the node kinds ("_specKind")
// and the fields that the generated code writes into description, lambda
// and callback objects and the runtime's evaluator reads back. Both sides
// compare them as exact strings, so both take them from this one table.
#pragma once

namespace zolv::lambda_spec {

// ---- Node kinds ----------------------------------------------------------------------------
inline constexpr const char kConst[] = "const";
inline constexpr const char kParam[] = "param";
inline constexpr const char kParamMember[] = "paramMember";
inline constexpr const char kLocalRef[] = "localRef";
inline constexpr const char kGlobalRef[] = "globalRef";
inline constexpr const char kValueMember[] = "valueMember";
// A lambda written in a lambda's body: made when that body runs.
inline constexpr const char kInnerLambda[] = "innerLambda";
inline constexpr const char kSingleEvaluation[] = "singleEvaluation";
inline constexpr const char kConditional[] = "conditional";
inline constexpr const char kAssign[] = "assign";
inline constexpr const char kOp[] = "op";
inline constexpr const char kSlice[] = "slice";
inline constexpr const char kList[] = "list";
inline constexpr const char kNamedPack[] = "namedPack";
inline constexpr const char kTuple[] = "tuple";
inline constexpr const char kFString[] = "fstring";
inline constexpr const char kFormattedValue[] = "formattedValue";
inline constexpr const char kConstructor[] = "constructor";
inline constexpr const char kStaticMethodCall[] = "staticMethodCall";
inline constexpr const char kFunctionCall[] = "functionCall";
inline constexpr const char kMethodCall[] = "methodCall";
inline constexpr const char kCall[] = "call";
inline constexpr const char kStaticMember[] = "staticMember";
// "is" or "isnot" against a type: "_valueSpec" tested as "_testMode" says.
inline constexpr const char kTypeTest[] = "typeTest";
// A cast to a class, a generic type or String: "_valueSpec" checked against
// "_typeName" by the runtime's checked cast.
inline constexpr const char kCast[] = "cast";
// A cast that converts a value: to a primitive type ("_typeName" as written:
// an integer type, Char, CodeUnit, Double, Float or Boolean), or a number,
// Boolean or character to String. "_operandType" is the operand's static
// type, empty when the operand is held as an Object.
inline constexpr const char kConvertingCast[] = "convertingCast";
// A primitive type named as a constructor where no declared constructor takes
// the argument: "_valueSpec" converted to "_typeName" (an integer type,
// Boolean, Double or Float) as compiled code converts an operand of the
// static type "_operandType" (a character, or empty for a value held as an
// Object); String of a "Char[]" or "CodeUnit[]" operand joins its
// characters.
inline constexpr const char kPrimitiveConversion[] = "primitiveConversion";

// ---- Callback kinds ("_callbackKind") --------------------------------------------------------
inline constexpr const char kLambdaExpr[] = "lambdaExpr";
inline constexpr const char kBuiltinPrint[] = "builtinPrint";
// kFunctionCall and kMethodCall name the callback kinds of the same names.

// ---- Fields of description nodes -------------------------------------------------------------
inline constexpr const char kSpecKind[] = "_specKind";
inline constexpr const char kConstValue[] = "_constValue";
inline constexpr const char kParamIndex[] = "_paramIndex";
inline constexpr const char kMemberChain[] = "_memberChain";
// A "paramMember" node's classes of the values its chain reads from (the
// parameter's, then each member's but the last), joined by ';': a link read
// on null raises "Cannot read <class>.<member> on null" at the node's place.
// A node built without them gives null for such a link.
inline constexpr const char kMemberOwners[] = "_memberOwners";
inline constexpr const char kLocalName[] = "_localName";
inline constexpr const char kLocalCell[] = "_localCell";
inline constexpr const char kLocalType[] = "_localType";
// A module variable's handle from Zolv_lambdaGlobalHandle.
inline constexpr const char kGlobalHandle[] = "_globalHandle";
inline constexpr const char kValueSpec[] = "_valueSpec";
inline constexpr const char kConditionSpec[] = "_conditionSpec";
inline constexpr const char kThenSpec[] = "_thenSpec";
inline constexpr const char kElseSpec[] = "_elseSpec";
inline constexpr const char kTargetSpec[] = "_targetSpec";
inline constexpr const char kMemberName[] = "_memberName";
inline constexpr const char kOpName[] = "_op";
// A node whose work can raise (an operator that divides, shifts, indexes,
// joins a character to a text or repeats a text; a conversion, a cast, a
// constructor call, a member read on a value or a parameter, a method called
// on a value): its place, which its error
// names in a frame of the lambda's own ("_sourcePath" a text, "_line" and
// "_column" numbers).
inline constexpr const char kSourcePath[] = "_sourcePath";
inline constexpr const char kLine[] = "_line";
inline constexpr const char kColumn[] = "_column";
// The name of that frame in a stack trace.
inline constexpr const char kLambdaFrameName[] = "lambda";
// 1 on the "op" node of a postfix "++" or "--", which yields the value before.
inline constexpr const char kPostfix[] = "_postfix";
inline constexpr const char kResultType[] = "_resultType";
inline constexpr const char kLeftSpec[] = "_leftSpec";
inline constexpr const char kRightSpec[] = "_rightSpec";
inline constexpr const char kHasStart[] = "_hasStart";
inline constexpr const char kHasStop[] = "_hasStop";
inline constexpr const char kStartSpec[] = "_startSpec";
inline constexpr const char kStopSpec[] = "_stopSpec";
inline constexpr const char kStepSpec[] = "_stepSpec";
inline constexpr const char kListType[] = "_listType";
inline constexpr const char kItemSpecs[] = "_itemSpecs";
// On a "list" node of an immutable-list or fixed-array literal: which of the
// two ("_sequenceForm" 1 or 2) is made of the filled list, of the type
// "_sequenceType".
inline constexpr const char kSequenceForm[] = "_sequenceForm";
inline constexpr const char kSequenceType[] = "_sequenceType";
inline constexpr const char kKeySpecs[] = "_keySpecs";
inline constexpr const char kTupleType[] = "_tupleType";
inline constexpr const char kArgSpecs[] = "_argSpecs";
inline constexpr const char kSourceArgSpecs[] = "_sourceArgSpecs";
inline constexpr const char kPartSpecs[] = "_partSpecs";
inline constexpr const char kHasFormat[] = "_hasFormat";
inline constexpr const char kFormatType[] = "_formatType";
inline constexpr const char kFormatWidth[] = "_formatWidth";
inline constexpr const char kFormatPrecision[] = "_formatPrecision";
inline constexpr const char kFormatZeroPad[] = "_formatZeroPad";
inline constexpr const char kFormatAlign[] = "_formatAlign";
// 1 on a "formattedValue" node whose value is typed String: a null text
// there is no text, as compiled code joins it ("null" is for other values).
inline constexpr const char kFormatNullAsEmpty[] = "_formatNullAsEmpty";
inline constexpr const char kOwnerType[] = "_ownerType";
inline constexpr const char kDeclaringClass[] = "_declaringClass";
inline constexpr const char kIndex[] = "_index";
inline constexpr const char kIsAccessible[] = "_isAccessible";
inline constexpr const char kMethodName[] = "_methodName";
inline constexpr const char kParamSignature[] = "_paramSignature";
inline constexpr const char kFunctionName[] = "_functionName";
inline constexpr const char kReturnType[] = "_returnType";
inline constexpr const char kParamCount[] = "_paramCount";
inline constexpr const char kParamTypePrefix[] = "_paramType";  // + index in decimal
inline constexpr const char kCallableName[] = "_callableName";
inline constexpr const char kMemberType[] = "_memberType";
inline constexpr const char kMemberNative[] = "_memberNative";
// Set on a "staticMember" node that reads a stored static field by name.
inline constexpr const char kStaticField[] = "_staticField";
// A "convertingCast" or "primitiveConversion" node: the operand's static type.
inline constexpr const char kOperandType[] = "_operandType";
// A "typeTest" node: the type tested ("_typeName", the class loader's
// concrete name), "_op" ("is" or "isnot") and how the answer is found
// ("_testMode", one of the values below).
inline constexpr const char kTypeName[] = "_typeName";
inline constexpr const char kTestMode[] = "_testMode";
inline constexpr long long kTestAtRunTime = 0;   // Zolv_isInstanceOf of the value
inline constexpr long long kTestHolds = 1;       // the value's static type conforms (a primitive)
inline constexpr long long kTestFails = 2;       // the value's static type does not conform (a primitive)
inline constexpr long long kTestNotNull = 3;     // an object whose static type conforms: only null fails

// ---- Fields of lambda and callback objects -------------------------------------------------------
inline constexpr const char kCallbackKind[] = "_callbackKind";
inline constexpr const char kExprSpec[] = "_exprSpec";
inline constexpr const char kFunctionalMethod[] = "_functionalMethod";
// The arguments of the call that made a lambda written in a lambda's body,
// which its body reads after its own parameters.
inline constexpr const char kBoundArgs[] = "_boundArgs";
inline constexpr const char kFunctionPointer[] = "_functionPointer";
inline constexpr const char kFunctionSymbol[] = "_functionSymbol";
// The cell of a captured variable holds its value here.
inline constexpr const char kCellValue[] = "_value";

} // namespace zolv::lambda_spec
