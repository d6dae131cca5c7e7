"""Checks that tools/setup/deps.sh's table covers what the build looks for and calls.

Every find_package and pkg_check_modules of the CMake files, every external command
the Makefile, windows/*.mk, .ci/run, the CMake files and the test and tool scripts
call (a Python script's too: what subprocess, os.system or an exec function starts, by
a plain name, a name held in a constant or an environment default, or through a helper
of the script that passes its arguments on), every absolute /usr folder their recipes read and every module the Python
scripts import from outside the standard library must be provided by some row of the
table (its `find:`, `pkg:`, `tool:`, `path:` or `py:` words, or the command of its
`cmd:` check). A command the table does not name passes only when this machine has it
from a package of Debian's base system (Essential or of priority "required"), which
every Debian machine has. So a dependency cannot be added in CMake or in a recipe
alone: this test names it and where it is used. And the README, whose set-up section
names every dependency, must name each package of the table.

usage: deps_table_check.py SOURCE_DIR
"""
import ast
import os
import re
import shlex
import shutil
import subprocess
import sys

# Shell words that start no program.
SHELL_WORDS = {
    "if", "then", "else", "elif", "fi", "while", "until", "do", "done", "case", "esac", "for", "in", "function",
    "!", "{", "}", "[", "[[", "]]", "echo", "printf", "exit", "return", "set", "unset", "cd", "test", "true",
    "false", ":", ".", "read", "trap", "export", "shift", "local", "eval", "exec", "wait", "break", "continue",
    "umask", "type", "command", "source", "pwd", "time", "kill",
}
# Of those, the builtins whose words are arguments, never a program (unset DISPLAY).
BUILTINS_WITH_ARGUMENTS = {
    "echo", "printf", "exit", "return", "set", "unset", "cd", "test", "[", "[[", "read", "trap", "export",
    "shift", "local", "wait", "umask", "type", "source", ".", "pwd", "kill",
}
SEPARATORS = {";", ";;", "&", "&&", "|", "||", "(", ")", "\n"}
REDIRECTIONS = {">", ">>", "<", "<<", ">&", "<&", ">|", "&>"}
# Assignments in front of a command that name another command.
COMMAND_VARIABLES = {"CC", "CXX"}
ASSIGNMENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*=")
PLAIN_WORD = re.compile(r"^[A-Za-z][A-Za-z0-9_.+-]*$")
SYSTEM_BIN = re.compile(r"(?<![\w.-])/(?:usr/)?s?bin/([A-Za-z][A-Za-z0-9_.+-]*)")
USR_PATH = re.compile(r"(?<![\w.$-])(/usr/(?:share|src|lib|include|local)/[A-Za-z0-9_./+-]*)")


class Needs:
    """What the sources ask for, each with the first place that asks."""

    def __init__(self):
        self.items = {}

    def add(self, kind, name, where):
        self.items.setdefault((kind, name), where)


# ---- The table -------------------------------------------------------------------------
def read_table(source):
    """What the table's rows provide, and its packages."""
    script = os.path.join(source, "tools", "setup", "deps.sh")
    rows = subprocess.run(["sh", script, "--table"], check=True, capture_output=True, text=True).stdout
    provided = set()
    packages = set()
    for row in rows.splitlines():
        words = row.split()
        if len(words) < 3 or words[1].startswith("@"):
            continue
        packages.add(words[1])
        check = words[2]
        if check.startswith("cmd:"):
            provided.add(("tool", check[4:]))
        for word in words[3:]:
            kind, _, name = word.partition(":")
            provided.add((kind, name))
    return provided, packages


# ---- Shell text ------------------------------------------------------------------------
def strip_comments(text):
    lines = []
    for line in text.splitlines():
        if line.lstrip().startswith("#"):
            lines.append("")
            continue
        # A comment after a blank, outside quotes.
        quote = None
        for i, c in enumerate(line):
            if quote:
                if c == quote:
                    quote = None
            elif c in "'\"":
                quote = c
            elif c == "#" and i > 0 and line[i - 1] in " \t":
                line = line[:i]
                break
        lines.append(line)
    return "\n".join(lines)


