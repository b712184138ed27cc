#!/usr/bin/env python3
"""Checks the pages (README.md, tests/README.md, docs/ and its notes) against the repository.

    tools/checkdocs.py references   # every link, anchor, file path and test or function name exists
    tools/checkdocs.py figures      # each of the benchmark's measured figures stands in one place
    tools/checkdocs.py packages     # docs/building.md's tables and tools/packages.sh's lists agree

Prints each fault as PAGE:LINE: what, and ends with status 1 when there is one.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCES = ("src", "rig", "tests", "bench", "fuzz", "tools", "cmake", "web")


def tracked():
    """The repository's files, relative to its root: git's list where there is one, else a walk."""
    try:
        out = subprocess.run(["git", "-C", ROOT, "ls-files"], capture_output=True, text=True, check=True)
        files = [f for f in out.stdout.splitlines() if os.path.exists(os.path.join(ROOT, f))]
        if files:
            return files
    except (OSError, subprocess.CalledProcessError):
        pass
    files = []
    for top, dirs, names in os.walk(ROOT):
        dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
        files += [os.path.relpath(os.path.join(top, n), ROOT) for n in names]
    return files


FILES = tracked()
FOLDERS = {os.path.dirname(f) for f in FILES}
FOLDERS |= {p for f in FOLDERS for p in [f[:i] for i in range(len(f)) if f[i] == "/"]}
TOPS = {f.split("/")[0] for f in FILES}


def pages():
    return sorted(f for f in FILES if f.endswith(".md") and (f in ("README.md", "tests/README.md")
                                                            or f.startswith("docs/")))


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return f.read()


def prose(text):
    """The page's lines outside code blocks (fenced or indented by four), with their numbers."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if line.startswith("```"):
            fenced = not fenced
            continue
        if not fenced and not line.startswith("    "):
            yield number, line


def slug(heading):
    """The anchor GitHub gives a heading."""
    text = re.sub(r"[`*_]|\[([^\]]*)\]\([^)]*\)", r"\1", heading.strip().lower())
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def anchors(page):
    return {slug(line.lstrip("#")) for _, line in prose(read(page)) if re.match(r"#{1,6} ", line)}


def exists(path):
    return path in FILES or path.rstrip("/") in FOLDERS


# ---- references

def sourcetext():
    text = {}
    for f in FILES:
        if (f.split("/")[0] in SOURCES and not f.endswith(".md")) or f in (
                "CMakeLists.txt", "test.sh", "run.sh", "web.sh", "windows.sh"):
            try:
                text[f] = read(f)
            except UnicodeDecodeError:
                pass
    return text


def testnames(text):
    """Every test: Suite.Test and Prefix/Suite.Test from the GoogleTest sources (CTest adds the library's
    prefix and the setup's suffix), and the names CMake gives its own tests (`…` for a loop's variable,
    LIBRARY: for the library's prefix)."""
    names = set()
    for f, t in text.items():
        if not (f.startswith("tests/") and f.endswith(".cpp")):
            continue
        cases = re.findall(r"^TEST(?:_[FP])?\(\s*(\w+),\s*(\w+)\)", t, re.M)
        names |= {f"{s}.{c}" for s, c in cases}
        for prefix, suite in re.findall(r"INSTANTIATE_TEST_SUITE_P\(\s*(\w*),\s*(\w+)", t):
            names |= {f"{prefix}/{s}.{c}" if prefix else f"{s}.{c}" for s, c in cases if s == suite}
            names.add(f"{prefix}/{suite}" if prefix else suite)
    for f, t in text.items():
        if f.endswith("CMakeLists.txt"):
            for name in re.findall(r"add_test\(NAME\s+(\S+)", t):
                name = re.sub(r"\$\{library\}:", "LIBRARY:", name)
                names.add(re.sub(r"\$\{[^}]*\}", "…", name))
    return names


LIBRARIES = ("LIBRARY:", "sdl12-compat:", "sdl-1.2.15:", "wine:", "web:", "install:", "docs:", "arm64:")
SETUPS = ("bare", "openbox", "weston", "sway", "kwin", "mutter", "chromium", "firefox")


