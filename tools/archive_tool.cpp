// kelvasto-archive: lists or extracts the entries of a document through the program's archive reader.
//   kelvasto-archive FILE                  type, entry count, then index, size, isFile, name per entry
//   kelvasto-archive --extract INDEX FILE  the entry's bytes on standard output
// Output is UTF-8, tab-separated; a tab, CR or LF inside a name is written as \t, \r, \n.
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_reader.h"
#include "platform/console.h"
#include "platform/utf.h"
#include "tools/tool_main.h"

namespace {

using tools::Field;
using tools::kExitFailure;
using tools::kExitUsage;

const char* TypeName(archive::ArchiveType type) {
    switch (type) {
        case archive::ArchiveType::None:
            return "None";
        case archive::ArchiveType::Zip:
            return "Zip";
        case archive::ArchiveType::Gzip:
            return "Gzip";
        case archive::ArchiveType::Tar:
            return "Tar";
    }
    // Reached only by a value that is none of the enumerators; the switch has no default, which
    // lets a compiler warn when a type is added.
    return "?";
}

// Prints the reader's last error, so it has to be called straight after the failed call. It
// returns the exit code, which lets callers write `return Failure(...)`.
int Failure(const archive::ArchiveReader& reader, const char* what) {
    std::fprintf(stderr, "kelvasto-archive: %s: %s\n", what, platform::Utf16ToUtf8(reader.LastError()).c_str());
    return kExitFailure;
}

int Usage() {
    std::fputs("usage: kelvasto-archive FILE\n       kelvasto-archive --extract INDEX FILE\n", stderr);
    return kExitUsage;
}

// A decimal index, optionally negative; false for anything else.
bool ParseIndex(std::u16string_view text, int* index) {
    bool negative = false;
    if (!text.empty() && text[0] == u'-') {
        negative = true;
        text.remove_prefix(1);
    }
    // Nine digits at most, since 999999999 fits a 32-bit int and ten digits might not. A lone "-"
    // is empty by now and is refused as well.
    if (text.empty() || text.size() > 9) return false;
    int value = 0;
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9') return false;
        // "-12" runs through 1 and 12 here and is negated at the end; on a refusal `index` keeps
        // its old value.
        value = value * 10 + (c - u'0');
    }
    *index = negative ? -value : value;
    return true;
}

// An entry that cannot be read does not end the listing: it is reported on standard error, its row
// is left out, and the exit code remembers the failure while later entries still print.
int List(archive::ArchiveReader& reader) {
    const int count = reader.GetEntryCount();
    if (count < 0) return Failure(reader, "entry count");
    std::printf("type\t%s\nentries\t%d\n", TypeName(reader.Type()), count);
    int result = 0;
    for (int i = 0; i < count; ++i) {
        std::uint32_t size = 0;
        std::u16string name;
        if (!reader.GetEntryInfo(i, &size, &name)) {
            std::fprintf(stderr, "kelvasto-archive: entry %d: %s\n", i,
                         platform::Utf16ToUtf8(reader.LastError()).c_str());
            result = kExitFailure;
            continue;
        }
        int isFile = 1;  // every ZIP entry, folders included
        if (reader.Type() != archive::ArchiveType::Zip) {
            const std::uint8_t* data = nullptr;
            // For types other than ZIP the flag comes from GetEntry, which also receives `size`
            // and `name` again. If it fails, the row is still printed with isFile 0 and the exit
            // code stays as it was.
            if (!reader.GetEntry(i, &data, &size, &isFile, &name)) isFile = 0;
        }
        std::printf("%d\t%u\t%d\t%s\n", i, static_cast<unsigned>(size), isFile, Field(name).c_str());
    }
    // Output is buffered, so a full disk or closed pipe may show only at this flush.
    return std::fflush(stdout) == 0 ? result : kExitFailure;
}

int Extract(archive::ArchiveReader& reader, int index) {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    int isFile = 0;
    std::u16string name;
    if (!reader.GetEntry(index, &data, &size, &isFile, &name)) return Failure(reader, "extract");
    // An empty entry passes, since fwrite then returns 0, which equals `size`. `data` is lent by
    // the reader and is not freed here.
    if (std::fwrite(data, 1, size, stdout) != size || std::fflush(stdout) != 0) {
        std::fputs("kelvasto-archive: cannot write to standard output\n", stderr);
        return kExitFailure;
    }
    return 0;
}

int Run(std::span<const std::u16string> arguments) {
    int index = 0;
    std::u16string path;
    bool extract = false;
    // A lone "--extract" is a call with its operands left out, not a file to list, so it falls
    // through to the usage text.
    if (arguments.size() == 1 && arguments[0] != u"--extract") {
        path = arguments[0];
    } else if (arguments.size() == 3 && arguments[0] == u"--extract" && ParseIndex(arguments[1], &index)) {
        extract = true;
        path = arguments[2];
    } else {
        return Usage();
    }
    archive::ArchiveReader reader;
    if (!reader.Open(path)) return Failure(reader, "open");
    const int result = extract ? Extract(reader, index) : List(reader);
    // Comes after the listing or extraction, which work on the open archive.
    reader.Close();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    return tools::RunTool("kelvasto-archive", argc, argv, Run);
}
