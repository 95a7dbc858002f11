// TreeGenerator: the parser of one source text. It owns the state that the
// statement, declaration, expression and match parsers share while they turn
// the tokens of one Tokenizer into a syntax tree under one root FileNode.
//
// The operations are implemented in one file per concern:
//   TreeGenerator.cpp               construction, file entry, block scope guard
//   TreeGeneratorBlocks.cpp         the block parser and statement dispatch
//   TreeGeneratorStatements.cpp     if, while, return, throw, package, assignments, unpacking, variables
//   IndexedAssignments.cpp          assignments to elements, members of elements and slices
//   MatchParsing.cpp                match statements and match values (MatchPatterns.cpp: the cases)
//   ForStatements.cpp               for loops and their bound checks
//   TryStatements.cpp               try statements, resources and catch clauses
//   AssertEmitStatements.cpp        assert and emit
//   TreeGeneratorDeclarations.cpp   modifiers, types, generic clauses, parameters, functions
//   TreeGeneratorMembers.cpp        class-body members
//   DeclarationRules.cpp            parameter views, duplicate members, result types
//   ExpressionTokenReader.cpp       the postfix expression reader
//   LambdaLowering.cpp              lambda signatures and operand lowering
//   GenericArguments.cpp            generic argument lists after names
//   TreeGeneratorExpressions.cpp    the expression tree builder
//   CollectionLiteralReaders.cpp    list, tuple, set and map literals
//   ComprehensionReaders.cpp        comprehensions
//   TypeExpressions.cpp             type expressions and type operands
//   TokenStreamHelpers.cpp          look-ahead, push-back and token-run parsing
//   QueryParsing.cpp                the query block parser, through the seam query/ installs
//
// A TreeGenerator belongs to the one thread that parses with it; it takes no
// lock. It is neither copied nor moved.
#pragma once

#include "compiler/base/Token.h"
#include "compiler/syntax/TokenRuns.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class AnnotationNode;
class AssertNode;
class ClassNode;
class Context;
class DeclarationNode;
class ForNode;
class FunctionNode;
class IfNode;
class ReturnNode;
class ThrowNode;
class TryCatchNode;
class WhileNode;
struct FunctionParam;
struct GenericTypeParam;
class ExpressionNode;
class Tokenizer;

// Operator texts or keyword texts that end an expression.
using TerminatorSet = std::unordered_set<std::string>;
// The expression reader's operator stack; its top is the back element.
using OperatorStack = std::deque<TokenPtr>;

// One type named in a throws clause; checked once the whole file is read.
struct ThrowsClauseEntry {
  std::string typeName;            // as written, after trimTypeText
  std::shared_ptr<Context> scope;  // where the clause was written
  TokenPtr token;                  // the first token of the type
};

// The parameters and declared types of a lambda, read up to its ':'.
struct LambdaSignature {
  std::vector<TokenPtr> parameters;         // name tokens, each made an IDENTIFIER
  std::vector<std::string> parameterTypes;  // one per parameter; empty when not declared
  std::string returnType;                   // empty when not declared
};

// Nesting beyond this depth (nested expression reads, open brackets, tree
// depth), or deeper than half the thread's stack allows, is reported as an
// error instead of exhausting the stack.
inline constexpr std::uint32_t maxExpressionNestingDepth = 1000;

class TreeGenerator {
public:
  // Saves currentScope and currentIndent of a parser and assigns them back
  // when destroyed, unless dismissed.
  class restoreScopeGuard {
  public:
    explicit restoreScopeGuard(TreeGenerator *generator);
    restoreScopeGuard(const restoreScopeGuard &) = delete;
    restoreScopeGuard &operator=(const restoreScopeGuard &) = delete;
    ~restoreScopeGuard();
    void dismiss() { generator = nullptr; }

    TreeGenerator *generator;
    std::shared_ptr<Context> savedScope;
    std::int32_t savedIndent;
  };

  // A parser whose file gets a Context of its own with no parent.
  TreeGenerator(std::string fileName, std::shared_ptr<Tokenizer> tokenizer);
  // A parser whose file Context is chosen from parent and derive: the parent
  // itself (derive false), a flattened copy of its chain (derive true, for a
  // generated generic source), or a new child of it.
  TreeGenerator(std::string fileName, std::shared_ptr<Tokenizer> tokenizer, std::shared_ptr<Context> parent,
                bool derive);
  TreeGenerator(const TreeGenerator &) = delete;
  TreeGenerator &operator=(const TreeGenerator &) = delete;
  virtual ~TreeGenerator();

