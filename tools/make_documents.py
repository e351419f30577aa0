#!/usr/bin/env python3
"""Writes a folder tree of generated Office-like documents for benchmarks.

make_documents.py COUNT FOLDER [--seed N]

Each document is a ZIP archive shaped like a .docx, .pptx or .xlsx: [Content_Types].xml, a few
deflated XML parts and 10 to 60 entries in all (a few more for a presentation's slides), of which a third or so are pictures (stored PNG,
JPEG and EMF bytes of 0.5 to 16 KB, as Office stores them, plus some deflated ones). Every document
has a word/media/image1.png or its pptx/xlsx counterpart, one of eight logos, so exports meet many
equal names and the catalogue many equal pictures. The
relationship parts are real ones: the package's names the main part, and the pictures are
referenced from the document (docx), from slides (pptx) or from a sheet's drawing (xlsx); the last
picture of a document with three or more is referenced by no part.
Documents sit in nested folders, 50 to a folder, three levels deep. The output depends only on
COUNT and the seed, and the script prints one line: documents, entries, image entries, bytes.
"""
import argparse
import os
import random
import zipfile

KINDS = [("docx", "word"), ("pptx", "ppt"), ("xlsx", "xl")]
PICTURES = [("png", b"\x89PNG\r\n\x1a\n"), ("jpeg", b"\xff\xd8\xff\xe0"), ("emf", b"\x01\x00\x00\x00")]


WORDS = [b"<w:t>", b"Kelvasto", b"</w:t>", b"<w:p>", b"report", b"figure", b"</w:p>", b"table"]


def xml_part(rng, size):
    body = b" ".join(rng.choices(WORDS, k=size // 6))
    return b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' + body


RELS_HEAD = (b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
             b'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">')
TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
MAIN_PARTS = {"word": "word/document.xml", "ppt": "ppt/presentation.xml", "xl": "xl/workbook.xml"}


def rels(targets):
    """A relationship part: (type, target) pairs."""
    body = b"".join(b'<Relationship Id="rId%d" Type="%s%s" Target="%s"/>' % (
        i + 1, TYPE.encode(), kind.encode(), target.encode()) for i, (kind, target) in enumerate(targets))
    return RELS_HEAD + body + b"</Relationships>"


def structure(top, names, rng):
    """The main part and the relationship parts that reference the pictures (all but an orphan)."""
    used = names[:-1] if len(names) >= 3 else names
    parts = [(MAIN_PARTS[top], xml_part(rng, 600))]
    if top == "word":
        parts.append(("word/_rels/document.xml.rels", rels([("image", "media/" + n) for n in used])))
    elif top == "ppt":
        slides = max(1, len(used) // 2)
        parts.append(("ppt/_rels/presentation.xml.rels",
                      rels([("slide", "slides/slide%d.xml" % (k + 1)) for k in range(slides)])))
        for k in range(slides):
            parts.append(("ppt/slides/slide%d.xml" % (k + 1), xml_part(rng, 300)))
            mine = used[k::slides]
            parts.append(("ppt/slides/_rels/slide%d.xml.rels" % (k + 1),
                          rels([("image", "../media/" + n) for n in mine])))
    else:
        parts[0] = ("xl/workbook.xml", b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                    b'<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                    b'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>'
                    b'<sheet name="Figures" sheetId="1" r:id="rId1"/></sheets></workbook>')
        parts.append(("xl/_rels/workbook.xml.rels", rels([("worksheet", "worksheets/sheet1.xml")])))
        parts.append(("xl/worksheets/sheet1.xml", xml_part(rng, 600)))
        parts.append(("xl/worksheets/_rels/sheet1.xml.rels", rels([("drawing", "../drawings/drawing1.xml")])))
        parts.append(("xl/drawings/drawing1.xml", xml_part(rng, 300)))
        parts.append(("xl/drawings/_rels/drawing1.xml.rels", rels([("image", "../media/" + n) for n in used])))
    return parts


def picture(rng, ext, magic):
    size = rng.randint(512, 16 * 1024)
    return magic + rng.randbytes(size - len(magic))


# The logos every document's first picture is one of.
LOGOS = [PICTURES[0][1] + random.Random(n).randbytes(2048 + 512 * n) for n in range(8)]


def write_document(path, rng):
    ext, top = rng.choice(KINDS)
    path = f"{path}.{ext}"
    entries = rng.randint(10, 60)
    images = max(1, entries // 3)
    image_count = 0
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr("[Content_Types].xml", xml_part(rng, 1200), zipfile.ZIP_DEFLATED)
        archive.writestr("_rels/.rels", rels([("officeDocument", MAIN_PARTS[top])]), zipfile.ZIP_DEFLATED)
        written = 2
        names = []
        for i in range(1, images + 1):
            if written >= entries:
                break
            pext, magic = PICTURES[0] if i == 1 else rng.choice(PICTURES)
            method = zipfile.ZIP_STORED if rng.random() < 0.8 else zipfile.ZIP_DEFLATED
            data = LOGOS[rng.randrange(len(LOGOS))] if i == 1 else picture(rng, pext, magic)
            archive.writestr(f"{top}/media/image{i}.{pext}", data, method)
            names.append(f"image{i}.{pext}")
            written += 1
            image_count += 1
        for name, data in structure(top, names, rng):
            archive.writestr(name, data, zipfile.ZIP_DEFLATED)
            written += 1
        part = 1
        while written < entries:
            archive.writestr(f"{top}/part{part}.xml", xml_part(rng, rng.randint(300, 4000)), zipfile.ZIP_DEFLATED)
            part += 1
            written += 1
    return path, written, image_count


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("count", type=int)
    parser.add_argument("folder")
    parser.add_argument("--seed", type=int, default=2026)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    total_entries = total_images = total_bytes = 0
    for n in range(args.count):
        folder = os.path.join(args.folder, f"a{n // 2500:02d}", f"b{n // 250 % 10:02d}", f"c{n // 50 % 5:02d}")
        os.makedirs(folder, exist_ok=True)
        path, entries, images = write_document(os.path.join(folder, f"doc{n:06d}"), rng)
        total_entries += entries
        total_images += images
        total_bytes += os.path.getsize(path)
    print(f"{args.count} documents, {total_entries} entries, {total_images} image entries, {total_bytes} bytes")


if __name__ == "__main__":
    main()
