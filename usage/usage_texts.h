#pragma once

// Language pack ids of the texts about where pictures are used and which are the same.
namespace usage {

inline constexpr int kTextUsedIn = 200;         // "Used in": the image list's third column
inline constexpr int kTextSlide = 201;          // "slide %d"
inline constexpr int kTextNotes = 202;          // "notes %d"
inline constexpr int kTextSlideLayout = 203;    // "slide layout"
inline constexpr int kTextSlideMaster = 204;    // "slide master"
inline constexpr int kTextDocument = 205;       // "document"
inline constexpr int kTextHeader = 206;         // "header"
inline constexpr int kTextFooter = 207;         // "footer"
inline constexpr int kTextFootnotes = 208;      // "footnotes"
inline constexpr int kTextComments = 209;       // "comments"
inline constexpr int kTextThumbnail = 210;      // "thumbnail"
inline constexpr int kTextNotUsed = 211;        // "not used"
inline constexpr int kTextSameAsRow = 212;      // "= row %d"
inline constexpr int kTextExportOnce = 213;     // "Export each picture once": item of "Export all +"
inline constexpr int kTextCopiesNotWritten = 214;  // "%d copies were not written again"
inline constexpr int kTextDistinct = 215;       // "(%d distinct)": after the status line's size

}  // namespace usage