  // ---- File entry and blocks ------------------------------------------------
  // Parses the whole token stream into root and runs the whole-file checks.
  void generateTree();
  // Parses the statements of one block at the given level into the node.
  void parseBlock(const std::shared_ptr<AbstractNode> &node, std::uint32_t level);

  // ---- Expression reading (postfix token runs) ---------------------------------
  // Up to a terminator operator or keyword outside brackets; may continue over
  // line ends. The output is cleared first.
  TokenRun &readExpressionTokensUntil(TokenRun &output, const TerminatorSet &operatorTerminators,
                                      const TerminatorSet &keywordTerminators);
  // Up to the end of the line or the stop token (may be empty) outside brackets.
  TokenRun &readExpressionTokens(TokenRun &output, TokenPtr stopToken);

  // ---- Expression trees ----------------------------------------------------------
  // One tree from the whole run; tokens left over are an error.
  std::shared_ptr<ExpressionNode> parseExpression(std::shared_ptr<Context> context, TokenRun &run);
  // One tree from the end of the run; the rest of the run stays.
  std::shared_ptr<ExpressionNode> buildExpressionTree(const std::shared_ptr<Context> &context, TokenRun &run);

  // ---- Types ---------------------------------------------------------------------
  // The tokens of one type, as text; the token after it stays unread.
  std::string parseTypeExpression();
  // A parenthesised parameter list, "->" and a result type, in canonical text;
  // false, with nothing consumed, when no function type starts here.
  bool parseFunctionType(std::string &output);
  // The type operand after "is" / "isnot": a function type, or a capitalised
  // name with generic arguments or array suffixes; false, nothing consumed, otherwise.
  bool readTypeOperand(std::string &output);
  // A strict "<...>" clause as text without blanks; empty when no "<" follows.
  std::string scanGenericClause();
  // The written type made concrete through the class loader (or only trimmed
  // while typeResolutionDisabled is set).
  std::string resolveTypeName(const std::string &typeText, const TokenPtr &token);

  // ---- Lambdas and literals ---------------------------------------------------------
  // From the token after "lambda" up to and including the ':'.
  LambdaSignature parseLambdaSignature(Tokenizer &source, const TokenPtr &lambdaToken);
  // Readers called with the opening bracket consumed; each replaces the output.
  TokenRun &parseListLiteral(TokenRun &output, const std::string &literalMarker,
                             const std::string &comprehensionMarker);
  TokenRun &parsePlainListLiteral(TokenRun &output);
  // openParenthesis: the "(" that an unclosed tuple is reported at (may be empty).
  TokenRun &parseTupleLiteral(TokenRun &output, const TokenPtr &openParenthesis = nullptr);
  TokenRun &parseBracedLiteral(TokenRun &output, const std::string &setLiteralMarker,
                               const std::string &mapLiteralMarker, const std::string &mapComprehensionMarker,
                               const std::string &setComprehensionMarker);
  TokenRun &parseComprehension(TokenRun &output, const TokenRun &valueRun, const TokenPtr &forToken,
                               const std::string &closer, const std::string &marker, const std::string &kindName);

  // ---- Embedded expressions -----------------------------------------------------------
  // A query in operand position: parsed, stored in embeddedExpressions and
  // replaced by one placeholder token. False, nothing consumed, when the token
  // does not begin a query here.
  bool parseEmbeddedQuery(const TokenPtr &token, bool operandExpected, bool startsLine, TokenRun &output);
  // The match expression after its "match" token, as a value.
  std::shared_ptr<ExpressionNode> parseMatchValueExpression(const std::shared_ptr<Context> &context,
                                                            const TokenPtr &matchToken, std::uint32_t level);
  // A match statement after its "match" token: the subject's declaration and
  // an if / else-if chain (or the default block) are appended to the receiver.
  void parseMatchStatement(const std::shared_ptr<AbstractNode> &receiver, const TokenPtr &matchToken,
                           std::uint32_t level);
  // A match value assigned to the target: declared (typed from the match)
  // or assigned. False, nothing read, when the token is not the word match.
  bool lowerMatchValue(const std::shared_ptr<AbstractNode> &receiver, const TokenPtr &targetToken,
                       const TokenPtr &matchToken, std::uint32_t level, bool declare);
  // "return match ..." and "assert match ...": a hidden variable holding the
  // value, then the statement over it. False, nothing consumed, when the next
  // token is not the word match.
  bool parseReturnMatch(const std::shared_ptr<AbstractNode> &receiver, const TokenPtr &returnToken,
                        std::uint32_t level);
  bool parseAssertMatch(const std::shared_ptr<AbstractNode> &receiver, const TokenPtr &assertToken,
                        std::uint32_t level);
  // The query block after its "query" token.
  std::shared_ptr<ExpressionNode> parseQueryExpression(const std::shared_ptr<Context> &context,
                                                       const TokenPtr &queryToken, std::uint32_t level);

