// Keyboard and mouse input of a window's widgets: key codes and key names,
// the built-in keys (Tab traversal, Escape on a LightBox, Alt mnemonics, the
// menu bar's keys, the default button, buttons, sliders, spin boxes, text
// boxes and selectable labels), typed characters, presses, releases, moves
// and the wheel with the drags the native side carries out (sliders,
// splitters, dock workspaces), hover and the mouse cursor, and the simulated
// presses of the library. The window procedure hands its input messages
// here; every handler reads the widgets by field and calls them by method
// name, and stops when a called method left an error pending.
#pragma once

#include "runtime/lib/gui/GuiKeyCodes.h"
#include "runtime/lib/gui/GuiWindowState.h"

#include <cstdint>
#include <string>

extern "C" {
void zolv_gui_windows_Widget__requestNativeFocus(void *widget);
void zolv_gui_windows_Widget__clearNativeFocus(void *widget);
void zolv_gui_windows_LightBox__syncNativeActive(void *lightBox, std::int32_t active);
void zolv_gui_windows_Window_simulateMousePressed(void *window, std::int64_t x, std::int64_t y, std::int64_t button,
                                                  bool alt, bool ctrl, bool shift);
void zolv_gui_windows_Window_simulateMouseReleased(void *window, std::int64_t x, std::int64_t y, std::int64_t button,
                                                   bool alt, bool ctrl, bool shift);
}

namespace zolv::runtime::gui::windows {

// The name of a key: the named keys by name, else the text the key gives
// under its modifiers, else the digit or capital letter, else the code in
// decimal ("112" for F1).
std::string keyName(std::uint32_t code, const std::string &keyText);
// The key types a character (no Ctrl, no Alt, a printable text): typed
// characters report it, not the key going down.
bool isCharacterKey(const std::string &keyText, const InputModifiers &modifiers);
// A label text without its mnemonic markers ("Save &&As &Files" gives
// "Save &As Files").
std::string stripMnemonicMarkers(const std::string &text);

// The built-in key behaviour; true when the key was consumed.
bool handleKeyCommand(void *window, GuiWindowState &state, std::uint32_t code, const InputModifiers &modifiers);
// Types text (one character) into a focused TextBox or SpinBox.
bool insertTypedCharacter(GuiWindowState &state, std::uint32_t character, const std::string &text);

void onKeyDown(void *window, GuiWindowState &state, std::uint32_t code, const std::string &keyText,
               const InputModifiers &modifiers);
void onKeyUp(void *window, GuiWindowState &state, std::uint32_t code, const std::string &keyText,
             const InputModifiers &modifiers);
void onCharacter(void *window, GuiWindowState &state, std::uint32_t character, const InputModifiers &modifiers);

void onMouseMove(void *window, GuiWindowState &state, std::int32_t x, std::int32_t y, const InputModifiers &m);
void onLeftPress(void *window, GuiWindowState &state, std::int32_t x, std::int32_t y, const InputModifiers &m);
void onLeftRelease(void *window, GuiWindowState &state, std::int32_t x, std::int32_t y, const InputModifiers &m);
// Button 2 middle, 3 right.
void onOtherPress(void *window, GuiWindowState &state, std::int32_t button, std::int32_t x, std::int32_t y,
                  const InputModifiers &m);
void onOtherRelease(void *window, GuiWindowState &state, std::int32_t button, std::int32_t x, std::int32_t y,
                    const InputModifiers &m);
// delta in 120ths of a notch; horizontal: the sideways wheel.
void onWheel(void *window, GuiWindowState &state, std::int32_t x, std::int32_t y, std::int32_t delta,
             bool horizontal, const InputModifiers &m);
// Ctrl and a middle double click: the content zoom back to 1.
void onResetZoomClick(void *window, GuiWindowState &state);
// The pointer left the window.
void onMouseLeave(void *window, GuiWindowState &state);

// Ends whatever holds the mouse: a slider or splitter drag ends, a pressed
// button is released (activated only with `activate`).
void endActivePress(GuiWindowState &state, bool activate);
// The cursor for the widget under the point; true unless it is the arrow.
bool selectCursor(GuiWindowState &state, void *widget, std::int32_t x, std::int32_t y);

// A press or release as if the user gave it, without capture, drags or
// repaints.
void dispatchSimulatedMouse(void *window, const char *method, std::int32_t x, std::int32_t y, std::int32_t button,
                            const InputModifiers &m, bool isPress);

} // namespace zolv::runtime::gui::windows
