#include "shell/explorer_entry.h"

#include <gtest/gtest.h>

namespace {

TEST(ExplorerEntry, Texts) {
    EXPECT_EQ(shell::ContextMenuVerbKey(u"*"), u"*\\shell\\Kelvasto");
    EXPECT_EQ(shell::ContextMenuVerbKey(u"Folder"), u"Folder\\shell\\Kelvasto");
    EXPECT_EQ(shell::ContextMenuCommand(u"C:\\Program Files\\K\\Kelvasto.exe"),
              u"\"C:\\Program Files\\K\\Kelvasto.exe\" \"%1\"");
    EXPECT_EQ(shell::ContextMenuIcon(u"C:\\K\\Kelvasto.exe"), u"C:\\K\\Kelvasto.exe,0");
    EXPECT_EQ(shell::SendToLinkPath(u"C:\\Users\\u\\SendTo", u"Kelvasto"), u"C:\\Users\\u\\SendTo\\Kelvasto.lnk");
    EXPECT_EQ(shell::SendToLinkPath(u"C:\\SendTo\\", u"Kelvasto"), u"C:\\SendTo\\Kelvasto.lnk");
}

}  // namespace
