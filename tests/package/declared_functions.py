"""Lists the functions that the headers under a folder declare without defining them.

Reads clang's JSON syntax tree of a file that includes the headers (clang++
-fsyntax-only -Xclang -ast-dump=json) and prints, one a line, the linker name of
every function, member function, constructor and destructor declared in a header
under FOLDER that has no body there and is not deleted, defaulted or implicit: what
a host that calls it needs some library to export. A function a class only names as
its friend is left out: no lookup of a host's finds it through that declaration.

usage: declared_functions.py TREE.json FOLDER
"""
import json
import sys

KINDS = {"FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl"}


def declared_elsewhere(node):
    """A declaration whose definition must come from a library, unless the headers
    define it elsewhere (an inline member defined after its class)."""
    if node.get("kind") not in KINDS or "mangledName" not in node:
        return False
    if node.get("isImplicit") or node.get("explicitlyDeleted") or node.get("explicitlyDefaulted"):
        return False
    return not defines(node)


def defines(node):
    return node.get("kind") in KINDS and any(child.get("kind") == "CompoundStmt" for child in node.get("inner", []))


def file_of(node, current):
    # The tree names a node's file only where it differs from the node printed before.
    loc = node.get("loc", {})
    for where in (loc, loc.get("spellingLoc", {}), loc.get("expansionLoc", {})):
        if "file" in where:
            return where["file"]
    return current


def main():
    tree_path, folder = sys.argv[1], sys.argv[2]
    with open(tree_path, encoding="utf-8") as stream:
        tree = json.load(stream)
    names = set()
    defined = set()
    # Depth first, in the order the tree was printed, carrying the current file along.
    current = None
    stack = [tree]
    while stack:
        node = stack.pop()
        current = file_of(node, current)
        if current is not None and current.startswith(folder) and declared_elsewhere(node):
            names.add(node["mangledName"])
        if defines(node) and "mangledName" in node:
            defined.add(node["mangledName"])
        if node.get("kind") != "FriendDecl":
            stack.extend(reversed(node.get("inner", [])))
    for name in sorted(names - defined):
        print(name)


if __name__ == "__main__":
    main()
