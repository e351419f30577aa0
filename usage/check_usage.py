#!/usr/bin/env python3
"""Checks where the catalogue says each picture is used, and which pictures it takes as the same.

check_usage.py [--bin DIR] [--wine] [--corpus DIR] [FOLDER]

Runs kelvasto-catalog over FOLDER (default: the corpus's docs/ folder) and compares, row by row:
  - field 8 (the parts that reference the entry) with an independent reading of every document made
    here with Python's zipfile and xml.etree: every "_rels/.rels" and "<folder>/_rels/<part>.rels",
    targets resolved with urllib's URL joining, percent-decoded, compared up to ASCII letter case,
    external targets left out; a document with a relationship part that is damaged, declares a
    document type, is larger than 4 MiB or has more than 100 000 relationships has no usage at all;
  - field 9 (the first row with the same content) with the groups of rows whose entries have equal
    bytes (sha256 of the bytes zipfile reads for the entry's index).
Then runs kelvasto-export --distinct into a temporary folder and checks that every distinct content
was written exactly once, under its first row's name, and that the message row counts the copies
left out.

Exit status 0 when everything agrees, 1 on a mismatch, 2 when a tool cannot be run, 77 without a
corpus (a skipped test for CTest). Only the Python standard library is used.
"""

import argparse
import collections
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse
import xml.etree.ElementTree as ElementTree
import zipfile

EXIT_OK, EXIT_MISMATCH, EXIT_TOOL, EXIT_SKIPPED = 0, 1, 2, 77
SCRIPT_DIR = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(SCRIPT_DIR)
MAX_PART_BYTES = 4 * 1024 * 1024
MAX_RELATIONSHIPS = 100000
BASE = "http://package.invalid/"


def ascii_lower(text):
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in text)


def part_key(name):
    return ascii_lower(urllib.parse.unquote(name.lstrip("/")))


def source_of(rels_name):
    """The source part of a relationship part ("/" for the package's), or None."""
    folder, _, file = rels_name.rpartition("/")
    if not file.lower().endswith(".rels") or ascii_lower(folder.rpartition("/")[2]) != "_rels":
        return None
    part = file[: -len(".rels")]
    parent = folder.rpartition("/")[0]
    if not part:
        return "/" if parent == "" else None
    return (parent + "/" if parent else "") + part


def resolve(source, target):
    """The part name a target points at, or None."""
    if not re.split(r"[?#]", target, maxsplit=1)[0]:
        return None
    base = BASE if source == "/" else BASE + source
    joined = urllib.parse.urlsplit(urllib.parse.urljoin(base, target))
    if joined.scheme + "://" + joined.netloc + "/" != BASE or joined.path.endswith("/"):
        return None
    path = urllib.parse.unquote(joined.path).lstrip("/")
    return path or None


def local_name(tag):
    return tag.rsplit("}", 1)[-1]


def document_usage(path):
    """Part key -> set of source names, or None when the document has no usage to show."""
    try:
        with zipfile.ZipFile(path) as archive:
            references = collections.defaultdict(set)
            found = False
            for info in archive.infolist():
                source = source_of(info.filename)
                if source is None:
                    continue
                found = True
                if info.file_size > MAX_PART_BYTES:
                    return None
                data = archive.read(info)
                if re.search(rb"<!DOCTYPE", data, re.I):
                    return None
                root = ElementTree.fromstring(data)
                relationships = [e for e in root.iter() if local_name(e.tag) == "Relationship"]
                if len(relationships) > MAX_RELATIONSHIPS:
                    return None
                for element in relationships:
                    if element.get("TargetMode") == "External":
                        continue
                    target = resolve(source, element.get("Target", ""))
                    if target is not None:
                        references[part_key(target)].add(source)
            return references if found else None
    except Exception:  # a damaged part or archive: no usage, as the program shows it
        return None


