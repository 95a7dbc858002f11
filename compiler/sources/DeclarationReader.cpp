/*
 * Walks a source's lines in order and declares the classes and members it finds from their
 * headers, without building a tree of the bodies. Nesting follows indentation: a type header
 * pushes an open class, and a line with content at or left of that class's indentation closes it,
 * which adds its implicit members. Comment-free code lines decide the structure while raw lines
 * give indentation and columns, so the two lists must match index for index. Separate passes
 * declare top-level functions and locate one type header. What headers cannot settle is reported
 * to the caller through flags in the results.
 */
#include "compiler/sources/DeclarationReader.h"

#include "compiler/context/Context.h"
#include "compiler/sources/SourceParsing.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/BodyTypedResults.h"
#include "compiler/sources/ClassSourceMaps.h"
#include "compiler/sources/DeclarationHeaders.h"
#include "compiler/sources/DeclarationMembers.h"
#include "compiler/sources/DeclarationTextScanners.h"
#include "compiler/sources/FilePrivateTypes.h"
#include "compiler/sources/FileTypeResolver.h"
#include "compiler/sources/GenericInstanceRegistry.h"
#include "compiler/sources/ScannedLines.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceLineClassifiers.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <deque>

namespace zolv::compiler {

namespace declaration_reading_detail {

// The column of the declared name in a type header's first line: after the
// kind's word; 1 when it is not found there.
std::int32_t typeHeaderNameColumn(std::string_view line, const TypeDeclarationHeader &header) {
  // For "public class Foo" the kind stands at 7, the search for the name starts at 13 and finds it
  // there, and the column is 14. Starting after the kind keeps a modifier or annotation that
  // contains the name from matching.
  const std::size_t kind = line.find(header.kind + " ");
  if (kind == std::string_view::npos || header.name.empty()) return 1;
  const std::size_t name = line.find(header.name, kind + header.kind.size() + 1);
  return name == std::string_view::npos ? 1 : static_cast<std::int32_t>(name + 1);
}

// Whether a body (its lines indented deeper than its header's, from first
// on) has a return with a value.
bool bodyReturnsValue(const std::vector<std::string_view> &code, const std::vector<std::string_view> &raw,
                      std::size_t first, std::int32_t headerIndentation) {
  for (std::size_t k = first; k < code.size(); ++k) {
    const std::string_view line = trimScanWhitespace(code[k]);
    // Lines without code are passed over before their indentation is looked at, so a comment at
    // the left margin does not end the body.
    if (line.empty()) continue;
    if (indentationWidth(raw[k]) <= headerIndentation) break;
    // A bare "return" and one followed directly by ':' or ';' carry no value; "return x" does.
    if (line.starts_with("return") && line.size() > 6 && line[6] != ':' && line[6] != ';' &&
        !trimScanWhitespace(line.substr(6)).empty())
      return true;
  }
  return false;
}

// One class the reading holds open.
struct OpenClass {
  // The registered name, with the enclosing classes in front for a nested type ("Outer.Inner").
  // Members are declared under it.
  std::string name;
  std::string kind;
  // Width of the header line's indentation. Members are expected exactly four deeper, accessor
  // blocks eight deeper.
  std::int32_t indentation = 0;
  std::vector<std::string> annotations;
  // Stays "Int" until a constant with a quoted value is read, then becomes "String". It is used
  // when the class closes, after all constants were seen.
  std::string enumValueType = "Int";
  bool enumValueSeen = false;
  // Set when a constructor has been declared; it keeps closeClass from adding the implicit one.
  bool constructorDeclared = false;
};

// The reading of one file.
class Reader {
public:
  Reader(const SourceContents &contents, const std::shared_ptr<Context> &context,
         const std::shared_ptr<Context> &fileScope, const std::shared_ptr<Context> &target, FileTypeResolver &resolver,
         const std::string &package, const std::string &canonicalPath, const std::string &pathText)
      : raw_(contents.lines), context_(context), fileScope_(fileScope), target_(target), resolver_(resolver),
        package_(package), canonicalPath_(canonicalPath), pathText_(pathText) {
    // Needs raw_, which is already bound by the initialiser list, and must run before read(),
    // which indexes code_ and raw_ together.
    prepareCodeLines();
  }

  // Meant for one call on each Reader, since the result is moved out at the end. Classes still
  // open after the last line are closed here, innermost first, so that they too get their implicit
  // members.
  DeclarationReading read() {
    // readLine returns the last line it used, and the loop's own increment then moves to the next
    // one.
    for (std::size_t i = 0; i < raw_.size(); ++i) i = readLine(i);
    while (!classes_.empty()) closeClass();
    return std::move(result_);
  }

private:
  // Code lines: comments and triple-quoted text removed; untouched lines are not copied.
  void prepareCodeLines() {
    // One state runs through all lines in order, because a triple-quoted text opened on one line
    // affects how the following ones are stripped.
    ScannedLineState state;
    code_.reserve(raw_.size());
    for (const std::string_view line : raw_) {
      const std::string_view stripped = stripLineComments(line, state);
      // Same start and same length mean that nothing was removed, so the view of the source line
      // can be kept as it is.
      if (stripped.data() == line.data() && stripped.size() == line.size()) {
        code_.push_back(line);
      } else {
        // The deque matters: appending to it leaves earlier strings where they are, so the views
        // in code_ stay valid. A vector could move its strings as it grows.
        code_.push_back(storage_.emplace_back(stripped));
      }
    }
  }

  std::string qualify(std::string_view text) { return resolver_.qualifyTypeText(text); }