def take_substitutions(text, found):
    """Replaces each $( ... ) and `...` by a variable word, keeping its text in found."""
    out = []
    i = 0
    while i < len(text):
        if text.startswith("$(", i) and not text.startswith("$((", i):
            depth = 1
            j = i + 2
            while j < len(text) and depth:
                depth += {"(": 1, ")": -1}.get(text[j], 0)
                j += 1
            found.append(text[i + 2:j - 1])
            out.append("$v")
            i = j
        elif text[i] == "`":
            j = text.find("`", i + 1)
            j = len(text) if j < 0 else j
            found.append(text[i + 1:j])
            out.append("$v")
            i = j + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def shell_commands(text, where, needs, functions=()):
    """Adds every program that shell text starts."""
    inner = []
    text = take_substitutions(strip_comments(text), inner)
    for sub in inner:
        shell_commands(sub, where, needs, functions)
    lexer = shlex.shlex(text.replace("\\\n", " "), posix=True, punctuation_chars=True)
    lexer.commenters = ""
    lexer.wordchars += "+:%,@{}[]^!#"
    lexer.whitespace = " \t\r"
    try:
        tokens = list(lexer)
    except ValueError:  # an unbalanced quote: read it word by word instead
        tokens = text.split()
    at_start = True
    skip_until = None
    previous = None
    for i, token in enumerate(tokens):
        last, previous = previous, token
        if skip_until is not None:
            if token in skip_until:
                skip_until = None
                at_start = True
            continue
        if token in SEPARATORS or token.endswith(";;"):
            at_start = True
            continue
        if token in REDIRECTIONS or re.fullmatch(r"\d*[<>]&?\d*", token):
            continue
        if last in REDIRECTIONS or (last is not None and re.fullmatch(r"\d*[<>]&?", last)):
            continue
        if (token == "-c" and last in ("sh", "bash") or last == "trap" and at_start) and i + 1 < len(tokens):
            if last == "trap":
                shell_commands(token, where, needs, functions)
                at_start = False
                continue
            shell_commands(tokens[i + 1], where, needs, functions)
            continue
        if last == "command" and token == "-v" and i + 1 < len(tokens):
            program(tokens[i + 1], where, needs, functions)
            continue
        if not at_start:
            continue
        if token == "for":
            skip_until = {"do"}
            continue
        if token == "case":
            skip_until = {"esac"}
            continue
        if ASSIGNMENT.match(token):
            name, _, value = token.partition("=")
            following = tokens[i + 1] if i + 1 < len(tokens) else "\n"
            if name in COMMAND_VARIABLES:
                program(value, where, needs, functions)
            elif following in SEPARATORS and value:
                # A command line kept in a variable: hide="unshare --mount".
                program(value.split()[0], where, needs, functions)
            continue
        if token in SHELL_WORDS:
            if token in BUILTINS_WITH_ARGUMENTS:
                at_start = False
            continue
        program(token, where, needs, functions)
        at_start = False


def program(word, where, needs, functions):
    if word in functions or word.startswith(("$", "-", ".", "_")) or "=" in word:
        return
    match = SYSTEM_BIN.fullmatch(word) if word.startswith("/") else None
    if match:
        word = match.group(1)
    elif "/" in word:
        return  # the project's own script or a built program
    if PLAIN_WORD.match(word) and not word.isdigit():
        needs.add("tool", word, where)


def defined_functions(text):
    return set(re.findall(r"^\s*([A-Za-z_][A-Za-z0-9_]*)\s*\(\)", text, re.M))


