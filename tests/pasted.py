#!/usr/bin/python3
"""Runs every block a user pastes from the READMEs, as printed, where a
newcomer stands: in a minimal Debian root (.ci/steps/newcomer makes it),
as its ordinary user, in the folder the README names, on the files it
names, VERSION read as the project's version (the demo's build gives it):

    tests/pasted.py --root ROOT --user NAME
    tests/pasted.py --list

Every shell, console and JavaScript block of the files in PLAN must be in
PLAN, and every entry of PLAN must find its block, so that a block added
to a README is run or this fails; a block that a newcomer's root cannot
run (another system's, a browser's) is in PLAN with the reason. A block
of the user's home (`~`) runs there. A block runs as a shell script with
`-e`, its standard input answering every question with `y` as a user
would; a console block's `$` lines are run and their output compared with
the lines shown under them (`...` stands for any lines); a JavaScript
block is written into the file its first line names and run by node.

The root is the machine's, so the blocks run in order: the apt line, the
two commands of "Try it", the release with what it needs, then its
packages, as a user would go on.
"""

import argparse
import os
import re
import shlex
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NS = "{http://commonmark.org/xml/1.0}"
CLONE = "trimshift"  # the clone, in the user's home
TGZ_DIR = CLONE + "/trimshift-VERSION-linux-x86_64"


class Step:
    """One block: where it is, where it runs and what it must give.

    file, first: the README and the block's first line, as printed.
    where: the folder it runs in, from the user's home.
    never: why a newcomer's root does not run it, for a block it cannot.
    before: what the user did there first, as the README says (a shell
        script run as the user, not a block).
    then: what must hold afterwards, where the README says it (a shell
        script run as the user, in a new login, that fails where not).
    shows: a pattern of the lines of its output worth showing in the log.
    prints: what its standard output must be, where the README says.
    """

    def __init__(self, file, first, where=None, before="", prints=None, inline=False, args=None, never=None,
                 then="", shows=None):
        self.file, self.first, self.where, self.before, self.prints = file, first, where, before, prints
        self.never, self.then, self.shows = never, then, shows
        self.inline = inline  # a command in the text, not a block of its own
        self.args = args  # what IN OUT dx dy dz are, for a command that names them so


