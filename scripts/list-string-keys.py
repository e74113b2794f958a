#!/usr/bin/env python3
"""Lists the localised text keys the app's sources can look up.

Finds the direct lookups (getCommonStringByKey, getMessageStringByKey, ZMLocalizedString,
localizedString) with a literal key, and every thin wrapper around them (a function whose body
returns one of those lookups of its parameter, e.g. `std::string Text(const char* key)`), applied in
the file that defines it and in the files that include the header defining it. A longer function or
a named lambda that hands one of its parameters to a lookup (a message box taking a key, an error
made from a code and a key) counts too, with the key taken from that parameter's place; a class's
member of that kind counts in every file, as subclasses call it. Keys built at run
time from a literal prefix ("startupMeetingRoomWnd_StartupState_" + n) are expanded from FAMILIES.

  scripts/list-string-keys.py                 every key, one per line
  scripts/list-string-keys.py --missing TABLE the keys TABLE (a Localizable.strings) lacks
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCES = ["Classes", "app"]
LOOKUPS = ["getCommonStringByKey", "getMessageStringByKey", "ZMLocalizedString", "localizedString"]

# Keys made of a literal prefix and a number: the numbers the code can produce.
FAMILIES = {
    "startupMeetingRoomWnd_StartupState_": [2, 3, 4, 5, 6, 7, 8, 11, 12],
    "newFeature_title": [0, 1],
}

# Keys the code reads but the tables leave out on purpose: "DefaultLanguage" overrides the device
# language when set, and unset the device language decides.
UNSET = {"DefaultLanguage"}

WRAPPER = re.compile(
    r"\b(\w+)\s*\(\s*(?:const\s+)?[\w:]+\s*[&*]?\s*(\w+)[^)]*\)\s*(?:const\s*)?\{[^;{}]*?(?:\{[^;{}]*?)?"
    r"\b(?:%s)\s*\(\s*(\w+)\s*\)" % "|".join(LOOKUPS))
INCLUDE = re.compile(r'#include\s+"([^"]+)"')
LITERAL = r'"((?:[^"\\]|\\.)*)"'


def sources():
    for top in SOURCES:
        for folder, _, names in os.walk(os.path.join(ROOT, top)):
            for name in names:
                if name.endswith((".cpp", ".h", ".mm")):
                    path = os.path.join(folder, name)
                    with open(path, encoding="utf-8", errors="replace") as f:
                        yield path, f.read()


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def arguments(text, pos):
    """The texts of a call's arguments, from just after its opening parenthesis."""
    args, depth, start, i = [], 0, pos, pos
    while i < len(text):
        c = text[i]
        if c == '"':
            i += 1
            while i < len(text) and text[i] != '"':
                i += 2 if text[i] == "\\" else 1
        elif c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif c == "," and depth == 0:
            args.append(text[start:i])
            start = i + 1
        i += 1
    args.append(text[start:i])
    return args


def first_argument(text, pos):
    """The text of a call's first argument, from just after its opening parenthesis."""
    return arguments(text, pos)[0]


DEFINITION = re.compile(r"(?<![\w.>])((?:\w+::)?)(\w+)\s*\(((?:[^()]|\([^()]*\))*)\)\s*(?:const\s*)?(?:override\s*)?\{")
LAMBDA = re.compile(r"\bauto\s+()(\w+)\s*=\s*\[[^\]]*\]\s*\(((?:[^()]|\([^()]*\))*)\)\s*(?:mutable\s*)?(?:->\s*[\w:<>]+\s*)?\{")
KEYWORDS = {"if", "for", "while", "switch", "catch", "return"}


