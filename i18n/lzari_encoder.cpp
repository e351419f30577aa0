#include "i18n/lzari_encoder.h"

#include <array>
#include <cstddef>
#include <limits>
#include <memory>

#include "i18n/lzari_model.h"

namespace i18n {
namespace {

using namespace lzari;

// Index of "no node" in the search trees; the 256 roots, one per first byte, follow it.
constexpr int kNil = kRingSize;

constexpr int kEndOfInput = -1;

// One compression run: the LZSS window with its binary search trees, the adaptive symbol model,
// the static position model, the arithmetic coder and the bit writer.
class Encoder {
public:
    explicit Encoder(std::span<const std::uint8_t> input) : input_(input) {}

    std::vector<std::uint8_t> Run();

private:
    int GetByte();
    void PutBit(int bit);
    void FlushBitBuffer();

    void InitTree();
    void InsertNode(int r);
    void DeleteNode(int p);

    void Output(int bit);
    void Narrow(std::uint32_t upper, std::uint32_t lower, std::uint32_t total);
    void EncodeChar(int ch);
    void EncodePosition(int position);
    void EncodeEnd();

    std::span<const std::uint8_t> input_;
    std::size_t inputPosition_ = 0;
    std::vector<std::uint8_t> output_;

    unsigned bitBuffer_ = 0;
    unsigned bitMask_ = 0x80;

    // The window, with its first 59 bytes repeated after the end so a comparison never wraps. Bytes
    // past the input's end keep what was there before (zeros at first); they can steer the tree's
    // choice between matches, which must come out as the published encoder's.
    std::array<std::uint8_t, kRingSize + kLongestMatch - 1> textBuffer_{};
    int matchPosition_ = 0;
    int matchLength_ = 0;
    std::array<int, kRingSize + 257> leftChild_{};
    std::array<int, kRingSize + 257> rightChild_{};
    std::array<int, kRingSize + 1> parent_{};