  // A member's type written by its short name where the class, or a class
  // around it, nests a class of that name (read before): the nested class.
  std::string qualifyMemberType(std::string_view text) {
    // Inside class Outer with a nested Inner, "Inner<T>[]" loses "[]" and then "<T>" to give
    // "Inner". The candidate "Outer.Inner" is then known, and the cut-off tail is put back, so
    // "Outer.Inner<T>[]" is qualified.
    std::string element(trimScanWhitespace(text));
    const std::string written = element;
    while (element.size() >= 3 && element.ends_with("[]")) element.resize(element.size() - 2);
    // A generic class nested there, with its arguments (Holder<T>): its base.
    if (const std::size_t open = element.find('<'); open != std::string::npos && open > 0 && element.back() == '>') {
      element.resize(open);
    }
    // What still holds punctuation is a qualified name, a function type or another compound, not a
    // short name, and takes the ordinary route.
    if (element.empty() || element.find_first_of(".<>(), $") != std::string::npos) return qualify(text);
    constexpr std::size_t enclosingLevels = 16;  // the class and the few around it
    // Goes from the innermost class outward, so the nearest nested class hides one of the same
    // name further out. With three open classes k runs 2, 1, 0.
    for (std::size_t k = classes_.size(); k-- > 0 && classes_.size() - k <= enclosingLevels;) {
      const std::string candidate = classes_[k].name + "." + element;
      // The set holds classes whose headers were already read, so a nested class declared further
      // down is not found here.
      if (classNameSet_.contains(candidate)) {
        return qualify(candidate + written.substr(element.size()));
      }
    }
    return qualify(text);
  }

  // One line; returns the index of the last line it used.
  std::size_t readLine(std::size_t i) {
    // 2.1 Indentation, leading annotations and their entity flags.
    const std::int32_t indentation = indentationWidth(raw_[i]);
    const std::string_view code = code_[i];
    std::vector<std::string_view> names;
    std::vector<std::string_view> texts;
    const std::string_view trimmedCode = trimScanWhitespace(code);
    // Fills names and texts with the annotations it takes off; rest is the declaration that
    // follows them on the same line, if there is one.
    const std::string_view rest = trimScanWhitespace(stripLeadingAnnotations(trimmedCode, &names, &texts));
    const std::string first = firstAnnotationSimpleName(trimmedCode);
    // The first annotation is also looked up directly in the line, so an identity annotation that
    // could not be read whole, and is therefore not in names, still counts.
    const bool lineId = hasIdentityAnnotation(names) || (!first.empty() && isIdentityAnnotationName(first));
    const bool lineRelation = hasRelationAnnotation(names) || (!first.empty() && isRelationAnnotationName(first));
    // 2.2 Annotation lines; a leading annotation that cannot be read whole
    // (an argument list that continues) makes the line annotation-only.
    const bool isAnnotationLine = trimmedCode.starts_with('@');
    const bool isDeclarationKeywordLine = contains(rest, "property ") || contains(rest, "class ") ||
                                          contains(rest, "interface ") || contains(rest, "enum ") ||
                                          contains(rest, "annotation ");
    // A rest that still begins with '@' is an annotation whose arguments go on below. Lines with a
    // declaration keyword are exempt, so that "@X class Foo" reaches the type header step.
    const bool annotationOnly =
        isAnnotationLine && !isDeclarationKeywordLine && (rest.empty() || rest.front() == '@');
    // 2.3 Classes end at a line with content at their indentation or less.
    const bool hasContent = !rest.empty() || isAnnotationLine;
    while (hasContent && !classes_.empty() && indentation <= classes_.back().indentation) closeClass();
    // 2.4 Lines of a multi-line annotation argument list.
    if (skipDepth_ >= 1 && !isAnnotationLine) {
      // Counts the parentheses still open. After "@Table(a," the depth is 1, and a line "b)"
      // brings it back to 0. Until then the lines are arguments and must not be read as members;
      // the maximum keeps a surplus ')' from making the depth negative.
      skipDepth_ = std::max(0, skipDepth_ + parenBalance(code));
      return i;
    }
    // 2.5 The header that starts here.
    std::string header;
    std::size_t lastLine = i;
    // The header stays empty without a parenthesis on this line; later steps use that to tell the
    // cases apart.
    if (rest.find('(') != std::string_view::npos) {
      header = std::string(trimScanWhitespace(stripLeadingAnnotations(joinDeclarationHeader(code_, raw_, i, &lastLine))));
    }
    // 2.6 Top-level functions need a full parse.
    if (!rest.empty() && indentation == 0 && classes_.empty() && isTopLevelFunctionHeader(header)) {
      // Reading goes on after the flag is set, so the classes of the file are declared all the
      // same.
      result_.needsFullParse = true;
    }
    // 2.7 Type headers.
    if (isDeclarationKeywordLine) {
      TypeDeclarationHeader parsed;
      const std::string_view headerText = header.empty() ? rest : std::string_view(header);
      // Words such as "property " also lead here, so a line that does not parse as a type header
      // simply falls through to the member steps.
      if (parseTypeDeclarationHeaderLine(stripLeadingAnnotations(headerText), parsed)) {
        return startClass(i, indentation, parsed, rest, texts, header.empty() ? i : lastLine);
      }
    }
    // 2.8 Annotation lines and members.
    const bool atMemberDepth = !classes_.empty() && indentation == classes_.back().indentation + 4;
    if (rest.empty() || annotationOnly) {
      if (indentation == 0 && rest.empty()) {
        // Annotations standing alone at the left margin are kept for the type header that follows
        // them.
        for (const std::string_view text : texts) pendingTopLevelAnnotations_.emplace_back(text);
      }
      if (atMemberDepth) {
        // Identity and relation flags add up over several annotation lines until a member takes
        // them.
        pendingId_ = pendingId_ || lineId;
        pendingRelation_ = pendingRelation_ || lineRelation;
        // An argument list left open on this line sends the following lines to step 2.4.
        if (isAnnotationLine) skipDepth_ += parenBalance(code);
      }
      return i;
    }
    // Any other content at the left margin ends the wait for a type header, so its annotations do
    // not pass on to a later class.
    if (indentation == 0) pendingTopLevelAnnotations_.clear();
    // Deeper lines belong to bodies, accessor blocks or continued headers and declare nothing of
    // their own.
    if (atMemberDepth) {
      readMember(i, std::string(rest), header, pendingId_ || lineId, pendingRelation_ || lineRelation);
      // The flags belong to one member; left set, they would mark the next one as well.
      pendingId_ = false;
      pendingRelation_ = false;
    }
    return i;
  }

