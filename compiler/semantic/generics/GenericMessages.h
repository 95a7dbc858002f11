// Fixed message texts of generic specialisation and the generic method
// bundles, shared by the code that raises them and the tests that expect
// them. A text that continues with a name or a number is split into its
// fixed parts, in the order they are joined.
#pragma once

namespace zolv::compiler {

struct GenericMessages {
  // Generic function calls.
  // "Unknown generic function '" + name + "'"
  static constexpr const char *unknownGenericFunctionPrefix = "Unknown generic function '";
  static constexpr const char *quoteSuffix = "'";
  // "function " + name + " expects " + parameter count + " arguments (got " + argument count + ")"
  static constexpr const char *functionArityPrefix = "function ";
  static constexpr const char *functionArityExpects = " expects ";
  static constexpr const char *functionArityGot = " arguments (got ";
  static constexpr const char *closingParenthesis = ")";
  // "Cannot load generic function '" + name + "'"
  static constexpr const char *cannotLoadGenericFunctionPrefix = "Cannot load generic function '";
  static constexpr const char *invalidFunctionArgument = "Invalid function argument";
  static constexpr const char *argumentHasUnknownType = "argument has unknown type";

  // Type arguments.
  // "generic specialization expects " + N + " type arguments (got " + M + ")"
  static constexpr const char *typeArgumentCountPrefix = "generic specialization expects ";
  static constexpr const char *typeArgumentCountGot = " type arguments (got ";
  static constexpr const char *inconsistentGenericArgumentPrefix = "Inconsistent generic argument for ";
  static constexpr const char *cannotInferTypeParameterPrefix = "Cannot infer generic type parameter ";
  // "Type " + argument + " does not satisfy generic constraint " + bound
  static constexpr const char *constraintTypePrefix = "Type ";
  static constexpr const char *constraintViolated = " does not satisfy generic constraint ";

  // Return types.
  static constexpr const char *invalidReturnExpression = "Invalid return expression";
  static constexpr const char *cannotInferReturnType = "Cannot infer return type for generic function";
  static constexpr const char *inconsistentReturnTypes = "Inconsistent return types in generic function";

  // Argument matching.
  static constexpr const char *invalidGenericCallArguments = "Invalid generic call arguments";
  static constexpr const char *argumentsDoNotMatchCallable = "Arguments do not match generic callable";
  static constexpr const char *heterogeneousVariadicArguments =
      "Variadic generic call expects homogeneous positional argument types";

  // Generic method calls.
  // "Unknown generic method " + written owner + "." + name
  static constexpr const char *unknownGenericMethodPrefix = "Unknown generic method ";
  // "Cannot access generic method " + name + " in " + owner
  static constexpr const char *cannotAccessGenericMethodPrefix = "Cannot access generic method ";
  static constexpr const char *cannotAccessGenericMethodIn = " in ";
  // "Arguments do not match generic method signature: expected (" + types + "), got (" + types + ")"
  static constexpr const char *methodSignatureMismatchPrefix =
      "Arguments do not match generic method signature: expected (";
  static constexpr const char *methodSignatureMismatchGot = "), got (";
  // "Cannot load generic method " + owner + "." + name
  static constexpr const char *cannotLoadGenericMethodPrefix = "Cannot load generic method ";
  // "Ambiguous generic method call " + written owner + "." + name
  static constexpr const char *ambiguousGenericMethodCallPrefix = "Ambiguous generic method call ";

  // Entity identity types.
  // + the type argument as written
  static constexpr const char *unknownEntityTypePrefix = "Cannot infer entity identity type: unknown entity type ";
  // "Cannot infer identity type for " + entity + " because it has no effective @Id property; use "
  //   + method + "<" + entity + ", TId>() with an explicit key type"
  static constexpr const char *identityTypePrefix = "Cannot infer identity type for ";
  static constexpr const char *noIdentityPropertyMiddle = " because it has no effective @Id property; use ";
  static constexpr const char *noIdentityPropertySuffix = ", TId>() with an explicit key type";
  // "Cannot infer identity type for " + entity + " because its effective identity is ambiguous; use ..."
  static constexpr const char *ambiguousIdentitySuffix =
      " because its effective identity is ambiguous; use @EmbeddedId, @IdClass, or an explicit key type";
  static constexpr const char *unresolvedIdentityTypePrefix = "Cannot resolve identity type for ";

  // Generic method bundles.
  static constexpr const char *failedToGenerateBundlePrefix = "Failed to generate generic method bundle for ";
  static constexpr const char *noRequestedSpecializationPrefix =
      "Generic method bundle has no requested specialization for ";
  static constexpr const char *invalidBundleSourcePrefix = "Invalid generic method bundle source: ";
  static constexpr const char *staleBundleCallerPrefix = "Stale generic method bundle caller source: ";
  static constexpr const char *noDeclaredSpecializationPrefix = "Generic method bundle has no declared specialization: ";
  // + "s" when more than one symbol is listed, then ": " + the symbols joined by ", "
  static constexpr const char *unmaterializedSpecialization =
      "Generic method bundle could not materialize its declared specialization";

  // The generic-method cache lock.
  // + directory + "': " + reason
  static constexpr const char *lockDirectoryFailedPrefix = "Unable to create generic-method cache lock directory '";
  // + lock file path + "': Linux error " + errno
  static constexpr const char *lockFileFailedPrefix = "Unable to lock generic-method cache '";
  static constexpr const char *lockFileFailedErrno = "': Linux error ";
  static constexpr const char *quoteColon = "': ";
};

}  // namespace zolv::compiler
