#!/usr/bin/env python3
"""Checks the program's catalogue and export over the document corpus against its ground truth.

check_corpus.py [--bin DIR] [--wine] [--corpus DIR] [--documents P] [--images P] [--select P]
                [--verbose] [FOLDER]

Runs kelvasto-catalog over FOLDER (default: the corpus's docs/ folder, or any folder below it) and
compares its rows with expected.tsv and expected-docs.tsv of the corpus, joined on the document
path. Then runs kelvasto-export into a temporary folder and checks every exported file: its sha256
against expected.tsv, collision-free names, and one file per exported row (so none was
overwritten).

Where the catalogue and the ground truth part by design, the difference is explained per file and
is no mismatch:
  - a file that does not begin with the ZIP signature 50 4B 03 04 is no document;
  - a document with 1000 entries or more is not scanned;
  - a document our archive reader cannot open lists nothing (the reader's error is shown);
  - the document and image filters (--documents, --images) leave files and entries out;
  - two entries whose names differ only in letter case make one item (the later entry);
  - the program takes an entry as an image by the MIME type of its extension (the system's
    registry, else a built-in table), the ground truth by its list of extensions.
Anything else is a mismatch: the script then exits with 1. It exits with 77 when there is no corpus
(a skipped test for CTest) and with 2 on a usage error or when a tool cannot be run.

--bin DIR is the folder of the tools (default: build/native/bin of this checkout). With --wine the
Windows tools DIR/kelvasto-*.exe run through tools/wine-run.sh and get Windows paths (Z:\\...).
Only the Python standard library is used.
"""

import argparse
import collections
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

EXIT_OK = 0
EXIT_MISMATCH = 1
EXIT_USAGE = 2
EXIT_SKIPPED = 77

SCRIPT_DIR = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(SCRIPT_DIR)

# The ground truth's image extensions (corpus README), and the program's built-in MIME table for
# where there is no registry or it has no "Content Type" (catalogue/image_scan.cpp).
TRUTH_EXTENSIONS = {"png", "jpg", "jpeg", "jpe", "jfif", "gif", "bmp", "dib", "tif", "tiff", "ico", "emf",
                    "wmf", "svg", "wdp", "jxr", "webp"}
BUILT_IN_TYPES = {
    "png": "image/png", "jpeg": "image/jpeg", "jpg": "image/jpeg", "jpe": "image/jpeg", "jfif": "image/jpeg",
    "gif": "image/gif", "bmp": "image/bmp", "dib": "image/bmp", "tiff": "image/tiff", "tif": "image/tiff",
    "emf": "image/x-emf", "wmf": "image/x-wmf", "ico": "image/x-icon", "svg": "image/svg+xml",
    "wdp": "image/vnd.ms-photo", "jxr": "image/vnd.ms-photo", "webp": "image/webp",
}
MAX_ENTRIES = 1000


# --- the program's wildcard filter (filters/patterns.cpp), for the filters given to the tools ---

def _match_set(pattern, p, c):
    """Returns (result, p): 1 match, 0 none, negative malformed; p after the closing ']'."""
    negated = False
    if p < len(pattern) and pattern[p] == "^":
        negated = True
        p += 1
    hit = False
    while True:
        if p >= len(pattern):
            return -2, p
        low = pattern[p]
        p += 1
        if low == "]":
            break
        if low == "\\":
            if p >= len(pattern):
                return -2, p
            low = pattern[p]
            p += 1
        if p < len(pattern) and pattern[p] == "-":
            p += 1
            if p >= len(pattern):
                return -2, p
            high = pattern[p]
            p += 1
            if high == "]":
                return -3, p
            if high == "\\":
                if p >= len(pattern):
                    return -2, p
                high = pattern[p]
                p += 1
            first, last = sorted((ord(low) & 0xFF, ord(high) & 0xFF))
            if first <= (ord(c) & 0xFF) <= last:
                hit = True
        elif low == c:
            hit = True
    return (1 if hit != negated else 0), p