def unprefixed(name):
    """The name without its prefixes: an arm64 window test has the machine's and the library's."""
    while name.startswith(LIBRARIES):
        name = name[len(next(p for p in LIBRARIES if name.startswith(p))):]
    return name


def testpattern(token):
    """The regular expression a page's name of a test stands for, or None where the token names no
    test: it carries a library's prefix, a `…`, or has the form Suite.Test."""
    if "Suite.Test" in token or not re.search("[a-z]", token):
        return None  # the form of a name, or a constant's
    prefixed = token.startswith(LIBRARIES)
    name = unprefixed(token)
    name = re.sub(r"/(?:%s|…)$" % "|".join(SETUPS), "", name)
    if not (prefixed or "…" in name or re.fullmatch(r"(\w+/)?[A-Z]\w*\.[A-Z]\w*", name)):
        return None
    if not re.fullmatch(r"[\w/.…:-]+", name):
        return None
    return "".join(".*" if ch == "…" else re.escape(ch) for ch in name)


def functionexists(name, text):
    pattern = re.compile(r"\b%s\s*\(|function\(%s\b" % (name, name))
    if any(pattern.search(t) for t in text.values()):
        return True
    # A library's function (SDL's, Xlib's, the C library's): declared in the installed headers.
    found = subprocess.run(["grep", "-rqsE", r"\b%s\s*\(" % name, "/usr/include"])
    return found.returncode == 0


def checkreferences():
    faults = []
    text = sourcetext()
    tests = testnames(text)
    for page in pages():
        here = os.path.dirname(page)
        for number, line in prose(read(page)):
            where = f"{page}:{number}"
            # Links and pictures: [text](target#anchor), <img src="...">
            targets = re.findall(r"\]\(([^)\s]+)\)", line) + re.findall(r'src="([^"]+)"', line)
            for target in targets:
                if re.match(r"[a-z]+:", target):
                    continue
                path, _, anchor = target.partition("#")
                resolved = os.path.normpath(os.path.join(here, path)) if path else page
                if not exists(resolved):
                    faults.append(f"{where}: no file {target}")
                elif anchor and resolved.endswith(".md") and anchor not in anchors(resolved):
                    faults.append(f"{where}: no heading for #{anchor} in {resolved}")
            for token in re.findall(r"`([^`]+)`", line):
                faults += checktoken(token, line, here, where, text, tests)
    return faults


def repopath(token, here):
    """The repository file or folder a backticked token names, None where it names none of this
    repository's: paths start with one of its top-level names or a folder beside the page, or are a
    bare file name; C sources are another project's (SDL's, Wine's, the X server's), as this one is
    C++."""
    if " " in token or token.startswith((".", "-", "/", "$")) or token.endswith(".c"):
        return None
    if "/" in token:
        first = token.split("/")[0]
        # Build trees too are none of its files.
        return token if first in TOPS or exists(os.path.normpath(os.path.join(here, first))) else None
    if re.fullmatch(r"[\w.+-]+\.(cpp|h|md|sh|py|cmake|ini|png|gif|html|in|xml)", token) or token == "CMakeLists.txt":
        return token
    return None


def checktoken(token, line, here, where, text, tests):
    faults = []
    path = repopath(token, here)
    if path is not None:
        if "/" in path:
            # A program is named by its source's name.
            if not any(exists(p) or exists(p + ".cpp") for p in (path, os.path.normpath(os.path.join(here, path)))):
                faults.append(f"{where}: no file {token}")
        elif not any(os.path.basename(f) == path for f in FILES) and not (
                path.endswith(".h") and subprocess.run(["find", "/usr/include", "-name", path, "-print", "-quit"],
                                                       capture_output=True, text=True).stdout):
            faults.append(f"{where}: no file named {token}")
        return faults
    function = re.fullmatch(r"([A-Za-z_]\w*)\(\)", token)
    if function:
        if not functionexists(function.group(1), text):
            faults.append(f"{where}: no function {token}")
        # "`name()` in `src/file.cpp`": the name stands in that file.
        placed = re.search(re.escape(f"`{token}`") + r" in `([\w./-]+)`", line)
        if placed and placed.group(1) in text and function.group(1) not in text[placed.group(1)]:
            faults.append(f"{where}: {token} is not in {placed.group(1)}")
        return faults
    pattern = testpattern(token)
    # A name may leave out the instantiation's prefix, or the suite too.
    # A GoogleTest name may leave out the instantiation's prefix, or the suite too; CMake's are whole.
    if pattern is not None and not any(re.fullmatch(r"(\w*/)?(\w+\.)?" + pattern, t) for t in tests) and not any(
            re.fullmatch(re.escape(t).replace("…", ".*"), token) for t in tests):
        faults.append(f"{where}: no test {token}")
    return faults