PLAN = [
    # A newcomer's first steps, in the README's order.
    Step("README.md", "sudo apt-get install --no-install-recommends cmake make g++", CLONE),
    Step("README.md", "cmake --workflow --preset demo", CLONE),
    # The release, with what the developers' page says it needs.
    Step("doc/developers.md", "sudo dpkg --add-architecture arm64", CLONE),
    Step("README.md", "cmake --workflow --preset release", CLONE, shows=r"release: .* packages tried on the sample.*"),
    # The packages for this machine, as the README gives them.
    Step("README.md", "sudo apt install ./dist/trimshift_VERSION_amd64.deb", CLONE),
    Step("packaging/readme/debian.md", "trimshift /usr/share/doc/trimshift/sample/model.3do", "try-deb",
         before="mkdir -p ~/try-deb"),
    Step("README.md", "$ trimshift sample/model.3do model-shifted.3do 10 -2.5 0.125", CLONE),
    Step("README.md", "trimshift sample/model.3do /dev/null 0 0 0", CLONE),
    Step("README.md", "tar -xzf dist/trimshift-VERSION-linux-x86_64.tar.gz", CLONE),
    Step("packaging/readme/linux.md", "bin/trimshift share/doc/trimshift/sample/model.3do", TGZ_DIR),
    # Node, Debian's own, and the npm package: the command, then the library
    # in a project of the user's own, as each README has it.
    Step("README.md", "sudo apt-get install --no-install-recommends nodejs npm", CLONE),
    Step("README.md", "npm install ./trimshift-VERSION.tgz", "project",
         before="mkdir -p ~/project && cp ~/trimshift/dist/trimshift-VERSION.tgz ~/project/"),
    Step("README.md", "// shift.js", "project", prints="complete\n"),
    # npm links the manual where man looks for the prefix's commands.
    Step("README.md", "npm install -g --prefix ~/.local ./dist/trimshift-VERSION.tgz", CLONE, inline=True,
         then='test "$(readlink -f "$(man -w trimshift)")" = '
              '"$(readlink -f ~/.local/lib/node_modules/trimshift/man/trimshift.1)"'),
    Step("README.md", "npx --yes ./dist/trimshift-VERSION.tgz IN OUT dx dy dz", CLONE, inline=True,
         args="sample/model.3do npx.3do 10 -2.5 0.125"),
    Step("doc/node.md", "sudo npm install -g ./trimshift-VERSION.tgz", CLONE + "/dist"),
    Step("doc/node.md", "npx --yes ./trimshift-VERSION.tgz IN OUT dx dy dz", CLONE + "/dist", inline=True,
         args="../sample/model.3do npx.3do 10 -2.5 0.125"),
    Step("doc/node.md", "npm install ./trimshift-VERSION.tgz", "node-project",
         before="mkdir -p ~/node-project && cp ~/trimshift/dist/trimshift-VERSION.tgz ~/node-project/"),
    Step("doc/node.md", "// shift.js", "node-project", prints="complete\n"),
    Step("doc/node.md", "// shift.mjs", "node-project", prints="complete\n"),
    # The plain CMake route last: it installs over npm's command.
    Step("README.md", "cmake -S . -B b -DCMAKE_BUILD_TYPE=Release -DTRIMSHIFT_TESTS=OFF", CLONE),
    Step("README.md", "type -a trimshift", CLONE,
         prints="trimshift is /home/USER/.local/bin/trimshift\ntrimshift is /usr/local/bin/trimshift\n"
                "trimshift is /usr/bin/trimshift\ntrimshift is /bin/trimshift\n"),
    # The developers' page's other blocks.
    Step("doc/developers.md", "brew install cmake googletest", never="for macOS and FreeBSD"),
    Step("doc/developers.md", "LANG=C.UTF-8 WINEDEBUG=-all wine build-windows/trimshift.exe",
         never="wine and the Windows build: CI's windows step runs the exe so"),
    Step("doc/developers.md", "sudo apt-get install emscripten esbuild node-acorn", never="three browsers: CI's web step"),
    Step("doc/developers.md", "cmake --preset web && cmake --build build-web --target node_package",
         never="the Node package's tests: run below against the package as npm installed it"),
    Step("doc/developers.md", "sudo apt-get install lintian dpkg unzip qemu-user",
         never="wine and lintian: CI's packages step; the release tries every package it makes"),
]
FILES = sorted({step.file for step in PLAN})
KINDS = {"sh", "console", "js"}  # blocks to run; a block of no kind is a synopsis


def parsed(path):
    xml = subprocess.run(["cmark", "--to", "xml", os.path.join(TOP, path)], check=True,
                         capture_output=True).stdout
    return ET.fromstring(xml)


def blocks(path):
    """The fenced blocks of a Markdown file as cmark reads it: (kind, text)."""
    for node in parsed(path).iter(NS + "code_block"):
        yield (node.get("info") or "").split(" ")[0], node.text or ""


def inline(path, first):
    """The commands in the text of a Markdown file that begin with `first`."""
    return [node.text for node in parsed(path).iter(NS + "code") if node.text.startswith(first)]


def matched():
    """Each step with its block, or the faults: a block not in PLAN, a step
    without its block."""
    faults, found = [], {}
    for path in FILES:
        for kind, text in blocks(path):
            if kind not in KINDS:
                if kind or not re.fullmatch(r"trimshift [^\n]*\n", text):
                    faults.append("%s: a block of kind %r that is no synopsis: %s" % (path, kind, text[:60]))
                continue
            first = text.split("\n", 1)[0]
            steps = [s for s in PLAN if s.file == path and first.startswith(s.first)]
            if len(steps) != 1:
                faults.append("%s: the block %r is in PLAN %d times" % (path, first, len(steps)))
                continue
            if steps[0] in found:
                faults.append("%s: two blocks begin %r" % (path, steps[0].first))
            found[steps[0]] = (kind, text)
    for step in PLAN:
        if step.inline:
            commands = inline(step.file, step.first)
            if len(commands) == 1:
                found[step] = ("sh", commands[0] + "\n")
            else:
                faults.append("%s: the command %r is in its text %d times" % (step.file, step.first, len(commands)))
        elif step not in found:
            faults.append("%s: no block begins %r" % (step.file, step.first))
    return found, faults


