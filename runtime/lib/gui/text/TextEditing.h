// The editing model of a TextBox: its text, caret and selection live in the
// box's fields ("_text", "_caretPosition", "_selectionStart",
// "_selectionEnd", "_maxLength", "_isReadOnly", "_isEnabled" along
// "_parent"), read and written by name. Positions are code-point indexes as
// CodePoints.h counts them; a position stored outside the text is clamped
// where it is used. Every operation takes the box first and does nothing
// (answers 0, false, empty) for a null box; none raises.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::runtime::gui::windows {

// The code points of the box's "_text" (null reads as empty).
std::int32_t textCodePointCount(void *box);

// "_isEnabled" on the box and on every ancestor along "_parent", and
// "_isReadOnly" false.
bool isTextEditable(void *box);

bool hasSelection(void *box);
std::int32_t selectionLow(void *box);
std::int32_t selectionHigh(void *box);
// The code points between the selection's ends; empty without a selection.
std::string selectedText(void *box);

// Puts the caret at the index (clamped) and collapses the selection there.
void setCaretPosition(void *box, std::int32_t index);
// Moves the caret; with `extend` the selection grows from its anchor (the
// old caret when there was no selection).
void moveCaret(void *box, std::int32_t index, bool extend);

// Stores the text when it differs (announcing the member "text" to
// bindings), then the caret clamped against it, the selection collapsed
// there; answers whether the text changed.
bool applyTextEdit(void *box, std::string_view text, std::int32_t caret);

// The edits of the keys and of typing: each answers whether the text
// changed. A disabled or read-only box refuses every one.
bool deleteSelection(void *box);
bool deleteBackward(void *box);
bool deleteForward(void *box);
// Replaces the selection (or inserts at the caret), cut to the room that
// "_maxLength" leaves (a negative length never limits); the caret lands
// after the inserted text.
bool insertText(void *box, std::string_view text);

} // namespace zolv::runtime::gui::windows