def body_wrappers(text, places):
    """Functions (and lambdas held in a name) that pass one of their parameters as the key of a lookup
    (or of a wrapper) anywhere in their body, e.g. a message box taking a key (`void messageBox(const std::string& key, ...)
    { ... getCommonStringByKey(key) ... }`) or an error made from a code and a key (`KeyError(code,
    key, type) { return frontError(code, key, type); }`): name -> the place of the key among the
    arguments. A class's member ("::name") is called from the subclasses' files too: it counts everywhere."""
    found = {}
    call = re.compile(r"(?<![\w.:>])(?:\w+::)*(?:\w+->|\w+\.)?(%s)\s*\(" % "|".join(sorted(places)))
    for m in list(DEFINITION.finditer(text)) + list(LAMBDA.finditer(text)):
        if m.group(2) in KEYWORDS:
            continue
        params = [re.findall(r"(\w+)\s*(?:=[^,]*)?$", p.strip()) for p in arguments(m.group(3), 0)]
        params = [p[0] if p else None for p in params]
        if not any(params):
            continue
        depth, i = 1, m.end()
        while i < len(text) and depth:
            depth += {"{": 1, "}": -1}.get(text[i], 0)
            i += 1
        body = text[m.end():i]
        for c in call.finditer(body):
            args = arguments(body, c.end())
            place = places[c.group(1)]
            if place < len(args) and args[place].strip() in params and args[place].strip():
                found[("::" if m.group(1) else "") + m.group(2)] = params.index(args[place].strip())
                break
    return found


