#pragma once

#include <string>
#include <string_view>

namespace catalogue {

// The rows of the image list as the thumbnail worker reaches them: each row's thumbnail key, a
// file with its image bytes, and storage for its image id and source size. The item tables answer
// them from their row copies.
//
// Threads: every hook may run on the thumbnail worker; GetItemKey also on the interface thread
// (display-info requests). A row beyond the row count (or negative) makes a hook do nothing and
// answer empty or -1.
class ThumbnailRows {
public:
    // The row's thumbnail key: the same string GetItemFile answers for it.
    virtual std::u16string GetItemKey(int row) = 0;
    // A readable file with the row's image bytes; empty when there is none. May be slow (it may
    // extract the bytes from the document).
    virtual std::u16string GetItemFile(int row) = 0;
    // -1 no picture yet, -2 painting started (and given up on: not tried again), otherwise the
    // picture's position in the image list.
    virtual void SetItemImageId(int row, int id) = 0;
    virtual int GetItemImageId(int row) = 0;
    // Nothing calls it.
    virtual void ItemNotify(std::u16string_view, int) {}
    // The painter is done with the file GetItemFile answered.
    virtual void ReleaseItemFile(std::u16string_view path) = 0;
    // Size of the row's source picture.
    virtual void SetItemImageSize(int row, int width, int height) = 0;
    // Every row's image id back to -1: the pictures were dropped (the image list started again).
    virtual void ResetItemImageIds() = 0;

protected:
    // Not owned through this interface.
    ~ThumbnailRows() = default;
};

}  // namespace catalogue
