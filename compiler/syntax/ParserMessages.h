// Fixed message texts of the parser, shared by the code that throws them and
// by the tests that expect them. A text that continues with a name or a word
// is split into its fixed parts.
#pragma once

namespace zolv::compiler {

// Gathers message texts as compile-time character pointers, with no state and no functions. Some
// are complete messages; others, mostly named Prefix, Middle or Suffix, are pieces to be joined
// around a name, a word or a type. The spaces and quotes at the edges of a piece belong to the
// message, so changing one edge means checking the piece that meets it. As the constants are plain
// pointers, a join with + needs a std::string among its first two operands. Static constexpr
// members are implicitly inline since C++17, so the header can be included in many files without a
// separate definition.
struct ParserMessages {
  // Expression token reader.
  static constexpr const char *expectedOperator = "Expected an operator between expressions";
  static constexpr const char *invalidMemberAccess = "Invalid member access";
  static constexpr const char *castNeedsType = "Cast operator 'as' expects a type name";
  // The two inline-if texts tell apart the halves of 'x if condition else y': this one names a
  // missing 'if', the next a missing 'else'.
  static constexpr const char *inlineIfNeedsIf = "Inline if expression requires matching 'if'";
  static constexpr const char *inlineIfNeedsElse = "Inline if expression requires 'else'";
  // Names no particular bracket, unlike a message ending in notClosedSuffix, which quotes the
  // bracket that was opened.
  static constexpr const char *mismatchedParentheses = "Mismatched parentheses";
  static constexpr const char *mismatchedBrackets = "Mismatched brackets";
  static constexpr const char *invalidExpression = "Invalid expression";
  // "Expected an expression after '" + operator as written + "'": an operator
  // that a closing bracket, a separator or the end of the expression follows.
  static constexpr const char *expressionAfterPrefix = "Expected an expression after '";
  // "'" + bracket + notClosedSuffix: a bracket that its line and the lines
  // after it never close.
  static constexpr const char *notClosedSuffix = "' opened here is not closed";
  // Any construct nested deeper than the parser's fixed limit.
  static constexpr const char *nestedTooDeeply = "Expression is nested too deeply";

  // Lambda signatures and bodies.
  static constexpr const char *lambdaSignatureIncomplete = "lambda signature is incomplete";
  static constexpr const char *lambdaExpectedCloseParenthesis = "Expected ')' in lambda signature";
  // Within a lambda the ':' ends the signature, as lambdaExpectedColon says, so it cannot also
  // introduce a parameter type.
  static constexpr const char *lambdaColonType = "':' is not valid for lambda parameter types in Zolv. Use 'as'.";
  // Lists 'as' because a parameter in parentheses can carry a type. The text for a bare parameter,
  // lambdaAfterBareParameter, offers only ',' and ':'.
  static constexpr const char *lambdaAfterParameterInParentheses = "Expected ',', ')' or 'as' after lambda parameter";
  static constexpr const char *lambdaExpectedColon = "Expected ':' after lambda signature";
  static constexpr const char *lambdaAfterBareParameter = "Expected ',' or ':' after lambda parameter";
  static constexpr const char *lambdaParameterNameRequired = "lambda parameter name is required";
  // + name + "'"
  static constexpr const char *duplicateLambdaParameterPrefix = "Duplicate lambda parameter '";
  static constexpr const char *lambdaTypeNameRequired = "lambda type name is required";
  static constexpr const char *lambdaTypeIncomplete = "lambda type declaration is incomplete";
  static constexpr const char *lambdaBodyRequired = "lambda body is required";
  // prefix + word + suffix: a statement word where a lambda's body begins.
  static constexpr const char *lambdaBodyStatementPrefix = "A lambda's body is one expression, and '";
  // Opens with the quote that closes the one at the end of lambdaBodyStatementPrefix. With the
  // word return the message begins: A lambda's body is one expression, and 'return' begins a
  // statement.
  static constexpr const char *lambdaBodyStatementSuffix =
      "' begins a statement: write the statements in a function (def name(...):) and pass the function by its name";
  // Takes the place of lambdaBodyStatementSuffix after the same prefix when the word is 'if',
  // because 'if' also has an expression form that the message can suggest.
  static constexpr const char *lambdaBodyIfSuffix =
      "' begins a statement: a conditional expression is written 'x if condition else y'";
  // A complete message with no word to insert. The two literals are joined by the compiler, and
  // the space ending the first keeps "function" and "(def" apart.
  static constexpr const char *lambdaBodyBlock =
      "A lambda's body is one expression, not a block of statements: write the statements in a function "
      "(def name(...):) and pass the function by its name";
  static constexpr const char *matchNeedsLexicalContext = "match expression requires a lexical context";
  static constexpr const char *queryNeedsLexicalContext = "ZQL expression requires a lexical context";