    std::uint32_t low_ = 0;
    std::uint32_t high_ = kQ4;
    // Pending opposite bits for an interval that straddles the middle.
    int shifts_ = 0;
    Model model_;
};

int Encoder::GetByte() {
    if (inputPosition_ >= input_.size()) return kEndOfInput;
    return input_[inputPosition_++];
}

void Encoder::PutBit(int bit) {
    if (bit != 0) bitBuffer_ |= bitMask_;
    bitMask_ >>= 1;
    if (bitMask_ == 0) {
        output_.push_back(static_cast<std::uint8_t>(bitBuffer_));
        bitBuffer_ = 0;
        bitMask_ = 0x80;
    }
}

// Seven zero bits: whatever part of a byte is pending goes out; a byte boundary sends nothing.
void Encoder::FlushBitBuffer() {
    for (int i = 0; i < 7; ++i) PutBit(0);
}

void Encoder::InitTree() {
    for (int i = kRingSize + 1; i <= kRingSize + 256; ++i) rightChild_[i] = kNil;
    for (int i = 0; i < kRingSize; ++i) parent_[i] = kNil;
}

// Inserts the string of kLongestMatch bytes at r into the tree of its first byte, and finds the
// longest match among the strings already there (the nearest one among equal lengths). A string
// equal to r over the full length is replaced by r.
void Encoder::InsertNode(int r) {
    int cmp = 1;
    const std::uint8_t* key = &textBuffer_[r];
    int p = kRingSize + 1 + key[0];
    rightChild_[r] = leftChild_[r] = kNil;
    matchLength_ = 0;
    for (;;) {
        if (cmp >= 0) {
            if (rightChild_[p] != kNil) {
                p = rightChild_[p];
            } else {
                rightChild_[p] = r;
                parent_[r] = p;
                return;
            }
        } else {
            if (leftChild_[p] != kNil) {
                p = leftChild_[p];
            } else {
                leftChild_[p] = r;
                parent_[r] = p;
                return;
            }
        }
        int i = 1;
        for (; i < kLongestMatch; ++i) {
            cmp = key[i] - textBuffer_[p + i];
            if (cmp != 0) break;
        }
        if (i > kThreshold) {
            if (i > matchLength_) {
                matchPosition_ = (r - p) & (kRingSize - 1);
                matchLength_ = i;
                if (matchLength_ >= kLongestMatch) break;
            } else if (i == matchLength_) {
                const int distance = (r - p) & (kRingSize - 1);
                if (distance < matchPosition_) matchPosition_ = distance;
            }
        }
    }
    parent_[r] = parent_[p];
    leftChild_[r] = leftChild_[p];
    rightChild_[r] = rightChild_[p];
    parent_[leftChild_[p]] = r;
    parent_[rightChild_[p]] = r;
    if (rightChild_[parent_[p]] == p) {
        rightChild_[parent_[p]] = r;
    } else {
        leftChild_[parent_[p]] = r;
    }
    parent_[p] = kNil;
}

void Encoder::DeleteNode(int p) {
    if (parent_[p] == kNil) return;
    int q;
    if (rightChild_[p] == kNil) {
        q = leftChild_[p];
    } else if (leftChild_[p] == kNil) {
        q = rightChild_[p];
    } else {
        q = leftChild_[p];
        if (rightChild_[q] != kNil) {
            do {
                q = rightChild_[q];
            } while (rightChild_[q] != kNil);
            rightChild_[parent_[q]] = leftChild_[q];
            parent_[leftChild_[q]] = parent_[q];
            leftChild_[q] = leftChild_[p];
            parent_[leftChild_[p]] = q;
        }
        rightChild_[q] = rightChild_[p];
        parent_[rightChild_[p]] = q;
    }
    parent_[q] = parent_[p];
    if (rightChild_[parent_[p]] == p) {
        rightChild_[parent_[p]] = q;
    } else {
        leftChild_[parent_[p]] = q;
    }
    parent_[p] = kNil;
}

// Sends a bit, then the opposite bits owed for earlier middle-straddling steps.
void Encoder::Output(int bit) {
    PutBit(bit);
    for (; shifts_ > 0; --shifts_) PutBit(bit == 0 ? 1 : 0);
}

// Narrows [low, high) to the sub-interval [lower, upper) of total and widens it again. The products
// are below 2^32 (range <= 2^17, total < 2^15).
void Encoder::Narrow(std::uint32_t upper, std::uint32_t lower, std::uint32_t total) {
    const std::uint32_t range = high_ - low_;
    high_ = low_ + range * upper / total;
    low_ += range * lower / total;
    for (;;) {
        if (high_ <= kQ2) {
            Output(0);
        } else if (low_ >= kQ2) {
            Output(1);
            low_ -= kQ2;
            high_ -= kQ2;
        } else if (low_ >= kQ1 && high_ <= kQ3) {
            ++shifts_;
            low_ -= kQ1;
            high_ -= kQ1;
        } else {
            break;
        }
        low_ += low_;
        high_ += high_;
    }
}

void Encoder::EncodeChar(int ch) {
    const int symbol = model_.charToSymbol[ch];
    Narrow(model_.symbolCumulative[symbol - 1], model_.symbolCumulative[symbol], model_.symbolCumulative[0]);
    model_.Update(symbol);
}

void Encoder::EncodePosition(int position) {
    Narrow(model_.positionCumulative[position], model_.positionCumulative[position + 1], model_.positionCumulative[0]);
}

void Encoder::EncodeEnd() {
    ++shifts_;
    Output(low_ < kQ1 ? 0 : 1);
    FlushBitBuffer();
}

std::vector<std::uint8_t> Encoder::Run() {
    const auto size = static_cast<std::uint32_t>(input_.size());
    for (int i = 0; i < 4; ++i) output_.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    if (size == 0) return std::move(output_);

    model_.Start();
    InitTree();
    int s = 0;
    int r = kRingSize - kLongestMatch;
    for (int i = s; i < r; ++i) textBuffer_[i] = ' ';
    int len = 0;
    for (int c; len < kLongestMatch && (c = GetByte()) != kEndOfInput; ++len) {
        textBuffer_[r + len] = static_cast<std::uint8_t>(c);
    }
    // The strings that start in the space-filled window, so the first bytes can match into it.
    for (int i = 1; i <= kLongestMatch; ++i) InsertNode(r - i);
    InsertNode(r);
    do {
        if (matchLength_ > len) matchLength_ = len;
        if (matchLength_ <= kThreshold) {
            matchLength_ = 1;
            EncodeChar(textBuffer_[r]);
        } else {
            EncodeChar(255 - kThreshold + matchLength_);
            EncodePosition(matchPosition_ - 1);
        }
        const int lastMatchLength = matchLength_;
        int i = 0;
        for (int c; i < lastMatchLength && (c = GetByte()) != kEndOfInput; ++i) {
            DeleteNode(s);
            textBuffer_[s] = static_cast<std::uint8_t>(c);
            if (s < kLongestMatch - 1) textBuffer_[s + kRingSize] = static_cast<std::uint8_t>(c);
            s = (s + 1) & (kRingSize - 1);
            r = (r + 1) & (kRingSize - 1);
            InsertNode(r);
        }
        // At the end of the input the look-ahead shrinks; its strings are no longer inserted.
        while (i++ < lastMatchLength) {
            DeleteNode(s);
            s = (s + 1) & (kRingSize - 1);
            r = (r + 1) & (kRingSize - 1);
            if (--len != 0) InsertNode(r);
        }
    } while (len > 0);
    EncodeEnd();
    return std::move(output_);
}

}  // namespace

std::vector<std::uint8_t> LzariEncode(std::span<const std::uint8_t> input) {
    if (input.size() > std::numeric_limits<std::uint32_t>::max()) return {};
    try {
        // About 80 KB of state: keep it off the stack.
        auto encoder = std::make_unique<Encoder>(input);
        return encoder->Run();
    } catch (...) {
        return {};
    }
}

}  // namespace i18n
