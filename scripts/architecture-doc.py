#!/usr/bin/env python3
"""Keeps the parts of docs/architecture.md that the tree can tell in step with the tree.

Two parts sit between marker comments in the document:

  <!-- generated: libraries -->  the native libraries: each CMake target of src/, its kind, its public
                                 include folder with the headers in it that are its own, its private
                                 headers (those its sources reach outside any public folder), what it links
  <!-- generated: hooks -->      the page's hooks (ui/src/app/use*.ts, .tsx), each with the first sentence
                                 of the comment before it, nested under the hook or AppShell that calls it

each ended by <!-- end generated -->.

    python3 scripts/architecture-doc.py --write   rewrites both parts in place
    python3 scripts/architecture-doc.py --check   exits 1, naming the part, when one is not current

(scripts/architecture_doc_test.py tests it over a small fixture project.)

It reads the CMake files and the sources as text (a small reader of add_library, target_sources,
target_include_directories, target_link_libraries, add_subdirectory, include, set, foreach and function
calls) and needs no build tree, no CMake and nothing but python3, so that the check runs on a clean clone
before anything is built. Every branch of an if() counts: the table shows what any host may build.
"""

from __future__ import annotations

import argparse
import re
import sys
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DOC = ROOT / "docs" / "architecture.md"
SRC = ROOT / "src"
APP = ROOT / "ui" / "src" / "app"
END = "<!-- end generated -->"
BUILD = "<build>"  # a path in the build tree: generated, so no part of the source tree's story

# ---------------------------------------------------------------------------------------------------
# CMake, read as text


@dataclass
class Command:
    name: str
    args: list[str]


