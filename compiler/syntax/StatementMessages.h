// Fixed message texts of the block, statement and declaration parsers, shared
// by the code that throws them and by the tests that expect them. A text that
// continues with a name is split into its fixed parts.
#pragma once

namespace zolv::compiler {

// Holds compiler diagnostic wording as compile-time C strings, with no state, no functions and
// nothing to construct or free. Some entries are whole messages; others are fragments that are
// joined with names, counts or type texts, and their outer spaces and quotes are part of the
// result. The literals live for the whole program, so a pointer may be kept without copying the
// text. Two entries cannot be added to each other directly, because both are pointers: one operand
// of each join has to be a std::string. For the same reason == between two entries compares
// addresses, not text.
struct StatementMessages {
  // Block parser.
  static constexpr const char *annotationNeedsDeclaration = "Annotation must be followed by a declaration";
  static constexpr const char *packageOnlyOnce = "A source file can declare its package only once";
  // Separate from packageOnlyOnce: this text is about where the declaration stands, that one about
  // how many there are. Together with importsFirst it gives the order of a source file: package,
  // then imports, then everything else.
  static constexpr const char *packageFirst = "The package declaration must precede all source declarations and statements";
  static constexpr const char *unreachableStatement = "Unreachable statement";
  static constexpr const char *importsFirst = "Import statements must appear at the beginning of the file";
  static constexpr const char *invalidImportPath = "Invalid import path";
  static constexpr const char *breakTakesNoArguments = "break does not take arguments";
  static constexpr const char *continueTakesNoArguments = "continue does not take arguments";
  // This text and the next concern where the statement stands, while the two before concern what
  // follows the keyword. A break with a trailing value inside a loop is therefore a matter for
  // breakTakesNoArguments, not for this text.
  static constexpr const char *breakOutsideLoop = "'break' outside loop";
  static constexpr const char *continueOutsideLoop = "'continue' outside loop";
  // The first of the texts for words that Python programmers are likely to type. Most of them name
  // the Zolv replacement, here 'this' for 'self'; nonlocalCall is the exception and only rejects
  // the word.
  static constexpr const char *misusedSelf = "'self' is not valid in Zolv. Use 'this' instead.";
  // A compound assignment reads the old value before it stores the new one, so "total += 1" has
  // nothing to add to unless total is already defined.
  static constexpr const char *compoundNeedsVariable = "Compound assignment requires a previously defined variable";
  // The accepted form is "count as Int = 1"; the message is for "count: Int = 1".
  // parameterColonType states the same rule for parameter lists, so a change to the type syntax
  // concerns both texts.
  static constexpr const char *typedWithColon = "Typed variable declarations use 'as', not ':'";
  static constexpr const char *raiseCall = "'raise' is not valid in Zolv. Use 'throw' instead.";
  static constexpr const char *delCall = "'del' is not valid in Zolv. Use 'delete' or let objects be garbage-collected.";
  static constexpr const char *globalCall = "'global' is not valid in Zolv. Use module-level variables.";
  static constexpr const char *nonlocalCall = "'nonlocal' is not valid in Zolv.";
  static constexpr const char *execCall = "'exec' is not valid in Zolv. Use 'eval()' for code execution.";

  // Conditionals and loops.
  static constexpr const char *ifNeedsCondition = "if statement requires a condition";
  // Condition, colon and body have separate texts, here and for while, so that the message tells
  // which part of the header or block is missing. else takes no condition and so has only the
  // colon and body texts.
  static constexpr const char *ifNeedsColon = "Expected ':' after if condition";
  static constexpr const char *ifNeedsBody = "if statement requires a non-empty block";
  static constexpr const char *elseNeedsColon = "Expected ':' after else keyword";
  static constexpr const char *elseNeedsBody = "else statement requires a non-empty block";
  static constexpr const char *whileNeedsCondition = "while statement requires a condition";
  static constexpr const char *whileNeedsColon = "Expected ':' after while condition";
  static constexpr const char *whileNeedsBody = "while statement requires a non-empty block";

