#include "imaging/cell_fit.h"

namespace imaging {

std::optional<CellPlacement> FitIntoCell(int width, int height, int cellSize) {
    if (width <= 0 || height <= 0 || cellSize <= 0) return std::nullopt;
    // Single precision on purpose: the painted cells must match the ones the program always drew
    // (a 1000 by 100 picture in 128 pixels lands at y = 57, 12 pixels high).
    const float cell = static_cast<float>(cellSize);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float sx = cell / w;
    const float sy = cell / h;
    float scale = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    if (sy < sx) {
        scale = sy;
        x = (cell - w * sy) * 0.5f;
    } else {
        scale = sx;
        y = (cell - h * sx) * 0.5f;
    }
    CellPlacement placement;
    placement.x = static_cast<int>(x);
    placement.y = static_cast<int>(y);
    placement.width = static_cast<int>(w * scale);
    placement.height = static_cast<int>(h * scale);
    return placement;
}

}  // namespace imaging