  static bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
  }

  // A function header at the top of the file: [def] name(parameters) ... ':'.
  static bool isTopLevelFunctionHeader(const std::string &header) {
    if (header.find('(') == std::string::npos || header.find(')') == std::string::npos ||
        header.find(':') == std::string::npos) {
      return false;
    }
    const std::string_view text = header;
    // The optional "def " takes four characters, and the text after it must itself look like a
    // function header.
    return isFunctionHeaderLine(text) || (text.starts_with("def ") && isFunctionHeaderLine(text.substr(4)));
  }

  // A class header.
  std::size_t startClass(std::size_t i, std::int32_t indentation, const TypeDeclarationHeader &header,
                         std::string_view rest, const std::vector<std::string_view> &lineAnnotations,
                         std::size_t headerLastLine) {
    // 3.1 The name: file-private top-level types take their file's stem;
    // nested types are named Outer.Inner.
    std::string name;
    if (classes_.empty()) {
      const bool filePrivate = declaredNameDiffers(header.name, header.hasExplicitVisibility,
                                                   header.visibility == DeclaredVisibility::Private, pathText_);
      // The result depends on pathText_ only as far as the type is private to its file; the next
      // step may still change the name, so imports are added after both.
      name = combineGeneratedTypeName(header.name, filePrivate, pathText_);
      // A simple name that is already the key of a class of no package (a
      // script's own Logger) leaves this class its package-qualified name.
      name = target_->packagedClassRegistrationName(name, package_);
      // Both scopes tie the name written in the header to the registered one, so that uses of the
      // short name in this file can find the class.
      Context::addFileImport(context_.get(), canonicalPath_, header.name, name);
      Context::addFileImport(fileScope_.get(), canonicalPath_, header.name, name);
    } else {
      // Built on the registered name of the enclosing class, so deeper nesting gives "A.B.C".
      name = classes_.back().name + "." + header.name;
    }
    // 3.2-3.3 The class's annotations; it becomes the current class.
    OpenClass opened;
    opened.name = name;
    opened.kind = header.kind;
    opened.indentation = indentation;
    opened.annotations = std::move(pendingTopLevelAnnotations_);
    for (const std::string_view text : lineAnnotations) opened.annotations.emplace_back(text);
    // The vector was moved from just above; clearing it gives it a known empty state for the next
    // type.
    pendingTopLevelAnnotations_.clear();
    // Names and positions are appended together, one each per class, so equal indices describe the
    // same class.
    result_.classNames.push_back(name);
    // Entered before any member is read, so the class's own members can already refer to it by its
    // short name.
    classNameSet_.insert(name);
    result_.classPositions.emplace_back(static_cast<std::int32_t>(i + 1), typeHeaderNameColumn(raw_[i], header));
    // 3.4 Its package and source.
    const std::string written = name.starts_with(package_ + ".") ? name.substr(package_.size() + 1) : name;
    // With package "app", both "Logger" and "app.Logger" lead to the written name "Logger", so
    // "Logger" and "app.Logger" are each tied to the package.
    if (!package_.empty()) {
      target_->setRegisteredPackageOfType(name, package_);
      target_->setRegisteredPackageOfType(package_ + "." + written, package_);
    }
    registerClassSourcePath(package_, written, canonicalPath_);
    // 3.5 Supertype and interfaces.
    std::string supertype = header.extendsText;
    std::vector<std::string> interfaces;
    // An interface has no supertype here: what it extends is a list of interfaces, joined below
    // with the implemented ones.
    if (header.kind == "interface" && !supertype.empty()) {
      interfaces = splitTypeList(supertype);
      supertype.clear();
    }
    for (std::string &implemented : splitTypeList(header.implementsText)) interfaces.push_back(std::move(implemented));
    // Object itself is left without a supertype, otherwise it would be its own parent.
    if ((header.kind == "class" || header.kind == "annotation") && supertype.empty() && name != "Object") {
      supertype = "Object";
    }
    if (header.kind == "enum" && supertype.empty()) supertype = "Enum";
    // Runs after the defaults are filled in, so "Object" and "Enum" go through the same name
    // resolution as written types.
    if (!supertype.empty()) supertype = qualify(supertype);
    // 3.6-3.7 Modifiers and the class.
    const bool isInterface = header.kind == "interface";
    const bool isFinal = lineContainsWord(rest, "final");
    const bool isAbstract = isInterface || lineContainsWord(rest, "abstract");
    // The class has to exist in the target before the steps below attach an identity class,
    // interfaces and members to its name.
    target_->declareClass(name, supertype, isInterface, isFinal, isAbstract);
    // 3.8 An annotation type: its targets, and its parameters as properties.
    std::vector<std::string_view> annotationViews(opened.annotations.begin(), opened.annotations.end());
    if (header.kind == "annotation") {
      declareAnnotationType(name, header, annotationViews, i);
      // With parameters, the call above has declared a constructor. Without them it returned
      // early, and closeClass supplies the parameterless one.
      opened.constructorDeclared = !header.annotationParameterText.empty();
    }
    // 3.9 The entity's identity class.
    if (const std::string idClass = idClassOfAnnotations(annotationViews); !idClass.empty()) {
      // The first IdClass annotation decides, with those from the lines above the header placed
      // before those on the header line.
      target_->setEntityIdClass(name, qualify(idClass));
    }
    // 3.10 Interfaces.
    if (isInterface) target_->declareInterface(name);
    for (const std::string &implemented : interfaces) target_->declareImplementedInterfaces(name, qualify(implemented));
    // 3.11 A generated instance's registry record gets its base.
    if (name.find("__T_") != std::string::npos) completeInstanceRecord(name);
    // 3.12 Open; an annotation type's reading resumes after its header.
    pendingId_ = false;
    // Nothing collected before the header may reach the first member of the new class.
    pendingRelation_ = false;
    skipDepth_ = 0;
    classes_.push_back(std::move(opened));
    // An annotation type's parameters were consumed with its header, so lines they are spread over
    // are skipped. For other kinds reading resumes on the line after i.
    return header.kind == "annotation" ? headerLastLine : i;
  }

