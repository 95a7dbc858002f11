// The outside references of the language server's text and URI routines:
// vscode-languageserver-textdocument's TextDocument and vscode-uri's URI,
// answering the JSON-line cases of lsp_text_cases.cpp in the same form.
'use strict';
const readline = require('readline');
const { TextDocument } = require('vscode-languageserver-textdocument');
const { URI } = require('vscode-uri');

function answer(request) {
  if ('edit' in request) {
    let document = TextDocument.create('file:///case.zv', 'zolv', 0, request.edit);
    const changes = request.changes.map(([sl, sc, el, ec, text]) => ({
      range: { start: { line: sl, character: sc }, end: { line: el, character: ec } }, text }));
    document = TextDocument.update(document, changes, 1);
    return { text: document.getText() };
  }
  if ('offset' in request) {
    const document = TextDocument.create('file:///case.zv', 'zolv', 0, request.offset);
    const units = document.offsetAt({ line: request.line, character: request.character });
    return { offset: Buffer.byteLength(request.offset.slice(0, units), 'utf8') };
  }
  if ('uri' in request) return { path: URI.parse(request.uri).fsPath };
  if ('path' in request) return { uri: URI.file(request.path).toString() };
  if ('decode' in request) return { decoded: decodeURIComponent(request.decode) };
  return { error: 'unknown case' };
}

const lines = readline.createInterface({ input: process.stdin });
const out = [];
lines.on('line', (line) => out.push(JSON.stringify(answer(JSON.parse(line)))));
lines.on('close', () => process.stdout.write(out.join('\n') + (out.length ? '\n' : '')));