def collect():
    files = {path: strip_comments(text) for path, text in sources()}
    wrappers = {}  # path -> set of wrapper names defined there
    lookups = list(LOOKUPS)
    places = {name: 0 for name in LOOKUPS}  # wrapper name -> the place of the key among its arguments
    while True:  # wrappers of wrappers, until no new one turns up
        pattern = re.compile(WRAPPER.pattern.replace("|".join(LOOKUPS), "|".join(lookups)))
        found = 0
        for path, text in files.items():
            for m in pattern.finditer(text):
                if m.group(2) == m.group(3) and m.group(1) not in wrappers.get(path, set()) | set(LOOKUPS):
                    wrappers.setdefault(path, set()).add(m.group(1))
                    places.setdefault(m.group(1), 0)
                    found += 1
        for path, text in files.items():
            for name, place in body_wrappers(text, places).items():
                if name not in wrappers.get(path, set()) | set(LOOKUPS):
                    wrappers.setdefault(path, set()).add(name)
                    places.setdefault(name.lstrip(":"), place)
                    found += 1
        lookups = sorted(set(LOOKUPS) | {n.lstrip(":") for names in wrappers.values() for n in names})
        if not found:
            break
    spans = {path: [m.span() for m in pattern.finditer(text)] for path, text in files.items()}
    keys, prefixes = set(), set()
    members = {n.lstrip(":") for names in wrappers.values() for n in names if n.startswith("::")}
    wrappers = {path: {n for n in names if not n.startswith("::")} for path, names in wrappers.items()}
    for path, text in files.items():
        names = set(LOOKUPS) | members | wrappers.get(path, set())
        for wpath, wnames in wrappers.items():
            if os.path.dirname(wpath) == os.path.dirname(path):
                names |= wnames
        for inc in INCLUDE.findall(text):
            for wpath, wnames in wrappers.items():
                if wpath.endswith("/" + inc) or os.path.basename(wpath) == os.path.basename(inc):
                    names |= wnames
        head = r"(?<![\w.:>])(?:\w+::)*(?:\w+\(\)\.|\w+->|\w+\.)?(%s)\s*\(" % "|".join(sorted(names))
        for m in re.finditer(head, text):
            if any(a <= m.start() < b for a, b in spans.get(path, [])):
                continue  # the lookup inside a wrapper, of the wrapper's parameter
            arg = first_argument(text, m.end())
            if m.group(1) == "localizedString" and text[m.end() + len(arg):].startswith(","):
                continue  # a lookup in another table (the second argument), not Localizable.strings
            args = arguments(text, m.end())
            arg = args[places.get(m.group(1), 0)] if places.get(m.group(1), 0) < len(args) else ""
            literal = re.fullmatch(r"\s*%s\s*(\+.*)?" % LITERAL, arg, flags=re.S)
            if literal and literal.group(2):
                prefixes.add(literal.group(1))
                continue
            keys.update(re.findall(LITERAL, arg))
            # A key in a field of a table's rows: `for (const Row& row : kRows) Text(row.title)` takes
            # the literal at the field's place (in the struct Row) of each row of kRows.
            member = re.fullmatch(r"\s*(\w+)\s*(?:\.|->)\s*(\w+)\s*", arg)
            if member:
                loop = r"for\s*\(\s*(?:const\s+)?(\w+)\s*[&*]?\s*%s\s*:\s*(\w+)\s*\)" % re.escape(member.group(1))
                for kind, table in re.findall(loop, text):
                    body = re.search(r"\bstruct\s+%s\s*\{([^{}]*)\}" % re.escape(kind), text)
                    if not body:
                        continue
                    fields = re.findall(r"(\w+)\s*(?:=[^;]*)?;", body.group(1))
                    if member.group(2) not in fields:
                        continue
                    place = fields.index(member.group(2))
                    for init in re.finditer(r"\b%s\b\s*(?:\[[^\]]*\])?\s*(?:=(?!=)|\{)([^;]*);" % table, text):
                        for row in re.findall(r"\{([^{}]*)\}", init.group(1)):
                            cells = [c.strip() for c in arguments(row, 0)]
                            if place < len(cells):
                                keys.update(re.findall("^" + LITERAL + "$", cells[place]))
            # A key held in a variable or a table of keys: the literals the variable is given in this file.
            ident = re.fullmatch(r"\s*(\w+)\s*(?:\[[^\]]*\])?\s*(?:\.c_str\(\))?\s*", arg)
            if ident and re.search(r"[&*\s]%s\s*\)\s*(?:const\s*)?(?:->\s*[\w:]+\s*)?\{" % re.escape(ident.group(1)),
                                   text[max(0, m.start() - 300):m.start()]):
                continue  # the parameter of an enclosing function or lambda that forwards its key
            if ident and not ident.group(1).isdigit():
                name = re.escape(ident.group(1))
                for init in re.finditer(r"\b%s\b\s*(?:\[[^\]]*\])?\s*(?:=(?!=)|\{)([^;]*);" % name, text):
                    keys.update(re.findall(LITERAL, init.group(1)))
                # The key of a range-for over a table of rows: `for (const auto& [x, key] : table)`
                # takes the literal at the key's place in each row.
                loop = r"for\s*\([^:;]*\[([\w\s,]*)\][^:;]*:\s*(\w+)\s*\)"
                for bound, table in re.findall(loop, text):
                    bound_names = [b.strip() for b in bound.split(",")]
                    if ident.group(1) not in bound_names:
                        continue
                    place = bound_names.index(ident.group(1))
                    for init in re.finditer(r"\b%s\b\s*(?:\[[^\]]*\])?\s*(?:=(?!=)|\{)([^;]*);" % table, text):
                        for row in re.findall(r"\{([^{}]*)\}", init.group(1)):
                            cells = [c.strip() for c in row.split(",")]
                            if place < len(cells):
                                keys.update(re.findall("^" + LITERAL + "$", cells[place]))
    for prefix in prefixes:
        for n in FAMILIES.get(prefix, []):
            keys.add(prefix + str(n))
        if prefix not in FAMILIES:
            print("unexpanded key prefix: " + prefix, file=sys.stderr)
    keys.discard("")
    return keys - UNSET


def table_keys(path):
    with open(path, encoding="utf-8") as f:
        return set(re.findall(r'^\s*"((?:[^"\\]|\\.)*)"\s*=', f.read(), flags=re.M))


def main():
    keys = collect()
    if len(sys.argv) == 3 and sys.argv[1] == "--missing":
        keys -= table_keys(sys.argv[2])
    for key in sorted(keys):
        print(key)


if __name__ == "__main__":
    main()