def _match_segment(pattern, p, text, t):
    """Returns (result, p, t); the positions move only on a match."""
    pi, ti = p, t
    while pi < len(pattern) and pattern[pi] != "*":
        if ti >= len(text):
            return 0, p, t
        c = text[ti]
        element = pattern[pi]
        pi += 1
        if element == "\\":
            if pi >= len(pattern):
                return -1, p, t
            matched = pattern[pi] == c
            pi += 1
        elif element == "?":
            matched = True
        elif element == "[":
            result, pi = _match_set(pattern, pi, c)
            if result < 0:
                return result, p, t
            matched = result == 1
        else:
            matched = element == c
        if not matched:
            return 0, p, t
        ti += 1
    return 1, pi, ti


def wildcard_match(pattern, text):
    p = t = 0
    if not pattern or pattern[0] != "*":
        result, p, t = _match_segment(pattern, p, text, t)
        if result != 1:
            return result
    while p < len(pattern):
        while p < len(pattern) and pattern[p] == "*":
            p += 1
        if p >= len(pattern):
            return 1
        if t >= len(text):
            return 0
        segment = p
        at = t
        while True:
            if at >= len(text):
                return 0
            result, segment_end, text_end = _match_segment(pattern, segment, text, at)
            if result < 0:
                return result
            if result == 0:
                at += 1
                continue
            if segment_end == len(pattern) and text_end < len(text):
                tail = len(text) - (text_end - at)
                return _match_segment(pattern, segment, text, tail)[0]
            p, t = segment_end, text_end
            break
    return 1 if t == len(text) else 0


def parse_pattern_list(text):
    patterns = sorted({field.lower() for field in text.replace(",", ";").split(";") if field})
    return set() if patterns == ["*"] else set(patterns)


def base_name(name):
    return name.rsplit("\\", 1)[-1].rsplit("/", 1)[-1]


def matches_filter(name, patterns):
    if not patterns:
        return True
    lower = base_name(name).lower()
    if len(patterns) == 1:
        (only,) = patterns
        if "*" not in only:
            return wildcard_match("*" + only + "*", lower) != 0
    return any(wildcard_match(pattern, lower) != 0 for pattern in patterns)


# --- the export's file names (export/export_worker.cpp) ---

def safe_file_name(name):
    out = "".join("_" if ord(c) < 0x20 or c in ':<>"/\\|?*' else c for c in name).rstrip(". ")
    if not out:
        return "image"
    device = out.split(".", 1)[0].rstrip(" ").upper()
    if device in ("CON", "PRN", "AUX", "NUL") or re.fullmatch(r"(COM|LPT)[1-9]", device):
        out = "_" + out
    return out


# --- running the tools ---

def fail(message):
    """Ends the check: a tool cannot be run or the arguments do not fit."""
    print("check_corpus.py: " + message, file=sys.stderr)
    sys.exit(EXIT_USAGE)


class Tools:
    def __init__(self, bin_dir, wine):
        self.bin_dir = bin_dir
        self.wine = wine
        self._mime = {}

    def program(self, name):
        path = os.path.join(self.bin_dir, name + (".exe" if self.wine else ""))
        if not os.path.isfile(path):
            raise FileNotFoundError(path)
        return path

    def path_arg(self, path):
        """A file system path as the tool takes it."""
        path = os.path.abspath(path)
        return "Z:" + path.replace("/", "\\") if self.wine else path

    def run(self, name, args, env=None):
        """(exit status, standard output, standard error) of one tool run."""
        command = [self.program(name)] + args
        if self.wine:
            command = [os.path.join(SCRIPT_DIR, "wine-run.sh")] + command
        # Output goes through files, not pipes: a Wine server started by this run inherits the
        # handles and would hold a pipe open after the program has ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            status = subprocess.run(command, stdout=out, stderr=err, stdin=subprocess.DEVNULL, env=env,
                                    timeout=600).returncode
            out.seek(0)
            err.seek(0)
            text = out.read().decode("utf-8", "replace").replace("\r\n", "\n")
            return status, text, err.read().decode("utf-8", "replace").replace("\r\n", "\n")

    def mime_type(self, ext):
        """The MIME type the program gives an extension (without its ".") here, and where it comes from."""
        key = ext.lower()
        if key not in self._mime:
            found = None
            if self.wine:
                command = [os.path.join(SCRIPT_DIR, "wine-run.sh"), "reg", "query", "HKCR\\." + ext, "/v",
                           "Content Type"]
                with tempfile.TemporaryFile() as out:
                    subprocess.run(command, stdout=out, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                                   timeout=120)
                    out.seek(0)
                    match = re.search(r"Content Type\s+REG_SZ\s+(\S*)", out.read().decode("utf-8", "replace"))
                if match:
                    found = (match.group(1), "the registry's Content Type")
            if found is None:
                found = (BUILT_IN_TYPES.get(key, "application/unknown"), "the built-in MIME table")
            self._mime[key] = found
        return self._mime[key]

    def archive_error(self, path):
        """Why our archive reader cannot list the document, or None when it can."""
        status, out, err = self.run("kelvasto-archive", [self.path_arg(path)])
        if status == 0:
            match = re.search(r"^entries\t(\d+)", out, re.M)
            count = int(match.group(1)) if match else -1
            if count >= MAX_ENTRIES:
                return "%d entries, %d or more are not scanned" % (count, MAX_ENTRIES)
            if not out.startswith("type\tZip"):
                return "it opens as %s, not as a ZIP archive" % out.split("\n", 1)[0].split("\t")[-1]
            return None
        return err.strip().replace("kelvasto-archive: ", "") or "exit status %d" % status


