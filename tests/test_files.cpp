#include "tests/test_files.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/utf.h"

namespace testing_files {
namespace fs = std::filesystem;
namespace {

// The build passes the source folder as a Linux path; Wine maps the Linux root to drive Z:.
fs::path SourceRoot() {
    std::string root = KELVASTO_SOURCE_DIR;
#ifdef _WIN32
    // "/src/app" becomes "Z:/src/app" here and "Z:\src\app" after the loop; a root that already
    // has a drive letter only gets its slashes turned.
    if (!root.empty() && root[0] == '/') root = "Z:" + root;
    for (char& c : root) {
        if (c == '/') c = '\\';
    }
#endif
    return fs::path(root);
}

}  // namespace

std::u16string DataPath(std::u16string_view relative) {
    return ToProgramPath(SourceRoot() / "tests" / "data" / fs::path(std::u16string(relative)));
}

std::optional<fs::path> CorpusRoot() {
    const fs::path corpus = SourceRoot().parent_path() / "shared" / "corpus";
    std::error_code error;
    // expected.tsv marks a usable corpus. With the error code passed in, a missing folder answers
    // false instead of throwing.
    if (fs::is_regular_file(corpus / "expected.tsv", error)) return corpus;
    return std::nullopt;
}

std::u16string ToProgramPath(const fs::path& path) {
    // Works on the text alone, so the path need not exist: "a/b/../c" becomes "a/c".
    return path.lexically_normal().u16string();
}

Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Tested after the write, so a file that did not open and a write that failed both end up
    // here.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::string Narrow(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

ScratchFolder::ScratchFolder() {
    // Tells apart two folders made by one process within the same clock tick; atomic, so threads
    // may create them at the same time.
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = fs::temp_directory_path() /
            ("kelvasto-test-" + std::to_string(stamp) + "-" + std::to_string(counter.fetch_add(1)));
    fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // Tests may leave files or folders without write permission, and a folder's entries cannot be
    // deleted while it lacks it. The top folder comes first because the walk below has to read it.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

std::u16string ScratchFolder::Write(std::u16string_view name, const Bytes& bytes) const {
    // A subfolder named in `name` must already exist, since opening a file for writing creates no
    // folders.
    const fs::path file = path_ / fs::path(std::u16string(name));
    WriteBytes(file, bytes);
    return ToProgramPath(file);
}

// Pads a copy of the input to whole 64-byte blocks, mixes each block into the eight words of `h`
// and prints them as 64 lower-case hex digits. Empty input is valid and gives one block of
// padding.
std::string Sha256Hex(const std::uint8_t* data, std::size_t size) {
    static constexpr std::array<std::uint32_t, 64> k = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    std::array<std::uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    // `n` must lie between 1 and 31: a shift by 32 would be undefined.
    auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    Bytes message(data, data + size);
    const std::uint64_t bits = static_cast<std::uint64_t>(size) * 8;
    // One marker byte, zeros up to 56 modulo 64, then the 8-byte bit length, high byte first.
    // Three bytes of input fill one block (3 + 1 + 52 + 8 = 64); 56 bytes no longer leave room for
    // the length and take two.
    message.push_back(0x80);
    while (message.size() % 64 != 56) message.push_back(0);
    for (int i = 7; i >= 0; --i) message.push_back(static_cast<std::uint8_t>(bits >> (i * 8)));
    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::array<std::uint32_t, 64> w{};
        for (int i = 0; i < 16; ++i) {
            const std::uint8_t* p = &message[block + i * 4];
            w[i] = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
        }
        // Stretches the block's 16 words to 64. The sums rely on unsigned arithmetic wrapping at
        // 32 bits.
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        auto v = h;
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t s1 = rotr(v[4], 6) ^ rotr(v[4], 11) ^ rotr(v[4], 25);
            const std::uint32_t ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
            const std::uint32_t t1 = v[7] + s1 + ch + k[i] + w[i];
            const std::uint32_t s0 = rotr(v[0], 2) ^ rotr(v[0], 13) ^ rotr(v[0], 22);
            const std::uint32_t maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
            const std::uint32_t t2 = s0 + maj;
            // The whole list is worked out from the old values before it is assigned, so the shift
            // by one place needs no temporaries.
            v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
        }
        for (int i = 0; i < 8; ++i) h[i] += v[i];
    }
    std::string hex;
    // Eight digits and the closing null. The zero padding keeps the length fixed: 0x1f prints as
    // 0000001f.
    char digits[9];
    for (const std::uint32_t word : h) {
        std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(word));
        hex += digits;
    }
    return hex;
}

}  // namespace testing_files
