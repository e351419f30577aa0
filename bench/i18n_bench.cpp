// Benchmarks of the localisation subsystem.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "i18n/language_pack.h"
#include "i18n/language_pack_block.h"
#include "i18n/lzari_decoder.h"

namespace {

// The program's buffer for the decoded pack.
constexpr std::size_t kPackBuffer = 300000;

// Decoding the embedded language pack, as start-up does once. Bytes per second count decoded bytes.
void BM_DecodeLanguagePack(benchmark::State& state) {
    const std::span<const std::uint8_t> block = i18n::LanguagePackBlock();
    auto decoder = std::make_unique<i18n::LzariDecoder>();
    std::vector<std::uint8_t> buffer(kPackBuffer);
    for (auto _ : state) {
        decoder->SetSourceLength(block.size());
        decoder->SetSinkCapacity(buffer.size());
        decoder->DecodeFromMemory(block.data(), buffer.data());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * decoder->DeclaredSize());
    state.counters["compressed_bytes"] = static_cast<double>(block.size());
    state.counters["decoded_bytes"] = static_cast<double>(decoder->DeclaredSize());
}
BENCHMARK(BM_DecodeLanguagePack)->Unit(benchmark::kMicrosecond);

// Indexing the decoded pack, as start-up does once after the decode: the section walk, the copy of
// the reference section, the lines of every section and the completeness figures. Bytes per second
// count the bytes of the decoded text.
void BM_IndexLanguagePack(benchmark::State& state) {
    const std::span<const std::uint8_t> block = i18n::LanguagePackBlock();
    auto decoder = std::make_unique<i18n::LzariDecoder>();
    std::vector<std::uint8_t> buffer(kPackBuffer);
    decoder->SetSourceLength(block.size());
    decoder->SetSinkCapacity(buffer.size());
    decoder->DecodeFromMemory(block.data(), buffer.data());
    const std::size_t bytes = std::min<std::size_t>(decoder->DeclaredSize(), kPackBuffer - 2);
    std::u16string text(bytes / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(buffer[2 * i] | buffer[2 * i + 1] << 8);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(i18n::LoadLanguagePackText(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
    state.counters["languages"] = i18n::LanguageCount();
}
BENCHMARK(BM_IndexLanguagePack)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
