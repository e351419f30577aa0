#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "catalogue/item_tables.h"

namespace archive {
class ArchiveReader;
}

// The scan of one document into image items, and the process-wide state around it: the intake
// lock, the shared status text, the MIME cache, the temporary-name counter and the temp image
// folder.
namespace catalogue {

// Serialises document intake: held for the scan of each document (Scanner::ScanDocument requires
// it, the caller takes it) and while the document and image pattern sets are replaced. When both
// are needed it is taken before ItemTableLock, never after.
std::mutex& IntakeLock();

// The shared intake status (the path being scanned, the Import folder, "... Ready"). Replaced and
// read as a whole under a lock of its own; any thread.
void SetStatusText(std::u16string text);
std::u16string CurrentStatusText();

// The folder that holds the on-demand extracted images, with a trailing "\". Until it is set, the
// user's temporary folder (a "\" ensured) + "Kelvasto\". Any thread.
void SetTempImageFolder(std::u16string folder);
std::u16string TempImageFolder();

// Hands out the numbers of the temporary names: 0 until first use, then seeded once with the
// clock's value (seconds since the Unix epoch); every call answers the current value and
// increments it. Never reset. Thread-safe.
class TempNameCounter {
public:
    using Clock = std::function<std::int64_t()>;
    explicit TempNameCounter(Clock clock);
    std::int64_t Next();

private:
    std::mutex lock_;  // guards value_
    std::int64_t value_ = 0;
    Clock clock_;
};

// The process-wide counter, seeded from the system clock.
TempNameCounter& ProcessTempNameCounter();

// Process-wide extension text -> MIME type, keyed case-sensitively (".PNG" and ".png" are two
// entries). Thread-safe.
class MimeCache {
public:
    // The cached type, or looks it up (LookUpMimeType) and caches it.
    // The reference stays valid for the cache's life: entries are never removed or changed.
    const std::u16string& TypeOf(const std::u16string& ext);

private:
    std::mutex lock_;  // guards types_
    std::map<std::u16string, std::u16string> types_;
};
MimeCache& ProcessMimeCache();

// The MIME type of an extension with its leading "." (case as found): the registry's "Content Type"
// where there is a registry and it has one, else the built-in table of image types (case-insensitive),
// else "application/unknown". Uncached.
std::u16string LookUpMimeType(std::u16string_view ext);

// The MIME type of an entry name's extension ("." + the text after the last "."; "." when there is
// none), through the process-wide MimeCache.
const std::u16string& MimeTypeOf(std::u16string_view name);

// True when the file opens for reading and its first four bytes are 50 4B 03 04.
bool LooksLikeZip(std::u16string_view path);

// The scan context: the scanning archive reader (owned here, one document at a time) and the item
// tables the scan fills. Owned by the main dialog; not for use by two threads at once.
class Scanner {
public:
    explicit Scanner(ItemTables& tables);
    ~Scanner();
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // Records the document's image items (1 to 999 entries; nothing is read or decompressed but the
    // archive directory). A file that is no ZIP, fails the document filter or cannot be opened is
    // skipped silently; a document of 1000 entries or more is skipped with one warning, path + " (" +
    // count + " entries)" + "<<Too Many Entries<<\n". Always true. The caller must hold IntakeLock().
    bool ScanDocument(std::u16string_view path);

    // Where the scan's warnings go (the main dialog's AddWarning); none by default. Called on the
    // scanning thread. Set before the first scan.
    using WarningSink = std::function<void(std::u16string_view text)>;
    void SetWarningSink(WarningSink sink) { warn_ = std::move(sink); }

    // Called with the document still open after its image items were recorded (none: not called),
    // for work that would otherwise open the document again; on the scanning thread, under the
    // intake lock. None by default. Set before the first scan.
    using AfterDocument = std::function<void(std::u16string_view path, archive::ArchiveReader& reader)>;
    void SetAfterDocument(AfterDocument hook) { afterDocument_ = std::move(hook); }

private:
    std::unique_ptr<archive::ArchiveReader> reader_;
    ItemTables& tables_;
    WarningSink warn_;
    AfterDocument afterDocument_;
};

}  // namespace catalogue