class Root:
    """The minimal root, and its user."""

    def __init__(self, root, user):
        self.root, self.user = root, user

    def home(self, where=""):
        return os.path.join("/home", self.user, where)

    def version(self):
        """The project's version, as the demo's build found it."""
        cache = os.path.join(self.root, self.home(CLONE).lstrip("/"), "build-demo", "CMakeCache.txt")
        with open(cache) as f:
            return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", f.read(), re.M).group(1)

    def as_user(self, script, where="", stdin=None):
        """Runs a shell script as the user, in a login shell, in the folder
        `where` of the home: (status, stdout, stderr)."""
        path = os.path.join(self.root, "tmp", "pasted.sh")
        with open(path, "w") as f:
            f.write(script)
        os.chmod(path, 0o644)
        command = "cd %s && bash -e -o pipefail /tmp/pasted.sh" % shlex.quote(self.home(where))
        r = subprocess.run(["chroot", self.root, "su", "-", self.user, "-c", command], input=stdin,
                           capture_output=True)
        return r.returncode, r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace")

    def fill(self, text):
        if "VERSION" in text:
            text = text.replace("VERSION", self.version())
        return text.replace("/home/USER/", self.home())


def console_lines(text):
    """A console block's commands, each with the lines shown under it."""
    runs = []
    for line in text.rstrip("\n").split("\n"):
        if line.startswith("$ "):
            runs.append((line[2:], []))
        else:
            runs[-1][1].append(line)
    return runs


def shows(shown, printed):
    """Whether the printed lines are the shown ones, `...` any lines."""
    pattern = "".join(r"(?:.*\n)*" if line == "..." else re.escape(line) + r"\n" for line in shown)
    return re.fullmatch(pattern, printed) is not None


def run(root, step, kind, text):
    """Runs one step's block; returns what went wrong, or None."""
    where = root.fill(step.where)
    if step.args:
        text = text.replace("IN OUT dx dy dz", step.args)
    if step.before:
        status, out, err = root.as_user(root.fill(step.before))
        if status:
            return "what comes before it failed: %s%s" % (out, err)
    if kind == "console":
        for command, shown in console_lines(text):
            status, out, err = root.as_user(root.fill(command), where)
            if status or err or not shows(shown, out):
                return "$ %s: status %d, stderr %r, stdout:\n%s" % (command, status, err, out)
        return None
    if kind == "js":
        name = re.match(r"// (\S+)", text).group(1)
        with open(os.path.join(root.root, root.home(where).lstrip("/"), name), "w") as f:
            f.write(text)
        status, out, err = root.as_user("node %s\n" % name, where)
    else:
        status, out, err = root.as_user(root.fill(text), where, stdin=b"y\n" * 100)
    if status:
        return "status %d\n%s%s" % (status, out[-3000:], err[-3000:])
    if step.shows:
        for line in re.findall(step.shows, out):
            print("   " + line, flush=True)
    if step.prints is not None and out != root.fill(step.prints):
        return "it printed %r, not %r" % (out, root.fill(step.prints))
    if step.then:
        status, out, err = root.as_user(root.fill(step.then))
        if status:
            return "afterwards, this does not hold: %s (%s%s)" % (step.then, out, err)
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root")
    parser.add_argument("--user")
    parser.add_argument("--list", action="store_true", help="only check that PLAN holds every block")
    args = parser.parse_args()
    found, faults = matched()
    for fault in faults:
        print("pasted: " + fault, file=sys.stderr)
    if faults:
        sys.exit(1)
    if args.list:
        for step in PLAN:
            print("%-28s %-11s %s" % (step.file, step.where or "not run", step.first))
        return
    root = Root(args.root, args.user)
    for step in PLAN:
        kind, text = found[step]
        if step.never:
            print("== %s, not run here (%s): %s" % (step.file, step.never, step.first), flush=True)
            continue
        print("== %s, in ~/%s: %s" % (step.file, step.where, step.first), flush=True)
        began = time.monotonic()
        fault = run(root, step, kind, text)
        if fault:
            print("pasted: %s: the block %r: %s" % (step.file, step.first, fault), file=sys.stderr)
            sys.exit(1)
        print("   %.0f s" % (time.monotonic() - began), flush=True)
    print("pasted: every block of %s runs as printed" % ", ".join(FILES))


if __name__ == "__main__":
    main()
