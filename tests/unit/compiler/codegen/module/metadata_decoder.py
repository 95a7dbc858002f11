#!/usr/bin/env python3
"""An independent reader of the "ZOLV_META_V2" metadata text, for the tests.

Reads the text (optionally followed by NUL) on standard input and prints one
JSON array per record: the tag, then its fields decoded by the record's
schema (hex texts, numbers, parameter, generic-parameter, token and string
lists). Exits 1 with a message on any malformed record.
"""
import json
import sys

SCHEMAS = {
    "MOD": ["hex"], "PKG": ["hex"], "IMP": ["hex"],
    "VAR": ["hex", "hex", "dec", "hex", "hex"],
    "FUN": ["hex", "hex", "dec", "params"],
    "GFN": ["hex", "dec", "dec", "dec", "params"],
    "CLS": ["hex", "hex", "dec", "generics", "hex"],
    "ANN": ["hex", "strings"], "IFC": ["hex", "hex"],
    "CGI": ["hex", "hex", "strings", "strings"], "EIT": ["hex", "hex"],
    "FLD": ["hex", "hex", "hex", "dec", "hex", "hex"],
    "PRP": ["hex", "hex", "hex", "dec"], "EID": ["hex", "hex", "hex"],
    "CTR": ["hex", "dec", "dec", "params"],
    "MTH": ["hex", "hex", "hex", "dec", "dec", "params"],
    "GMT": ["hex", "hex", "dec", "hex", "dec", "dec", "params", "generics"],
}


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def hexText(field):
    if len(field) % 2 or any(c not in "0123456789abcdef" for c in field):
        fail("not lower-case hex: %r" % field)
    return bytes.fromhex(field).decode("utf-8")


def tokens(text):
    result = []
    for part in text.split(";") if text else []:
        if not part:
            continue
        kind, body, call, prefix, count, column, line = part.split(",")
        result.append([hexText(kind), hexText(body), int(call), int(prefix), int(count), int(column), int(line)])
    return result


def params(field):
    text = hexText(field)
    result = []
    for part in text.split("|") if text else []:
        name, type_, variadic, default, flags, named, mode = part.split(":")
        result.append([hexText(name), hexText(type_), int(variadic), tokens(hexText(default)), int(flags),
                       int(named), int(mode)])
    return result


def generics(field):
    text = hexText(field)
    result = []
    for part in text.split("|") if text else []:
        name, constraint, default, variadic = part.split(":")
        result.append([hexText(name), hexText(constraint), hexText(default), int(variadic)])
    return result


def strings(field):
    text = hexText(field)
    return [hexText(part) for part in text.split("|")] if text else []


DECODERS = {"hex": hexText, "dec": int, "params": params, "generics": generics, "strings": strings}


def main():
    data = sys.stdin.buffer.read()
    if data.endswith(b"\0"):
        data = data[:-1]
    text = data.decode("utf-8")
    if not text.endswith("\n"):
        fail("the text does not end with a line break")
    lines = text[:-1].split("\n")
    if lines[0] != "ZOLV_META_V2":
        fail("bad header %r" % lines[0])
    for line in lines[1:]:
        fields = line.split("\t")
        tag, values = fields[0], fields[1:]
        schema = SCHEMAS.get(tag)
        if schema is None or len(schema) != len(values):
            fail("bad record %r" % line)
        print(json.dumps([tag] + [DECODERS[kind](value) for kind, value in zip(schema, values)]))


main()