  void declareAnnotationType(const std::string &name, const TypeDeclarationHeader &header,
                             const std::vector<std::string_view> &annotations, std::size_t lineIndex) {
    target_->declareAnnotationType(name, annotationTargets(annotations));
    // Without parameters there are no properties or constructor to declare; the targets have been
    // recorded already.
    if (header.annotationParameterText.empty()) return;
    ParameterListRecord parameters;
    readParameterList(header.annotationParameterText, [this](std::string_view text) { return qualify(text); },
                      pathText_, static_cast<std::int32_t>(lineIndex), parameters);
    for (std::size_t k = 0; k < parameters.names.size(); ++k) {
      const std::string &parameter = parameters.names[k];
      const std::string &type = parameters.types[k];
      // Each parameter becomes a stored property that can be read but not written.
      target_->declareProperty(name, parameter, type, false, true, true, false, true, false, 0, false, false, false,
                               false, false);
      // The storage behind the property: parameter "name" gets a private field "_name", the same
      // naming that ordinary stored properties use.
      target_->declareField(name, "_" + parameter, type, false, false, 3, false);
    }
    // Passes the lists on in their original order, so that names, types, defaults and passing
    // modes keep describing the same parameter.
    target_->declareConstructor(name, parameters.types, parameters.names, parameters.defaultValues,
                                parameters.positionalVariadic, parameters.positionalVariadicIndex,
                                parameters.notnullBits, parameters.namedVariadic, parameters.namedVariadicIndex, 0,
                                parameters.passingModes, nullptr);
  }

  void completeInstanceRecord(const std::string &name) {
    // Creates an empty record when the registry has none, so the base can be filled in either way.
    GenericInstanceInfo &record = classLoaderState().genericInstanceRegistry[name];
    if (record.base.empty()) {
      // For "Box__T_Int" in package "app" the prefix is "Box" and the base becomes "app.Box". A
      // base that is already recorded is left alone.
      const std::string prefix = name.substr(0, name.find("__T_"));
      record.base = package_.empty() ? prefix : package_ + "." + prefix;
    }
    // A record that still lacks something stays in the registry as it is and is not announced yet.
    if (record.isComplete()) registerGenericInstanceInfo(name, record, "");
  }

  // A class the reading leaves.
  void closeClass() {
    // A reference into the stack, so the implicit members must be added before the pop destroys
    // the entry.
    OpenClass &open = classes_.back();
    finishDeclaredClass(open.name, open.kind, open.enumValueSeen, open.constructorDeclared, *context_, resolver_,
                        open.enumValueType);
    classes_.pop_back();
    // Annotations left over at the end of the class must not mark the next member of the enclosing
    // one.
    pendingId_ = false;
    pendingRelation_ = false;
    skipDepth_ = 0;
  }

  // A member line of the current class.
  void readMember(std::size_t i, const std::string &rest, const std::string &header, bool isId, bool isRelation) {
    OpenClass &open = classes_.back();
    // 4.1 Enum constants.
    if (open.kind == "enum") {
      std::string constant;
      std::string value;
      if (parseNameValueLine(rest, constant, value) && !isReservedMemberWord(constant)) {
        // A constant is a static readonly field whose type is the enum itself.
        context_->declareField(open.name, constant, open.name, true, true, 0, false);
        // One quoted value is enough to make the whole enum's value type String; later numeric
        // constants do not change it back.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') open.enumValueType = "String";
        // Returns so that the same line is not read a second time as a field or method.
        return;
      }
    }
    // 4.2 Properties, signals and events; 4.3 fields.
    FieldDeclarationLine field;
    bool isField = false;
    PropertyDeclarationLine property;
    // Properties are tried before fields, so a line that fits both is declared as a property.
    if (parsePropertyDeclarationLine(rest, property)) {
      declareProperty(i, open, rest, property, isId, isRelation);
    } else if (parseFieldDeclarationLine(rest, field)) {
      isField = true;
      declareField(open, rest, field, isId);
    }
    // 4.4 Methods and constructors.
    const std::size_t openParen = header.find('(');
    const std::size_t closeParen = header.rfind(')');
    // This asks whether there is any parameter list at all; declareMethod finds the exact closing
    // parenthesis and turns away initialised fields and statements.
    if (openParen != std::string::npos && closeParen != std::string::npos && openParen < closeParen) {
      declareMethod(i, open, header);
    }
    // 4.5 Literal initializers of constants.
    if (isField) declareConstantInitializer(i, open, rest, field);
  }