# ---- figures

FIGURE = re.compile(r"(?<![\w.])(\d+\.\d+)(?![\d.]*\d)")


def resultfigures():
    """The figures with a decimal point in the tables of docs/benchmark.md's results, with three
    digits or more (fewer collide with versions and constants), each with the line it stands on."""
    figures = {}
    inresults = False
    for number, line in enumerate(read("docs/benchmark.md").splitlines(), 1):
        if line.startswith("## "):
            inresults = line.strip() == "## Results"
        if inresults and line.startswith("|"):
            for figure in FIGURE.findall(line):
                if len(figure.replace(".", "").lstrip("0")) >= 3:
                    figures.setdefault(figure, number)
    return figures


def checkfigures():
    faults = []
    figures = resultfigures()
    others = [p for p in pages() if not p.startswith("docs/notes/")]
    others += [f for f in FILES if f.split("/")[0] in SOURCES and f.endswith((".cpp", ".h", ".py", ".sh"))]
    for f in others:
        for number, line in enumerate(read(f).splitlines(), 1):
            if f == "docs/benchmark.md" and line.startswith("|"):
                continue
            if not f.endswith(".md"):
                # In the sources only their comments: a figure in code is a constant, not a measure.
                comment = re.search(r"//|#" if f.endswith((".py", ".sh")) else r"//", line)
                line = line[comment.end():] if comment else ""
            for figure in FIGURE.findall(line):
                if figure in figures:
                    faults.append(f"{f}:{number}: {figure} stands in docs/benchmark.md:{figures[figure]} too")
    return faults


# ---- packages

def packagelists():
    script = ". tools/packages.sh; for n in $(compgen -A variable | grep '_packages$'); do " \
             "eval echo \"$n \\${$n[*]}\"; done"
    out = subprocess.run(["bash", "-c", script], cwd=ROOT, capture_output=True, text=True, check=True)
    return {line.split()[0]: line.split()[1:] for line in out.stdout.splitlines()}


def checkpackages():
    faults = []
    lists = packagelists()
    tables = {}
    current = None
    started = False
    for number, line in enumerate(read("docs/building.md").splitlines(), 1):
        named = re.match(r"\*\*[^*]+\*\* \(`(\w+_packages)`", line)
        if named:
            current = named.group(1)
            tables[current] = []
            started = False
            continue
        started = started or line.startswith("|")
        row = re.match(r"\| `([^`]+)` \|(.*)\|\s*$", line)
        if row and current:
            if not row.group(2).strip():
                faults.append(f"docs/building.md:{number}: {row.group(1)} is not said to be anything")
            tables[current].append(row.group(1))
        elif started and not line.startswith("|"):
            current = None
    for name, packages in lists.items():
        if name not in tables:
            faults.append(f"docs/building.md: no table for tools/packages.sh's {name}")
            continue
        for p in packages:
            if p not in tables[name]:
                faults.append(f"docs/building.md: {name}'s table lacks {p}")
        for p in tables[name]:
            if p not in packages:
                faults.append(f"docs/building.md: {name}'s table has {p}, which tools/packages.sh's list lacks")
        if len(set(tables[name])) != len(tables[name]):
            faults.append(f"docs/building.md: {name}'s table names a package twice")
    for name in tables:
        if name not in lists:
            faults.append(f"docs/building.md: a table for {name}, which tools/packages.sh does not have")
    return faults


def main():
    checks = {"references": checkreferences, "figures": checkfigures, "packages": checkpackages}
    if len(sys.argv) != 2 or sys.argv[1] not in checks:
        sys.exit(__doc__)
    faults = checks[sys.argv[1]]()
    for fault in faults:
        print(fault)
    print(f"{sys.argv[1]}: {len(faults)} fault{'s' if len(faults) != 1 else ''}")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
