#pragma once

#include <array>
#include <cstdint>

// What the LZARI encoder and decoder share: the format's sizes, the arithmetic coder's precision,
// and the adaptive symbol model with the static position model, which both sides must update in
// exactly the same way.
namespace i18n::lzari {

inline constexpr int kRingSize = 4096;
inline constexpr int kLongestMatch = 60;
// Matches of this length or shorter are sent as literals.
inline constexpr int kThreshold = 2;
// The 256 byte values and the match lengths kThreshold + 1 .. kLongestMatch.
inline constexpr int kSymbolCount = 256 - kThreshold + kLongestMatch;

// Coder precision: the interval registers hold 17 bits.
inline constexpr int kPrecision = 15;
inline constexpr std::uint32_t kQ1 = std::uint32_t{1} << kPrecision;
inline constexpr std::uint32_t kQ2 = 2 * kQ1;
inline constexpr std::uint32_t kQ3 = 3 * kQ1;
inline constexpr std::uint32_t kQ4 = 4 * kQ1;
// When the total symbol frequency reaches this, all frequencies are halved.
inline constexpr std::uint32_t kMaxCumulative = kQ1 - 1;

// Symbols are kept sorted by frequency (symbol 1 the most frequent); cumulative[s] is the sum of
// the frequencies of the symbols after s, so cumulative[0] is the total.
struct Model {
    std::array<int, kSymbolCount> charToSymbol{};
    std::array<int, kSymbolCount + 1> symbolToChar{};
    std::array<std::uint32_t, kSymbolCount + 1> symbolFrequency{};
    std::array<std::uint32_t, kSymbolCount + 1> symbolCumulative{};
    std::array<std::uint32_t, kRingSize + 1> positionCumulative{};

    // Every symbol at frequency 1; positions weighted towards the recent ones.
    void Start() {
        symbolCumulative[kSymbolCount] = 0;
        for (int symbol = kSymbolCount; symbol >= 1; --symbol) {
            const int ch = symbol - 1;
            charToSymbol[ch] = symbol;
            symbolToChar[symbol] = ch;
            symbolFrequency[symbol] = 1;
            symbolCumulative[symbol - 1] = symbolCumulative[symbol] + symbolFrequency[symbol];
        }
        // Sentinel: differs from every real frequency, which stays at least 1.
        symbolFrequency[0] = 0;
        positionCumulative[kRingSize] = 0;
        for (int i = kRingSize; i >= 1; --i) {
            positionCumulative[i - 1] = positionCumulative[i] + static_cast<std::uint32_t>(10000 / (i + 200));
        }
    }

    // Counts one more occurrence of symbol, halving all frequencies first when the total is full,
    // and moves it ahead of the symbols it now outnumbers.
    void Update(int symbol) {
        if (symbolCumulative[0] >= kMaxCumulative) {
            std::uint32_t c = 0;
            for (int i = kSymbolCount; i > 0; --i) {
                symbolCumulative[i] = c;
                symbolFrequency[i] = (symbolFrequency[i] + 1) >> 1;
                c += symbolFrequency[i];
            }
            symbolCumulative[0] = c;
        }
        int i = symbol;
        while (symbolFrequency[i] == symbolFrequency[i - 1]) --i;
        if (i < symbol) {
            const int chI = symbolToChar[i];
            const int chSymbol = symbolToChar[symbol];
            symbolToChar[i] = chSymbol;
            symbolToChar[symbol] = chI;
            charToSymbol[chI] = symbol;
            charToSymbol[chSymbol] = i;
        }
        ++symbolFrequency[i];
        while (--i >= 0) ++symbolCumulative[i];
    }
};

}  // namespace i18n::lzari