  static bool isReservedMemberWord(std::string_view word) {
    return word == "public" || word == "protected" || word == "private" || word == "property" ||
           word == "signal" || word == "event" || word == "get" || word == "set";
  }

  void declareProperty(std::size_t i, OpenClass &open, const std::string &rest, const PropertyDeclarationLine &line,
                       bool isId, bool isRelation) {
    const std::string type = qualify(line.typeText);
    const bool isInterfaceMember = open.kind == "interface";
    bool stored = true;
    bool readable = !line.isWriteonly;
    bool writable = !line.isReadonly;
    // Accessor blocks below a property line that ends with ':'.
    if (!line.isNative && !isInterfaceMember && !rest.empty() && rest.back() == ':') {
      const std::int32_t memberIndentation = open.indentation + 4;
      bool getter = false;
      bool setter = false;
      for (std::size_t k = i + 1; k < raw_.size(); ++k) {
        // Blank and comment lines neither end the property's block nor count as content.
        if (trimScanWhitespace(code_[k]).empty()) continue;
        const std::int32_t indentation = indentationWidth(raw_[k]);
        if (indentation <= memberIndentation) break;
        // Accessor headers stand one level below the property; anything deeper is the body of an
        // accessor.
        if (indentation != memberIndentation + 4) continue;
        getter = getter || isKeywordBlockHeader(code_[k], "get");
        setter = setter || isKeywordBlockHeader(code_[k], "set");
      }
      // The blocks found replace what the modifiers said. A property with just "get:" is readable,
      // not writable and not stored, so no "_name" field is made for it. Without any block the
      // defaults above stand.
      if (getter || setter) {
        readable = getter;
        writable = setter;
        stored = false;
      }
    }
    const bool isAbstract = isInterfaceMember || lineContainsWord(rest, "abstract");
    // Members of an interface are passed as native, since they have neither a body nor storage
    // there.
    target_->declareProperty(open.name, line.name, type, line.isStatic, stored, readable, writable, line.isReadonly,
                             line.isNative || isInterfaceMember, line.visibility, line.isSignal, isRelation,
                             isAbstract, lineContainsWord(rest, "final"), lineContainsWord(rest, "override"));
    if (isId) target_->setMemberAnnotationMapping(open.name, line.name, type);
    // The private backing field exists for stored properties alone. It is not readonly, even when
    // the property is.
    if (stored && !line.isNative && !isInterfaceMember) {
      target_->declareField(open.name, "_" + line.name, type, line.isStatic, false, 3, false);
    }
    // A property named "value" takes the place of the implicit value field that closeClass would
    // add.
    if (open.kind == "enum" && line.name == "value") open.enumValueSeen = true;
  }

  void declareField(OpenClass &open, const std::string &rest, const FieldDeclarationLine &field, bool isId) {
    const std::string type = qualifyMemberType(field.typeText);
    // A const field counts as both static and readonly, whether or not those words are written.
    target_->declareField(open.name, field.name, type, field.isStatic || field.isConst,
                          field.isReadonly || field.isConst, memberVisibility(rest), field.isConst);
    if (isId) target_->setMemberAnnotationMapping(open.name, field.name, type);
    // A static or const "value" belongs to the enum class, not to each constant, so the implicit
    // instance field is still needed.
    if (open.kind == "enum" && field.name == "value" && !field.isStatic && !field.isConst) open.enumValueSeen = true;
  }

  // Words that mark a statement, not a member header, before the parameter list.
  static bool startsLikeStatement(std::string_view head) {
    for (const std::string_view word : {"lambda", "if", "while", "for"}) {
      if (lineContainsWord(head, word)) return true;
    }
    return false;
  }

