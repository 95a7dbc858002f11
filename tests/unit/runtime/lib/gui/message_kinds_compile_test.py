#!/usr/bin/env python3
"""A window message is made only with the payload of its kind.

  message_kinds_compile_test.py --compiler CXX --root SOURCE_TREE

Compiles small uses of runtime/lib/gui/GuiMessages.h with the project's C++
compiler (syntax only): the right uses must compile, and each misuse must
fail to compile at its own line (so that it fails for being a misuse, not
for a fault elsewhere)."""

import argparse
import os
import subprocess
import sys
import tempfile

PROLOGUE = """#include "runtime/lib/gui/GuiMessages.h"
namespace zolv::runtime::gui::windows {
void use() {
"""
EPILOGUE = """
}
} // namespace zolv::runtime::gui::windows
"""

# What compiles: a message of each shape of payload, and reading it.
RIGHT_USES = """
  GuiMessage size = GuiMessage::make<GuiMessageKind::Size>(1, SizePayload{SizeChange::Restored, 2, 3});
  (void)size.payload<SizePayload>().width;
  GuiMessage close = GuiMessage::make<GuiMessageKind::Close>(1);
  (void)close.carries<NoPayload>();
  GuiMessage key = GuiMessage::make<GuiMessageKind::KeyDown>(1, {9, "\\t", InputModifiers{}});
  (void)key.payload<KeyPayload>().text;
  GuiMessage timer = GuiMessage::make<GuiMessageKind::Timer>(1, {0x5A43});
  (void)timer.kind();
"""

# (what the misuse is, its one line)
MISUSES = [
    ("a Size message with a key's payload",
     "(void)GuiMessage::make<GuiMessageKind::Size>(1, KeyPayload{});"),
    ("a message of no kind",
     "(void)GuiMessage::make<GuiMessageKind::None>(1);"),
    ("a kind and a payload put together by hand",
     "GuiMessage message(1, GuiMessageKind::Size, GuiPayload(KeyPayload{}));"),
    ("a Timer message with a field of the pointer's payload",
     "(void)GuiMessage::make<GuiMessageKind::Timer>(1, {.x = 1});"),
    ("a payload that no message carries",
     "GuiMessage message; (void)message.payload<int>();"),
    ("a message's kind changed after it was made",
     "GuiMessage message = GuiMessage::make<GuiMessageKind::Close>(1); message.kind() = GuiMessageKind::Size;"),
]


def compile_text(compiler, root, text, folder, name):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)
    result = subprocess.run([compiler, "-std=c++20", "-fsyntax-only", "-I", root, path],
                            capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr, path


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--compiler", required=True)
    parser.add_argument("--root", required=True)
    arguments = parser.parse_args(argv)
    faults = []
    with tempfile.TemporaryDirectory(prefix="gui-message-kinds-") as folder:
        status, output, _ = compile_text(arguments.compiler, arguments.root, PROLOGUE + RIGHT_USES + EPILOGUE,
                                         folder, "right_uses.cpp")
        if status != 0:
            faults.append("the right uses do not compile:\n" + output)
        misuse_line = PROLOGUE.count("\n") + 1
        for number, (what, line) in enumerate(MISUSES):
            status, output, path = compile_text(arguments.compiler, arguments.root, PROLOGUE + line + EPILOGUE,
                                                folder, f"misuse_{number}.cpp")
            if status == 0:
                faults.append(f"{what} compiles: {line}")
            elif f"{os.path.basename(path)}:{misuse_line}:" not in output:
                faults.append(f"{what} fails elsewhere than at its line {misuse_line}:\n{output}")
    for fault in faults:
        print(fault)
    print(f"message kinds: {len(MISUSES)} misuses, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