  // Annotations.
  static constexpr const char *invalidAnnotationArguments = "Invalid annotation arguments";
  static constexpr const char *invalidAnnotationArgumentValue = "Invalid annotation argument value";
  // The two argument styles exclude each other even when no name is repeated: one bare value
  // together with one named argument is already too much. A repeated name has its own text,
  // duplicateAnnotationArgumentPrefix.
  static constexpr const char *positionalWithNamed =
      "A positional annotation value cannot be combined with named arguments";
  // A bare value is shorthand for the attribute called 'value', so an annotation given just 5
  // means value = 5. A second bare value would have no attribute to go to.
  static constexpr const char *onePositional = "An annotation can declare only one positional value, mapped to 'value'";
  // + name + "'"
  static constexpr const char *duplicateAnnotationArgumentPrefix = "Duplicate annotation argument '";
  static constexpr const char *annotationBeforeFunction =
      "Annotations cannot be applied to a function declared in a block";

  // Annotation types.
  static constexpr const char *annotationAttributeNeedsType = "Annotation attributes require an explicit type";
  static constexpr const char *annotationAttributeVariadic = "Annotation attributes cannot be variadic";

  // Properties, events and signals.
  static constexpr const char *signalNeedsProperty = "signal declaration requires the 'property' keyword";
  static constexpr const char *constProperty =
      "'const' cannot qualify a property; use a class constant or a readonly property";
  // This text and the next three each name one pair of modifiers that contradict each other.
  // abstract leaves the implementation to a subtype, which clashes with hiding the member
  // (private), binding it to the type itself (static), supplying it natively (native) or
  // forbidding overrides (final).
  static constexpr const char *abstractPrivateProperty = "An abstract property cannot be private";
  static constexpr const char *abstractStaticProperty = "An abstract property cannot be static";
  static constexpr const char *nativeAbstractProperty = "A property cannot be both native and abstract";
  static constexpr const char *finalAbstractProperty = "A property cannot be both final and abstract";
  static constexpr const char *staticOverrideProperty = "A static property cannot be declared override";
  // Here the conflict is with the enclosing type, not with another modifier: the same property
  // declaration is acceptable once its owner is an abstract class or an interface.
  static constexpr const char *abstractPropertyInConcreteClass =
      "An abstract property can only be declared by an abstract class or interface";
  static constexpr const char *staticSignal = "static signal properties are not supported";
  static constexpr const char *propertyNameRequired = "property name is required";
  // Each modifier removes one direction of access, so both together would leave a property that
  // can be neither read nor written. The next two texts refuse writeonly alone, for kinds of
  // property that have to stay readable.
  static constexpr const char *readonlyAndWriteonlyProperty = "A property cannot be both readonly and writeonly";
  static constexpr const char *writeonlySignalOrEvent = "A signal or event property cannot be writeonly";
  static constexpr const char *writeonlyRelation = "An entity relationship property must be readable";
  static constexpr const char *propertyTypeRequired = "property type is required";
  static constexpr const char *eventNeedsPayloadType = "event declaration requires an explicit payload type";
  // + name
  static constexpr const char *propertyTypeUnknownPrefix = "Unable to infer property type for ";
  static constexpr const char *eventBodyless = "event declarations cannot be native or abstract";
  // The qualified name is spelled out inside the literal, so renaming or moving that base type
  // does not update the message.
  static constexpr const char *eventPayloadNotEvent = "event payload type must extend zolv.events.Event";
  static constexpr const char *eventInitializer = "event declaration cannot have a custom initializer";
  static constexpr const char *bodylessInitializer = "native/abstract property cannot have initializer";
  // Three texts cover accessor bodies where none may stand; they differ only in what rules the
  // body out: native, abstract, or an interface as the owner. Events have a fourth,
  // eventAccessors, which refuses the get/set blocks altogether.
  static constexpr const char *nativePropertyAccessors = "A native property cannot declare accessor bodies";
  static constexpr const char *abstractPropertyAccessors = "An abstract property cannot declare accessor bodies";
  static constexpr const char *interfacePropertyAccessors = "An interface property cannot declare accessor bodies";
  static constexpr const char *eventAccessors = "event declarations cannot define get/set blocks";
  static constexpr const char *expectedColonAfterProperty = "Expected ':' after property signature";
  // Mirrors readonlySetter: writeonly rules out the getter, readonly rules out the setter. The two
  // duplicate texts are for an accessor that is permitted but written twice.
  static constexpr const char *writeonlyGetter = "A writeonly property cannot declare a getter";
  static constexpr const char *duplicateGetter = "Duplicate property getter";
  static constexpr const char *readonlySetter = "A readonly property cannot declare a setter";
  static constexpr const char *duplicateSetter = "Duplicate property setter";

