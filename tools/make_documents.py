#!/usr/bin/env python3
"""Writes a folder tree of generated Office-like documents for benchmarks.

make_documents.py COUNT FOLDER [--seed N]

Each document is a ZIP archive shaped like a .docx, .pptx or .xlsx: [Content_Types].xml, a few
deflated XML parts and 10 to 60 entries in all, of which a third or so are pictures (stored PNG,
JPEG and EMF bytes of 0.5 to 16 KB, as Office stores them, plus some deflated ones). Every document
has a word/media/image1.png or its pptx/xlsx counterpart, so exports meet many equal names.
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


def picture(rng, ext, magic):
    size = rng.randint(512, 16 * 1024)
    return magic + rng.randbytes(size - len(magic))


def write_document(path, rng):
    ext, top = rng.choice(KINDS)
    path = f"{path}.{ext}"
    entries = rng.randint(10, 60)
    images = max(1, entries // 3)
    image_count = 0
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr("[Content_Types].xml", xml_part(rng, 1200), zipfile.ZIP_DEFLATED)
        archive.writestr("_rels/.rels", xml_part(rng, 600), zipfile.ZIP_DEFLATED)
        written = 2
        for i in range(1, images + 1):
            if written >= entries:
                break
            pext, magic = PICTURES[0] if i == 1 else rng.choice(PICTURES)
            method = zipfile.ZIP_STORED if rng.random() < 0.8 else zipfile.ZIP_DEFLATED
            archive.writestr(f"{top}/media/image{i}.{pext}", picture(rng, pext, magic), method)
            written += 1
            image_count += 1
        part = 1
        while written < entries:
            archive.writestr(f"{top}/part{part}.xml", xml_part(rng, rng.randint(300, 4000)), zipfile.ZIP_DEFLATED)
            part += 1
            written += 1
    return path, entries, image_count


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
