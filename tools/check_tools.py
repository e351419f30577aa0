#!/usr/bin/env python3
"""Checks what kelvasto-catalog and kelvasto-export answer to scripts: exit statuses, messages on
standard error, and exports that reach beyond the classic path limits.

check_tools.py [--bin DIR] [--wine]

Builds its documents itself in a temporary folder and runs the tools on them:
  - exit status 0 when everything asked for was done, 1 when an image could not be written or a
    path given does not exist (standard error names it and gives the counts), 2 on a usage error;
  - a folder of tar documents (streams that begin with the ZIP signature) lists its rows;
  - a document whose path is longer than 260 characters exported into a folder whose path is 300
    characters long, with entries named with 255 characters and device names (COM1 with a
    superscript one, CONIN$): every image written, bytes equal, names unique, nothing outside the
    target.

--bin DIR is the folder of the tools (default: build/native/bin of this checkout). With --wine the
Windows tools DIR/kelvasto-*.exe run through tools/wine-run.sh and get Windows paths (Z:\\...).
Exits with 1 when a check fails. Only the Python standard library is used.
"""

import argparse
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

SCRIPT_DIR = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(SCRIPT_DIR)


class Tools:
    def __init__(self, bin_dir, wine):
        self.bin_dir = bin_dir
        self.wine = wine

    def path_arg(self, path):
        path = os.path.abspath(path)
        return "Z:" + path.replace("/", "\\") if self.wine else path

    def run(self, name, args):
        """(exit status, standard output, standard error) of one tool run."""
        command = [os.path.join(self.bin_dir, name + (".exe" if self.wine else ""))] + args
        if self.wine:
            command = [os.path.join(SCRIPT_DIR, "wine-run.sh")] + command
        # Output goes through files, not pipes: a Wine server started by this run inherits the
        # handles and would hold a pipe open after the program has ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            status = subprocess.run(command, stdout=out, stderr=err, stdin=subprocess.DEVNULL, timeout=600).returncode
            out.seek(0)
            err.seek(0)
            decode = lambda f: f.read().decode("utf-8", "replace").replace("\r\n", "\n")
            return status, decode(out), decode(err)


failures = []


def check(condition, what, detail=""):
    if not condition:
        failures.append(what)
        print("FAIL: %s%s" % (what, ("\n  " + detail.replace("\n", "\n  ")) if detail else ""))


def write_docx(path, entries):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w") as z:
        for name, data in entries:
            z.writestr(name, data)


def write_signature_tar(path, name, data):
    """A tar stream whose first entry's name begins with the ZIP signature, so the scan takes it."""
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        info = tarfile.TarInfo("PK\x03\x04" + name)
        info.size = len(data)
        tar.addfile(info, io.BytesIO(data))
    with open(path, "wb") as f:
        f.write(buffer.getvalue())


def files_below(folder):
    found = []
    for root, _, names in os.walk(folder):
        found += [os.path.relpath(os.path.join(root, n), folder) for n in names]
    return sorted(found)


def check_exit_statuses(tools, scratch):
    doc = os.path.join(scratch, "docs", "a.docx")
    write_docx(doc, [("word/media/image1.png", b"PNG one"), ("word/media/image2.png", b"PNG two")])
    missing = os.path.join(scratch, "docs", "gone.docx")

    status, _, err = tools.run("kelvasto-export", ["--to", tools.path_arg(os.path.join(scratch, "out0")),
                                                   tools.path_arg(doc)])
    check(status == 0 and err == "", "export of everything exits with 0", "status %d, stderr %r" % (status, err))

    status, _, err = tools.run("kelvasto-export", ["--to", tools.path_arg(os.path.join(scratch, "out1")),
                                                   tools.path_arg(doc), tools.path_arg(missing)])
    check(status == 1, "export with a missing path exits with 1", "status %d" % status)
    check(tools.path_arg(missing) in err and "2 of 2 images written, 0 not written; 1 of 2 paths not found" in err,
          "export names the missing path and the counts", err)
    check(sorted(os.listdir(os.path.join(scratch, "out1"))) == ["image1.png", "image2.png"],
          "export with a missing path still writes the rest")

    # A file where the target folder would be: no image can be written, as on a full disk.
    blocker = os.path.join(scratch, "blocker")
    with open(blocker, "wb") as f:
        f.write(b"a file, not a folder")
    status, out, err = tools.run("kelvasto-export", ["--to", tools.path_arg(os.path.join(blocker, "out")),
                                                     tools.path_arg(doc)])
    check(status == 1, "export that cannot write exits with 1", "status %d" % status)
    check("0 of 2 images written, 2 not written; 0 of 1 paths not found" in err, "export gives the counts", err)
    check(out.count("<<Write File Error<<") == 2, "export names every image not written", out)

    status, _, err = tools.run("kelvasto-export", [tools.path_arg(doc)])
    check(status == 2, "export without --to is a usage error", "status %d" % status)

    status, out, err = tools.run("kelvasto-catalog", [tools.path_arg(doc)])
    check(status == 0 and out.count("\n") == 3, "catalog of everything exits with 0", "status %d\n%s" % (status, out))
    status, out, err = tools.run("kelvasto-catalog", [tools.path_arg(doc), tools.path_arg(missing)])
    check(status == 1 and out.count("\n") == 3, "catalog with a missing path exits with 1 and lists the rest",
          "status %d\n%s" % (status, out))
    check(tools.path_arg(missing) in err and "2 rows; 1 of 2 paths not found" in err,
          "catalog names the missing path and the counts", err)
    status, _, _ = tools.run("kelvasto-catalog", ["--bogus", "x", tools.path_arg(doc)])
    check(status == 2, "catalog with an unknown option is a usage error", "status %d" % status)


