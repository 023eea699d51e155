#!/usr/bin/env python3
"""Checks what the Windows downloads say about themselves, without Wine:
filmbase.exe's version resource (as Explorer's Details and Task Manager show
it) and manifest, the installer's version resource, and the licence files in
the zip. The expected version and copyright are the build's own (from
debian/changelog and LICENSE, in its CMakeCache.txt).

Usage: scripts/windows-package-check.py BUILD_DIR ZIP SETUP_EXE
"""
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def resource(exe, kind):
    """The raw bytes of the first resource of a type (16 version, 24 manifest)."""
    run = subprocess.run(["wrestool", "-x", "--raw", f"--type={kind}", exe], capture_output=True)
    return run.stdout


def version_info(data):
    """The fixed version numbers and the strings of a VS_VERSIONINFO."""
    strings, fixed = {}, None

    def node(at):
        nonlocal fixed
        length, value_length, kind = struct.unpack_from("<HHH", data, at)
        end, at = at + length, at + 6
        key = ""
        while True:
            (char,) = struct.unpack_from("<H", data, at)
            at += 2
            if char == 0:
                break
            key += chr(char)
        at = (at + 3) & ~3
        if key == "VS_VERSION_INFO" and value_length:
            fixed = struct.unpack_from("<13I", data, at)
        elif kind == 1 and value_length:
            strings[key] = data[at:at + 2 * value_length].decode("utf-16-le").rstrip("\0")
        at = (at + (2 * value_length if kind == 1 else value_length) + 3) & ~3
        if key in ("VS_VERSION_INFO", "StringFileInfo") or (len(key) == 8 and key.isalnum()):
            while at < end:
                at = (node(at) + 3) & ~3
        return end

    if data:
        node(0)
    return fixed, strings


def main(build, zip_path, setup):
    cache = {}
    with open(f"{build}/CMakeCache.txt", encoding="utf-8") as f:
        for line in f:
            name, _, value = line.rstrip("\n").partition("=")
            cache[name.split(":")[0]] = value
    version = cache["CMAKE_PROJECT_VERSION"]
    copyright_ = cache["FILMBASE_COPYRIGHT"]
    company = cache["FILMBASE_COMPANY"]
    numbers = [int(n) for n in version.split(".")] + [0]
    # The program as shipped (stripped), beside the zip.
    exe = f"{zip_path[:-len('.zip')]}/filmbase.exe"

    fixed, strings = version_info(resource(exe, 16))
    check(fixed is not None and fixed[0] == 0xFEEF04BD, "filmbase.exe: no version resource")
    if fixed:
        got = [fixed[2] >> 16, fixed[2] & 0xFFFF, fixed[3] >> 16, fixed[3] & 0xFFFF]
        check(got == numbers, f"filmbase.exe: FILEVERSION {got}, not {numbers}")
        got = [fixed[4] >> 16, fixed[4] & 0xFFFF, fixed[5] >> 16, fixed[5] & 0xFFFF]
        check(got == numbers, f"filmbase.exe: PRODUCTVERSION {got}, not {numbers}")
    want = {
        "FileDescription": "База фильмов",
        "ProductName": "База фильмов",
        "CompanyName": company,
        "FileVersion": version,
        "ProductVersion": version,
        "LegalCopyright": copyright_,
        "OriginalFilename": "filmbase.exe",
    }
    for key, value in want.items():
        check(strings.get(key) == value, f"filmbase.exe: {key} is {strings.get(key)!r}, not {value!r}")
    check("MIT" in copyright_ and "GPL" not in copyright_, f"the copyright {copyright_!r} is not MIT's")

    manifest = resource(exe, 24)
    check(bool(manifest), "filmbase.exe: no manifest")
    if manifest:
        root = ET.fromstring(manifest)

        def text(tag):
            found = [e.text for e in root.iter() if e.tag.endswith("}" + tag)]
            return found[0] if found else None

        check(text("longPathAware") == "true", "manifest: not longPathAware")
        check(text("dpiAwareness") == "PerMonitorV2", "manifest: not per-monitor-v2 DPI aware")
        oses = [e.get("Id") for e in root.iter() if e.tag.endswith("}supportedOS")]
        check("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" in oses, f"manifest: Windows 10/11 not among {oses}")
        level = [e.get("level") for e in root.iter() if e.tag.endswith("}requestedExecutionLevel")]
        check(level == ["asInvoker"], f"manifest: execution level {level}")
        controls = [e for e in root.iter() if e.tag.endswith("}assemblyIdentity")
                    and e.get("name") == "Microsoft.Windows.Common-Controls"]
        check(len(controls) == 1 and controls[0].get("version") == "6.0.0.0",
              "manifest: no dependency on Common Controls 6")

    _, setup_strings = version_info(resource(setup, 16))
    for key, value in (("LegalCopyright", copyright_), ("CompanyName", company), ("ProductVersion", version)):
        check(setup_strings.get(key) == value, f"installer: {key} is {setup_strings.get(key)!r}, not {value!r}")

    with zipfile.ZipFile(zip_path) as z:
        top = z.namelist()[0].split("/")[0]
        files = {n[len(top) + 1:]: n for n in z.namelist()}

        def read(name):
            return z.read(files[name]).decode("utf-8") if name in files else ""

        with open(f"{build}/CMakeCache.txt", encoding="utf-8") as f:
            source = next(l.split("=", 1)[1].strip() for l in f if l.startswith("CMAKE_HOME_DIRECTORY"))
        with open(f"{source}/LICENSE", encoding="utf-8") as f:
            licence = f.read()
        check(read("LICENSE.txt").replace("\r\n", "\n") == licence, "zip: LICENSE.txt is not LICENSE")
        check("\r\n" in read("LICENSE.txt"), "zip: LICENSE.txt has no Windows line ends")
        check(read("licenses/LGPL-3.txt").split()[:5] == ["GNU", "LESSER", "GENERAL", "PUBLIC", "LICENSE"],
              "zip: no licenses/LGPL-3.txt")
        check(read("licenses/GPL-3.txt").split()[:4] == ["GNU", "GENERAL", "PUBLIC", "LICENSE"],
              "zip: no licenses/GPL-3.txt")
        qt = read("licenses/Qt.txt")
        check("source package qt6-base " in qt and "-DFEATURE_printsupport=ON" in qt
              and "Upstream-Name: qtbase-everywhere-src" in qt, "zip: licenses/Qt.txt lacks the build or the notices")
        runtime = read("licenses/MinGW-runtime.txt")
        check("GCC RUNTIME LIBRARY EXCEPTION" in runtime and "winpthreads" in runtime,
              "zip: licenses/MinGW-runtime.txt lacks the runtime exception or winpthreads")
        for dll in ("libgcc_s_seh-1.dll", "libstdc++-6.dll", "libwinpthread-1.dll"):
            check(dll not in files or dll in runtime, f"zip: {dll} shipped, not named in MinGW-runtime.txt")
        for name, text in (("Qt.txt", qt), ("MinGW-runtime.txt", runtime)):
            check(not re.search(r"@[A-Z_]+@", text), f"zip: licenses/{name} has a placeholder left")

    for failure in failures:
        print("windows-package-check:", failure, file=sys.stderr)
    if failures:
        return 1
    print(f"windows-package-check: filmbase.exe {version} ({strings.get('ProductName')}), "
          f"manifest, installer's copyright and the zip's licences as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