  void declareMethod(std::size_t i, OpenClass &open, const std::string &header) {
    // 4.4.1 An initialised field or a statement is no method.
    const std::size_t openParen = header.find('(');
    // The closing parenthesis of this list, not the last one: in "f(a as Int) as (Int) as Int:"
    // the result type has its own pair.
    const std::size_t closeParen = closingParameterParen(header, openParen);
    const std::string_view head = std::string_view(header).substr(0, openParen);
    // In "total as Int = sum(1)" the '=' stands before the parenthesis, so this is a field with a
    // call as its initialiser.
    if (hasTopLevelAssignment(header, openParen) || startsLikeStatement(head)) return;
    // 4.4.2 The name and the generic clause.
    std::string name;
    std::vector<GenericParamSpec> generics;
    splitMethodHeaderName(head, name, generics);
    // A dotted name is a call on some object, not a declaration.
    if (name.empty() || name.find('.') != std::string::npos || name == "if" || name == "for" || name == "while") {
      return;
    }
    // 4.4.3 The parameters.
    ParameterListRecord parameters;
    // For "add(a as Int) as Int:" the parentheses are at 3 and 12, so the eight characters from 4,
    // "a as Int", are read.
    readParameterList(std::string_view(header).substr(openParen + 1, closeParen - openParen - 1),
                      [this](std::string_view text) { return qualifyMemberType(text); }, pathText_,
                      static_cast<std::int32_t>(i), parameters);
    // 4.4.4 The result type.
    const std::string_view tail = std::string_view(header).substr(closeParen + 1);
    const std::size_t as = tail.find(" as ");
    std::string resultType = "Void";
    if (as != std::string_view::npos) {
      const std::string_view after = tail.substr(as + 4);
      // Takes the text between " as " and the next ':', or all of it when there is no colon.
      // Without the clause the result stays "Void".
      resultType = qualifyMemberType(after.substr(0, after.find(':')));
    }
    const std::int32_t visibility = memberVisibility(head);
    // 4.4.5 A constructor: the class's name (a generated instance names its
    // constructor in full, "unit$Base__T_..."), or its text after the last
    // '$', and no result clause.
    if ((name == unqualifiedClassName(open.name) || name == simpleClassName(open.name)) &&
        as == std::string_view::npos) {
      target_->declareConstructor(open.name, parameters.types, parameters.names, parameters.defaultValues,
                                  parameters.positionalVariadic, parameters.positionalVariadicIndex,
                                  parameters.notnullBits, parameters.namedVariadic, parameters.namedVariadicIndex,
                                  visibility, parameters.passingModes, nullptr);
      // Tells closeClass that no implicit constructor is wanted; the return keeps the constructor
      // from being declared as a method too.
      open.constructorDeclared = true;
      return;
    }
    // 4.4.6 A method or a generic method.
    const bool isStatic = lineContainsWord(head, "static");
    const bool isNative = lineContainsWord(head, "native");
    // Interface methods are abstract without the word, which also exempts them from the body check
    // below.
    const bool isAbstract = lineContainsWord(head, "abstract") || open.kind == "interface";
    // A method whose returns give its result type is typed by the parse of
    // its body, as the file's own code sees it: the file is parsed whole.
    if (as == std::string_view::npos && !isNative && !isAbstract &&
        bodyReturnsValue(code_, raw_, i + 1, open.indentation + 4)) {
      // The method is still declared below, with "Void" standing in until the full parse supplies
      // its type.
      result_.needsFullParse = true;
    }
    if (generics.empty()) {
      target_->declareMethod(open.name, name, parameters.types, resultType, isStatic, isNative, parameters.names,
                             parameters.defaultValues, parameters.positionalVariadic,
                             parameters.positionalVariadicIndex, isAbstract, lineContainsWord(head, "final"),
                             lineContainsWord(head, "override"), visibility, parameters.notnullBits,
                             parameters.namedVariadic, parameters.namedVariadicIndex, parameters.passingModes,
                             nullptr);
      // One indexer can declare two methods: the getter above and, with a "set" block,
      // "operator[]=" as well.
      if (name == "operator[]" && hasSetAccessor(i, open)) {
        declareIndexSetter(open, parameters, resultType, isStatic, isNative, isAbstract, head, visibility);
      }
      return;
    }
    std::vector<GenericParameterEntry> entries;
    for (const GenericParamSpec &generic : generics) {
      // An absent constraint or default stays empty instead of being sent through the qualifier.
      entries.push_back({generic.name, generic.constraint.empty() ? std::string() : qualify(generic.constraint),
                         generic.defaultType.empty() ? std::string() : qualify(generic.defaultType), generic.variadic});
    }
    // The path and the 1-based line of the header go along with a generic method, unlike a plain
    // one.
    target_->declareGenericMethod(open.name, name, pathText_, static_cast<std::int32_t>(i + 1), entries,
                                  parameters.names, parameters.types, parameters.defaultValues, resultType, isStatic,
                                  isNative, parameters.positionalVariadic, parameters.positionalVariadicIndex,
                                  visibility, parameters.notnullBits, parameters.namedVariadic,
                                  parameters.namedVariadicIndex, parameters.passingModes);
  }

  // A "set:" block one level below the member that begins at line i.
  bool hasSetAccessor(std::size_t i, const OpenClass &open) const {
    const std::int32_t memberIndentation = open.indentation + 4;
    for (std::size_t k = i + 1; k < raw_.size(); ++k) {
      if (trimScanWhitespace(code_[k]).empty()) continue;
      const std::int32_t indentation = indentationWidth(raw_[k]);
      // The first line of code at the member's level or further left ends its block, so a later
      // member's "set" is not taken for this one's.
      if (indentation <= memberIndentation) return false;
      if (indentation == memberIndentation + 4 && isKeywordBlockHeader(code_[k], "set")) return true;
    }
    return false;
  }

  // The setter that an indexer's "set" block makes, as the parser declares
  // it: the index parameters, then "value" of the element type; no result.
  void declareIndexSetter(const OpenClass &open, const ParameterListRecord &indices, const std::string &elementType,
                          bool isStatic, bool isNative, bool isAbstract, std::string_view head,
                          std::int32_t visibility) {
    // Works on a copy, since the lists describe the getter's parameters; each of the four lists
    // then gets one more entry and they stay equally long.
    ParameterListRecord setter = indices;
    setter.names.emplace_back("value");
    setter.types.push_back(elementType);
    setter.notnullBits.push_back(false);
    setter.passingModes.push_back(0);
    // Default values and variadic marks of the indexer are not carried over: the setter gets none,
    // with -1 for both variadic indices.
    target_->declareMethod(open.name, "operator[]=", setter.types, "Void", isStatic, isNative, setter.names, {},
                           false, -1, isAbstract, lineContainsWord(head, "final"), lineContainsWord(head, "override"),
                           visibility, setter.notnullBits, false, -1, setter.passingModes, nullptr);
  }