def scan_script(path, rel, needs):
    with open(path, encoding="utf-8") as stream:
        text = stream.read()
    shell_commands(text, rel, needs, defined_functions(text))
    for word in re.findall(r"\$\{[A-Za-z_][A-Za-z0-9_]*:-([A-Za-z][A-Za-z0-9_.+-]*)\}", text):
        program(word, rel, needs, ())
    scan_paths(text, rel, needs)


def scan_paths(text, where, needs):
    for path in USR_PATH.findall(strip_comments(text)):
        needs.add("path", path.rstrip("/."), where)


# ---- Makefiles -------------------------------------------------------------------------
MAKE_FUNCTIONS = {
    "call", "wildcard", "patsubst", "subst", "filter", "filter-out", "if", "or", "and", "foreach", "firstword",
    "lastword", "word", "words", "dir", "notdir", "basename", "suffix", "addprefix", "addsuffix", "sort", "strip",
    "findstring", "error", "warning", "info", "abspath", "realpath", "join", "value", "eval", "origin", "flavor",
}


def make_expand(text, variables, shells, depth=0):
    """Make's expansion, as far as the commands go: variables by their values, $(shell)
    kept for scanning, other functions and unknown variables as a shell variable word."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "$" and i + 1 < len(text):
            nxt = text[i + 1]
            if nxt == "$":
                out.append("\0")
                i += 2
                continue
            if nxt in "({":
                close = ")" if nxt == "(" else "}"
                level = 1
                j = i + 2
                while j < len(text) and level:
                    if text[j] == nxt:
                        level += 1
                    elif text[j] == close:
                        level -= 1
                    j += 1
                body = text[i + 2:j - 1]
                head = body.split(None, 1)
                if head and head[0] == "shell":
                    shells.append(make_expand(head[1] if len(head) > 1 else "", variables, shells, depth + 1))
                    out.append("$v")
                elif head and head[0] in MAKE_FUNCTIONS and len(head) > 1:
                    out.append("$v")
                elif body == "MAKE":
                    out.append("make")
                elif body in variables and depth < 10:
                    out.append(make_expand(variables[body], variables, shells, depth + 1))
                else:
                    out.append("$v")
                i = j
                continue
            out.append("$v")  # $@, $<, $*
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def scan_makefile(path, rel, needs):
    with open(path, encoding="utf-8") as stream:
        text = stream.read().replace("\\\n", " ")
    variables = {}
    for line in text.splitlines():
        match = re.match(r"^([A-Za-z_][A-Za-z0-9_]*)\s*(?::=|\?=|=|\+=)\s*(.*)$", line)
        if match and not line.startswith("\t"):
            name, value = match.groups()
            variables[name] = (variables.get(name, "") + " " + value).strip() if "+=" in line else value
    shells = []
    rule = None
    for line in text.splitlines():
        if line.startswith("\t"):
            recipe = line.lstrip("\t").lstrip("@-+")
            where = f"{rel}, make {rule}"
            shell_commands(make_expand(recipe, variables, shells).replace("\0", "$"), where, needs)
        elif not line.lstrip().startswith("#"):
            header = re.match(r"^([^\s:=#][^:=]*?)\s*:(?!=)", line)
            if header:
                rule = header.group(1)
            make_expand(line, variables, shells)
    for command in shells:
        shell_commands(command.replace("\0", "$"), f"{rel} ($(shell))", needs)
    expanded = make_expand(text, variables, [])
    scan_paths(expanded, rel, needs)
    # CMake's generator is a program too.
    for generator in re.findall(r"-G\s*(\S+)", expanded):
        program({"Ninja": "ninja", "Unix": "make"}.get(generator, generator), rel, needs, ())


# ---- CMake -----------------------------------------------------------------------------
PKG_WORDS = {"REQUIRED", "QUIET", "IMPORTED_TARGET", "GLOBAL", "NO_CMAKE_PATH", "NO_CMAKE_ENVIRONMENT_PATH"}


def cmake_calls(text, name):
    """The argument lists of every call of name."""
    for match in re.finditer(r"\b" + name + r"\s*\(([^)]*)\)", text, re.I):
        yield match.group(1).split()


def scan_cmake(path, rel, needs, targets):
    with open(path, encoding="utf-8") as stream:
        text = "\n".join(line.split("#", 1)[0] for line in stream.read().splitlines())
    for args in cmake_calls(text, "find_package"):
        if args[0] == "fly_spritetrail":
            continue  # the project's own package, which its consumer test finds
        needs.add("find", args[0], rel)
    for call in ("pkg_check_modules", "pkg_search_module"):
        for args in cmake_calls(text, call):
            for module in args[1:]:
                if module not in PKG_WORDS:
                    needs.add("pkg", re.split(r"[<>=]", module)[0], rel)
    for args in cmake_calls(text, "find_program"):
        names = args[args.index("NAMES") + 1:] if "NAMES" in args else args[1:2]
        for name in names:
            if name.isupper():
                break
            program(name, rel, needs, ())
    for match in re.finditer(r"\bCOMMAND\s+(\"[^\"]*\"|\S+)", text):
        word = match.group(1).strip('"')
        if word not in targets:
            program(word, rel, needs, ())
    scan_paths(text, rel, needs)


def cmake_targets(files):
    targets = set()
    for path in files:
        with open(path, encoding="utf-8") as stream:
            text = stream.read()
        targets.update(re.findall(r"\badd_(?:executable|library|custom_target)\s*\(\s*([A-Za-z0-9_.+-]+)", text))
    return targets


# ---- Python ----------------------------------------------------------------------------
# What starts a program, and where in its arguments the program is: subprocess's
# functions and os's exec and spawn functions take it first (a list's first word, or
# a text); those marked run their text through the shell.
SUBPROCESS_CALLS = {"run": False, "Popen": False, "call": False, "check_call": False, "check_output": False,
                    "getoutput": True, "getstatusoutput": True}
OS_CALLS = {"system": True, "popen": True, "execv": False, "execve": False, "execvp": False, "execvpe": False,
            "execl": False, "execle": False, "execlp": False, "execlpe": False, "spawnv": False, "spawnve": False,
            "spawnvp": False, "spawnvpe": False, "spawnl": False, "spawnle": False, "spawnlp": False,
            "spawnlpe": False, "posix_spawn": False, "posix_spawnp": False}


def launcher(func, imported):
    """Whether a call's function starts a program, and whether through the shell: None, or (shell,)."""
    if isinstance(func, ast.Attribute) and isinstance(func.value, ast.Name):
        table = {"subprocess": SUBPROCESS_CALLS, "os": OS_CALLS}.get(func.value.id)
        if table is not None and func.attr in table:
            return (table[func.attr],)
    if isinstance(func, ast.Name) and func.id in imported:
        return (imported[func.id],)
    return None


