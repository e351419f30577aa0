#pragma once

#include <optional>

namespace imaging {

// Where a picture of width by height pixels is drawn inside a square cell: centred, aspect kept,
// spanning the full width or height of the cell (small pictures are enlarged).
struct CellPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const CellPlacement&) const = default;
};

// The fit of the thumbnail painter, in single precision with every value truncated toward zero.
// Nothing for a picture or cell without area.
std::optional<CellPlacement> FitIntoCell(int width, int height, int cellSize);

}  // namespace imaging