  // The class's simple name: after the last '.' and then the last '$'.
  static std::string unqualifiedClassName(const std::string &name) {
    // "app.unit$Box" gives "unit$Box" here and "Box" from simpleClassName. A constructor may be
    // written with either name.
    return name.substr(name.rfind('.') == std::string::npos ? 0 : name.rfind('.') + 1);
  }

  static std::string simpleClassName(const std::string &name) {
    std::string simple = unqualifiedClassName(name);
    const std::size_t dollar = simple.rfind('$');
    return dollar == std::string::npos ? simple : simple.substr(dollar + 1);
  }

  void declareConstantInitializer(std::size_t i, const OpenClass &open, const std::string &rest,
                                  const FieldDeclarationLine &field) {
    if (field.initializerText.empty()) return;
    // A value is recorded for constants alone: the field must be const, or both static and
    // readonly.
    if (!(field.isStatic || field.isConst) || !(field.isReadonly || field.isConst)) return;
    TokenTypes kind = TokenTypes::NONE;
    // The literal's class picks the token type. Anything else, such as a call or an expression,
    // leaves the field without a recorded initialiser.
    switch (classifyLiteralText(field.initializerText)) {
    case LiteralInteger: kind = TokenTypes::INT_VALUE; break;
    case LiteralFloat: kind = TokenTypes::FLOAT_VALUE; break;
    case LiteralKeyword: kind = TokenTypes::KEYWORD; break;
    case LiteralChar: kind = TokenTypes::CHAR; break;
    case LiteralCodeUnit: kind = TokenTypes::CODE_UNIT; break;
    case LiteralString: kind = TokenTypes::STRING; break;
    default: return;
    }
    const std::string type = qualifyMemberType(field.typeText);
    target_->declareField(open.name, field.name, type, true, true, memberVisibility(rest), field.isConst);
    // Looked up in the raw line, so the column refers to the source as written; it counts from 1,
    // which is also the fallback when the text is not found.
    const std::size_t at = raw_[i].find(field.initializerText);
    const std::int32_t column = at == std::string_view::npos ? 1 : static_cast<std::int32_t>(at) + 1;
    TokenPtr token = makeToken(nullptr, kind, field.initializerText, column, static_cast<std::int32_t>(i) + 1);
    token->setSourceName(pathText_);
    target_->declareFieldInitializer(open.name, field.name, sourceParsingSeam().get().valueNode(token));
  }

  // A reference, as are the resolver, package and paths below, so the caller's objects must
  // outlive the Reader.
  const std::vector<std::string_view> &raw_;
  // Views either into the source lines or into storage_, one for each entry of raw_.
  std::vector<std::string_view> code_;
  std::deque<std::string> storage_;
  std::shared_ptr<Context> context_;
  std::shared_ptr<Context> fileScope_;
  // Classes and the members written in them go here; enum constants and implicit members are
  // declared through context_.
  std::shared_ptr<Context> target_;
  FileTypeResolver &resolver_;
  const std::string &package_;
  const std::string &canonicalPath_;
  const std::string &pathText_;

  // The innermost class is at the back; an empty stack means the reading is at the top level.
  std::vector<OpenClass> classes_;
  std::unordered_set<std::string> classNameSet_;  // every class read so far
  std::vector<std::string> pendingTopLevelAnnotations_;
  bool pendingId_ = false;
  bool pendingRelation_ = false;
  // Parentheses still open in an annotation's argument list at member depth; 0 when none are
  // pending.
  std::int32_t skipDepth_ = 0;
  DeclarationReading result_;
};

} // namespace declaration_reading_detail

DeclarationReading readDeclarations(const SourceContents &contents, const std::shared_ptr<Context> &context,
                                    const std::shared_ptr<Context> &fileScope,
                                    const std::shared_ptr<Context> &target, FileTypeResolver &resolver,
                                    const std::string &package, const std::string &canonicalPath,
                                    const std::string &pathText) {
  // The Reader is a temporary that lives until read() has returned, which covers every reference
  // it holds.
  return declaration_reading_detail::Reader(contents, context, fileScope, target, resolver, package, canonicalPath,
                                            pathText)
      .read();
}