def program_argument(call):
    """The argument that names the program: the first, but the second of os.spawn* (after the mode)."""
    func = call.func
    name = func.attr if isinstance(func, ast.Attribute) else func.id if isinstance(func, ast.Name) else ""
    index = 1 if name.startswith("spawn") else 0
    return call.args[index] if len(call.args) > index else None


def constant_text(node, constants):
    """The text a node stands for, when the script says it: a literal, a name given one at
    the top, or an environment variable's default (os.environ.get("X", "text"), os.getenv)."""
    if isinstance(node, ast.Constant) and isinstance(node.value, str):
        return node.value
    if isinstance(node, ast.Name):
        return constants.get(node.id)
    if (isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute) and node.func.attr in ("get", "getenv")
            and len(node.args) == 2):
        return constant_text(node.args[1], constants)
    return None


def first_word(node, constants):
    """The program a command's node names: the first of a list (or a list plus more), or
    the text itself; None when the script computes it."""
    if isinstance(node, ast.BinOp) and isinstance(node.op, ast.Add):
        return first_word(node.left, constants)
    if isinstance(node, (ast.List, ast.Tuple)):
        return constant_text(node.elts[0], constants) if node.elts else None
    return constant_text(node, constants)


def scan_python_programs(tree, rel, needs):
    """Adds every program a Python script starts by a name it spells out."""
    imported = {}
    constants = {}
    for node in tree.body:
        if isinstance(node, ast.ImportFrom) and node.module in ("subprocess", "os"):
            table = SUBPROCESS_CALLS if node.module == "subprocess" else OS_CALLS
            for alias in node.names:
                if alias.name in table:
                    imported[alias.asname or alias.name] = table[alias.name]
        elif isinstance(node, ast.Assign) and len(node.targets) == 1 and isinstance(node.targets[0], ast.Name):
            text = constant_text(node.value, constants)
            if text is not None:
                constants[node.targets[0].id] = text
    # Helpers that pass one of their arguments on as the command (def run(*command):
    # subprocess.run(command, ...)): a call of the helper names the program in that place.
    helpers = {}
    for node in ast.walk(tree):
        if not isinstance(node, ast.FunctionDef):
            continue
        params = [a.arg for a in node.args.args]
        for inner in ast.walk(node):
            if not (isinstance(inner, ast.Call) and launcher(inner.func, imported)):
                continue
            command = program_argument(inner)
            if isinstance(command, ast.Name):
                if node.args.vararg is not None and command.id == node.args.vararg.arg:
                    helpers[node.name] = (len(params), True)
                elif command.id in params:
                    helpers[node.name] = (params.index(command.id), False)
    for node in ast.walk(tree):
        if not isinstance(node, ast.Call):
            continue
        where = f"{rel}:{node.lineno}"
        kind = launcher(node.func, imported)
        if kind is not None:
            command = program_argument(node)
            shell = kind[0] or any(k.arg == "shell" and isinstance(k.value, ast.Constant) and k.value.value is True
                                   for k in node.keywords)
            if command is None:
                continue
            if shell:
                text = constant_text(command, constants)
                if text is not None:
                    shell_commands(text, where, needs)
                continue
            word = first_word(command, constants)
            if word is not None and word.split():
                program(word.split()[0], where, needs, ())
        elif isinstance(node.func, ast.Name) and node.func.id in helpers:
            index, spread = helpers[node.func.id]
            if len(node.args) > index:
                word = constant_text(node.args[index], constants) if spread else first_word(node.args[index], constants)
                if word is not None and word.split():
                    program(word.split()[0], where, needs, ())


