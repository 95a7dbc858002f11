"""An editor as the client: headless neovim (`nvim --headless -u NONE`) starts
`zolvw --language-server` with vim.lsp.start_client, opens a program, attaches
it, asks for its diagnostics, for one completion and one definition in the
program of workspace/ (the answers the python client sees), and stops the server; its LSP log must show the
initialize exchange, and the server must end with 0.

    python3 test_neovim.py --zolvw PATH
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

LUA = r"""
local zolvw, root, file, app, out = ...
exit_code = nil
vim.lsp.set_log_level('debug')
local client_id = vim.lsp.start_client({
  name = 'zolv', cmd = {zolvw, '--language-server'}, root_dir = root,
  workspace_folders = {{uri = vim.uri_from_fname(root), name = 'work'}},
  on_exit = function(code) exit_code = code end,
})
local result = {started = client_id ~= nil}
vim.cmd('edit ' .. vim.fn.fnameescape(file))
result.attached = vim.lsp.buf_attach_client(0, client_id)
result.initialized = vim.wait(60000, function()
  local client = vim.lsp.get_client_by_id(client_id)
  return client ~= nil and client.initialized == true
end, 20)
local client = vim.lsp.get_client_by_id(client_id)
if client then
  local reply = client.request_sync('textDocument/diagnostic',
    {textDocument = {uri = vim.uri_from_fname(file)}}, 60000, 0)
  result.report = reply and reply.result or vim.NIL
  result.error = reply and reply.err or vim.NIL
  -- The workspace program, read by the server from its file.
  local app_uri = vim.uri_from_fname(app)
  local completion = client.request_sync('textDocument/completion',
    {textDocument = {uri = app_uri}, position = {line = 8, character = 12}}, 60000, 0)
  result.completion = {}
  for _, item in ipairs(completion and completion.result and completion.result.items or {}) do
    table.insert(result.completion, {item.label, item.detail})
  end
  local definition = client.request_sync('textDocument/definition',
    {textDocument = {uri = app_uri}, position = {line = 8, character = 14}}, 60000, 0)
  result.definition = definition and definition.result or vim.NIL
  client.stop()
  result.stopped = vim.wait(60000, function() return client.is_stopped() and exit_code ~= nil end, 20)
end
result.exit_code = exit_code
result.log = vim.lsp.get_log_path()
local handle = io.open(out, 'w')
handle:write(vim.json.encode(result))
handle:close()
vim.cmd('qall!')
"""


def main():
    args = sys.argv[1:]
    if len(args) != 2 or args[0] != "--zolvw":
        sys.exit("usage: test_neovim.py --zolvw PATH")
    zolvw = os.path.abspath(args[1])
    nvim = shutil.which("nvim")
    if nvim is None:
        sys.exit("nvim is missing: scripts/install-deps.sh installs Debian's neovim")
    work = tempfile.mkdtemp(prefix="zolv-lsp-nvim-")
    try:
        root = os.path.join(work, "project")
        shutil.copytree(os.path.join(os.path.dirname(os.path.abspath(__file__)), "workspace"), root)
        app = os.path.join(root, "my-app.zv")
        program = os.path.join(root, "hello-editor.zv")
        with open(program, "w", encoding="utf-8") as source:
            source.write('greeting = "hi"\nprint(greting)\n')
        script = os.path.join(work, "client.lua")
        with open(script, "w", encoding="utf-8") as source:
            source.write(LUA)
        out = os.path.join(work, "result.json")
        env = dict(os.environ)
        for name in ("XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"):
            env[name] = os.path.join(work, name.lower())
        env["ZOLV_CACHE_HOME"] = os.path.join(work, "zolv-cache")
        lua_call = "lua loadfile(%s)(%s, %s, %s, %s, %s)" % tuple(
            json.dumps(v) for v in (script, zolvw, root, program, app, out))
        run = subprocess.run([nvim, "--headless", "-u", "NONE", "-i", "NONE", "-n", "-c", lua_call],
                             cwd=root, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=240)
        failures = []
        if not os.path.exists(out):
            print("nvim exit %d\nstdout %r\nstderr %r" % (run.returncode, run.stdout[-2000:], run.stderr[-2000:]))
            sys.exit(1)
        with open(out, encoding="utf-8") as source:
            result = json.load(source)
        expected_report = {"kind": "full", "resultId": "0", "items": [{
            "range": {"start": {"line": 1, "character": 6}, "end": {"line": 1, "character": 13}},
            "severity": 1, "source": "zolv", "code": "TypeError", "message": "Unknown identifier 'greting'"}]}
        expected_completion = [["area", "area as Double"], ["deepCopy", "deepCopy() as Object"],
                               ["describe", "describe() as String"], ["hash", "hash() as Long"],
                               ["level", "signal property level as Double"], ["name", "name as String"],
                               ["same", "same(value as T) as T"],
                               ["sum", "sum(values ... as Int) as Int"],
                               ["toDict", "toDict() as SortedMap<String, Object>"],
                               ["toString", "toString() as String"]]
        expected_definition = {"uri": "file://" + os.path.join(root, "shapes", "Shape.zv"),
                               "range": {"start": {"line": 13, "character": 4}, "end": {"line": 13, "character": 12}}}
        for key, value in [("started", True), ("attached", True), ("initialized", True),
                           ("report", expected_report), ("completion", expected_completion),
                           ("definition", expected_definition), ("stopped", True), ("exit_code", 0)]:
            if result.get(key) != value:
                failures.append("%s: expected %r, got %r" % (key, value, result.get(key)))
        log = ""
        if result.get("log") and os.path.exists(result["log"]):
            with open(result["log"], encoding="utf-8", errors="replace") as source:
                log = source.read()
        for needle in ['method = "initialize"', 'name = "Zolv Language Server"', 'positionEncoding = "utf-16"',
                       'method = "shutdown"', 'method = "exit"']:
            if needle not in log:
                failures.append("the LSP log lacks %s" % needle)
        for failure in failures:
            print("FAIL " + failure)
        if failures:
            print("log:\n" + log[-4000:])
            sys.exit(1)
        print("ok: neovim attached, initialized, diagnosed, completed and found a definition through zolvw")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