  // ---- Blocks, statements and declarations ------------------------------------------
  // The annotations read for the next declaration of a block.
  using PendingAnnotations = std::vector<std::shared_ptr<AnnotationNode>>;

  // One annotation after its ANNOTATION token: the argument list when "("
  // follows, else none.
  std::shared_ptr<AnnotationNode> parseAnnotationArguments(const std::shared_ptr<Context> &context,
                                                           const TokenPtr &annotationToken);
  // Whether the annotations name an entity relationship (OneToOne, OneToMany,
  // ManyToOne, ManyToMany).
  static bool parseEntityRelationAnnotation(const PendingAnnotations &annotations);
  // The "value" of the first IdClass annotation without a final ".type";
  // empty without one.
  static std::string parseIdClassAnnotation(const PendingAnnotations &annotations);

  // if / elif / else and while; the keyword token is already read.
  std::shared_ptr<IfNode> parseIf(const std::shared_ptr<Context> &context, const TokenPtr &ifToken,
                                  std::uint32_t level);
  std::shared_ptr<WhileNode> parseWhile(const std::shared_ptr<Context> &context, const TokenPtr &whileToken,
                                        std::uint32_t level);
  // for and try; the keyword token is already read.
  std::shared_ptr<ForNode> parseFor(const std::shared_ptr<Context> &context, const TokenPtr &forToken,
                                    std::uint32_t level);
  std::shared_ptr<TryCatchNode> parseTry(const std::shared_ptr<Context> &context, const TokenPtr &tryToken,
                                         std::uint32_t level);
  // assert condition [, message]; the keyword token is already read.
  std::shared_ptr<AssertNode> parseAssert(const std::shared_ptr<AbstractNode> &parent, const TokenPtr &assertToken);
  // return and throw; the keyword token is already read.
  std::shared_ptr<ReturnNode> parseReturn(const std::shared_ptr<AbstractNode> &block, const TokenPtr &returnToken);
  std::shared_ptr<ThrowNode> parseThrow(const std::shared_ptr<AbstractNode> &block, const TokenPtr &throwToken);
  // The package name after "package"; stored in packageName and the root Context.
  void parsePackage(const TokenPtr &packageToken);
  // A typed declaration (after "name as") or a first assignment (after
  // "name =", autoTyped set). Empty when the declaration appended itself.
  std::shared_ptr<DeclarationNode> parseVariableDeclaration(const std::shared_ptr<AbstractNode> &parent,
                                                            const TokenPtr &nameToken, std::int32_t level,
                                                            bool autoTyped);
  // "const name [as T] = value" / "readonly ..."; appends the declaration.
  std::shared_ptr<DeclarationNode> parseConstBinding(const std::shared_ptr<AbstractNode> &parent, bool isConst);
  // An assignment statement to a plain or dotted name; the operator is read.
  void parseAssignment(const std::shared_ptr<AbstractNode> &block, const TokenPtr &nameToken,
                       const TokenPtr &operatorToken, std::uint32_t level);
  // The modifier words from current on; current becomes the token after them.
  std::vector<std::string> parseModifiers(TokenPtr &current);
  // A class, interface or annotation type, appended to the parent.
  std::shared_ptr<ClassNode> parseTypeDeclaration(const std::shared_ptr<AbstractNode> &parent, TokenPtr &current,
                                                  std::uint32_t level, PendingAnnotations &annotations);
  // An enum after its "enum" keyword, modifiers already checked: lowered to
  // a class extending Enum, which is appended to the parent and returned.
  std::shared_ptr<ClassNode> parseEnum(const std::shared_ptr<AbstractNode> &parent, const TokenPtr &enumToken,
                                       const std::vector<std::string> &modifiers, std::uint32_t level,
                                       PendingAnnotations &annotations);
  // A "<...>" clause of generic parameters; empty when no "<" follows.
  std::vector<GenericTypeParam> parseGenericClause();
  // The parameters after a consumed "(", up to and including ")".
  std::vector<FunctionParam> parseParams(const std::vector<GenericTypeParam> &genericParameters,
                                         bool annotationsAllowed = true);
  // "throws" T1, T2 ... after a callable's header: each type is recorded in
  // throwsClauseEntries with the Context; nothing without "throws". The token
  // after the last type stays unread.
  void parseThrowsClause(const std::shared_ptr<Context> &context);
  // A function after "def"; the caller appends it.
  std::shared_ptr<FunctionNode> parseFunction(const std::shared_ptr<AbstractNode> &parent, const TokenPtr &defToken,
                                              std::uint32_t level);
  // One member line of a class body.
  void parseClassMembers(const std::shared_ptr<ClassNode> &classNode, std::uint32_t level,
                         PendingAnnotations &annotations, bool sameLine);
  // A property, event or signal after its member keyword ("property" or
  // "event"); the modifiers read before it ("signal" appended for a signal).
  void parsePropertyMember(const std::shared_ptr<ClassNode> &classNode, std::uint32_t level,
                           std::vector<std::string> modifiers, const TokenPtr &keyword,
                           PendingAnnotations &annotations);
  // The class-level rules of a finished type declaration (overrides, abstract
  // members, interface implementation, visibility); semantic validation
  // provides it.
  void validateClassSemantics(const std::shared_ptr<ClassNode> &classNode, const std::shared_ptr<Context> &enclosing,
                              const TokenPtr &nameToken);