def scan_python(path, rel, needs):
    with open(path, encoding="utf-8") as stream:
        tree = ast.parse(stream.read(), path)
    here = {name[:-3] for name in os.listdir(os.path.dirname(path)) if name.endswith(".py")}
    for node in ast.walk(tree):
        modules = []
        if isinstance(node, ast.Import):
            modules = [alias.name for alias in node.names]
        elif isinstance(node, ast.ImportFrom) and node.module and node.level == 0:
            modules = [node.module]
        for module in modules:
            top = module.split(".")[0]
            if top not in sys.stdlib_module_names and top not in here:
                needs.add("py", top, rel)
        if isinstance(node, ast.Constant) and isinstance(node.value, str):
            match = SYSTEM_BIN.fullmatch(node.value)
            if match:
                needs.add("tool", match.group(1), rel)
        if (isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute) and node.func.attr == "which"
                and node.args and isinstance(node.args[0], ast.Constant)):
            needs.add("tool", node.args[0].value, rel)
    scan_python_programs(tree, rel, needs)


# ---- The base system -------------------------------------------------------------------
def from_base_system(command):
    """True when this machine has the command from an Essential or required package."""
    found = shutil.which(command)
    if found is None:
        return False
    # dpkg knows a file by the path its package gave it: /bin/sh for what a merged /usr
    # shows as /usr/bin/sh.
    paths = [found, os.path.realpath(found)]
    paths += [p[len("/usr"):] for p in paths if p.startswith("/usr/")]
    for path in dict.fromkeys(paths):
        owner = subprocess.run(["dpkg", "-S", path], capture_output=True, text=True)
        if owner.returncode != 0:
            continue
        owners = [line for line in owner.stdout.splitlines() if not line.startswith("diversion by")]
        if not owners:
            continue
        package = owners[0].split(":")[0].split(",")[0].strip()
        fields = subprocess.run(["dpkg-query", "-W", "-f=${Essential} ${Priority}", package],
                                capture_output=True, text=True).stdout.split()
        return "yes" in fields or "required" in fields
    return False


