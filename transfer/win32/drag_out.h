#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "transfer/drag_records.h"
#include "transfer/win32/drag_data_object.h"

// The drag of image rows out of the image list as a file list of placeholders (CF_HDROP).
namespace transfer {

// The temp image folder + "Tmp_img\": where a drag's placeholders lie.
std::u16string DragFolder();

// Creates every record's placeholder (empty; a failure leaves the path listed all the same),
// gives the records to the object and offers their paths as CF_HDROP. False, with the object
// without data, when the block could not be made or stored.
bool BuildDropFiles(DragDataObject& object, std::vector<DragRecord> records);

// Runs the OLE drag loop with one new object as data and drop source, copy only, once the file
// list is built; the writer fills the placeholders when a target accepts the drop. Interface
// thread, with OLE initialised.
void RunDrag(std::vector<DragRecord> records, DragDataObject::FileWriter writer);

}  // namespace transfer