  // Enums.
  static constexpr const char *enumNameRequired = "Enum name is required";
  static constexpr const char *enumNeedsColon = "Expected ':' after enum signature";
  // + name + "'"
  static constexpr const char *duplicateEnumStatePrefix = "Duplicate enum state '";
  static constexpr const char *enumNeedsState = "Enum requires at least one state";
  // The value has to be known while compiling, so a call or a variable does not qualify even if
  // its type is Int or String.
  static constexpr const char *enumValueNotConstant = "Enum state value must be a compile-time Int or String constant";
  // Each value may be valid by itself and still break this rule: one state with the value 1 and
  // another with the value "b" mixes Int and String within one enum.
  static constexpr const char *enumMixedValueTypes = "All states of an enum must use the same value type";
  // "Duplicate enum value for states '" + earlier + "' and '" + later + "'"
  static constexpr const char *duplicateEnumValuePrefix = "Duplicate enum value for states '";
  // Opens with the quote that closes the earlier state's name and ends with the one that opens the
  // later name; the final quote is added after that name. For LOW and HIGH the result is:
  // Duplicate enum value for states 'LOW' and 'HIGH'.
  static constexpr const char *duplicateEnumValueMiddle = "' and '";
  // + name
  static constexpr const char *enumLoweringFailedPrefix = "Failed to lower enum ";

  // For statements.
  static constexpr const char *forNeedsVariable = "for statement requires a loop variable name";
  static constexpr const char *forNeedsVariableAfterComma = "for destructuring requires a loop variable name after ','";
  // "Duplicate loop variable '" + name + "' in for destructuring"
  static constexpr const char *duplicateLoopVariablePrefix = "Duplicate loop variable '";
  static constexpr const char *duplicateLoopVariableSuffix = "' in for destructuring";
  // Several loop variables go with the collection form, as in "for a, b in items:". The counted
  // form with '=' and 'to' advances a single number and has nothing to split between two names.
  static constexpr const char *forDestructuringNeedsIn = "for destructuring with multiple loop variables requires 'in'";
  static constexpr const char *forDestructuringCollectionsOnly =
      "for destructuring is only supported for collection iteration";
  // Square brackets mark the optional parts. Both "for i = 0 to 10:" and "for i as Int = 0 to 10
  // step 2:" fit the pattern. It describes only the counted loop; for-in has its own texts below.
  static constexpr const char *forSyntax =
      "for statement syntax is -> for var [as type] = startValue to endValue [step incValue]:";
  static constexpr const char *forInNeedsColon = "Expected ':' after for-in expression";
  static constexpr const char *forInNeedsExpression = "Expected expression after 'in'";
  // The wording is stricter than the check declared as requireBlockOnNewLine, which also accepts a
  // comment after the ':' on the header line.
  static constexpr const char *blockOnNewLine = "Block body must start on a new line after ':'";
  // + the loop variable's type as written
  static constexpr const char *forBoundDoesNotFit = "for loop bound does not fit explicit variable type ";
  static constexpr const char *forNeedsBody = "for statement requires a non-empty block";