  // Types in declarations and expressions.
  static constexpr const char *typeNameInvalid = "type name is invalid";
  // Serves both as a complete message and as the start of the tuple hint below, so an edit here
  // changes both.
  static constexpr const char *functionTypeInvalid = "function type is invalid";
  // functionTypeInvalid + prefix + types + middle + types + suffix, for a
  // parenthesised list of types that no "->" follows.
  static constexpr const char *tupleTypeHintPrefix = ": (";
  // The types are inserted twice, before and after this piece. For Int, String the whole reads:
  // function type is invalid: (Int, String) has no '->' and result type; a tuple type is written
  // Tuple<Int, String> (import zolv.collections). The closing '>' comes from the suffix.
  static constexpr const char *tupleTypeHintMiddle = ") has no '->' and result type; a tuple type is written Tuple<";
  static constexpr const char *tupleTypeHintSuffix = "> (import zolv.collections)";
  static constexpr const char *invalidArrayType = "Invalid array type declaration";
  // + resolved name
  static constexpr const char *unknownTypePrefix = "Unknown type ";
  // Holds the name of a type, not a message text.
  static constexpr const char *classNotFoundTypeName = "ClassNotFoundException";
  static constexpr const char *unterminatedGenericClause = "Unterminated generic clause";
  // The opposite of unterminatedGenericClause: there a bracket is left open, here a closing
  // bracket has nothing left to close.
  static constexpr const char *tooManyClosingBrackets = "Too many closing brackets in generic clause";

  // Token-stream helpers.
  static constexpr const char *unterminatedDefaultValue = "Unterminated default parameter value";

  // Generic parameter entries.
  static constexpr const char *genericNameRequired = "Generic parameter name is required";
  static constexpr const char *genericConstraintRequired = "Generic parameter constraint type is required";
  static constexpr const char *genericDefaultRequired = "Generic parameter default type is required";
  // + name + "'"
  static constexpr const char *duplicateGenericParameterPrefix = "Duplicate generic parameter '";
  // Defaulted parameters form the tail of the list: a required A followed by a defaulted B keeps
  // the rule, the reverse order breaks it.
  static constexpr const char *requiredAfterDefaulted = "A required generic parameter cannot follow a defaulted parameter";

  // Expression tree builder.
  static constexpr const char *operatorNeedsOperands = "Operator requires operands";
  // + text + unexpectedTokenSuffix
  static constexpr const char *unexpectedTokenPrefix = "Unexpected token '";
  // With the text ] the message reads: Unexpected token ']' in expression.
  static constexpr const char *unexpectedTokenSuffix = "' in expression";

  // List and tuple literals.
  static constexpr const char *expectedListTerminator = "Expected list terminator";
  static constexpr const char *expectedAfterListValue = "Expected ',' or ']' after list value";
  static constexpr const char *missingListValue = "Missing list literal value";
  static constexpr const char *expectedInTuple = "Expected ',' or ')' in tuple literal";
  static constexpr const char *missingTupleValue = "Missing tuple value";

  // Set and map literals.
  static constexpr const char *expectedInBracedLiteral = "Expected ':', ',' or '}' in braced literal";
  // Sorted maps have two texts because a comprehension writes its entry once, as a projection,
  // while a literal lists its entries. This one is for the comprehension, the next for the
  // literal.
  static constexpr const char *sortedMapComprehensionNeedsEntry =
      "Sorted map comprehension requires a 'key: value' projection";
  static constexpr const char *sortedMapNeedsEntries = "Sorted map literal requires 'key: value' entries";
  static constexpr const char *expectedAfterMapValue = "Expected ',' or '}' after map value";
  static constexpr const char *expectedAfterMapKey = "Expected ':' after map key";
  static constexpr const char *missingSetValue = "Missing set literal value";
  static constexpr const char *expectedAfterSetValue = "Expected ',' or '}' after set value";