// Declares the functions whose headers start with "def " at the left margin, generic ones as
// function info and others as signatures. True means that at least one was left out because its
// result type comes from its body and no record of it was found.
bool declareTopLevelFunctionHeaders(const SourceContents &contents, Context &context,
                                    const std::function<std::string(std::string_view)> &qualify,
                                    const std::string &pathText) {
  const std::vector<std::string_view> &raw = contents.lines;
  std::deque<std::string> storage;
  std::vector<std::string_view> code;
  code.reserve(raw.size());
  ScannedLineState state;
  for (const std::string_view line : raw) {
    const std::string_view stripped = stripLineComments(line, state);
    code.push_back(stripped.data() == line.data() && stripped.size() == line.size() ? line
                                                                                     : storage.emplace_back(stripped));
  }
  // Counts the overloads of each name in file order, to compare with the index the Context
  // assigns.
  std::unordered_map<std::string, std::uint64_t> overloadsSeen;
  bool unrecorded = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (indentationWidth(raw[i]) != 0 || !trimScanWhitespace(code[i]).starts_with("def ")) continue;
    std::size_t lastLine = i;
    const std::string header = std::string(trimScanWhitespace(joinDeclarationHeader(code, raw, i, &lastLine)));
    const std::size_t openParen = header.find('(');
    // The list ends at the parenthesis that closes its first one: a result
    // of a function type has parentheses of its own.
    const std::size_t closeParen = closingParameterParen(header, openParen);
    if (openParen == std::string::npos || closeParen == std::string::npos || closeParen < openParen ||
        !header.ends_with(':'))
      continue;
    // Skips the four characters of "def ": in "def add(a as Int) as Int:" the parenthesis is at 7,
    // so the name is the three characters from 4.
    std::string name(trimScanWhitespace(std::string_view(header).substr(4, openParen - 4)));
    // A generic function is known by its declaration; each call specialises
    // it from the file's text.
    const std::size_t angle = name.find('<');
    if (angle != std::string::npos) {
      if (!name.ends_with('>')) continue;
      name = std::string(trimScanWhitespace(std::string_view(name).substr(0, angle)));
      // A name the Context already knows as a function is not declared again; the first
      // declaration stays.
      if (name.empty() ||
          name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") !=
              std::string::npos ||
          context.hasFunctionInfo(name) || context.isFunction(name))
        continue;
      ParameterListRecord parameters;
      readParameterList(std::string_view(header).substr(openParen + 1, closeParen - openParen - 1), qualify,
                        pathText, static_cast<std::int32_t>(i), parameters);
      context.declareFunctionInfo(name, pathText, static_cast<std::int32_t>(i + 1), parameters.names,
                                  parameters.types, parameters.defaultValues, parameters.positionalVariadic,
                                  parameters.positionalVariadicIndex, parameters.notnullBits,
                                  parameters.namedVariadic, parameters.namedVariadicIndex, parameters.passingModes);
      // Jumps over the continuation lines of the header; the loop then moves on to the line after
      // them.
      i = lastLine;
      continue;
    }
    if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") !=
                            std::string::npos)
      continue;
    ParameterListRecord parameters;
    readParameterList(std::string_view(header).substr(openParen + 1, closeParen - openParen - 1), qualify, pathText,
                      static_cast<std::int32_t>(i), parameters);
    // A parameter without a type makes a template, which takes no number.
    if (std::any_of(parameters.types.begin(), parameters.types.end(), [](const std::string &t) { return t.empty(); }))
      continue;
    // The number is taken before the checks below, so a function that is skipped still uses up its
    // place. If the first "f" is left out, the second has number 2; should the Context then give
    // it index 1, the two differ and it is removed again.
    const std::uint64_t number = ++overloadsSeen[name];
    const std::string_view tail = trimScanWhitespace(std::string_view(header).substr(closeParen + 1));
    std::string_view result = "Void";
    // Declared outside the branch because result, a view, may point into it until the function is
    // declared.
    std::string recorded;
    if (tail.starts_with("as ")) {
      // The header ends with ':', so the tail does too: "as Int:" has seven characters, and three
      // from position 3 give "Int". A "throws" clause is then cut off.
      result = trimScanWhitespace(tail.substr(3, tail.size() - 4));
      if (const std::size_t throws = result.find(" throws "); throws != std::string_view::npos)
        result = trimScanWhitespace(result.substr(0, throws));
      if (result.empty()) continue;
    } else if (declaration_reading_detail::bodyReturnsValue(code, raw, lastLine + 1, 0)) {
      // Without a written result type the body's returns give it, as the
      // file's parse found it.
      recorded = recordedBodyTypedFunctionResult(pathText, name, number);
      if (recorded.empty()) {
        // The remaining headers are still read; the flag only tells the caller that this file is
        // not fully covered.
        unrecorded = true;
        continue;
      }
      result = recorded;
    }
    if (context.hasFunctionSignature(name, parameters.types, parameters.positionalVariadic,
                                     parameters.positionalVariadicIndex, parameters.namedVariadic,
                                     parameters.namedVariadicIndex))
      continue;
    // The result is qualified here, whether it was written, recorded or the default "Void". The
    // returned index is this overload's place among those of the same name.
    const std::uint64_t index = context.declareFunction(
        name, parameters.types, qualify(result), parameters.names, parameters.defaultValues,
        parameters.positionalVariadic, parameters.positionalVariadicIndex, parameters.notnullBits,
        parameters.namedVariadic, parameters.namedVariadicIndex, parameters.passingModes, nullptr, "");
    // An overload numbered otherwise than in its file would name another
    // symbol: it is left out.
    if (index != number) {
      // Takes back the declaration just made, so callers cannot bind to a symbol with the wrong
      // number.
      context.removeFunctionOverload(name, index);
    } else {
      // Its symbol leads the code that calls it to the file's object.
      ClassLoader::registerSymbolSource(index == 1 ? name : name + "__dup" + std::to_string(index), pathText);
    }
    i = lastLine;
  }
  return unrecorded;
}

// Gives the 1-based line and column of the first type header with this name, at any depth of
// nesting.
std::pair<std::int32_t, std::int32_t> findTypeHeaderPosition(const SourceContents &contents,
                                                             std::string_view simpleName) {
  ScannedLineState state;
  for (std::size_t i = 0; i < contents.lines.size(); ++i) {
    const std::string_view line = contents.lines[i];
    // Each line goes through the stripper, even those that turn out to be no header, because the
    // state has to follow texts that span lines.
    const std::string_view code = trimScanWhitespace(stripLineComments(line, state));
    TypeDeclarationHeader header;
    if (code.empty() || !parseTypeDeclarationHeaderLine(stripLeadingAnnotations(code), header)) continue;
    // Compares the name as written in the header, without package or enclosing class, so the
    // argument must be a simple name.
    if (header.name == simpleName) {
      return {static_cast<std::int32_t>(i + 1), declaration_reading_detail::typeHeaderNameColumn(line, header)};
    }
  }
  // Real positions start at 1, so a pair of zeros can stand for "not found".
  return {0, 0};
}

} // namespace zolv::compiler
