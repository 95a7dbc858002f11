"""Headless neovim (`nvim --headless -u NONE`), whose language client pulls no
diagnostics, editing a project through `zolvw --language-server`:

- diagnostics arrive without being asked for, after the edits, in
  `vim.diagnostic` (the server publishes them);
- an unsaved edit of another open buffer (the class a program uses) changes
  the program's diagnostics and completion, and undoing it mends them;
- a class file changed on disk while nothing else happens (neovim of this
  version watches no files) is noticed, and so is its restoration;
- an emoji at the start of a line is named whole in the message, with a
  range that ends after its UTF-16 pair;
- completion leaves out the internal members of other classes, offers the
  members every class inherits, and answers the same whatever was asked
  before, with a broken file in the project.

Every wait polls with a generous deadline; the result is judged here.

    python3 test_neovim_editing.py --zolvw PATH
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

INVENTORY = """package store

public class Inventory:
    count as Int = 0

    add(n as Int) as Int:
        _reserve(n)
        count = count + n
        return count

    _reserve(n as Int):
        pass
"""

MAIN = """import store

inv = Inventory()
print(inv.add(2))
s = "abc"
print(s.size())
t = Tally()
print(t.n)

class Tally:
    n as Int = 0
"""

EMOJI = "\U0001F600 = 3\nprint(1)\n"

LUA = r"""
local zolvw, root, out = ...
local result = {steps = {}}
local function step(name, value) result.steps[name] = value end
local published = {}
vim.lsp.set_log_level('debug')
local exit_code = nil
local client_id = vim.lsp.start_client({
  name = 'zolv', cmd = {zolvw, '--language-server'}, root_dir = root,
  workspace_folders = {{uri = vim.uri_from_fname(root), name = 'work'}},
  on_exit = function(code) exit_code = code end,
  handlers = {
    ['textDocument/publishDiagnostics'] = function(err, params, ctx, config)
      table.insert(published, params)
      return vim.lsp.diagnostic.on_publish_diagnostics(err, params, ctx, config)
    end,
  },
})
local function client() return vim.lsp.get_client_by_id(client_id) end
local function open(path)
  vim.cmd('edit ' .. vim.fn.fnameescape(path))
  local buffer = vim.api.nvim_get_current_buf()
  vim.lsp.buf_attach_client(buffer, client_id)
  return buffer
end
-- The first publication for the URI after the seen ones that the test
-- accepts. Once one never came, the later waits give up at once: the first
-- failure is the one reported.
local seen = 0
local gave_up = false
local function wait_publication(uri, accept)
  if gave_up then return nil end
  local found = nil
  vim.wait(60000, function()
    for i = seen + 1, #published do
      if published[i].uri == uri and accept(published[i].diagnostics) then
        found = published[i]
        seen = i
        return true
      end
    end
    return false
  end, 20)
  gave_up = found == nil
  return found
end
local function messages(diagnostics)
  local texts = {}
  for _, d in ipairs(diagnostics or {}) do table.insert(texts, d.message) end
  return texts
end
local function has_message(text)
  return function(diagnostics)
    for _, d in ipairs(diagnostics) do if d.message == text then return true end end
    return false
  end
end
local function clean(diagnostics) return #diagnostics == 0 end
-- Asked with no buffer, the client first sends the pending changes of every buffer.
local function labels(buffer, line, character)
  local reply = client().request_sync('textDocument/completion',
    {textDocument = {uri = vim.uri_from_bufnr(buffer)}, position = {line = line, character = character}}, 90000, nil)
  local list = {}
  for _, item in ipairs(reply and reply.result and reply.result.items or {}) do table.insert(list, item.label) end
  return list
end
local function write_file(path, text)
  local handle = io.open(path, 'w')
  handle:write(text)
  handle:close()
end
local function vim_diagnostics(buffer)
  local list = {}
  for _, d in ipairs(vim.diagnostic.get(buffer)) do
    table.insert(list, {d.lnum, d.col, d.end_lnum, d.end_col, d.message, d.severity})
  end
  return list
end

step('initialized', vim.wait(90000, function() return client() ~= nil and client().initialized == true end, 20))
local main_path = root .. '/main.zv'
local inventory_path = root .. '/store/Inventory.zv'
local inventory_text = table.concat(vim.fn.readfile(inventory_path), '\n') .. '\n'