  // Try statements.
  static constexpr const char *tryNeedsColon = "Expected ':' after try keyword";
  static constexpr const char *tryResourceNeedsColon = "Expected ':' after try resource declaration";
  // Differs from tryResourceExpressionEnd in a single word, so take care to pick the right one:
  // this one speaks of the declaration, the other of the expression. In both, ',' leads to another
  // resource and ':' to the body.
  static constexpr const char *tryResourceDeclarationEnd = "Expected ',' or ':' after try resource declaration";
  static constexpr const char *tryResourceExpressionEnd = "Expected ',' or ':' after try resource expression";
  static constexpr const char *tryResourceNeedsEquals = "try resource declaration requires '=' after explicit type";
  static constexpr const char *tryResourceNeedsInitializer = "try resource declaration requires an initializer";
  // Concerns a resource written without a type, whose type has to come from its initializer.
  // Writing the type explicitly, followed by '=' and the value, removes the need to infer it.
  static constexpr const char *tryResourceTypeUnknown = "Unable to infer resource type in try-with-resources";
  static constexpr const char *tryNeedsBody = "try statement requires a non-empty block";
  static constexpr const char *finallyNeedsColon = "Expected ':' after finally keyword";
  static constexpr const char *finallyNeedsBody = "finally clause requires a non-empty block";
  static constexpr const char *catchNeedsType = "catch requires an exception type";
  static constexpr const char *catchNeedsIdentifierAfterAs = "catch signature requires an identifier after 'as'";
  static constexpr const char *catchNeedsColon = "Expected ':' after catch signature";
  // The variable comes first and the type last, as in "catch e as Exception:". Programmers used to
  // Java or C++ tend to write the type first.
  static constexpr const char *catchSyntax = "catch syntax in Zolv is 'catch variable as Type:'";
  // + the type as written
  static constexpr const char *catchTypeNotException = "catch type must extend Exception: ";
  static constexpr const char *duplicateCatchType = "Duplicate catch type: ";
  // "Unreachable catch type " + type + " after " + earlier type
  static constexpr const char *unreachableCatchPrefix = "Unreachable catch type ";
  // Carries the spaces on both sides, so the two type names are joined without adding any: types A
  // and B give "Unreachable catch type A after B".
  static constexpr const char *unreachableCatchMiddle = " after ";
  static constexpr const char *catchNeedsBody = "catch clause requires a non-empty block";
  // Either clause is enough by itself: a try with only a finally satisfies this rule.
  static constexpr const char *tryNeedsClause = "try requires at least one catch or finally";

  // Assert and emit statements.
  static constexpr const char *assertNeedsExpression = "assert requires an expression";
  // The limits match addAssertOperands: in "assert ok, text" the single top-level comma separates
  // condition and message, while a comma with any other number of operands is refused at the
  // assert token.
  static constexpr const char *assertConditionAndMessage = "assert accepts one condition and one optional message";
  static constexpr const char *assertOneMessage = "assert accepts one optional message";
  static constexpr const char *emitNeedsTarget = "emit requires an event target";
  static constexpr const char *emitNeedsArguments = "emit requires constructor arguments: emit this.eventName(...) ";
  static constexpr const char *emitSingleCall = "emit requires a single event call expression";
  static constexpr const char *emitTargetNotEvent = "emit target must be an event declaration";

  // Throws clauses.
  static constexpr const char *throwsNeedsType = "throws requires an exception type";
  static constexpr const char *throwsTypeEnd = "Expected ',' or ':' after throws type";
  // + the type text
  static constexpr const char *duplicateThrowsType = "Duplicate exception type in throws clause: ";

  // Unpacking, brace-literal bindings and indexed assignments.
  static constexpr const char *unpackTargetsSimple = "Unpacking targets must be simple variable names";
  static constexpr const char *invalidUnpackTarget = "Invalid unpacking target";
  // + name + "'"
  static constexpr const char *duplicateUnpackTargetPrefix = "Duplicate unpacking target '";
  static constexpr const char *unpackNeedsEquals = "Tuple/List unpacking expects '='";
  // "Cannot unpack " + n + " value(s) into " + t + " target(s)"
  static constexpr const char *cannotUnpackPrefix = "Cannot unpack ";
  // The counts must be turned into text before joining. Adding an int to a const char * compiles,
  // but it moves the pointer instead of appending digits. With std::to_string, 3 values and 2
  // targets give "Cannot unpack 3 value(s) into 2 target(s)"; the "(s)" spares a separate wording
  // for a count of one.
  static constexpr const char *cannotUnpackMiddle = " value(s) into ";
  static constexpr const char *cannotUnpackSuffix = " target(s)";
  // A bare type name among the message texts, not a sentence to show. Its spelling has to stay
  // equal to the name of the exception type, so it must not be reworded like its neighbours.
  static constexpr const char *valueExceptionTypeName = "ValueException";
  static constexpr const char *indexNeedsClose = "Expected ']' after index";
  static constexpr const char *sliceNeedsEquals = "Slice assignment expects '=' after ']'";
  // Narrower than sliceNeedsEquals: that text is for a slice with no '=' after it, this one for a
  // slice followed by an operator such as "+=". It speaks of slices only and says nothing about
  // compound assignment to a single index.
  static constexpr const char *sliceCompound = "Compound assignment is not supported for slices";
  static constexpr const char *invalidSlice = "Invalid slice assignment";