# ---- The check -------------------------------------------------------------------------
# A tree of faults for this check's own test, no part of the build.
FIXTURES = {os.path.join("tests", "setup", "deps_faults")}


def source_files(source):
    skip = {".git", "build"}
    for root, dirs, files in os.walk(source):
        dirs[:] = sorted(d for d in dirs if d not in skip and not d.startswith("build")
                         and os.path.relpath(os.path.join(root, d), source) not in FIXTURES)
        for name in sorted(files):
            yield os.path.join(root, name)


def main():
    source = os.path.abspath(sys.argv[1])
    provided, packages = read_table(source)
    needs = Needs()
    files = list(source_files(source))
    rel = {path: os.path.relpath(path, source) for path in files}
    cmake_files = [p for p in files if os.path.basename(p) == "CMakeLists.txt" or p.endswith(".cmake")]
    targets = cmake_targets(cmake_files)
    for path in cmake_files:
        scan_cmake(path, rel[path], needs, targets)
    for path in files:
        r = rel[path]
        if r == "Makefile" or r.endswith(".mk"):
            scan_makefile(path, r, needs)
        elif r.startswith("tools/setup/"):
            continue  # the table's own script: apt-get and dpkg, which it checks by itself
        elif r.endswith(".sh") or r == ".ci/run":
            scan_script(path, r, needs)
        elif r.endswith(".py"):
            scan_python(path, r, needs)

    # The scan must have read the build: a scanner that finds nothing passes anything.
    for expected in [("find", "GTest"), ("pkg", "libwebp"), ("tool", "cmake"), ("tool", "ninja"), ("tool", "g++")]:
        if expected not in needs.items:
            print(f"deps table check: the scan did not find {expected[0]}:{expected[1]}; it reads nothing")
            return 1

    if os.environ.get("KEL_DEPS_CHECK_VERBOSE"):
        for (kind, name), where in sorted(needs.items.items()):
            print(f"  needs {kind}:{name}  ({where})")
    missing = []
    for (kind, name), where in sorted(needs.items.items()):
        if (kind, name) in provided:
            continue
        if kind == "path" and any(k == "path" and (name == p or name.startswith(p + "/")) for k, p in provided):
            continue
        if kind == "tool" and from_base_system(name):
            continue
        missing.append(f"  {kind}:{name}  (used in {where})")
    with open(os.path.join(source, "README.md"), encoding="utf-8") as stream:
        readme = stream.read()
    for package in sorted(packages):
        if not re.search(r"(?<![\w.+-])" + re.escape(package) + r"(?![\w.+-])", readme):
            missing.append(f"  the package {package} is not named in README.md")
    counts = {}
    for kind, _ in needs.items:
        counts[kind] = counts.get(kind, 0) + 1
    summary = ", ".join(f"{counts[k]} {k}" for k in sorted(counts))
    if missing:
        print("deps table check: tools/setup/deps.sh provides none of these; add a row with the Debian package"
              " and name it in README.md:")
        print("\n".join(missing))
        return 1
    print(f"deps table check: tools/setup/deps.sh covers everything the build uses ({summary})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