# --- ground truth ---

def read_tsv(path):
    with open(path, encoding="utf-8", newline="\n") as stream:
        lines = stream.read().split("\n")
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[1:] if line]


def extension(name):
    return name.rsplit(".", 1)[1] if "." in name else ""


def under(rel, folder_rel):
    return folder_rel in ("", ".") or rel == folder_rel or rel.startswith(folder_rel + "/")


def corpus_relative(doc_path, root_arg, root_rel, wine):
    """The corpus-relative "docs/..." path of a document path the catalogue printed."""
    prefix_ok = doc_path.lower().startswith(root_arg.lower()) if wine else doc_path.startswith(root_arg)
    if not prefix_ok:
        return None
    rest = doc_path[len(root_arg):].replace("\\", "/")
    parts = [part for part in (root_rel + "/" + rest).split("/") if part not in ("", ".")]
    return "/".join(parts)


class Report:
    def __init__(self, verbose):
        self.verbose = verbose
        self.explained = collections.defaultdict(list)
        self.mismatches = collections.defaultdict(list)
        self.matching_documents = 0
        # Catalogue rows (path, index) the ground truth has no row for, for an explained reason.
        self.explained_rows = set()

    def explain(self, path, text):
        self.explained[path].append(text)

    def mismatch(self, path, text):
        self.mismatches[path].append(text)

    def print_section(self, title, entries):
        print("%s: %s" % (title, "none" if not entries else "%d file(s)" % len(entries)))
        for path in sorted(entries):
            for text in entries[path]:
                print("  %s: %s" % (path, text))