  // Return and throw.
  static constexpr const char *throwNeedsExpression = "throw requires an expression";

  // Package declaration.
  static constexpr const char *packageNameRequired = "package name is required";
  static constexpr const char *packageNameInvalid = "package name is invalid";

  // Variables and bindings: "Variable \"" + name + suffix.
  static constexpr const char *variablePrefix = "Variable \"";
  // Starts with the quote that closes the name opened by variablePrefix; for x the message begins:
  // Variable "x" already exist. The same prefix also serves enclosingScopeSuffix and
  // notDeclaredSuffix, so rewording it changes all three messages.
  static constexpr const char *alreadyExistSuffix =
      "\" already exist. You cannot redefine another variable with the same name.";
  // The ending used by checkEnclosingRedefinition, which looks at the scope and at enclosing
  // blocks of the same function. A name from an outer block therefore cannot be shadowed in an
  // inner one.
  static constexpr const char *enclosingScopeSuffix =
      "\" is already declared in an enclosing scope and cannot be redefined.";
  static constexpr const char *atomicNeedsNumeric = "atomic is only supported for numeric scalar types";
  static constexpr const char *invalidTokenAfterDeclaration = "Invalid token after variable declaration";
  // + "const" / "readonly"
  static constexpr const char *expectedIdentifierAfter = "Expected identifier after ";
  // "Expected '=' after " + word + " identifier"
  static constexpr const char *expectedEqualsAfter = "Expected '=' after ";
  // The leading space separates it from the keyword put in between: "const" gives "Expected '='
  // after const identifier". The text for a missing name, expectedIdentifierAfter, ends right
  // after the keyword and does not take this suffix.
  static constexpr const char *identifierSuffix = " identifier";
  static constexpr const char *constantInitializerRequired = "Constant initializer is required";
  static constexpr const char *readonlyInitializerRequired = "Readonly initializer is required";
  // "Variable \"" + name + "\" is not declared": a value that reads the name
  // being declared by its own first assignment.
  static constexpr const char *notDeclaredSuffix = "\" is not declared";

  // Modifiers.
  static constexpr const char *virtualUnsupported =
      "'virtual' is not supported in Zolv. Use 'abstract' or 'override' where appropriate.";
  // Ends with an open quote, so the modifier and a closing quote have to follow. The other
  // prefixes here that end in an apostrophe work the same way.
  static constexpr const char *duplicateModifierPrefix = "Duplicate modifier '";
  static constexpr const char *conflictingVisibilityPrefix = "Conflicting visibility modifiers '";
  // Both modifiers are named, and the closing quote after the second is not part of any fragment:
  // "public" and "private" give: Conflicting visibility modifiers 'public' and 'private'. The text
  // equals duplicateEnumValueMiddle but is a separate constant, so either can be reworded alone.
  static constexpr const char *conflictingVisibilityMiddle = "' and '";

