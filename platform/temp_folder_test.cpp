/*
 * Checks the folder comparison against a fixed folder, independent of the machine, and once
 * against the folder the system reports.
 */
#include "platform/temp_folder.h"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/system_info.h"
#include "platform/utf.h"

namespace {

TEST(TempFolder, IsInTempFolderComparesWholeFolders) {
    struct Case {
        std::u16string_view path;
        bool inside;
    };
    const Case cases[] = {
        {u"C:\\Users\\Ann\\AppData\\Local\\Temp\\Kelvasto\\001", true},
        {u"c:\\users\\ann\\appdata\\local\\temp", true},
        {u"C:\\USERS\\ANN\\APPDATA\\LOCAL\\TEMP\\", true},
        {u"C:\\Users\\Ann\\AppData\\Local\\Temp2\\x", false},
        {u"C:\\Users\\Ann\\AppData\\Local", false},
        {u"D:\\Users\\Ann\\AppData\\Local\\Temp\\x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.path));
        // The folder is given with and without its closing backslash, and both forms must agree.
        EXPECT_EQ(platform::IsInTempFolder(c.path, u"C:\\Users\\Ann\\AppData\\Local\\Temp\\"), c.inside);
        EXPECT_EQ(platform::IsInTempFolder(c.path, u"C:\\Users\\Ann\\AppData\\Local\\Temp"), c.inside);
    }
    // This needs TempFolder() to end in a backslash; otherwise "Kelvasto" would lengthen the
    // folder's own last name.
    EXPECT_TRUE(platform::IsInTempFolder(platform::TempFolder() + u"Kelvasto\\001"));
}


}  // namespace