def check_catalogue(tools, args, corpus, folder, report):
    expected_docs = {doc["path"]: doc for doc in read_tsv(os.path.join(corpus, "expected-docs.tsv"))}
    expected_rows = collections.defaultdict(list)
    for row in read_tsv(os.path.join(corpus, "expected.tsv")):
        expected_rows[row["path"]].append(row)
    root_rel = os.path.relpath(folder, corpus).replace(os.sep, "/")

    tool_args = ["--documents", args.documents, "--images", args.images]
    root_arg = tools.path_arg(folder)
    env = dict(os.environ)
    temp_root = tempfile.mkdtemp(prefix="kelvasto-check-tmp-")
    if not tools.wine:
        env["TMPDIR"] = temp_root  # where the temp image folder goes natively
    try:
        status, out, err = tools.run("kelvasto-catalog", tool_args + ["--", root_arg], env)
        if status != 0:
            fail("kelvasto-catalog failed (exit status %d): %s" % (status, err.strip()))
        lines = out.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        status_line = lines.pop() if lines else ""
        ours = collections.defaultdict(list)
        temp_names = collections.Counter()
        for line in lines:
            fields = line.split("\t")
            # Fields 8 and 9 (usage and equal rows) are checked by usage/check_usage.py.
            if len(fields) != 9:
                report.mismatch("(catalogue)", "malformed line %r" % line)
                continue
            row, doc_path, name, size, index, key, temp_name = fields[:7]
            rel = corpus_relative(doc_path, root_arg, root_rel, tools.wine)
            if rel is None:
                report.mismatch(doc_path, "document path outside the scanned folder")
                continue
            entry = {"row": int(row), "doc_path": doc_path, "name": name, "size": size, "index": index,
                     "key": key, "temp_name": temp_name}
            ours[rel].append(entry)
            temp_names[temp_name] += 1
            if key != (doc_path + "\\" + name).lower():
                report.mismatch(rel, "key %r is not the lower-cased document path + '\\' + entry name" % key)
            if not re.fullmatch(r"ttt \d+\..*", temp_name) or temp_name.rsplit(".", 1)[1] != \
                    extension(key).lower():
                report.mismatch(rel, "temp name %r is not 'ttt <number>.<extension>'" % temp_name)
        for temp_name, count in temp_names.items():
            if count > 1:
                report.mismatch("(catalogue)", "temp name %r given %d times" % (temp_name, count))
        row_count = sum(len(entries) for entries in ours.values())
        match = re.search(r"Items:(\d+) ", status_line)
        if not match or int(match.group(1)) != row_count:
            report.mismatch("(catalogue)", "status line %r does not count %d rows" % (status_line, row_count))
        if not tools.wine:
            left = [os.path.join(base, name) for base, _, names in os.walk(temp_root) for name in names]
            if left:
                report.mismatch("(catalogue)", "files left in the temporary folder: %s" % ", ".join(left))
    finally:
        shutil.rmtree(temp_root, ignore_errors=True)

    documents = parse_pattern_list(args.documents)
    images = parse_pattern_list(args.images)
    paths = sorted(path for path in set(expected_docs) | set(ours) if under(path, root_rel))
    for path in paths:
        compare_document(tools, corpus, path, expected_docs.get(path), expected_rows.get(path, []),
                         ours.get(path, []), documents, images, report)
    return ours, expected_rows, status_line


def compare_document(tools, corpus, path, doc, truth, ours, documents, images, report):
    if doc is None:
        report.mismatch(path, "%d catalogue rows for a file the ground truth does not know" % len(ours))
        return
    wanted = list(truth)
    if doc["is_zip_signature"] != "1":
        if wanted:
            report.explain(path, "%d ground-truth row(s) left out: the file does not begin with the ZIP "
                                 "signature, so it is no document" % len(wanted))
        wanted = []
    elif not matches_filter(path, documents):
        if wanted:
            report.explain(path, "%d ground-truth row(s) left out by the document filter" % len(wanted))
        wanted = []
    elif doc["entries"] != "-" and int(doc["entries"]) >= MAX_ENTRIES:
        if wanted:
            report.explain(path, "%s entries: a document with %d or more is not scanned" %
                           (doc["entries"], MAX_ENTRIES))
        wanted = []
    elif doc["entries"] == "-" and not ours:
        error = tools.archive_error(os.path.join(corpus, path))
        report.explain(path, "damaged: Python's zipfile cannot open it, and %s" %
                       ("our reader cannot list it either (%s)" % error if error else
                        "our reader lists no image entry in it"))

    filtered = [row for row in wanted if not matches_filter(row["name"], images)]
    if filtered:
        report.explain(path, "%d entr%s left out by the image filter" %
                       (len(filtered), "y" if len(filtered) == 1 else "ies"))
        wanted = [row for row in wanted if matches_filter(row["name"], images)]

    # One item per lower-cased key: of entries that differ only in letter case the later one stays.
    by_key = {}
    for row in wanted:
        by_key[row["name"].lower()] = row
    if len(by_key) != len(wanted):
        merged = len(wanted) - len(by_key)
        report.explain(path, "%d entr%s a name up to letter case with a later one: one item per key" %
                       (merged, "y shares" if merged == 1 else "ies share"))
        wanted = sorted(by_key.values(), key=lambda row: int(row["index"]))

    expected = {(row["index"], row["name"], row["size"]) for row in wanted}
    found = {(entry["index"], entry["name"], entry["size"]) for entry in ours}
    missing = sorted(expected - found, key=lambda item: int(item[0]))
    extra = sorted(found - expected, key=lambda item: int(item[0]))
    if missing and not found:
        error = tools.archive_error(os.path.join(corpus, path))
        if error:
            report.explain(path, "our reader cannot open it (%s): %d ground-truth row(s) not listed" %
                           (error, len(missing)))
            missing = []
    mime_missing = collections.defaultdict(list)
    for index, name, size in missing:
        mime, source = tools.mime_type(extension(name))
        if not mime.startswith("image"):
            mime_missing[(extension(name), mime, source)].append(name)
        else:
            report.mismatch(path, "entry %s %r (%s bytes) is not in the catalogue" % (index, name, size))
    for (ext, mime, source), names in sorted(mime_missing.items()):
        report.explain(path, "%d entr%s with extension .%s left out: %s gives %s, not image/*" %
                       (len(names), "y" if len(names) == 1 else "ies", ext, source, mime))
    for index, name, size in extra:
        ext = extension(name)
        mime, source = tools.mime_type(ext)
        if ext.lower() not in TRUTH_EXTENSIONS and mime.startswith("image") and doc["is_zip_signature"] == "1":
            report.explain(path, "entry %s %r listed: %s gives %s, and .%s is not in the ground truth's "
                                 "extension list" % (index, name, source, mime, ext))
            report.explained_rows.add((path, index))
        else:
            report.mismatch(path, "catalogue row for entry %s %r (%s bytes) has no ground-truth row" %
                            (index, name, size))
    if not missing and not extra:
        report.matching_documents += 1 if found else 0
    if report.verbose:
        print("  %-70s ground truth %3d, expected %3d, catalogue %3d" % (path, len(truth), len(wanted), len(ours)))