  // Type declarations.
  static constexpr const char *expectedClassKeyword = "Expected 'class' keyword";
  static constexpr const char *constType = "'const' cannot qualify a type; declare constants as class members";
  static constexpr const char *readonlyType =
      "'readonly' cannot qualify a type; apply it to fields, properties, parameters, or bindings";
  static constexpr const char *writeonlyType = "'writeonly' cannot qualify a type; apply it to a property";
  static constexpr const char *overrideType = "A type declaration cannot be marked override";
  // Types are accepted at file level or as members of another type. The three texts that follow
  // apply only at file level, where there is no enclosing type for protected, static or native to
  // refer to.
  static constexpr const char *typeInsideBlock = "A type cannot be declared inside a function or statement block";
  static constexpr const char *protectedTopLevel = "A top-level type cannot be protected";
  static constexpr const char *staticTopLevel = "A top-level type cannot be static";
  static constexpr const char *nativeTopLevel = "A top-level type cannot be native";
  static constexpr const char *finalAndAbstract = "A type cannot be both final and abstract";
  static constexpr const char *classNameRequired = "Class name is required";
  static constexpr const char *duplicateTypePrefix = "Duplicate type declaration '";
  static constexpr const char *interfaceImplements = "An interface extends other interfaces; it cannot use implements";
  static constexpr const char *inheritsItself = "A type cannot inherit from itself";
  // The trailing space belongs to the word, unlike variableKindWord and its companions near the
  // end of the struct. It is followed by the type's name, one of the "cannot" fragments and the
  // other type's name: A and B with cannotExtendFinal give "Class A cannot extend final class B".
  static constexpr const char *classWord = "Class ";
  static constexpr const char *interfaceWord = "Interface ";
  static constexpr const char *cannotExtendInterface = " cannot extend interface ";
  static constexpr const char *cannotExtendFinal = " cannot extend final class ";
  static constexpr const char *duplicateInterfacePrefix = "Duplicate interface declaration '";
  static constexpr const char *cannotExtendConcrete = " cannot extend concrete class ";
  static constexpr const char *cannotImplementConcrete = " cannot implement concrete class ";
  static constexpr const char *expectedColonAfterClass = "Expected ':' after class signature";
  // An intentionally empty type needs 'pass', as do functions, constructors and methods in the
  // texts further down. The bodies of if, while, for and try are described only as non-empty
  // blocks, without that hint.
  static constexpr const char *typeBodyEmpty =
      "Type body must contain at least one indented declaration or 'pass' statement";
  // "Top-level public " + keyword + " '" + name + "' must have the same name as the file '" + stem + "'"
  static constexpr const char *topLevelPublicPrefix = "Top-level public ";
  // Closes the quote around the type's name and opens the one around the file's. A class Foo in a
  // file with the stem Bar gives: Top-level public class 'Foo' must have the same name as the file
  // 'Bar'. The stem carries no extension.
  static constexpr const char *mustBeNamedLikeFile = "' must have the same name as the file '";

  // Generic clauses.
  static constexpr const char *unexpectedCloseAfterClause = "Unexpected '>' after generic clause";
  // A variadic parameter takes however many type arguments remain, so one placed after it could
  // never tell which argument is its own.
  static constexpr const char *variadicGenericLast = "variadic generic parameter must be the last one";
  static constexpr const char *variadicMarkerFirst = "variadic marker must appear before the generic parameter name";
  static constexpr const char *invalidGenericDefault = "Invalid generic parameter default";
  static constexpr const char *secondGenericDefault = "Generic parameter cannot declare more than one default type";
  static constexpr const char *invalidGenericConstraint = "Invalid generic parameter constraint";
  // Lists what may follow a parameter's name: another parameter, a constraint, a default type, or
  // the end of the clause. A new piece of generic syntax at this position has to be added to the
  // list.
  static constexpr const char *expectedAfterGenericName = "Expected ',', 'extends', '=' or '>' after generic parameter";

  // Parameter lists.
  static constexpr const char *inParameter =
      "'in' cannot qualify a parameter; use 'readonly' for a non-reassignable input parameter";
  // Like inParameter just above, it points to 'readonly', the qualifier a parameter takes when it
  // must not be reassigned.
  static constexpr const char *constParameter =
      "'const' cannot qualify a parameter; use 'readonly' to prevent reassignment";
  static constexpr const char *duplicateQualifierPrefix = "Duplicate parameter qualifier '";
  static constexpr const char *parameterNameRequired = "parameter name is required";
  static constexpr const char *parameterColonType = "':' is not valid for parameter types in Zolv. Use 'as'.";
  static constexpr const char *variadicNeedsType = "variadic parameter requires an explicit type";
  static constexpr const char *namedVariadicNeedsTypes = "named variadic parameter requires explicit key and value types";
  // The keys of a named variadic are the argument names written at the call, which are text. The
  // value type stays free, but namedVariadicNeedsTypes requires both types to be written out.
  static constexpr const char *namedVariadicKeyString = "named variadic parameter key type must be String";
  static constexpr const char *variadicDefault = "variadic parameter cannot have a default value";
  static constexpr const char *expectedCloseParameters = "Expected ')' after parameters";
  static constexpr const char *expectedCommaOrClose = "Expected ',' or ')' after parameter";

  // Functions.
  static constexpr const char *functionNameRequired = "function name is required";
  static constexpr const char *expectedOpenAfterFunction = "Expected '(' after function name";
  static constexpr const char *expectedColonAfterFunction = "Expected ':' after function signature";
  // "function '" + name + "' already exists"
  static constexpr const char *functionPrefix = "function '";
  // Takes the place of functionPrefix, and both end with alreadyExistsSuffix, which supplies the
  // closing quote: run gives "generic function 'run' already exists".
  static constexpr const char *genericFunctionPrefix = "generic function '";
  static constexpr const char *alreadyExistsSuffix = "' already exists";
  static constexpr const char *functionBodyEmpty = "Function body cannot be empty; use 'pass' for an explicit empty body";