  // ---- Shared parser state, read and written directly by the parsers ------------------
  std::string fileName;
  std::string packageName;
  std::shared_ptr<Tokenizer> tokenizer;
  std::shared_ptr<AbstractNode> root;  // a FileNode
  std::shared_ptr<Context> currentScope;
  std::int32_t currentIndent = 0;
  std::unordered_map<std::string, std::shared_ptr<ExpressionNode>> embeddedExpressions;
  std::uint64_t embeddedExpressionCounter = 0;
  std::uint64_t temporaryCounter = 0;
  bool typeResolutionDisabled = false;
  TokenPtr lastExpressionToken;
  std::vector<ThrowsClauseEntry> throwsClauseEntries;

  // Whether a type declaration among the node's children has the simple
  // name; the children read before are not read again while they are as
  // they were.
  bool childTypeNamed(const std::shared_ptr<AbstractNode> &parent, const std::string &simpleName);

private:
  class NestingGuard;
  // The type names among one node's children, as far as they were read.
  struct ChildTypeNames {
    std::weak_ptr<AbstractNode> parent;
    std::vector<std::shared_ptr<AbstractNode>> read;
    std::unordered_set<std::string> names;
  };
  std::unordered_map<const AbstractNode *, ChildTypeNames> childTypeNames_;
  struct ReadMode;
  struct ReadState;

  bool lowerStatementMatch(const std::shared_ptr<AbstractNode> &receiver, const TokenPtr &statementToken,
                           std::uint32_t level, bool isAssert);
  void parseForBody(const std::shared_ptr<ForNode> &node, const TokenPtr &forToken, std::uint32_t level);
  void parseCatchClause(TryCatchNode &node, const std::shared_ptr<Context> &statementScope,
                        std::vector<std::string> &caughtTypes, std::uint32_t level);
  TokenRun &readExpressionRun(TokenRun &output, const ReadMode &mode);
  void interpretToken(ReadState &state, TokenPtr token);
  void finishRead(ReadState &state);
  static void checkOperandAfterOperator(const ReadState &state);
  [[noreturn]] void raiseInvalidParenthesisedType(const TokenPtr &open);
  static bool continuesExpression(const ReadState &state, const Token &token);
  void lowerLambda(const TokenPtr &lambdaToken, const ReadMode &mode, TokenRun &output);
  bool lowerPrefixedLiteral(const TokenPtr &token, std::uint32_t openBrackets, TokenRun &output);
  void lowerParenthesis(const TokenPtr &open, TokenRun &output);
  void readGenericArgumentsAfterName(const TokenPtr &name, const OperatorStack &stack, bool lineEndsStop);
  std::shared_ptr<ExpressionNode> buildTreeAt(const std::shared_ptr<Context> &context, TokenRun &run,
                                              std::uint32_t depth);
  // Throws "Expression is nested too deeply" at the token when the nesting
  // of reads plus the given open brackets passes the limit.
  void checkNesting(std::uint32_t openBrackets, const TokenPtr &token) const;
  // Records the "(" tokens inside a function-type probe for which the probe
  // is known to fail, so that a later probe answers at once.
  void rememberFailedFunctionTypeProbe(const TokenPtr &openParenthesis);