def check_tar_folder(tools, scratch):
    folder = os.path.join(scratch, "tars")
    os.makedirs(folder)
    for name in ("one.docx", "two.docx"):
        write_signature_tar(os.path.join(folder, name), "image.png", b"tar picture " + name.encode())
    status, out, err = tools.run("kelvasto-catalog", [tools.path_arg(folder)])
    rows = [line for line in out.splitlines() if "\t" in line]
    check(status == 0 and len(rows) == 2, "a folder of tar documents lists one row each",
          "status %d\n%s%s" % (status, out, err))
    target = os.path.join(scratch, "tars-out")
    status, out, err = tools.run("kelvasto-export", ["--to", tools.path_arg(target), tools.path_arg(folder)])
    check(status == 0 and len(os.listdir(target)) == 2, "a folder of tar documents exports every image",
          "status %d\n%s%s" % (status, out, err))


def long_folder(base, length):
    """A folder below base whose absolute path is `length` characters long (components of 100)."""
    path = os.path.abspath(base)
    while len(path) < length:
        remaining = length - len(path)  # a separator and at least one character each
        take = min(100, remaining - 1)
        if remaining - (take + 1) == 1:
            take -= 1
        path = os.path.join(path, "f" * take)
    return path


def check_long_paths(tools, scratch):
    # Windows paths are Z: + the Linux path, so both lengths are counted the way the tool sees them.
    extra = len("Z:") if tools.wine else 0
    documents = long_folder(os.path.join(scratch, "d"), 280 - extra)
    document = os.path.join(documents, "deck.docx")
    entries = [
        ("word/media/" + "n" * 251 + ".png", b"255 characters"),
        ("word/media/" + "n" * 250 + "2.png", b"also 255 characters"),
        ("word/media/COM\u00b9.png", b"device one"),
        ("word/media/CONIN$.png", b"console"),
        ("word/media/LPT\u00b3 .gif", b"device three"),
    ]
    write_docx(document, entries)
    target = long_folder(os.path.join(scratch, "t"), 300 - extra)
    check(len(tools.path_arg(document)) > 260 and len(tools.path_arg(target)) == 300, "long paths are long",
          "%d %d" % (len(tools.path_arg(document)), len(tools.path_arg(target))))
    status, out, err = tools.run("kelvasto-export", ["--to", tools.path_arg(target), tools.path_arg(document)])
    check(status == 0 and "Warning" not in out, "export over long paths writes everything",
          "status %d\n%s%s" % (status, out, err))
    written = files_below(target) if os.path.isdir(target) else []
    check(len(written) == len(entries) and len(set(n.lower() for n in written)) == len(entries),
          "one file per entry, names unique", "\n".join(written))
    check(all(os.sep not in n for n in written), "nothing below the target folder's own level", "\n".join(written))
    contents = sorted(open(os.path.join(target, n), "rb").read() for n in written)
    check(contents == sorted(data for _, data in entries), "bytes equal")
    check(set(written) >= {"_com\u00b9.png", "_conin$.png", "_lpt\u00b3 .gif"}, "device names made safe",
          "\n".join(written))
    outside = [p for p in files_below(scratch) if not p.startswith(("d" + os.sep, "t" + os.sep, "docs", "out",
                                                                     "blocker", "tars"))]
    check(outside == [], "nothing written outside the target", "\n".join(outside))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default=os.path.join(REPO, "build", "native", "bin"))
    parser.add_argument("--wine", action="store_true")
    args = parser.parse_args()
    tools = Tools(args.bin, args.wine)
    scratch = tempfile.mkdtemp(prefix="kelvasto-tools-")
    try:
        check_exit_statuses(tools, scratch)
        check_tar_folder(tools, scratch)
        check_long_paths(tools, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all tool checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