  // Class members.
  static constexpr const char *methodNameRequired = "method name is required";
  static constexpr const char *operatorSymbolRequired = "operator symbol is required";
  static constexpr const char *expectedCloseIndexer = "Expected ']' after '[' in operator[]";
  // Indexed reads and writes share one operator declaration: the get accessor serves a read and
  // the set accessor a write, so there is no separate operator for assignment.
  static constexpr const char *indexerAssignment = "Use operator[] with get/set accessors (not operator[]=)";
  static constexpr const char *duplicateFieldPrefix = "Duplicate field or property declaration '";
  static constexpr const char *writeonlyMember = "'writeonly' can only qualify a property";
  static constexpr const char *invalidFieldModifier = "Invalid field modifier";
  static constexpr const char *interfaceInstanceField = "An interface cannot declare an instance field";
  static constexpr const char *fieldInitializerRequired = "Field initializer value is required";
  static constexpr const char *invalidFieldInitializer = "Invalid field initializer expression";
  // Refuses a modifier that would change nothing, since a class constant is static already. This
  // is a matter of form, unlike the modifier pairs that contradict each other.
  static constexpr const char *redundantStaticConstant =
      "Class constants are intrinsically static; remove the redundant 'static' modifier";
  static constexpr const char *constantInitializerNeeded = "Class constant initializer is required";
  static constexpr const char *constMethod = "'const' cannot qualify a method or constructor";
  static constexpr const char *readonlyMethod = "'readonly' cannot qualify a method or constructor";
  // Returning 'this' means returning the object the method was called on, and a static method is
  // called without one.
  static constexpr const char *thisReturnStatic = "'this' return type is only valid on instance methods";
  static constexpr const char *expectedColonAfterMethod = "Expected ':' after method signature";
  static constexpr const char *expectedColonAfterGet = "Expected ':' after get";
  static constexpr const char *expectedColonAfterSet = "Expected ':' after set";
  static constexpr const char *interfaceConstructor = "An interface cannot declare a constructor";
  static constexpr const char *invalidConstructorModifier = "Invalid constructor modifier";
  // The method counterparts of the abstract and native property texts above. The rules are the
  // same but the constants are separate, so a change to one of these rules has to be made in both
  // groups.
  static constexpr const char *abstractPrivate = "An abstract method cannot be private";
  static constexpr const char *abstractStatic = "An abstract method cannot be static";
  static constexpr const char *nativeAbstract = "A method cannot be both native and abstract";
  static constexpr const char *constructorReturnType = "Constructor cannot declare a return type";
  static constexpr const char *genericConstructor = "Constructor cannot use generic types";
  static constexpr const char *duplicateConstructor = "Duplicate constructor signature";
  static constexpr const char *duplicateMethod = "Duplicate method signature";
  static constexpr const char *constructorRequiresParentheses = "Constructor requires parentheses";
  static constexpr const char *constructorBodyEmpty =
      "Constructor body cannot be empty; use 'pass' for an explicit empty body";
  static constexpr const char *methodBodyEmpty = "Method body cannot be empty; use 'pass' for an explicit empty body";

  // Names that shadow a static member of Application: kind word + " '" + name +
  // ambiguousWithApplication + name + ("()" for a method) + cannotBeRedefined.
  static constexpr const char *ambiguousWithApplication = "' is ambiguous with Application.";
  // The name appears twice, first as written and then as the member of Application. A function run
  // gives "Function 'run' is ambiguous with Application.run() and cannot be redefined"; the "()"
  // is added only when that member is a method. The fragment ends in a dot, so the second name
  // follows without a space.
  static constexpr const char *cannotBeRedefined = " and cannot be redefined";
  // The kind words have no trailing space, because the fragment joined next, a space and an
  // opening quote, supplies it. Adding one here would double the gap.
  static constexpr const char *variableKindWord = "Variable";
  static constexpr const char *constantKindWord = "Constant";
  static constexpr const char *readonlyBindingKindWord = "Readonly binding";
  static constexpr const char *functionKindWord = "Function";
};

} // namespace zolv::compiler
