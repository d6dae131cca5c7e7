"""Checks the Windows package that make install-windows wrote, read back with llvm-readobj.

- Its files: bin/fly_spritetrail.dll and .pdb, lib/fly_spritetrail.lib, every header of
  code/installed_headers.txt in include/fly_spritetrail/, the docs in share/doc/.
- The DLL's version resource: VS_FIXEDFILEINFO's file and product versions and the
  FileVersion text are the top CMakeLists.txt's project() VERSION; its image version
  is that version's major.minor.
- Its debug directory: a CodeView entry naming fly_spritetrail.pdb by file name alone,
  whose GUID and age are those of the PDB beside it (llvm-pdbutil).
- The import library: members for fly_spritetrail.dll, one import for each name the
  DLL exports, CreateObjClass among them.

Prints the figures; exits 1 after naming every mismatch.

usage: check_package.py PREFIX SOURCE_DIR
"""
import os
import re
import struct
import subprocess
import sys

READOBJ = os.environ.get("READOBJ", "llvm-readobj-14")
PDBUTIL = os.environ.get("PDBUTIL", "llvm-pdbutil-14")
failures = []
# The stand-in engine's DLLs, each with its PDB.
ENGINE_DLLS = ["zrKernel", "zrWorld", "zrsh", "zrMemLeak"]
# The version resource's texts besides the version.
STRING_VALUES = {
    "ProductName": "fly_spritetrail sprite trail module",
    "CompanyName": "The fly_spritetrail developers",
    "LegalCopyright": "Copyright (C) 2027 the fly_spritetrail developers",
}


def fail(what):
    failures.append(what)
    print(f"check_package: {what}")


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def project_version(source):
    with open(os.path.join(source, "CMakeLists.txt"), encoding="utf-8") as stream:
        found = re.search(r"^project\(fly_spritetrail VERSION (\d+)\.(\d+)\.(\d+)", stream.read(), re.M)
    return tuple(int(n) for n in found.groups())


def check_files(prefix, source):
    with open(os.path.join(source, "code/installed_headers.txt"), encoding="utf-8") as stream:
        headers = [os.path.basename(line.strip()) for line in stream if line.strip() and not line.startswith("#")]
    wanted = ["bin/fly_spritetrail.dll", "bin/fly_spritetrail.pdb", "lib/fly_spritetrail.lib",
              "include/fly_spritetrail/kelVersion.h", "share/doc/fly_spritetrail/integration.md",
              "share/doc/fly_spritetrail/README.md", "share/doc/fly_spritetrail/CHANGES.md"]
    wanted += [f"include/fly_spritetrail/{name}" for name in headers]
    for path in wanted:
        if not os.path.isfile(os.path.join(prefix, path)):
            fail(f"missing: {path}")
    return len(headers)


def resource_bytes(dll):
    """The data of the DLL's one VERSIONINFO resource, from readobj's hex dump."""
    text = run(READOBJ, "--coff-resources", dll)
    at = text.find("Type: VERSIONINFO")
    if at < 0:
        return None
    data = bytearray()
    for line in text[at:].splitlines():
        row = re.match(r"\s*[0-9A-F]{4}: ((?:[0-9A-F]{2,8} ?)+)\s*\|", line)
        if row:
            data += bytes.fromhex(row.group(1).replace(" ", ""))
        elif data and ")" in line:
            break
    return bytes(data)


def check_version(dll, version):
    data = resource_bytes(dll)
    if data is None:
        fail("no VERSIONINFO resource")
        return "none"
    fixed = data.find(struct.pack("<I", 0xFEEF04BD))
    if fixed < 0:
        fail("the version resource has no VS_FIXEDFILEINFO")
        return "none"
    _, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", data, fixed)
    file_version = (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF)
    product_version = (product_ms >> 16, product_ms & 0xFFFF, product_ls >> 16, product_ls & 0xFFFF)
    if file_version != version + (0,) or product_version != version + (0,):
        fail(f"version resource {file_version} / {product_version}, want {version + (0,)}")
    text = ".".join(str(n) for n in version)
    # A string entry: its key, a terminator, padding to four bytes, then its value.
    key = data.find("FileVersion\0".encode("utf-16-le"))
    if key < 0 or (text + "\0").encode("utf-16-le") not in data[key + 24 : key + 28 + 2 * len(text) + 2]:
        fail(f"the version resource's FileVersion text is not {text}")

    # The texts Explorer and a crash report show beside the version.
    for name, value in STRING_VALUES.items():
        key = data.find((name + "\0").encode("utf-16-le"))
        if key < 0 or (value + "\0").encode("utf-16-le") not in data[key : key + 2 * len(name) + 8 + 2 * len(value) + 2]:
            fail(f"the version resource's {name} is not '{value}'")

    headers = run(READOBJ, "--file-headers", dll)
    image = tuple(int(n) for n in re.findall(r"(?:Major|Minor)ImageVersion: (\d+)", headers))
    if image != version[:2]:
        fail(f"image version {image}, want {version[:2]}")
    return f"file and product version {'.'.join(map(str, file_version))}, image version {image[0]}.{image[1]}"


