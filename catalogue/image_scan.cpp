#include "catalogue/image_scan.h"

#include <cstdio>
#include <string>
#include <utility>

#include "archive/archive_reader.h"
#include "filters/patterns.h"
#include "platform/content_type.h"
#include "platform/file.h"
#include "platform/system_info.h"
#include "platform/text.h"
#include "platform/utf.h"

namespace catalogue {
namespace {

// A document with this many entries or more is not scanned at all.
constexpr int kMaxEntries = 1000;
constexpr std::u16string_view kTooManyEntries = u"<<Too Many Entries<<\n";

struct KnownType {
    std::u16string_view extension;
    std::u16string_view type;
};

// Image types of the extensions Office documents carry. Used where there is no registry, and on
// Windows for an extension the registry has no "Content Type" for: Wine's registry lacks .emf, .wmf,
// .wdp and .jxr, and without this fallback documents with such pictures would list nothing there.
constexpr KnownType kKnownTypes[] = {
    {u"png", u"image/png"},
    {u"jpeg", u"image/jpeg"},
    {u"jpg", u"image/jpeg"},
    {u"jpe", u"image/jpeg"},
    {u"jfif", u"image/jpeg"},
    {u"gif", u"image/gif"},
    {u"bmp", u"image/bmp"},
    {u"dib", u"image/bmp"},
    {u"tiff", u"image/tiff"},
    {u"tif", u"image/tiff"},
    {u"emf", u"image/x-emf"},
    {u"wmf", u"image/x-wmf"},
    {u"ico", u"image/x-icon"},
    {u"svg", u"image/svg+xml"},
    {u"wdp", u"image/vnd.ms-photo"},
    {u"jxr", u"image/vnd.ms-photo"},
    {u"webp", u"image/webp"},
};

constexpr std::u16string_view kUnknownType = u"application/unknown";

char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

std::mutex statusLock;  // guards statusText
std::u16string statusText;

std::mutex folderLock;  // guards tempImageFolder and folderSet
std::u16string tempImageFolder;
bool folderSet = false;

std::u16string DefaultTempImageFolder() {
    std::u16string folder = platform::TempFolder();
    if (folder.empty() || folder.back() != u'\\') folder += u'\\';
    return folder + u"Kelvasto\\";
}

// Closes the scanning reader on every way out of a scan.
class CloseOnExit {
public:
    explicit CloseOnExit(archive::ArchiveReader& reader) : reader_(reader) {}
    ~CloseOnExit() { reader_.Close(); }
    CloseOnExit(const CloseOnExit&) = delete;
    CloseOnExit& operator=(const CloseOnExit&) = delete;

private:
    archive::ArchiveReader& reader_;
};

// The MIME types of one document's entries through the process-wide cache, remembering the last
// extension: a document's entries mostly come in runs of one extension, which then cost no lookup.
class DocumentMimeTypes {
public:
    const std::u16string& Of(std::u16string_view name) {
        const std::size_t dot = name.rfind(u'.');
        const std::u16string_view ext = dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot + 1);
        if (last_ == nullptr || ext != lastExt_) {
            last_ = &MimeTypeOf(name);
            lastExt_.assign(ext);
        }
        return *last_;
    }

private:
    std::u16string lastExt_;                // the text after the last "." (empty without one)
    const std::u16string* last_ = nullptr;  // its type, owned by the MIME cache
};

}  // namespace

std::mutex& IntakeLock() {
    static std::mutex lock;
    return lock;
}

void SetStatusText(std::u16string text) {
    const std::lock_guard lock(statusLock);
    statusText = std::move(text);
}

std::u16string CurrentStatusText() {
    const std::lock_guard lock(statusLock);
    return statusText;
}

void SetTempImageFolder(std::u16string folder) {
    const std::lock_guard lock(folderLock);
    tempImageFolder = std::move(folder);
    folderSet = true;
}

std::u16string TempImageFolder() {
    {
        const std::lock_guard lock(folderLock);
        if (folderSet) return tempImageFolder;
    }
    std::u16string folder = DefaultTempImageFolder();
    const std::lock_guard lock(folderLock);
    if (!folderSet) {
        tempImageFolder = std::move(folder);
        folderSet = true;
    }
    return tempImageFolder;
}

TempNameCounter::TempNameCounter(Clock clock) : clock_(std::move(clock)) {}

std::int64_t TempNameCounter::Next() {
    const std::lock_guard lock(lock_);
    if (value_ == 0) value_ = clock_();
    return value_++;
}

TempNameCounter& ProcessTempNameCounter() {
    static TempNameCounter counter(platform::CurrentTimeSeconds);
    return counter;
}

const std::u16string& MimeCache::TypeOf(const std::u16string& ext) {
    {
        const std::lock_guard lock(lock_);
        const auto found = types_.find(ext);
        if (found != types_.end()) return found->second;
    }
    // Looked up without the lock; two threads meeting a new extension look it up twice and agree.
    std::u16string type = LookUpMimeType(ext);
    const std::lock_guard lock(lock_);
    return types_.emplace(ext, std::move(type)).first->second;
}

