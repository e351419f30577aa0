/*
 * Builds the table of INI scripts: the starting state of a file, then calls on it with the results
 * and the exact file bytes expected after them. W, D, DS and R each make one Step, Start wraps
 * steps into a Script, and the byte helpers spell out file contents in a given encoding. The steps
 * of a script share one file and run in order, so an expected state includes the changes of the
 * steps before it; inserting, removing or moving a step can change what later ones must expect.
 */
#include "settings/ini_scripts.h"

#include <utility>

#include "platform/text_file.h"

namespace ini_scripts {
namespace {

using File = Expected::File;

Expected Now(Bytes bytes) { return Expected{File::kBytes, std::move(bytes)}; }
// No file at all, which is not the same as Now with empty bytes.
Expected Absent() { return Expected{File::kAbsent, {}}; }

Step W(std::u16string section, std::u16string key, std::u16string value, std::optional<bool> result = true,
       Expected after = {}) {
    return Step{Call::kWrite, std::move(section), std::move(key),  std::move(value), 1024,
                result,       std::nullopt,       std::move(after)};
}
// Lets a table line put the file state right after the value; the expected result is then true.
Step W(std::u16string section, std::u16string key, std::u16string value, Expected after) {
    return W(std::move(section), std::move(key), std::move(value), true, std::move(after));
}
Step D(std::u16string section, std::u16string key, std::optional<bool> result = true, Expected after = {}) {
    return Step{Call::kDeleteKey, std::move(section), std::move(key), {}, 1024, result, std::nullopt, std::move(after)};
}
Step D(std::u16string section, std::u16string key, Expected after) {
    return D(std::move(section), std::move(key), true, std::move(after));
}
Step DS(std::u16string section, std::optional<bool> result = true, Expected after = {}) {
    return Step{Call::kDeleteSection, std::move(section), {}, {}, 1024, result, std::nullopt, std::move(after)};
}
Step DS(std::u16string section, Expected after) { return DS(std::move(section), true, std::move(after)); }
// The fallback travels in the slot that W uses for the value. A read carries no result flag and no
// file state, just the text expected; capacity counts the terminator.
Step R(std::u16string section, std::u16string key, std::u16string fallback, std::optional<std::u16string> text,
       std::size_t capacity = 1024) {
    return Step{Call::kRead, std::move(section), std::move(key),  std::move(fallback),
                capacity,    std::nullopt,       std::move(text), {}};
}

// For a file that does not exist when the first step runs.
Script Start(std::string name, std::vector<Step> steps) {
    return Script{std::move(name), Where::kFile, false, {}, std::move(steps)};
}
// The file exists from the start even when initial is empty, which is how an empty file is told
// from a missing one.
Script Start(std::string name, Bytes initial, std::vector<Step> steps) {
    return Script{std::move(name), Where::kFile, true, std::move(initial), std::move(steps)};
}

// Adds no mark. Contents with zero bytes need a string_view of explicit length, since a plain
// literal would end at its first zero.
Bytes Raw(std::string_view bytes) { return Bytes(bytes.begin(), bytes.end()); }

}  // namespace

Bytes Ansi(std::u16string_view latin1) {
    Bytes bytes;
    for (const char16_t c : latin1) bytes.push_back(static_cast<std::uint8_t>(c));
    return bytes;
}

Bytes Utf16(std::u16string_view text) { return platform::Utf16LeFileBytes(text); }

Bytes Utf16Be(std::u16string_view text) {
    Bytes bytes = {0xFE, 0xFF};
    for (const char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    }
    return bytes;
}

Bytes Utf8(std::string_view textWithoutMark) {
    // Built by index: GCC 12 misreads an insert after a braced start as an overflow (-Warray-bounds).
    Bytes bytes(textWithoutMark.size() + 3);
    bytes[0] = 0xEF;
    bytes[1] = 0xBB;
    bytes[2] = 0xBF;
    for (std::size_t i = 0; i < textWithoutMark.size(); ++i) {
        bytes[i + 3] = static_cast<std::uint8_t>(textWithoutMark[i]);
    }
    return bytes;
}

std::vector<Script> Scripts() {
    // Longer than the 1023 characters that fit the default capacity of 1024.
    const std::u16string longValue(1500, u'x');
    // With their quotes these three make values of 1023, 1024 and 1025 characters, which gives the
    // keys q1023, q1024 and q1025 their names.
    const std::u16string y1021(1021, u'y');
    const std::u16string y1022(1022, u'y');
    const std::u16string y1023(1023, u'y');
    // Packs the reading traps into one file: unpaired quotes, a key without "=", duplicate keys
    // and a second [sec]. [NoClose has no "]", so it is a key and nc still belongs to Junk, while
    // [a]b] closes at its last bracket and is named a]b.
    const Bytes readFixture = Utf16(
        u"top=1\r\n[Sec]\r\n  Key  =  \"quoted value\"  \r\nsq='single'\r\nhalf=\"open\r\nmixed=\"a'\r\n"
        u"onlyq=\"\r\ntwoq=\"\"\r\ninner=a\"b\"\r\nnoeq\r\nempty=\r\ndup=first\r\nDUP=second\r\n"
        u"\tTabbed\t=\tx\t\r\n[sec]\r\nother=in second sec\r\ndup=third\r\n[ Spaced ]\r\nsp=1\r\n"
        u"[Junk]trailing\r\nj=1\r\n[NoClose\r\nnc=1\r\n=novalue\r\n=again\r\n[\u00c4rger]\r\nk=umlaut\r\n"
        u"[a]b]\r\nk=1\r\n");
    // Here =v2 directly follows another unnamed key, while =v3 has nv in between; only the first
    // case is dropped on a rewrite. The [] header in the middle is lost then as well.
    const Bytes oddNames = Utf16(
        u"[S]\r\na\u200Bb=zw\r\n\u00c4=umlaut\r\n[abc=5\r\n=v1\r\n=v2\r\nnv\r\n=v3\r\n  [Indented]  \r\n"
        u"k=ind\r\n[]\r\ne=emptysec\r\n[\u00c4rger]\r\nk=1\r\n[ABC\u00c9]\r\nk=2\r\n");

    // The table keeps one call per line.
    // clang-format off
    std::vector<Script> scripts;
    scripts.push_back(Start("new file is ANSI; keys and sections are appended, replaced and deleted",
        {
            W(u"Program", u"TestIni", u"M", Now(Ansi(u"[Program]\r\nTestIni=M\r\n"))),
            W(u"Program", u"Second", u"2", Now(Ansi(u"[Program]\r\nTestIni=M\r\nSecond=2\r\n"))),
            W(u"Other", u"k", u"v", Now(Ansi(u"[Program]\r\nTestIni=M\r\nSecond=2\r\n[Other]\r\nk=v\r\n"))),
            W(u"Program", u"TestIni", u"1700000000",
              Now(Ansi(u"[Program]\r\nTestIni=1700000000\r\nSecond=2\r\n[Other]\r\nk=v\r\n"))),
            D(u"Program", u"Second", Now(Ansi(u"[Program]\r\nTestIni=1700000000\r\n[Other]\r\nk=v\r\n"))),
            D(u"Program", u"TestIni", Now(Ansi(u"[Program]\r\n[Other]\r\nk=v\r\n"))),
            DS(u"Other", Now(Ansi(u"[Program]\r\n"))),
            W(u"Program", u"x", u"\u00e9\u4e2d", Now(Ansi(u"[Program]\r\nx=\u00e9?\r\n"))),
            R(u"Program", u"x", u"", u"\u00e9?"),
        }));
    // The first write matches the trimmed value, so even the blank lines must survive. Adding
    // [Third] then tidies the whole file, and the comment line stays because it is just a key
    // without a value. A new value loses its leading blanks on writing, but its trailing ones only
    // when the file is read again.
    scripts.push_back(Start("a UTF-16 file keeps its layout until a change rewrites it",
        Utf16(u"; comment\r\n[Program]\r\n  key1 = value one  \r\n\r\n\r\nKEY2=\"quoted\"\r\n\r\n"
              u"[Second]\r\nk=v\r\n\r\n"),
        {
            W(u"Program", u"key1", u"value one",
              Now(Utf16(u"; comment\r\n[Program]\r\n  key1 = value one  \r\n\r\n\r\nKEY2=\"quoted\"\r\n\r\n"
                        u"[Second]\r\nk=v\r\n\r\n"))),
            R(u"Program", u"KEY2", u"d", u"quoted"),
            R(u"program", u" key1 ", u"d", u"value one"),
            W(u"Third", u"a", u"b",
              Now(Utf16(u"; comment\r\n[Program]\r\nkey1=value one\r\nKEY2=\"quoted\"\r\n[Second]\r\nk=v\r\n"
                        u"[Third]\r\na=b\r\n"))),
            W(u"program", u"New", u"  lead and trail  ",
              Now(Utf16(u"; comment\r\n[Program]\r\nkey1=value one\r\nKEY2=\"quoted\"\r\nNew=lead and trail  \r\n"
                        u"[Second]\r\nk=v\r\n[Third]\r\na=b\r\n"))),
            R(u"Program", u"New", u"", u"lead and trail"),
        }));
    // Only the last step changes something, and only then does the blank line go.
    scripts.push_back(Start("calls that find nothing to change leave the file alone",
        Utf16(u"[S]\r\n\r\nk = v\r\n\r\n"),
        {
            W(u"S", u"k", u"v", Now(Utf16(u"[S]\r\n\r\nk = v\r\n\r\n"))),
            D(u"S", u"missing", Now(Utf16(u"[S]\r\n\r\nk = v\r\n\r\n"))),
            DS(u"NoSection", Now(Utf16(u"[S]\r\n\r\nk = v\r\n\r\n"))),
            D(u"S", u"k", Now(Utf16(u"[S]\r\n"))),
        }));
    // The default loses its quotes even with no file to read. Writing an empty value is not a
    // delete: it creates the file with "k=".
    scripts.push_back(Start("deletes on a missing file create nothing",
        {
            D(u"S", u"k", Absent()),
            DS(u"S", Absent()),
            R(u"S", u"k", u"\"qd\"", u"qd"),
            W(u"S", u"k", u"", Now(Ansi(u"[S]\r\nk=\r\n"))),
        }));
    // A key without "=" yields the default, an empty value does not. Defaults lose trailing spaces
    // but not tabs, and one made of spaces alone keeps one. The text quoted value has 12
    // characters: capacity 13 has room for them, yet the quoted form loses one more, so 14 is the
    // least that returns it whole. Capacity 1 holds just the terminator.
    scripts.push_back(Start("reads: blanks, quotes, first match, defaults and buffer sizes", readFixture,
        {
            R(u"", u"top", u"d", u"1"),
            R(u"Sec", u"key", u"d", u"quoted value"),
            R(u"SEC", u"  KEY  ", u"d", u"quoted value"),
            R(u"Sec", u"sq", u"d", u"single"),
            R(u"Sec", u"half", u"d", u"\"open"),
            R(u"Sec", u"mixed", u"d", u"\"a'"),
            R(u"Sec", u"onlyq", u"d", u"\""),
            R(u"Sec", u"twoq", u"d", u""),
            R(u"Sec", u"inner", u"d", u"a\"b\""),
            R(u"Sec", u"noeq", u"d", u"d"),
            R(u"Sec", u"empty", u"d", u""),
            R(u"Sec", u"dup", u"d", u"first"),
            R(u"Sec", u"tabbed", u"d", u"x"),
            R(u"Sec", u"other", u"d", u"d"),  // only the first section of a name is searched
            R(u"Spaced", u"sp", u"d", u"1"),
            R(u" Spaced ", u"sp", u"d", u"1"),
            R(u"Junk", u"j", u"d", u"1"),
            R(u"Junk", u"nc", u"d", u"1"),
            R(u"Junk", u"", u"d", u"novalue"),
            R(u"\u00c4rger", u"k", u"d", u"umlaut"),
            R(u"\u00c4RGER", u"k", u"d", u"umlaut"),
            R(u"\u00e4rger", u"k", u"d", u"d"),  // only ASCII letters ignore case
            R(u"a]b", u"k", u"d", u"1"),
            R(u"a", u"k", u"d", u"d"),
            R(u"Sec", u"missing", u"def  ", u"def"),
            R(u"Sec", u"missing", u"  def\t ", u"  def\t"),
            R(u"Sec", u"missing", u"\"qdef\"", u"qdef"),
            R(u"Sec", u"missing", u"   ", u" "),
            R(u"Sec", u"key", u"d", u"quot", 5),
            R(u"Sec", u"key", u"d", u"quoted valu", 13),
            R(u"Sec", u"key", u"d", u"quoted value", 14),
            R(u"Sec", u"key", u"d", u"quoted value", 15),
            R(u"Sec", u"key", u"d", u"", 1),
        }));
    // Taking off the quotes costs a character whenever the buffer is filled. q1025 holds 1023
    // characters inside its quotes, which would fit capacity 1024, but 1022 come back. q1023 holds
    // 1021: capacity 1023 returns them all, 1022 only 1020.
    scripts.push_back(Start("long values are cut to the buffer",
        {
            W(u"S", u"long", longValue),
            R(u"S", u"long", u"", std::u16string(1023, u'x')),
            W(u"S", u"q1024", u"\"" + y1022 + u"\""),
            R(u"S", u"q1024", u"", y1022),
            W(u"S", u"q1025", u"\"" + y1023 + u"\""),
            R(u"S", u"q1025", u"", y1022),
            W(u"S", u"q1023", u"\"" + y1021 + u"\""),
            R(u"S", u"q1023", u"", y1021),
            R(u"S", u"q1023", u"", y1021, 1023),
            R(u"S", u"q1023", u"", std::u16string(1020, u'y'), 1022),
        }));
    // Unlike a file that is merely missing, this makes deletes fail too, and the default comes
    // back with its quotes on.
    scripts.push_back(Script{"a file in a missing folder cannot be written", Where::kFileInMissingFolder, false, {},
        {
            W(u"S", u"k", u"v", false, Absent()),
            R(u"S", u"k", u"\"d\"", u"\"d\""),
            D(u"S", u"k", false),
            DS(u"S", false),
        }});
    // As with the missing folder, the default keeps its quotes.
    scripts.push_back(Script{"a directory is no INI file", Where::kDirectory, false, {},
        {
            W(u"S", u"k", u"v", false),
            R(u"S", u"k", u"\"d\"", u"\"d\""),
        }});
    // Writing the value that is already there must fail as well, so the lack of write access has
    // to count before the comparison of values.
    scripts.push_back(Script{"a locked read-only file is read but not written", Where::kUnwritableFile, true,
        Utf16(u"[S]\r\nk=1\r\n"),
        {
            W(u"S", u"k", u"2", false, Now(Utf16(u"[S]\r\nk=1\r\n"))),
            W(u"S", u"k", u"1", false),
            D(u"S", u"k", false),
            R(u"S", u"k", u"\"d\"", u"1"),
        }});
    // The rewrite turns all line ends into CR LF, not just that of the new line.
    scripts.push_back(Start("LF alone ends a line", Utf16(u"[S]\na=1\nb=2\n"),
        {
            R(u"S", u"b", u"d", u"2"),
            W(u"S", u"c", u"3", Now(Utf16(u"[S]\r\na=1\r\nb=2\r\nc=3\r\n"))),
        }));
    // Mixes CR, LF and a last line with no end at all, which still counts.
    scripts.push_back(Start("CR alone ends a line", Utf16(u"[S]\ra=1\rb=2\nc=3\r[T]\rd=4"),
        {
            R(u"S", u"a", u"d", u"1"),
            R(u"S", u"b", u"d", u"2"),
            R(u"S", u"c", u"d", u"3"),
            R(u"T", u"d", u"d", u"4"),
            R(u"S", u"T]", u"d", u"d"),
        }));
    // The literal is split before the 2 because \02 would be read as one octal escape. The y
    // behind the zero is not part of the value, so the rewrite drops it for good.
    scripts.push_back(Start("a zero character ends a value",
        Raw(std::string_view("\xFF\xFE[\0S\0]\0\r\0\n\0a\0=\0x\0\0\0y\0\r\0\n\0b\0=\0" "2\0", 32)),
        {
            R(u"S", u"a", u"d", u"x"),
            R(u"S", u"b", u"d", u"2"),
            W(u"S", u"c", u"3", Now(Utf16(u"[S]\r\na=x\r\nb=2\r\nc=3\r\n"))),
        }));
    // The new character is kept as E4 B8 AD, where an ANSI file would get "?".
    scripts.push_back(Start("UTF-8 with its mark stays UTF-8", Utf8("[S]\r\na=\xC3\xA9\r\n"),
        {
            R(u"S", u"a", u"d", u"\u00e9"),
            W(u"S", u"b", u"\u4e2d", Now(Utf8("[S]\r\na=\xC3\xA9\r\nb=\xE4\xB8\xAD\r\n"))),
        }));
    // The rewrite must keep the byte order too, not fall back to little-endian.
    scripts.push_back(Start("UTF-16BE with its mark stays UTF-16BE", Utf16Be(u"[S]\r\na=\u00e9\r\n"),
        {
            R(u"S", u"a", u"d", u"\u00e9"),
            W(u"S", u"b", u"\u4e2d", Now(Utf16Be(u"[S]\r\na=\u00e9\r\nb=\u4e2d\r\n"))),
        }));
    // The mark and eight characters take 18 bytes, and the X is the nineteenth. It is read as a
    // whole character, so the value is 1X, and the rewrite gives it two bytes.
    scripts.push_back(Start("an odd last byte of UTF-16 is a character of its own",
        Raw(std::string_view("\xFF\xFE[\0S\0]\0\r\0\n\0a\0=\0" "1\0X", 19)),
        {
            R(u"S", u"a", u"d", u"1X"),
            W(u"S", u"b", u"2", Now(Utf16(u"[S]\r\na=1X\r\nb=2\r\n"))),
        }));
    scripts.push_back(Start("an empty file is ANSI", Bytes{},
        {W(u"S", u"b", u"\u00e9", Now(Ansi(u"[S]\r\nb=\u00e9\r\n")))}));
    scripts.push_back(Start("the mark alone makes a UTF-16 file", Utf16(u""),
        {W(u"S", u"b", u"\u00e9", Now(Utf16(u"[S]\r\nb=\u00e9\r\n")))}));
    scripts.push_back(Start("ANSI text stays ANSI", Ansi(u"[S]\r\na=caf\u00e9\r\n"),
        {
            R(u"S", u"a", u"d", u"caf\u00e9"),
            W(u"S", u"b", u"\u4e2d", Now(Ansi(u"[S]\r\na=caf\u00e9\r\nb=?\r\n"))),
        }));
    // Without the mark the zero bytes are characters that end names, so no section S is found and
    // the default comes back.
    scripts.push_back(Start("UTF-16 without its mark is ANSI",
        Raw(std::string_view("[\0S\0]\0\r\0\n\0a\0=\0" "1\0\r\0\n\0", 18)),
        {R(u"S", u"a", u"d", u"d")}));
    // A lone FF is only half of a UTF-16 mark. It becomes a key without a value ahead of the first
    // section and is written back without "=".
    scripts.push_back(Start("a line that is no section stays a key", Raw("\xFF"),
        {W(u"S", u"b", u"1", Now(Raw("\xFF\r\n[S]\r\nb=1\r\n")))}));
    // The first write leaves "[Sec  ]" in the file; reading trims it, so the next write finds the
    // section, keeps its spelling and saves it trimmed. The last delete finds nothing because its
    // name still has blanks.
    scripts.push_back(Start("new names keep their trailing blanks until read back",
        {
            W(u"  Sec  ", u"  Key  ", u"v", Now(Ansi(u"[Sec  ]\r\nKey  =v\r\n"))),
            R(u"Sec", u"Key", u"d", u"v"),
            W(u"sec", u"key", u"w", Now(Ansi(u"[Sec]\r\nKey=w\r\n"))),
            D(u"SEC", u"KEY", Now(Ansi(u"[Sec]\r\n"))),
            D(u"  Sec  ", u"  Key  ", Now(Ansi(u"[Sec]\r\n"))),
            DS(u"  Sec  ", Now(Ansi(u"[Sec]\r\n"))),
        }));
    // The first [A] has no m, so the delete goes on to [a], but the write after it adds m to the
    // first section. A key or value is not escaped: "k=x" with value y gives the line k=x=y, which
    // reads back as key k, and the line end in multi turns l2 into a key of its own. The last
    // write and read name no expected result.
    scripts.push_back(Start("deletes search every section of the name, writes the first",
        Utf16(u"[A]\r\nk=1\r\n[B]\r\n[a]\r\nk=2\r\nm=3\r\n"),
        {
            D(u"a", u"m", Now(Utf16(u"[A]\r\nk=1\r\n[B]\r\n[a]\r\nk=2\r\n"))),
            W(u"a", u"m", u"4", Now(Utf16(u"[A]\r\nk=1\r\nm=4\r\n[B]\r\n[a]\r\nk=2\r\n"))),
            DS(u"A", Now(Utf16(u"[B]\r\n[a]\r\nk=2\r\n"))),
            W(u"", u"top", u"1", Now(Utf16(u"top=1\r\n[B]\r\n[a]\r\nk=2\r\n"))),
            DS(u"", Now(Utf16(u"[B]\r\n[a]\r\nk=2\r\n"))),
            D(u"", u"top", Now(Utf16(u"[B]\r\n[a]\r\nk=2\r\n"))),
            W(u"a", u"k=x", u"y", Now(Utf16(u"[B]\r\n[a]\r\nk=2\r\nk=x=y\r\n"))),
            W(u"a", u"multi", u"l1\r\nl2", Now(Utf16(u"[B]\r\n[a]\r\nk=2\r\nk=x=y\r\nmulti=l1\r\nl2\r\n"))),
            W(u"a", u"", u"emptykey",
              Now(Utf16(u"[B]\r\n[a]\r\nk=2\r\nk=x=y\r\nmulti=l1\r\nl2\r\n=emptykey\r\n"))),
            W(u"a", u"tab", u"\tx\t",
              Now(Utf16(u"[B]\r\n[a]\r\nk=2\r\nk=x=y\r\nmulti=l1\r\nl2\r\n=emptykey\r\ntab=x\t\r\n"))),
            R(u"a", u"tab", u"d", u"x"),
            W(u"a", u"tab", u"x",
              Now(Utf16(u"[B]\r\n[a]\r\nk=2\r\nk=x=y\r\nmulti=l1\r\nl2\r\n=emptykey\r\ntab=x\t\r\n"))),
            W(u"a", u"lead", u"\r\n x", std::nullopt),
            R(u"a", u"lead", u"d", std::nullopt),
        }));
    // The read of e expects the default because the unnamed section before the first header is the
    // one searched, not []. Once the write has dropped that header, e=emptysec belongs to
    // [Indented].
    scripts.push_back(Start("odd names: zero-width characters, unnamed keys, an unnamed section", oddNames,
        {
            R(u"S", u"ab", u"d", u"d"),
            R(u"S", u"a\u200Bb", u"d", u"zw"),
            R(u"S", u"\u00e4", u"d", u"d"),
            R(u"S", u"\u00c4", u"d", u"umlaut"),
            R(u"S", u"[abc", u"d", u"5"),
            R(u"S", u"", u"d", u"v1"),
            R(u"Indented  ", u"k", u"d", u"ind"),
            R(u"", u"e", u"d", u"d"),
            R(u"abc\u00c9", u"k", u"d", u"2"),
            R(u"abc\u00e9", u"k", u"d", u"d"),
            W(u"S", u"new", u"1",
              Now(Utf16(u"[S]\r\na\u200Bb=zw\r\n\u00c4=umlaut\r\n[abc=5\r\n=v1\r\nnv\r\n=v3\r\nnew=1\r\n[Indented]\r\n"
                        u"k=ind\r\ne=emptysec\r\n[\u00c4rger]\r\nk=1\r\n[ABC\u00c9]\r\nk=2\r\n"))),
        }));
    // Writes and reads trim the names they are given, deletes do not, so "  S  " and "  s" match
    // nothing here. A value of blanks is stored as empty and read as empty, not as the default.
    scripts.push_back(Start("deletes compare names untrimmed", Utf16(u"top=1\r\n[S]\r\nk=1\r\nj=2\r\n[B]\r\n"),
        {
            D(u"  S  ", u"  k  ", Now(Utf16(u"top=1\r\n[S]\r\nk=1\r\nj=2\r\n[B]\r\n"))),
            DS(u"  s", Now(Utf16(u"top=1\r\n[S]\r\nk=1\r\nj=2\r\n[B]\r\n"))),
            D(u"", u"top", Now(Utf16(u"[S]\r\nk=1\r\nj=2\r\n[B]\r\n"))),
            W(u"B", u"k", u"v", Now(Utf16(u"[S]\r\nk=1\r\nj=2\r\n[B]\r\nk=v\r\n"))),
            W(u"B", u"k2", u"  ", Now(Utf16(u"[S]\r\nk=1\r\nj=2\r\n[B]\r\nk=v\r\nk2=\r\n"))),
            R(u"B", u"k2", u"d", u""),
        }));
    // After the delete, t2 must still land before [S]; at the end of the file it would belong to
    // S.
    scripts.push_back(Start("the section without a name", Utf16(u"top=1\r\n[S]\r\nk=1\r\n"),
        {
            DS(u"", Now(Utf16(u"[S]\r\nk=1\r\n"))),
            W(u"", u"t2", u"2", Now(Utf16(u"t2=2\r\n[S]\r\nk=1\r\n"))),
            R(u"", u"t2", u"d", u"2"),
        }));
    // The first delete takes the unnamed section before [], which has no keys. The rewrite drops
    // the [] header, so e=1 now stands before any section, and the same call takes it the second
    // time.
    scripts.push_back(Start("a section named \"\" loses its header", Utf16(u"[]\r\ne=1\r\n[S]\r\nk=1\r\n"),
        {
            DS(u"", Now(Utf16(u"e=1\r\n[S]\r\nk=1\r\n"))),
            DS(u"", Now(Utf16(u"[S]\r\nk=1\r\n"))),
        }));
    // The rule works within one section: =b stays although =a came before it in another, and =e
    // stays because x stands between it and =d. Only =c and =f go.
    scripts.push_back(Start("a second unnamed key in a row is dropped",
        Utf16(u"=a\r\n[S]\r\n=b\r\n=c\r\n[T]\r\n=d\r\nx\r\n=e\r\n=f\r\n"),
        {W(u"T", u"n", u"1", Now(Utf16(u"=a\r\n[S]\r\n=b\r\n[T]\r\n=d\r\nx\r\n=e\r\nn=1\r\n")))}));
    // The second delete passes the first [S], now empty, and takes k=w from the other. Both
    // headers remain.
    scripts.push_back(Start("duplicate sections: each delete takes the next key",
        Utf16(u"[S]\r\nk=v\r\n[S]\r\nk=w\r\n"),
        {
            D(u"S", u"k", Now(Utf16(u"[S]\r\n[S]\r\nk=w\r\n"))),
            D(u"S", u"k", Now(Utf16(u"[S]\r\n[S]\r\n"))),
        }));
    scripts.push_back(Start("values compare exactly", Utf16(u"[S]\r\nk\r\nq=\"a\"\r\nc=v\r\n"),
        {
            W(u"S", u"k", u"", Now(Utf16(u"[S]\r\nk=\r\nq=\"a\"\r\nc=v\r\n"))),
            W(u"S", u"q", u"\"a\"", Now(Utf16(u"[S]\r\nk=\r\nq=\"a\"\r\nc=v\r\n"))),
            W(u"S", u"q", u"a", Now(Utf16(u"[S]\r\nk=\r\nq=a\r\nc=v\r\n"))),
            W(u"S", u"c", u"V", Now(Utf16(u"[S]\r\nk=\r\nq=a\r\nc=V\r\n"))),
            W(u"s ", u"C ", u"V", Now(Utf16(u"[S]\r\nk=\r\nq=a\r\nc=V\r\n"))),
            W(u"\u00e4", u"k", u"1"),
            W(u"\u00c4", u"k", u"2",
              Now(Utf16(u"[S]\r\nk=\r\nq=a\r\nc=V\r\n[\u00e4]\r\nk=1\r\n[\u00c4]\r\nk=2\r\n"))),
        }));
    // clang-format on
    return scripts;
}

}  // namespace ini_scripts