-- 1. Opened, the program is diagnosed without a request: nothing wrong.
local main = open(main_path)
local main_uri = vim.uri_from_bufnr(main)
local opened = wait_publication(main_uri, function() return true end)
step('opened', opened and messages(opened.diagnostics) or vim.NIL)

-- 2. A file beginning with an emoji, opened in a buffer of its own.
local emoji = open(root .. '/emoji.zv')
local emoji_uri = vim.uri_from_bufnr(emoji)
local emoji_published = wait_publication(emoji_uri, function(d) return #d > 0 end)
step('emoji_published', emoji_published and emoji_published.diagnostics or vim.NIL)
vim.wait(5000, function() return #vim.diagnostic.get(emoji) > 0 end, 20)
step('emoji_shown', vim_diagnostics(emoji))

-- 3. An edit of the program breaks it; the next one mends it.
vim.api.nvim_set_current_buf(main)
vim.api.nvim_buf_set_lines(main, 3, 4, false, {'print(inv.ad(2))'})
step('broken', messages((wait_publication(main_uri, has_message('Unknown method store.Inventory.ad')) or {}).diagnostics))
vim.wait(5000, function() return #vim.diagnostic.get(main) > 0 end, 20)
step('broken_shown', vim_diagnostics(main))
vim.api.nvim_buf_set_lines(main, 3, 4, false, {'print(inv.add(2))'})
step('mended', wait_publication(main_uri, clean) ~= nil)

-- 4. The class the program uses, opened and edited but never saved; the
-- program's completion is asked for at once, before anything is published.
local inventory = open(inventory_path)
vim.api.nvim_buf_set_lines(inventory, 5, 6, false, {'    addItems(n as Int) as Int:'})
step('unsaved_completion', labels(main, 3, 10))
step('unsaved_other', messages((wait_publication(main_uri, has_message('Unknown method store.Inventory.add')) or {}).diagnostics))
vim.api.nvim_set_current_buf(main)
vim.api.nvim_buf_set_lines(inventory, 5, 6, false, {'    add(n as Int) as Int:'})
step('unsaved_undone', wait_publication(main_uri, clean) ~= nil)
step('undone_completion', labels(main, 3, 10))
vim.cmd('bwipeout! ' .. inventory)

-- 5. The class file changed on disk, and restored, while neovim is idle.
write_file(inventory_path, (inventory_text:gsub('    add%(n as Int%)', '    addItems(n as Int)')))
step('disk_changed', messages((wait_publication(main_uri, has_message('Unknown method store.Inventory.add')) or {}).diagnostics))
write_file(inventory_path, inventory_text)
step('disk_restored', wait_publication(main_uri, clean) ~= nil)

-- 6. Completion, asked twice in between other requests, with the emoji file
-- still broken: Inventory's members, String's, a class of this file's.
local first = {inventory = labels(main, 3, 10), string = labels(main, 5, 8), tally = labels(main, 7, 8)}
local again = {tally = labels(main, 7, 8), string = labels(main, 5, 8), inventory = labels(main, 3, 10)}
step('completion_first', first)
step('completion_again', again)

client().stop()
step('stopped', vim.wait(90000, function() return client() == nil or client().is_stopped() end, 20))
vim.wait(90000, function() return exit_code ~= nil end, 20)
result.exit_code = exit_code
result.log = vim.lsp.get_log_path()
local handle = io.open(out, 'w')
handle:write(vim.json.encode(result))
handle:close()
vim.cmd('qall!')
"""


def utf16_length(text):
    return len(text.encode("utf-16-le")) // 2


def main():
    args = sys.argv[1:]
    if len(args) != 2 or args[0] != "--zolvw":
        sys.exit("usage: test_neovim_editing.py --zolvw PATH")
    zolvw = os.path.abspath(args[1])
    nvim = shutil.which("nvim")
    if nvim is None:
        sys.exit("nvim is missing: scripts/install-deps.sh installs Debian's neovim")
    work = tempfile.mkdtemp(prefix="zolv-lsp-nvim-edit-")
    try:
        root = os.path.join(work, "project")
        os.makedirs(os.path.join(root, "store"))
        for name, text in [("store/Inventory.zv", INVENTORY), ("main.zv", MAIN), ("emoji.zv", EMOJI)]:
            with open(os.path.join(root, name), "w", encoding="utf-8") as source:
                source.write(text)
        script = os.path.join(work, "client.lua")
        with open(script, "w", encoding="utf-8") as source:
            source.write(LUA)
        out = os.path.join(work, "result.json")
        env = dict(os.environ)
        for name in ("XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"):
            env[name] = os.path.join(work, name.lower())
        env["ZOLV_CACHE_HOME"] = os.path.join(work, "zolv-cache")
        lua_call = "lua loadfile(%s)(%s, %s, %s)" % tuple(json.dumps(v) for v in (script, zolvw, root, out))
        try:
            run = subprocess.run([nvim, "--headless", "-u", "NONE", "-i", "NONE", "-n", "-c", lua_call],
                                 cwd=root, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=240)
        except subprocess.TimeoutExpired:
            print("FAIL nvim did not finish in 240 s")
            sys.exit(1)
        if not os.path.exists(out):
            print("nvim exit %d\nstdout %r\nstderr %r" % (run.returncode, run.stdout[-2000:], run.stderr[-2000:]))
            sys.exit(1)
        with open(out, encoding="utf-8") as source:
            result = json.load(source)
        steps = result.get("steps", {})
        failures = []

        def expect(name, expected):
            # An empty Lua table comes back as an empty object.
            got = steps.get(name)
            if got == {} and expected == []:
                got = []
            if got != expected:
                failures.append("%s: expected %r, got %r" % (name, expected, steps.get(name)))

        expect("initialized", True)
        expect("opened", [])
        # The emoji: the message shows the character; the range covers its
        # two UTF-16 units, and neovim shows it over its four bytes.
        emoji = "\U0001F600"
        message = ("Unknown token starts with '%s': names are made of ASCII letters, digits and '_', "
                   "other characters stand only in strings and comments" % emoji)
        expect("emoji_published", [{"range": {"start": {"line": 0, "character": 0},
                                              "end": {"line": 0, "character": utf16_length(emoji)}},
                                    "severity": 1, "source": "zolv", "code": "SyntaxError", "message": message}])
        expect("emoji_shown", [[0, 0, 0, len(emoji.encode("utf-8")), message, 1]])
        expect("broken", ["Unknown method store.Inventory.ad"])
        line = "print(inv.ad(2))"
        expect("broken_shown", [[3, line.index("inv.ad"), 3, line.index("(2)"), "Unknown method store.Inventory.ad", 1]])
        expect("mended", True)
        expect("unsaved_other", ["Unknown method store.Inventory.add"])
        object_members = ["deepCopy", "hash", "toDict", "toString"]
        expect("unsaved_completion", sorted(["addItems", "count"] + object_members))
        expect("unsaved_undone", True)
        expect("undone_completion", sorted(["add", "count"] + object_members))
        expect("disk_changed", ["Unknown method store.Inventory.add"])
        expect("disk_restored", True)
        first = steps.get("completion_first") or {}
        if first != steps.get("completion_again"):
            failures.append("completion depends on what was asked before: %r then %r"
                            % (first, steps.get("completion_again")))
        if first.get("inventory") != sorted(["add", "count"] + object_members):
            failures.append("Inventory's members: %r" % first.get("inventory"))
        if first.get("tally") != sorted(["n"] + object_members):
            failures.append("Tally's members: %r" % first.get("tally"))
        strings = first.get("string") or []
        if [label for label in strings if label.startswith("_")] or not set(object_members + ["size"]) <= set(strings):
            failures.append("String's members: %r" % strings)
        expect("stopped", True)
        if result.get("exit_code") != 0:
            failures.append("the server ended with %r" % result.get("exit_code"))
        log = ""
        if result.get("log") and os.path.exists(result["log"]):
            with open(result["log"], encoding="utf-8", errors="replace") as source:
                log = source.read()
        # The client never asked for diagnostics: every one above was published.
        if 'method = "textDocument/diagnostic"' in log:
            failures.append("the client asked for diagnostics")
        if 'method = "textDocument/publishDiagnostics"' not in log:
            failures.append("the LSP log shows no published diagnostics")
        for failure in failures:
            print("FAIL " + failure)
        if failures:
            print("log:\n" + log[-6000:])
            sys.exit(1)
        print("ok: neovim was sent its diagnostics, saw other buffers' edits and disk changes, and completed alike")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
