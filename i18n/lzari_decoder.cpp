#include "i18n/lzari_decoder.h"

namespace i18n {
namespace {

using namespace lzari;

constexpr std::size_t kSizeFieldLength = 4;

}  // namespace

void LzariDecoder::SetSourceLength(std::size_t length) { sourceLength_ = length; }

void LzariDecoder::SetSinkCapacity(std::size_t capacity) { sinkCapacity_ = capacity; }

std::uint32_t LzariDecoder::DeclaredSize() const { return declaredSize_; }

int LzariDecoder::DecodeFromMemory(const std::uint8_t* source, std::uint8_t* sink) {
    source_ = source;
    sink_ = sink;
    if (source_ == nullptr) sourceLength_ = 0;
    if (sink_ == nullptr) sinkCapacity_ = 0;
    sourcePosition_ = 0;
    sinkPosition_ = 0;
    bitBuffer_ = 0;
    bitMask_ = 0;
    low_ = 0;
    high_ = kQ4;
    value_ = 0;
    declaredSize_ = 0;

    // A block too short for its size field declares nothing, as a failed read of the size would.
    if (sourceLength_ >= kSizeFieldLength) {
        for (std::size_t i = 0; i < kSizeFieldLength; ++i) {
            declaredSize_ |= std::uint32_t{source_[i]} << (8 * i);
        }
        sourcePosition_ = kSizeFieldLength;
    }

    if (declaredSize_ != 0) {
        StartDecode();
        model_.Start();
        constexpr int kFirstPosition = kRingSize - kLongestMatch;
        for (int i = 0; i < kFirstPosition; ++i) ringBuffer_[i] = ' ';
        int r = kFirstPosition;
        // 64 bits: a match may run past a declared size close to 4 GiB without the count wrapping.
        std::uint64_t count = 0;
        while (count < declaredSize_) {
            const int c = DecodeChar();
            if (c < 256) {
                const auto byte = static_cast<std::uint8_t>(c);
                PutByte(byte);
                ringBuffer_[r] = byte;
                r = (r + 1) & (kRingSize - 1);
                ++count;
            } else {
                const int start = (r - DecodePosition() - 1) & (kRingSize - 1);
                const int length = c - 255 + kThreshold;
                // As in the published decoder, the whole match is produced even where it runs past
                // the declared size; only a damaged block does that.
                for (int k = 0; k < length; ++k) {
                    const std::uint8_t byte = ringBuffer_[(start + k) & (kRingSize - 1)];
                    PutByte(byte);
                    ringBuffer_[r] = byte;
                    r = (r + 1) & (kRingSize - 1);
                    ++count;
                }
            }
        }
    }

    source_ = nullptr;
    sink_ = nullptr;
    sourcePosition_ = 0;
    sinkPosition_ = 0;
    return 0;
}

int LzariDecoder::GetBit() {
    bitMask_ >>= 1;
    if (bitMask_ == 0) {
        // An exhausted source reads like getc's EOF: a byte of all ones.
        bitBuffer_ = sourcePosition_ < sourceLength_ ? source_[sourcePosition_++] : 0xFFu;
        bitMask_ = 0x80;
    }
    return (bitBuffer_ & bitMask_) != 0 ? 1 : 0;
}

void LzariDecoder::PutByte(std::uint8_t byte) {
    // One byte of the sink stays free for the caller's terminator.
    if (sinkPosition_ + 1 < sinkCapacity_) sink_[sinkPosition_++] = byte;
}

// The symbol s with cumulative[s - 1] > x >= cumulative[s], or the nearest end of 1..314.
int LzariDecoder::BinarySearchSymbol(std::uint32_t x) const {
    int i = 1;
    int j = kSymbolCount;
    while (i < j) {
        const int k = (i + j) / 2;
        if (model_.symbolCumulative[k] > x) {
            i = k + 1;
        } else {
            j = k;
        }
    }
    return i;
}

// The position p with cumulative[p] > x >= cumulative[p + 1], or the nearest end of 0..4095.
int LzariDecoder::BinarySearchPosition(std::uint32_t x) const {
    int i = 1;
    int j = kRingSize;
    while (i < j) {
        const int k = (i + j) / 2;
        if (model_.positionCumulative[k] > x) {
            i = k + 1;
        } else {
            j = k;
        }
    }
    return i - 1;
}

void LzariDecoder::StartDecode() {
    for (int i = 0; i < kPrecision + 2; ++i) value_ = 2 * value_ + static_cast<std::uint32_t>(GetBit());
}

// The interval is widened until it spans more than a quarter of the coder's range; each round
// doubles it, so this ends after at most 17 rounds whatever the input.
void LzariDecoder::Renormalise() {
    for (;;) {
        if (low_ >= kQ2) {
            value_ -= kQ2;
            low_ -= kQ2;
            high_ -= kQ2;
        } else if (low_ >= kQ1 && high_ <= kQ3) {
            value_ -= kQ1;
            low_ -= kQ1;
            high_ -= kQ1;
        } else if (high_ > kQ2) {
            break;
        }
        low_ += low_;
        high_ += high_;
        value_ = 2 * value_ + static_cast<std::uint32_t>(GetBit());
    }
}

// low <= value < high holds from the start (17 bits of value, high = 2^17) and every narrowing and
// widening keeps it, whatever the bits; the products below stay under 2^32. They are taken in 64 bits
// anyway so that no register state can make them wrap.
int LzariDecoder::DecodeChar() {
    const std::uint64_t range = high_ - low_;
    const std::uint64_t total = model_.symbolCumulative[0];
    const std::uint64_t offset = std::uint64_t{value_} - low_ + 1;
    const int symbol = BinarySearchSymbol(static_cast<std::uint32_t>((offset * total - 1) / range));
    high_ = low_ + static_cast<std::uint32_t>(range * model_.symbolCumulative[symbol - 1] / total);
    low_ += static_cast<std::uint32_t>(range * model_.symbolCumulative[symbol] / total);
    Renormalise();
    const int ch = model_.symbolToChar[symbol];
    model_.Update(symbol);
    return ch;
}

int LzariDecoder::DecodePosition() {
    const std::uint64_t range = high_ - low_;
    const std::uint64_t total = model_.positionCumulative[0];
    const std::uint64_t offset = std::uint64_t{value_} - low_ + 1;
    const int position = BinarySearchPosition(static_cast<std::uint32_t>((offset * total - 1) / range));
    high_ = low_ + static_cast<std::uint32_t>(range * model_.positionCumulative[position] / total);
    low_ += static_cast<std::uint32_t>(range * model_.positionCumulative[position + 1] / total);
    Renormalise();
    return position;
}

}  // namespace i18n