  std::uint32_t nestingDepth_ = 0;
  // Tokenizers of nested parsers whose trees stay (lowered enums): the trees'
  // tokens point at them.
  std::vector<std::shared_ptr<Tokenizer>> nestedTokenizers_;
  std::unordered_set<TokenPtr> notFunctionTypeOpeners_;
};

// ---- Free functions of the parser ---------------------------------------------------------

// Installs the parser of f-string embedded expressions for code generation
// (every TreeGenerator does when it is made).
void installFormattedExpressionParsing();

// Whether the source stored under the path is a generated generic class
// source ("# @zolv-generic-base " among its leading lines).
bool isGeneratedGenericSource(const std::string &path);

// The Context a TreeGenerator made with (fileName, tokenizer, parent, derive)
// parses the file into: a fresh root without a parent; the parent itself
// without derive; a generated generic source's own flattened copy of the
// parent's declarations; else a new scope below the parent.
std::shared_ptr<Context> chooseFileContext(const std::string &fileName, const std::shared_ptr<Context> &parent,
                                           bool derive);

// readExpressionTokensUntil / readExpressionTokens, as the statement parsers call them.
TokenRun &readExpressionTokensUntilTerminator(TreeGenerator &generator, TokenRun &output,
                                              const TerminatorSet &operatorTerminators,
                                              const TerminatorSet &keywordTerminators);
TokenRun readLineExpressionTokens(TreeGenerator &generator, const TokenPtr &stopToken);
// parseExpression for callers that hold the Context by value.
std::shared_ptr<ExpressionNode> parseExpressionWithContext(TreeGenerator &generator, std::shared_ptr<Context> context,
                                                           TokenRun &run);

// Whether an expression continues past the line end: the next significant
// token is a terminator, or "else" of an open inline if. Reads ahead and
// restores the stream.
bool continuesOnNextLine(TreeGenerator &generator, const TerminatorSet &operatorTerminators,
                         const TerminatorSet &keywordTerminators, int inlineIfDepth);
// Whether the next significant token is the OPERATOR with exactly this text;
// the stream is restored.
bool nextSignificantIsOperator(TreeGenerator &generator, const std::string &operatorText);

// Checks that a written type names a type the compilation can see; throws
// "Unknown type " + name (TypeError, ClassNotFoundException) otherwise.
void resolveConstructorCallType(TreeGenerator &generator, const std::string &typeText,
                                const std::shared_ptr<Context> &context, const TokenPtr &token);

// The parts of a written type that name types of their own (the element of
// an array, the arguments of a generic type, the parameters and result of a
// function type), each checked as resolveConstructorCallType checks a name;
// the written type itself is left to the caller. A part that is a generic
// type parameter of the Context is not checked.
void resolveTypeComponents(TreeGenerator &generator, const std::string &typeText,
                           const std::shared_ptr<Context> &context, const TokenPtr &token);

// The tokens of one parameter default value up to a top-level ',' or ')',
// which is pushed back; layout tokens are dropped.
void readDefaultValueTokens(TreeGenerator &generator, TokenRun &output);
// Pushes the recorded run back so that it is read again in its order.
void pushBackTokens(TreeGenerator &generator, const TokenRun &recorded);
// Re-parses a recorded run as one expression in a nested parser.
std::shared_ptr<ExpressionNode> parseTokenRun(TreeGenerator &generator, const TokenRun &run,
                                              const std::shared_ptr<Context> &context, const TokenPtr &positionToken);
// parseTokenRun for a run that may be empty (then empty, no nested parser).
std::shared_ptr<ExpressionNode> parseTokenRunIfAny(TreeGenerator &generator, const std::shared_ptr<Context> &context,
                                                   const TokenPtr &positionToken, const TokenRun &run);
// One line of text (a parameter's default value) as one expression in the
// Context, read by a nested parser under the source name; null when the line
// holds none. Installed for code generation as its default value parser.
std::shared_ptr<ExpressionNode> parseDefaultValueText(const std::string &text, const std::string &sourceName,
                                                      const std::shared_ptr<Context> &context);

// Appends the node to the target's children, or a tuple's elements, recursively.
void flattenTupleLiteral(const std::shared_ptr<AbstractNode> &target, const std::shared_ptr<AbstractNode> &node);
// Whether a modifier list names a visibility.
bool isVisibilityModifier(const std::vector<std::string> &modifiers);

} // namespace zolv::compiler
