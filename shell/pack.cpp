#include "shell/pack.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>

#include "archive/archive_reader.h"
#include "platform/file.h"
#include "platform/output_file.h"
#include "platform/remove_file.h"
#include "platform/utf.h"

namespace shell {
namespace {

// minizip's writer over a growing buffer, so the archive reaches its file in one piece.
struct MemoryZip {
    std::vector<std::uint8_t> bytes;
    std::uint64_t position = 0;
    bool failed = false;
};

voidpf ZCALLBACK OpenMemory(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK ReadMemory(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* zip = static_cast<MemoryZip*>(stream);
    if (zip->position >= zip->bytes.size()) return 0;
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, zip->bytes.size() - zip->position));
    std::memcpy(buffer, zip->bytes.data() + zip->position, count);
    zip->position += count;
    return static_cast<uLong>(count);
}

uLong ZCALLBACK WriteMemory(voidpf, voidpf stream, const void* buffer, uLong size) {
    auto* zip = static_cast<MemoryZip*>(stream);
    try {
        const std::uint64_t end = zip->position + size;
        if (end > zip->bytes.size()) zip->bytes.resize(static_cast<std::size_t>(end));
        std::memcpy(zip->bytes.data() + zip->position, buffer, size);
        zip->position = end;
        return size;
    } catch (...) {
        zip->failed = true;
        return 0;
    }
}

ZPOS64_T ZCALLBACK TellMemory(voidpf, voidpf stream) { return static_cast<MemoryZip*>(stream)->position; }

long ZCALLBACK SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* zip = static_cast<MemoryZip*>(stream);
    std::uint64_t base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            base = 0;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            base = zip->position;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            base = zip->bytes.size();
            break;
        default:
            return -1;
    }
    if (offset > std::numeric_limits<std::uint64_t>::max() - base) return -1;
    zip->position = base + offset;
    return 0;
}

int ZCALLBACK CloseMemory(voidpf, voidpf) { return 0; }

int ZCALLBACK ErrorMemory(voidpf, voidpf stream) { return static_cast<MemoryZip*>(stream)->failed ? 1 : 0; }

zip_fileinfo EntryInfo() {
    zip_fileinfo info{};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (const std::tm* converted = std::localtime(&now)) local = *converted;
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    return info;
}

bool AddEntry(zipFile zip, std::u16string_view name, const std::vector<std::uint8_t>& data) {
    const std::string narrowName = platform::Utf16ToUtf8(name);
    const zip_fileinfo info = EntryInfo();
    if (zipOpenNewFileInZip64(zip, narrowName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0) != ZIP_OK) {
        return false;
    }
    bool ok = true;
    std::size_t done = 0;
    constexpr std::size_t kPiece = 1u << 20;
    while (ok && done < data.size()) {
        const std::size_t count = std::min(kPiece, data.size() - done);
        ok = zipWriteInFileInZip(zip, data.data() + done, static_cast<unsigned>(count)) == ZIP_OK;
        done += count;
    }
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

bool ReadWholeFile(std::u16string_view path, std::vector<std::uint8_t>* bytes) {
    std::unique_ptr<platform::InputFile> file = platform::OpenInputFile(path);
    if (!file) return false;
    const std::uint64_t size = file->Size();
    if (size > kPackLargestProgram) return false;
    bytes->resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < bytes->size()) {
        const std::int64_t count = file->Read(bytes->data() + done, bytes->size() - done);
        if (count <= 0) return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> PackedProgram(const std::vector<std::uint8_t>& program) {
    MemoryZip memory;
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenMemory;
    functions.zread_file = ReadMemory;
    functions.zwrite_file = WriteMemory;
    functions.ztell64_file = TellMemory;
    functions.zseek64_file = SeekMemory;
    functions.zclose_file = CloseMemory;
    functions.zerror_file = ErrorMemory;
    functions.opaque = &memory;
    zipFile zip = zipOpen2_64("memory", APPEND_STATUS_CREATE, nullptr, &functions);
    if (zip == nullptr) return {};
    const bool added = AddEntry(zip, kPackInstallEntry, program) && AddEntry(zip, kPackProgramEntry, program);
    const bool closed = zipClose(zip, nullptr) == ZIP_OK;
    if (!added || !closed || memory.failed) return {};
    return std::move(memory.bytes);
}

bool PackedArchiveMatches(std::u16string_view zipPath, const std::vector<std::uint8_t>& program) {
    archive::ArchiveReader reader;
    if (!reader.Open(zipPath) || reader.Type() != archive::ArchiveType::Zip || reader.GetEntryCount() != 2) {
        return false;
    }
    const std::u16string_view names[] = {kPackInstallEntry, kPackProgramEntry};
    for (int index = 0; index < 2; ++index) {
        const std::uint8_t* data = nullptr;
        std::uint32_t size = 0;
        int isFile = 0;
        std::u16string name;
        if (!reader.GetEntry(index, &data, &size, &isFile, &name)) return false;
        if (name != names[index] || size != program.size()) return false;
        if (size > 0 && std::memcmp(data, program.data(), size) != 0) return false;
    }
    return true;
}

bool PackProgramForMail(std::u16string_view zipPath, std::u16string_view programPath) {
    try {
        std::vector<std::uint8_t> program;
        if (!ReadWholeFile(programPath, &program)) return false;
        const std::vector<std::uint8_t> packed = PackedProgram(program);
        if (packed.empty()) return false;
        std::unique_ptr<platform::OutputFile> file =
            platform::CreateOutputFile(zipPath, platform::CreateMode::kReplace, nullptr);
        if (!file) return false;
        const std::int64_t written = file->Write(packed.data(), packed.size());
        const bool closed = file->Close();
        if (written != static_cast<std::int64_t>(packed.size()) || !closed || !PackedArchiveMatches(zipPath, program)) {
            platform::RemoveFile(zipPath);
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace shell