MimeCache& ProcessMimeCache() {
    static MimeCache cache;
    return cache;
}

std::u16string LookUpMimeType(std::u16string_view ext) {
    std::u16string type;
    if (platform::RegistryContentType(ext, &type)) return type;
    if (!ext.empty() && ext[0] == u'.') {
        for (const KnownType& known : kKnownTypes) {
            if (EqualsIgnoringAsciiCase(ext.substr(1), known.extension)) return std::u16string(known.type);
        }
    }
    return std::u16string(kUnknownType);
}

const std::u16string& MimeTypeOf(std::u16string_view name) {
    const std::size_t dot = name.rfind(u'.');
    std::u16string ext = u".";
    if (dot != std::u16string_view::npos) ext += name.substr(dot + 1);
    return ProcessMimeCache().TypeOf(ext);
}

namespace {

// The file, open for reading, when it opens and its first four bytes are 50 4B 03 04; else null.
std::unique_ptr<platform::InputFile> OpenZipFile(std::u16string_view path) {
    std::unique_ptr<platform::InputFile> file = platform::OpenInputFile(path);
    if (!file) return nullptr;
    std::uint8_t head[4] = {};
    std::size_t got = 0;
    while (got < sizeof head) {
        const std::int64_t n = file->Read(head + got, sizeof head - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got == sizeof head && head[0] == 0x50 && head[1] == 0x4B && head[2] == 0x03 && head[3] == 0x04) return file;
    return nullptr;
}

}  // namespace

bool LooksLikeZip(std::u16string_view path) { return OpenZipFile(path) != nullptr; }

Scanner::Scanner(ItemTables& tables) : reader_(std::make_unique<archive::ArchiveReader>()), tables_(tables) {}

Scanner::~Scanner() = default;

bool Scanner::ScanDocument(std::u16string_view path) {
    try {
        SetStatusText(std::u16string(path));
        // The file the signature is read from is the one the reader goes on with.
        std::unique_ptr<platform::InputFile> file = OpenZipFile(path);
        if (!file) return true;
        if (!filters::IsDocumentName(path)) return true;
        if (!reader_->Open(path, std::move(file))) return true;
        const CloseOnExit closer(*reader_);

        const int count = reader_->GetEntryCount();
        if (count >= kMaxEntries) {
            // Not listed, but not without a word either: a large deck would vanish unexplained.
            if (warn_) {
                warn_(std::u16string(path) + u" (" + platform::AsciiToUtf16(std::to_string(count)) + u" entries)" +
                      std::u16string(kTooManyEntries));
            }
            return true;
        }
        if (count <= 0) return true;
        const std::u16string folder = TempImageFolder();
        const std::u16string document(path);
        // Lower-casing goes unit by unit, so the key's document part is the same for every entry.
        std::u16string key = platform::LowerCase(document);
        key += u'\\';
        const std::size_t entryStart = key.size();
        // The filters are replaced only under the intake lock, which the caller holds for the
        // whole document.
        const std::shared_ptr<const filters::PatternSet> images = filters::ImagePatterns();
        DocumentMimeTypes types;
        std::u16string name;
        std::u16string tempName;
        int recorded = 0;
        for (int i = 0; i < count; ++i) {
            std::uint32_t size = 0;
            std::uint32_t crc = 0;
            name.clear();
            if (!reader_->GetEntryInfo(i, &size, &name, &crc)) continue;
            if (!types.Of(name).starts_with(u"image")) continue;
            if (!filters::MatchesFilter(name, *images)) continue;

            key.resize(entryStart);
            key += platform::LowerCase(name);
            const std::size_t dot = key.rfind(u'.');
            char number[32];
            const int length = std::snprintf(number, sizeof number, "ttt %lld.",
                                             static_cast<long long>(ProcessTempNameCounter().Next()));
            tempName.assign(number, number + (length > 0 && length < static_cast<int>(sizeof number) ? length : 0));
            if (dot != std::u16string::npos) tempName.append(key, dot + 1);
            tables_.UpdateItem(key, [&](ImageItem& item) {
                item.key = key;
                item.entryName = name;
                item.documentPath = document;
                item.tempPath.assign(folder).append(tempName);
                item.tempName = tempName;
                // Kept bit for bit; SizeInBytes reads it back as the unsigned size.
                item.size = static_cast<std::int32_t>(size);
                item.crc = crc;
                item.entryIndex = i;
            });
            ++recorded;
        }
        if (recorded > 0 && afterDocument_) afterDocument_(document, *reader_);
    } catch (...) {
        // Out of memory in the middle of a document: what was recorded so far stays.
    }
    return true;
}

}  // namespace catalogue