def cmake_commands(text: str) -> list[Command]:
    """The commands of a CMake file, each with its arguments split as CMake splits unquoted ones."""
    commands: list[Command] = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "#":
            i = text.find("\n", i)
            i = n if i == -1 else i
            continue
        match = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\s*\(").match(text, i)
        if not match:
            i += 1
            continue
        name = match.group(0).rstrip("( \t\n").lower()
        i = match.end()
        args: list[str] = []
        current = ""
        depth = 0
        while i < n:
            c = text[i]
            if c == '"':
                end = i + 1
                while end < n and text[end] != '"':
                    end += 2 if text[end] == "\\" else 1
                current += text[i + 1 : end]
                i = end + 1
                continue
            if c == "#" and depth == 0 and not current:
                i = text.find("\n", i)
                i = n if i == -1 else i
                continue
            if c == "(":
                depth += 1
            elif c == ")":
                if depth == 0:
                    i += 1
                    break
                depth -= 1
            if c.isspace() and depth == 0:
                if current:
                    args.append(current)
                current = ""
            else:
                current += c
            i += 1
        if current:
            args.append(current)
        commands.append(Command(name, args))
    return commands


@dataclass
class Target:
    name: str
    kind: str
    folder: Path  # where the CMake file that made it is
    made_by: str | None = None  # the project's function that made it, if one did
    sources: list[Path] = field(default_factory=list)
    includes: dict[str, list[Path]] = field(default_factory=lambda: {"PUBLIC": [], "PRIVATE": [], "INTERFACE": []})
    links: dict[str, list[str]] = field(default_factory=lambda: {"PUBLIC": [], "PRIVATE": [], "INTERFACE": []})


@dataclass
class Function:
    params: list[str]
    body: list[Command]


class CMakeReader:
    """Walks the project from its root CMakeLists.txt and keeps the targets made in src/."""

    def __init__(self) -> None:
        self.targets: dict[str, Target] = {}
        self.elsewhere: set[str] = set()  # the project's targets made outside src/ (the warning flags)
        self.functions: dict[str, Function] = {}

    def read_file(self, path: Path, variables: dict[str, str], made_by: str | None = None) -> None:
        self.run(cmake_commands(path.read_text(encoding="utf-8")), variables, made_by)

    def expand(self, text: str, variables: dict[str, str]) -> str:
        for _ in range(4):
            expanded = re.sub(r"\$\{([A-Za-z0-9_]+)\}", lambda m: variables.get(m.group(1), m.group(0)), text)
            if expanded == text:
                break
            text = expanded
        return text

    def run(self, commands: list[Command], variables: dict[str, str], made_by: str | None) -> None:
        i = 0
        while i < len(commands):
            command = commands[i]
            if command.name in ("function", "macro", "foreach"):
                closing = "end" + command.name
                depth, j = 0, i + 1
                while j < len(commands):
                    if commands[j].name == command.name:
                        depth += 1
                    elif commands[j].name == closing:
                        if depth == 0:
                            break
                        depth -= 1
                    j += 1
                body = commands[i + 1 : j]
                if command.name == "foreach":
                    items = [self.expand(a, variables) for a in command.args[1:]]
                    if items and items[0] not in ("IN", "RANGE"):
                        for item in items:
                            self.run(body, {**variables, command.args[0]: item}, made_by)
                else:
                    self.functions[command.args[0].lower()] = Function(command.args[1:], body)
                i = j + 1
                continue
            args = [self.expand(a, variables) for a in command.args]
            self.one(command.name, args, variables, made_by)
            i += 1

    def path_of(self, text: str, variables: dict[str, str]) -> Path | None:
        if text.startswith("$<") or BUILD in text or "${" in text:
            return None
        path = Path(text)
        return (path if path.is_absolute() else Path(variables["CMAKE_CURRENT_SOURCE_DIR"]) / path).resolve()

    def in_src(self, variables: dict[str, str]) -> bool:
        return Path(variables["CMAKE_CURRENT_SOURCE_DIR"]).resolve().is_relative_to(SRC)

    def one(self, name: str, args: list[str], variables: dict[str, str], made_by: str | None) -> None:
        here = Path(variables["CMAKE_CURRENT_SOURCE_DIR"])
        if name == "set" and args:
            variables[args[0]] = " ".join(args[1:])
        elif name == "add_subdirectory":
            folder = (here / args[0]).resolve()
            if folder.is_relative_to(SRC) and (folder / "CMakeLists.txt").exists():
                self.read_file(folder / "CMakeLists.txt", {**variables, "CMAKE_CURRENT_SOURCE_DIR": str(folder),
                                                           "CMAKE_CURRENT_BINARY_DIR": BUILD})
        elif name == "include":
            path = (here / args[0]).resolve()
            if path.suffix == ".cmake" and path.exists():
                self.read_file(path, variables, made_by)
        elif name in ("add_library", "add_executable"):
            if not args:
                return
            if not self.in_src(variables):
                self.elsewhere.add(args[0])
                return
            kinds = ("STATIC", "SHARED", "MODULE", "OBJECT", "INTERFACE")
            rest = args[1:]
            kind = "executable" if name == "add_executable" else "static"
            if rest and rest[0] in kinds:
                kind = rest.pop(0).lower()
            target = Target(args[0], kind, here.resolve(), made_by)
            target.sources += [p for p in (self.path_of(a, variables) for a in rest) if p]
            self.targets[args[0]] = target
        elif name == "target_sources" and args and args[0] in self.targets:
            self.targets[args[0]].sources += [
                p for p in (self.path_of(a, variables) for a in args[1:] if a not in ("PRIVATE", "PUBLIC", "INTERFACE")) if p
            ]
        elif name in ("target_include_directories", "target_link_libraries") and args and args[0] in self.targets:
            target = self.targets[args[0]]
            scope = "PUBLIC"
            for arg in args[1:]:
                if arg in ("PUBLIC", "PRIVATE", "INTERFACE"):
                    scope = arg
                elif arg in ("SYSTEM", "BEFORE", "AFTER"):
                    continue
                elif name == "target_include_directories":
                    path = self.path_of(arg, variables)
                    if path:
                        target.includes[scope].append(path)
                elif not arg.startswith("$<") and "${" not in arg:
                    target.links[scope].append(arg)
        elif name in self.functions:
            function = self.functions[name]
            local = dict(variables)
            for param, value in zip(function.params, args):
                local[param] = value
            local["ARGN"] = " ".join(args[len(function.params) :])
            self.run(function.body, local, made_by or name)


def read_targets() -> tuple[dict[str, Target], set[str]]:
    reader = CMakeReader()
    reader.read_file(ROOT / "CMakeLists.txt", {
        "CMAKE_CURRENT_SOURCE_DIR": str(ROOT),
        "PROJECT_SOURCE_DIR": str(ROOT),
        "CMAKE_SOURCE_DIR": str(ROOT),
        "CMAKE_CURRENT_BINARY_DIR": BUILD,
        "CMAKE_BINARY_DIR": BUILD,
        "CMAKE_DL_LIBS": "dl",
    })
    return reader.targets, reader.elsewhere


def quoted_includes(path: Path) -> list[str]:
    return re.findall(r'^\s*#\s*include\s+"([^"]+)"', path.read_text(encoding="utf-8"), re.M)


def library_table() -> str:
    targets, elsewhere = read_targets()

    # An interface library that hands out another target's private include folder, and links that target,
    # exists for the tests: its folder is still private to the module.
    test_only: dict[str, str] = {}
    for target in targets.values():
        if target.kind != "interface":
            continue
        for owner in target.links["INTERFACE"] + target.links["PUBLIC"]:
            other = targets.get(owner)
            if other and any(d in other.includes["PRIVATE"] for d in target.includes["INTERFACE"]):
                test_only[target.name] = owner

    public_folders: dict[Path, list[str]] = {}
    for target in targets.values():
        if target.name in test_only:
            continue
        for folder in target.includes["PUBLIC"] + target.includes["INTERFACE"]:
            public_folders.setdefault(folder, []).append(target.name)

    def visible_folders(target: Target) -> list[Path]:
        seen: set[str] = set()
        folders = [*target.includes["PUBLIC"], *target.includes["PRIVATE"], *target.includes["INTERFACE"]]
        stack = target.links["PUBLIC"] + target.links["PRIVATE"] + target.links["INTERFACE"]
        while stack:
            name = stack.pop()
            if name in seen or name not in targets:
                continue
            seen.add(name)
            dep = targets[name]
            folders += dep.includes["PUBLIC"] + dep.includes["INTERFACE"]
            stack += dep.links["PUBLIC"] + dep.links["INTERFACE"]
        return folders

    def headers_reached(target: Target) -> set[Path]:
        folders = visible_folders(target)
        reached: set[Path] = set()
        stack = [s for s in target.sources if s.exists()]
        while stack:
            source = stack.pop()
            for include in quoted_includes(source):
                for base in [source.parent, *folders]:
                    candidate = (base / include).resolve()
                    if candidate.exists():
                        if candidate not in reached and candidate.is_relative_to(SRC):
                            reached.add(candidate)
                            stack.append(candidate)
                        break
        return reached

    def in_public_folder(header: Path) -> Path | None:
        for folder in public_folders:
            if header.is_relative_to(folder):
                return folder
        return None

    reached = {name: headers_reached(t) for name, t in targets.items()}

    def header_owners(header: Path, sharers: list[str]) -> list[str]:
        implementing = [o for o in sharers if any(s.stem == header.stem for s in targets[o].sources)]
        if implementing:
            return implementing
        including = [
            o for o in sharers
            if any(s.exists() and any((b / i).resolve() == header for b in visible_folders(targets[o])
                                      for i in quoted_includes(s))
                   for s in targets[o].sources)
        ]
        return including or sharers

    def code(text: str) -> str:
        return f"`{text}`"

    def shown_links(target: Target) -> str:
        parts = []
        for scope in ("PUBLIC", "INTERFACE", "PRIVATE"):
            names = [n for n in target.links[scope] if n not in elsewhere]
            if names:
                parts.append(scope.lower() + ": " + ", ".join(code(n) for n in names))
        return "; ".join(parts) or "–"

    rows = ["| Target | Kind | Public include folder: its headers | Private headers | Links |", "|---|---|---|---|---|"]
    for target in sorted(targets.values(), key=lambda t: (str(t.folder.relative_to(SRC)), t.name)):
        kind = target.kind
        if target.made_by:
            kind += f" (by `{target.made_by}`)"
        if target.name in test_only:
            kind += f", tests only: `{test_only[target.name]}`'s private folder"
        public = []
        for folder in target.includes["PUBLIC"] + target.includes["INTERFACE"]:
            headers = sorted(folder.rglob("*.hpp"))
            owners = public_folders.get(folder, [target.name])
            if len(owners) > 1:
                # A folder several targets share: a header goes with the target that has its source (run.hpp
                # with run.cpp), else with those whose own sources include it, else with each of them.
                headers = [h for h in headers if target.name in header_owners(h, owners)]
            names = ", ".join(code(str(h.relative_to(folder))) for h in headers)
            public.append(code(str(folder.relative_to(SRC)) + "/") + (": " + names if names else ""))
        private = sorted(
            h for h in reached[target.name]
            if (target.name in test_only or in_public_folder(h) is None) and h.is_relative_to(target.folder)
        )
        if target.name in test_only:
            private = []
        rows.append("| " + " | ".join([
            code(target.name),
            kind,
            "; ".join(public) or "–",
            ", ".join(code(str(h.relative_to(target.folder))) for h in private) or "–",
            shown_links(target),
        ]) + " |")
    return "\n".join(rows)


# ---------------------------------------------------------------------------------------------------
# The page's hooks


@dataclass
class Hook:
    name: str
    file: Path
    summary: str | None
    start: int
    end: int = 0


def without_comments(text: str) -> str:
    text = re.sub(r"/\*.*?\*/", lambda m: " " * len(m.group(0)), text, flags=re.S)
    return re.sub(r"//[^\n]*", lambda m: " " * len(m.group(0)), text)


def first_sentence(comment: str) -> str:
    words = " ".join(line.strip().lstrip("*/").strip() for line in comment.splitlines())
    words = re.sub(r"\s+", " ", words.replace("/**", "").replace("*/", "")).strip()
    match = re.search(r"[.!?](?=\s+[A-Z`(\"]|$)", words)
    return words[: match.end()] if match else words


def leading_comment(text: str, at: int) -> str | None:
    before = text[:at].rstrip()
    if before.endswith("*/"):
        start = before.rfind("/**")
        return before[start:] if start != -1 else None
    lines = before.splitlines()
    comment = []
    while lines and lines[-1].strip().startswith("//"):
        comment.insert(0, lines.pop().strip().lstrip("/").strip())
    return " ".join(comment) if comment else None


def read_hooks() -> list[Hook]:
    hooks: list[Hook] = []
    for file in sorted(APP.glob("use*.ts*")):
        if ".test." in file.name:
            continue
        text = file.read_text(encoding="utf-8")
        found = [m for m in re.finditer(r"^export function (use[A-Z]\w*)", text, re.M)]
        for index, match in enumerate(found):
            comment = leading_comment(text, match.start())
            hooks.append(Hook(match.group(1), file, first_sentence(comment) if comment else None, match.start()))
        for hook, following in zip(hooks[len(hooks) - len(found) :], found[1:] + [None]):
            hook.end = following.start() if following else len(text)
    return hooks


def hook_list() -> str:
    hooks = read_hooks()
    missing = [h for h in hooks if not h.summary]
    if missing:
        raise SystemExit(
            "; ".join(f"{h.file.relative_to(ROOT)}: {h.name} has no comment before it to summarise it" for h in missing)
            + " (the hook list of docs/architecture.md takes each hook's first sentence from there)."
        )
    by_name = {h.name: h for h in hooks}
    calls = re.compile(r"\b(use[A-Z]\w*)\s*[(<]")

    def called(text: str, own: str | None) -> list[str]:
        names: list[str] = []
        for match in calls.finditer(without_comments(text)):
            name = match.group(1)
            if name in by_name and name != own and name not in names:
                names.append(name)
        return names

    callees = {"AppShell": called((APP / "AppShell.tsx").read_text(encoding="utf-8"), None)}
    for hook in hooks:
        callees[hook.name] = called(hook.file.read_text(encoding="utf-8")[hook.start : hook.end], hook.name)
    callers: dict[str, list[str]] = {}
    for caller, names in callees.items():
        for name in names:
            callers.setdefault(name, []).append(caller)

    # Each hook once, under the first that calls it, breadth first from AppShell; the others that call it
    # are named beside it.
    parent: dict[str, str] = {}
    queue = ["AppShell"]
    while queue:
        caller = queue.pop(0)
        for name in sorted(callees[caller]):
            if name not in parent:
                parent[name] = caller
                queue.append(name)
    for hook in hooks:
        parent.setdefault(hook.name, "")

    lines: list[str] = []

    def show(caller: str, depth: int) -> None:
        for name in sorted(n for n, p in parent.items() if p == caller):
            hook = by_name[name]
            also = [c for c in sorted(callers.get(name, [])) if c != caller]
            where = hook.file.name + ("; also in " + ", ".join(f"`{c}`" for c in also) if also else "")
            lines.append("  " * depth + f"- `{name}` ({where}): {hook.summary}")
            show(name, depth + 1)

    show("AppShell", 0)
    unused = sorted(n for n, p in parent.items() if p == "")
    for name in unused:
        lines.append(f"- `{name}` ({by_name[name].file.name}; called by no hook of the window): {by_name[name].summary}")
    return "\n".join(lines)


# ---------------------------------------------------------------------------------------------------

PARTS = {
    "libraries": ("the library table", library_table),
    "hooks": ("the page's hook list", hook_list),
}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--write", action="store_true", help="rewrite the generated parts in place")
    mode.add_argument("--check", action="store_true", help="exit 1 when a generated part is not current")
    # Another tree in place of this one: the script's own tests run it over a small fixture project.
    parser.add_argument("--root", type=Path, help=argparse.SUPPRESS)
    options = parser.parse_args()
    if options.root:
        global ROOT, DOC, SRC, APP
        ROOT = options.root.resolve()
        DOC, SRC, APP = ROOT / "docs" / "architecture.md", ROOT / "src", ROOT / "ui" / "src" / "app"

    document = DOC.read_text(encoding="utf-8")
    updated = document
    stale: list[str] = []
    for key, (title, make) in PARTS.items():
        pattern = re.compile(r"(<!-- generated: " + key + r"\b[^>]*-->\n)(.*?)(" + re.escape(END) + ")", re.S)
        found = pattern.search(updated)
        if not found:
            print(f"{DOC.relative_to(ROOT)} has no '<!-- generated: {key} -->' ... '{END}' part for {title}.",
                  file=sys.stderr)
            return 1
        body = make() + "\n"
        if found.group(2) != body:
            stale.append(title)
            updated = updated[: found.start(2)] + body + updated[found.end(2) :]
    if options.write:
        if updated != document:
            DOC.write_text(updated, encoding="utf-8")
        return 0
    if stale:
        print(f"{DOC.relative_to(ROOT)}: {' and '.join(stale)} no longer match{'es' if len(stale) == 1 else ''} the "
              "tree; run python3 scripts/architecture-doc.py --write and commit the result.", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
