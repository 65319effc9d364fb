#!/usr/bin/python3
"""Lists the functions that can be on the stack when the web viewer waits, for asyncify_add.txt.

Usage: asyncify_callers.py VIEWER.wat [FUNCTION...]
       asyncify_callers.py --check asyncify_add.txt VIEWER.wat

With --check it prints nothing and exits 0 when every such function matches a line of the list
(a line is a name in which * stands for any text), else names those that do not and exits 1.

VIEWER.wat is the web viewer as text, linked with --profiling-funcs so that its functions keep
their names (wasm-dis readme-web.wasm -o VIEWER.wat). The functions named (by the start of their
name; by default getKey, the animation pause and the pick-list menu, the functions that wait
through a call the build cannot follow: the machine's, or the menu's action) and every function
that calls one of them, directly or through others, are printed, one a line: the names
asyncify_add.txt must match. A function the optimiser inlined into another is gone from the list;
its caller stands in its place.
"""
import re
import sys


def main():
    args = sys.argv[1:]
    check = None
    if args[:1] == ["--check"]:
        check, args = args[1], args[2:]
    text, seeds = args[0], args[1:] or ["getKey", "screen_internal::pauseFrame", "pickMenuRun"]
    calls, current = {}, None
    for line in open(text, encoding="utf-8", errors="replace"):
        m = re.match(r"\s*\(func \$(\S+)", line)
        if m:
            current = m.group(1)
            calls.setdefault(current, set())
            continue
        m = re.search(r"\(call \$(\S+)", line)
        if current is not None and m:
            calls[current].add(m.group(1))
    callers = {}
    for caller, callees in calls.items():
        for callee in callees:
            callers.setdefault(callee, set()).add(caller)
    found = {f for f in calls if any(f.startswith(s) for s in seeds)}
    todo = list(found)
    while todo:
        for caller in callers.get(todo.pop(), ()):
            if caller not in found:
                found.add(caller)
                todo.append(caller)
    # The text format escapes ( ) , and blanks as \28 \29 \2c \20.
    names = sorted(re.sub(r"\\([0-9a-f]{2})", lambda m: chr(int(m.group(1), 16)), name)
                   for name in found)
    if check is None:
        for name in names:
            print(name)
        return 0
    patterns = [re.compile(".*".join(re.escape(part) for part in line.strip().split("*")) + "$")
                for line in open(check, encoding="utf-8") if line.strip()]
    missing = [name for name in names if not any(p.match(name) for p in patterns)]
    for name in missing:
        print(f"{check}: lacks a function that can be on the stack when the viewer waits: {name}",
              file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
