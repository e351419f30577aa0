#pragma once

#include <array>
#include <optional>

namespace imaging {

// How the image list shows its rows.
enum class ListViewStyle { kDetails, kIcons };

// One value of the setting "m_list_mode": the view, the picture cell and the toolbar view button
// that stands for it (disabled while the mode is current).
struct ListModeView {
    int mode;
    ListViewStyle style;
    int cellSize;
    int viewCommand;
};

inline constexpr int kViewDetailsCommand = 32900;
inline constexpr int kView128Command = 32901;
inline constexpr int kView256Command = 32903;
inline constexpr int kView512Command = 32904;

inline constexpr std::array<ListModeView, 4> kListModes{{
    {0, ListViewStyle::kDetails, 16, kViewDetailsCommand},
    {1, ListViewStyle::kIcons, 128, kView128Command},
    {2, ListViewStyle::kIcons, 256, kView256Command},
    {3, ListViewStyle::kIcons, 512, kView512Command},
}};

// What ApplyListMode puts into effect for a stored mode.
struct ListModeChoice {
    ListViewStyle style;
    // The new cell size, or nothing to keep the current one.
    std::optional<int> cellSize;
    // The view button of the mode, or nothing when the mode is none of the four.
    std::optional<int> viewCommand;
};

// A mode outside 0 to 3 gives the icon view at the current cell size, with every view button enabled.
ListModeChoice ChooseListMode(int mode);

}  // namespace imaging