def check_export(tools, args, corpus, folder, ours, expected_rows, report):
    """Exports into a new folder and checks the files; returns a one-line result."""
    truth = {(path, row["index"]): row for path, rows in expected_rows.items() for row in rows}
    select = parse_pattern_list(args.select) if args.select is not None else set()
    rows = [(path, entry) for path, entries in ours.items() for entry in entries
            if args.select is None or matches_filter(entry["name"], select)]
    target = tempfile.mkdtemp(prefix="kelvasto-check-export-")
    try:
        tool_args = ["--to", tools.path_arg(target), "--documents", args.documents, "--images", args.images]
        if args.select is not None:
            tool_args += ["--select", args.select]
        status, out, err = tools.run("kelvasto-export", tool_args + ["--", tools.path_arg(folder)])
        if status != 0:
            fail("kelvasto-export failed (exit status %d): %s" % (status, err.strip()))
        warnings = [line for line in out.split("\n") if line.startswith("Warning: ")]
        for line in warnings:
            report.mismatch("(export)", line)

        files = {}
        for name in os.listdir(target):
            full = os.path.join(target, name)
            if not os.path.isfile(full):
                report.mismatch("(export)", "%r is not a file" % name)
                continue
            with open(full, "rb") as stream:
                files[name] = hashlib.sha256(stream.read()).hexdigest()
        folded = collections.Counter(name.lower() for name in files)
        for name, count in folded.items():
            if count > 1:
                report.mismatch("(export)", "%d files named %r up to letter case" % (count, name))
        if len(files) != len(rows):
            report.mismatch("(export)", "%d files for %d exported rows" % (len(files), len(rows)))

        # Rows grouped by the file name they are exported under; each file belongs to the group of
        # its name without the " (n)" the export adds to a taken name.
        groups = collections.defaultdict(list)
        for path, entry in rows:
            groups[safe_file_name(base_name(entry["key"])).lower()].append((path, entry))
        files_by_group = collections.defaultdict(list)
        for name, digest in files.items():
            lower = name.lower()
            if lower not in groups:
                stem, dot, ext = lower.rpartition(".")
                if not dot:
                    stem, ext = lower, ""
                match = re.fullmatch(r"(.*) \((\d+)\)", stem)
                if match:
                    lower = match.group(1) + ("." + ext if dot else "")
            if lower not in groups:
                report.mismatch("(export)", "file %r belongs to no exported row" % name)
                continue
            files_by_group[lower].append(digest)
        verified = unverified = 0
        for group, members in sorted(groups.items()):
            wanted = collections.Counter()
            open_rows = 0  # rows without a ground-truth row, for an explained reason
            for path, entry in members:
                row = truth.get((path, entry["index"]))
                if row is None and (path, entry["index"]) in report.explained_rows:
                    open_rows += 1
                    continue
                if row is None or row["sha256"] == "-":
                    report.mismatch("(export)", "%s entry %s: no sha256 in the ground truth" %
                                    (path, entry["index"]))
                    continue
                wanted[row["sha256"]] += 1
            got = collections.Counter(files_by_group.get(group, []))
            surplus = sum((got - wanted).values())
            lacking = sum((wanted - got).values())
            if lacking or surplus != open_rows:
                report.mismatch("(export)", "files named like %r: %d ground-truth sha256 not found, %d file(s) "
                                            "with another sha256" % (group, lacking, surplus - open_rows))
            else:
                verified += sum(wanted.values())
                unverified += open_rows
        return "%d rows exported as %d files, %d sha256 verified, %d without a ground-truth row, %d warning(s)" % (
            len(rows), len(files), verified, unverified, len(warnings))
    finally:
        shutil.rmtree(target, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter, epilog=None)
    parser.add_argument("folder", nargs="?", help="folder to scan (default: the corpus's docs/)")
    parser.add_argument("--bin", default=os.path.join(REPO, "build", "native", "bin"),
                        help="folder of kelvasto-catalog, kelvasto-export and kelvasto-archive")
    parser.add_argument("--wine", action="store_true", help="run the Windows tools (.exe) under Wine")
    parser.add_argument("--corpus", help="corpus folder (default: ../shared/corpus beside this checkout)")
    parser.add_argument("--documents", default="*", help="document filter patterns (default *)")
    parser.add_argument("--images", default="*", help="image filter patterns (default *)")
    parser.add_argument("--select", help="export only the rows whose entry name matches these patterns")
    parser.add_argument("--verbose", "-v", action="store_true", help="one line per document")
    args = parser.parse_args()

    corpus = os.path.abspath(args.corpus or os.path.join(REPO, "..", "shared", "corpus"))
    if not os.path.isfile(os.path.join(corpus, "expected.tsv")):
        print("check_corpus.py: no document corpus at %s: skipped" % corpus)
        return EXIT_SKIPPED
    folder = os.path.abspath(args.folder or os.path.join(corpus, "docs"))
    if not os.path.isdir(folder):
        fail("%s is no folder" % folder)
    if os.path.relpath(folder, corpus).startswith(".."):
        fail("%s is not inside the corpus %s" % (folder, corpus))
    tools = Tools(os.path.abspath(args.bin), args.wine)
    try:
        for name in ("kelvasto-catalog", "kelvasto-export", "kelvasto-archive"):
            tools.program(name)
    except FileNotFoundError as missing:
        print("check_corpus.py: tool not found: %s" % missing, file=sys.stderr)
        return EXIT_USAGE

    report = Report(args.verbose)
    print("corpus %s, folder %s, %s tools in %s" % (corpus, os.path.relpath(folder, corpus),
                                                   "Windows (Wine)" if args.wine else "native", tools.bin_dir))
    ours, expected_rows, status_line = check_catalogue(tools, args, corpus, folder, report)
    rows = sum(len(entries) for entries in ours.values())
    print("catalogue: %d rows in %d documents, %d documents as the ground truth says; status line %r" %
          (rows, len(ours), report.matching_documents, status_line))
    export = check_export(tools, args, corpus, folder, ours, expected_rows, report)
    print("export: " + export)
    report.print_section("explained differences", report.explained)
    report.print_section("mismatches", report.mismatches)
    print("FAILED" if report.mismatches else "OK")
    return EXIT_MISMATCH if report.mismatches else EXIT_OK


if __name__ == "__main__":
    sys.exit(main())