class Tools:
    def __init__(self, bin_dir, wine):
        self.bin_dir, self.wine = bin_dir, wine

    def path_arg(self, path):
        return "Z:" + path.replace("/", "\\") if self.wine else path

    def local_path(self, printed):
        if self.wine:
            return printed[2:].replace("\\", "/") if printed[:2].upper() == "Z:" else printed.replace("\\", "/")
        return printed.replace("\\", "/")

    def run(self, name, args):
        program = os.path.join(self.bin_dir, name + (".exe" if self.wine else ""))
        if not os.path.isfile(program):
            raise FileNotFoundError(program)
        command = [program] + args
        if self.wine:
            command = [os.path.join(REPO, "tools", "wine-run.sh")] + command
        # Files, not pipes: a Wine server started by the run would hold a pipe open.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            status = subprocess.run(command, stdout=out, stderr=err, stdin=subprocess.DEVNULL, timeout=900).returncode
            out.seek(0)
            err.seek(0)
            return status, out.read().decode("utf-8", "replace"), err.read().decode("utf-8", "replace")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default=os.path.join(REPO, "build", "native", "bin"))
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--corpus", default=os.path.join(REPO, "..", "shared", "corpus"))
    parser.add_argument("folder", nargs="?")
    args = parser.parse_args()
    folder = os.path.abspath(args.folder or os.path.join(args.corpus, "docs"))
    if not os.path.isdir(folder):
        print("check_usage.py: no corpus at %s: skipped" % folder)
        return EXIT_SKIPPED
    tools = Tools(args.bin, args.wine)
    mismatches = []

    try:
        status, out, err = tools.run("kelvasto-catalog", ["--", tools.path_arg(folder)])
    except (OSError, subprocess.TimeoutExpired) as error:
        print("check_usage.py: cannot run kelvasto-catalog: %s" % error)
        return EXIT_TOOL
    if status != 0:
        print("check_usage.py: kelvasto-catalog failed (%d): %s" % (status, err.strip()))
        return EXIT_TOOL
    lines = [line for line in out.split("\n") if line]
    lines.pop()  # the status line
    rows = []
    usages = {}
    for line in lines:
        fields = line.split("\t")
        if len(fields) != 9:
            mismatches.append("malformed line %r" % line)
            continue
        row, doc, name, size, index = fields[:5]
        local = tools.local_path(doc)
        if local not in usages:
            usages[local] = document_usage(local)
        usage = usages[local]
        expected = ";".join(sorted(usage.get(part_key(name), ()))) if usage is not None else ""
        if fields[7] != expected:
            mismatches.append("%s (%s): used by %r, expected %r" % (doc, name, fields[7], expected))
        with zipfile.ZipFile(local) as archive:
            info = archive.infolist()[int(index)]
            digest = hashlib.sha256(archive.read(info)).hexdigest() if info.filename == name else None
        if digest is None:
            mismatches.append("%s: entry %s is not %s in zipfile's reading" % (doc, index, name))
        rows.append({"row": int(row), "doc": doc, "name": name, "digest": digest, "same": fields[8]})

    groups = collections.defaultdict(list)
    for row in rows:
        groups[row["digest"]].append(row["row"])
    for row in rows:
        members = groups[row["digest"]]
        expected = str(min(members)) if len(members) > 1 else ""
        if row["same"] != expected:
            mismatches.append("%s (%s): same as %r, expected %r" % (row["doc"], row["name"], row["same"], expected))
    distinct = len(groups)
    print("%d rows, %d documents, %d with relationships, %d distinct contents, %d rows used somewhere" % (
        len(rows), len(usages), sum(1 for u in usages.values() if u is not None), distinct,
        sum(1 for line in lines if line.split("\t")[7:8] != [""])))

    with tempfile.TemporaryDirectory() as target:
        status, out, err = tools.run("kelvasto-export", ["--distinct", "--to", tools.path_arg(target), "--",
                                                         tools.path_arg(folder)])
        if status != 0:
            print("check_usage.py: kelvasto-export failed (%d): %s" % (status, err.strip()))
            return EXIT_TOOL
        written = collections.defaultdict(list)
        for file in os.listdir(target):
            with open(os.path.join(target, file), "rb") as handle:
                written[hashlib.sha256(handle.read()).hexdigest()].append(file)
        if set(written) != set(groups):
            mismatches.append("exported contents differ from the distinct contents: %d written, %d distinct" % (
                len(written), distinct))
        by_row = {row["row"]: row for row in rows}
        for digest, files in written.items():
            if len(files) != 1:
                mismatches.append("content %s written %d times: %s" % (digest[:12], len(files), files))
                continue
            first = by_row.get(min(groups.get(digest, [-1])))
            if first is None:
                continue
            base = first["name"].replace("\\", "/").rsplit("/", 1)[-1].lower()
            stem, dot, ext = base.rpartition(".")
            name_pattern = re.escape(stem) + r"( \(\d+\))?" + re.escape(dot + ext) if dot else re.escape(base)
            if not re.fullmatch(name_pattern, files[0]):
                mismatches.append("content %s written as %s, not under its first row's name %s" % (
                    digest[:12], files[0], base))
        copies = len(rows) - distinct
        if ("%d copies were not written again" % copies) not in out:
            mismatches.append("no message row for %d copies in: %s" % (copies, out.strip()[-300:]))
        print("export once: %d files for %d rows, %d copies not written again" % (
            sum(len(f) for f in written.values()), len(rows), copies))

    for mismatch in mismatches:
        print("MISMATCH: " + mismatch)
    return EXIT_MISMATCH if mismatches else EXIT_OK


if __name__ == "__main__":
    sys.exit(main())
