// The tar header rules on arbitrary bytes: no read beyond the input, no endless walk, and counting
// and finding agree with each other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "archive/tar.h"

namespace {

// Keeps the reads of entry data from being optimised away.
std::uint32_t sink = 0;

void Check(bool condition) {
    if (!condition) std::abort();
}

std::uint32_t Touch(const archive::TarEntry& entry) {
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < entry.size; ++i) sum += entry.data[i];
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using archive::TarFindResult;
    const std::uint32_t count = archive::TarCount(data, size);
    Check(count <= size / archive::kTarBlockSize);

    const std::int64_t wanted[] = {-1, 0, 1, 2, std::int64_t{count} - 1, count, std::int64_t{count} + 1};
    std::uint32_t sum = 0;
    for (const std::int64_t index : wanted) {
        archive::TarEntry entry;
        const TarFindResult result = archive::TarFind(data, size, static_cast<std::int32_t>(index), &entry);
        const std::int64_t first = index < 0 ? 0 : index;
        if (first < count) {
            Check(result == TarFindResult::kFound);
            Check(entry.data >= data + archive::kTarBlockSize && entry.data <= data + size);
            Check(entry.size <= static_cast<std::size_t>(data + size - entry.data));
            Check(entry.name.size() <= 100);
            sum += Touch(entry);
        } else {
            Check(result ==
                  (first == count ? TarFindResult::kWantedHeaderInvalid : TarFindResult::kEarlierHeaderInvalid));
        }
    }

    // The octal fields of the first block, at widths that stop inside and at the end of the input.
    for (std::size_t width : {std::size_t{8}, std::size_t{12}, size}) {
        if (width <= size) sum += archive::ParseOctal(data, width);
    }
    sink += sum;
    return 0;
}