  // Comprehensions: kind name ("List", "Set") + suffix, or fixed map texts.
  static constexpr const char *comprehensionNeedsValueSuffix = " comprehension requires a projected value before 'for'";
  // The leading space lets the kind name be put directly in front: "List" gives "List
  // comprehension requires a loop variable after 'for'".
  static constexpr const char *comprehensionNeedsVariableSuffix = " comprehension requires a loop variable after 'for'";
  // Covers a comma with no variable after it, where comprehensionNeedsVariableSuffix covers a
  // missing first variable.
  static constexpr const char *comprehensionNeedsNextVariableSuffix =
      " comprehension expects a loop variable after ','";
  static constexpr const char *comprehensionNeedsInSuffix = " comprehension expects keyword 'in'";
  static constexpr const char *comprehensionNeedsIterableSuffix =
      " comprehension requires an iterable expression after 'in'";
  // "Duplicate loop variable '" + name + "' in " + kind + " comprehension"
  static constexpr const char *duplicateLoopVariablePrefix = "Duplicate loop variable '";
  // Closes the quote opened by the prefix. For the name x and the kind List, the pieces give:
  // Duplicate loop variable 'x' in List comprehension.
  static constexpr const char *duplicateLoopVariableMiddle = "' in ";
  static constexpr const char *comprehensionWord = " comprehension";
  // "Expected '" + closer + "' after " + kind + " comprehension iterable"
  static constexpr const char *expectedCloserPrefix = "Expected '";
  // With the closer ] and the kind List, the three pieces give: Expected ']' after List
  // comprehension iterable.
  static constexpr const char *expectedCloserAfterIterableMiddle = "' after ";
  static constexpr const char *expectedCloserAfterIterableSuffix = " comprehension iterable";
  // "Expected closing '" + closer + "' after " + kind + " comprehension"
  static constexpr const char *expectedClosingPrefix = "Expected closing '";
  // The map texts already contain their kind, so no kind name is put in front of them.
  static constexpr const char *mapComprehensionNeedsVariable = "Map comprehension requires a loop variable after 'for'";
  static constexpr const char *mapComprehensionNeedsSecondVariable = "Map comprehension expects an identifier after ','";
  // Begins with a closing quote, so it fits after duplicateLoopVariablePrefix and a name:
  // Duplicate loop variable 'k' in map comprehension.
  static constexpr const char *mapComprehensionDuplicateSuffix = "' in map comprehension";
  static constexpr const char *mapComprehensionNeedsIn = "Map comprehension expects keyword 'in'";
  static constexpr const char *mapComprehensionNeedsCloser = "Expected closing '}' after map comprehension";

  // Block parser (indentation and statements).
  static constexpr const char *indentationNotLegal = "Indentation error: indentation is not legal in this context";
  // Indentations of 4 and 8 spaces keep this rule; 6 breaks it.
  static constexpr const char *indentationNotMultiple = "Indentation error: indentation must be a multiple of 4 spaces";
  static constexpr const char *indentationNoBlock = "Indentation error: no block is needed at this position";
  static constexpr const char *syntaxError = "Syntax error";

  // Match statements and expressions.
  static constexpr const char *matchStatementNeedsSubject = "match statement requires a subject expression";
  static constexpr const char *matchExpressionNeedsSubject = "match expression requires a subject expression";
  static constexpr const char *matchNeedsColon = "Expected ':' after match subject";
  static constexpr const char *matchCaseIndentation = "Indentation error: invalid match case indentation";
  // Together with the two duplicate-default texts this states the order of clauses: cases first,
  // then at most one default, at the end.
  static constexpr const char *caseAfterDefault = "match case cannot appear after default";
  static constexpr const char *statementExpectedCaseOrDefault = "Expected 'case' or 'default' in match statement";
  static constexpr const char *expressionExpectedCaseOrDefault = "Expected 'case' or 'default' in match expression";
  static constexpr const char *statementDuplicateDefault = "match statement has duplicate default";
  static constexpr const char *expressionDuplicateDefault = "match expression has duplicate default";
  static constexpr const char *defaultNeedsColon = "Expected ':' after default";
  // A case of a match statement holds a block, whereas a case of a match expression holds a
  // result, which caseNeedsResult covers.
  static constexpr const char *caseNeedsBlock = "match case requires a non-empty block";
  static constexpr const char *defaultNeedsBlock = "match default requires a non-empty block";
  static constexpr const char *statementNeedsCase = "match statement requires at least one case";
  static constexpr const char *caseNeedsResult = "match expression case requires a result expression";
  static constexpr const char *caseBodyIndentation = "Indentation error: invalid match expression case body";
  // An expression has to yield a value even when no case matches, hence the required default. The
  // statement texts ask only for a case.
  static constexpr const char *expressionNeedsDefault = "match expression requires a default clause";
  // A default alone is not enough: a match expression needs it and at least one case.
  static constexpr const char *expressionNeedsCase = "match expression requires at least one case";

  // Match patterns.
  static constexpr const char *alternativeNeedsPattern = "match alternative requires a pattern";
  // Both ends are required, so an interval open at one side is not a valid pattern.
  static constexpr const char *intervalNeedsEnds = "match interval requires start and end expressions";
  static constexpr const char *invalidCasePattern = "Invalid match case pattern";
  static constexpr const char *nanPattern =
      "NaN cannot be used as a match pattern because it is unequal to every value, including itself";
  // + key
  static constexpr const char *duplicateLiteralCasePrefix = "Duplicate literal match case: ";
  // "match case type " + pattern type + " is not compatible with selector type " + subject type
  static constexpr const char *caseTypePrefix = "match case type ";
  // The pattern's type goes before this piece and the subject's type after it: match case type
  // String is not compatible with selector type Int. Swapping them still reads well but reports
  // the wrong types.
  static constexpr const char *caseTypeMiddle = " is not compatible with selector type ";
};

} // namespace zolv::compiler