def check_debug(dll, pdb):
    want = os.path.basename(pdb)
    text = run(READOBJ, "--coff-debug-directory", dll)
    name = re.search(r"PDBFileName: (\S+)", text)
    guid = re.search(r"PDBGUID: \(([0-9A-F ]+)\)", text)
    age = re.search(r"PDBAge: (\d+)", text)
    if "Type: CodeView" not in text or not name or not guid or not age:
        fail("no CodeView entry in the debug directory")
        return "none"
    if name.group(1) != want:
        fail(f"the debug directory of {os.path.basename(dll)} names {name.group(1)}, want {want} alone")
    raw = bytes.fromhex(guid.group(1).replace(" ", ""))
    first, second, third = struct.unpack_from("<IHH", raw)
    in_dll = f"{first:08X}-{second:04X}-{third:04X}-{raw[8:10].hex().upper()}-{raw[10:].hex().upper()}"
    summary = run(PDBUTIL, "dump", "-summary", pdb)
    in_pdb = re.search(r"GUID: \{([0-9A-F-]+)\}", summary)
    pdb_age = re.search(r"Age: (\d+)", summary)
    if not in_pdb or in_pdb.group(1) != in_dll or not pdb_age or pdb_age.group(1) != age.group(1):
        fail(f"{want} is not {os.path.basename(dll)}'s: {in_pdb.group(1) if in_pdb else '?'} against {in_dll}")
    return f"CodeView, {name.group(1)}, GUID {{{in_dll}}}, age {age.group(1)}"


def check_import_library(lib, dll):
    text = run(READOBJ, lib)
    members = re.findall(r"File: (\S+)\nFormat: COFF-import-file\n(?:.*\n)*?Symbol: __imp_(\S+)", text)
    dlls = {member for member, _ in members}
    symbols = {symbol for _, symbol in members}
    exports = set(re.findall(r"Name: (\S+)", run(READOBJ, "--coff-exports", dll)))
    if dlls != {"fly_spritetrail.dll"}:
        fail(f"the import library names {sorted(dlls)}, want fly_spritetrail.dll")
    # The import symbols carry the C names' leading underscore; the C++ names none.
    plain = {s[1:] if s.startswith("_") and not s.startswith("_?") else s for s in symbols}
    if "CreateObjClass" not in plain:
        fail("the import library has no CreateObjClass")
    if plain != exports:
        fail(f"the import library and the exports differ: {sorted(plain ^ exports)[:6]}")
    return f"{len(members)} imports of fly_spritetrail.dll, as many as it exports ({len(exports)})"


def main():
    prefix, source = sys.argv[1], sys.argv[2]
    version = project_version(source)
    headers = check_files(prefix, source)
    dll = os.path.join(prefix, "bin/fly_spritetrail.dll")
    if not os.path.isfile(dll):
        return 1
    print(f"check_package: {headers} headers; version resource: {check_version(dll, version)}")
    print(f"check_package: debug directory: {check_debug(dll, os.path.join(prefix, 'bin/fly_spritetrail.pdb'))}")
    # The engine DLLs' PDBs, which the samples and a debugger load beside them.
    for engine in ENGINE_DLLS:
        found = check_debug(os.path.join(prefix, f"bin/{engine}.dll"), os.path.join(prefix, f"bin/{engine}.pdb"))
        print(f"check_package: {engine}.dll: {found}")
    print(f"check_package: import library: {check_import_library(os.path.join(prefix, 'lib/fly_spritetrail.lib'), dll)}")
    if failures:
        print(f"check_package: {len(failures)} mismatches")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
