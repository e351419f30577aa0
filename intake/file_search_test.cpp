/*
 * Checks the system's file search and shell lookup against real files and folders that the tests
 * create on disk. Entries drains one search into a map of name to kind, so the listing tests
 * compare whole folders without depending on delivery order, while lookups of single paths go
 * through LookUp directly. The link tests and the test for a missing shell are built outside
 * Windows; those that need a working shell are built on Windows, where the last one runs a drop
 * through the document collection as well.
 */
#include "intake/file_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "intake/document_collection.h"
#include "intake/shell_items.h"
#include "intake/test_collection.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;
using intake_tests::CollectionTest;
using intake_tests::Document;
using intake_tests::Narrow;
using Paths = std::vector<std::u16string>;

// Every entry a search of the folder delivers: name -> is a folder.
std::map<std::u16string, bool> Entries(std::u16string_view folder, bool* started = nullptr) {
    std::map<std::u16string, bool> entries;
    intake::FolderEntry entry;
    // FindFirst already delivers the first entry into `entry`, so the loop below records before it
    // calls FindNext; calling FindNext first would lose that entry.
    const std::unique_ptr<intake::FolderSearch> search = intake::SystemFileSearch().FindFirst(folder, entry);
    // Written on success and on failure alike, so a caller can reuse one flag across calls.
    if (started) *started = search != nullptr;
    if (!search) return entries;
    // Bounds a search that never ends: the body runs at most 1000 times, then the entries gathered
    // so far are returned.
    int guard = 0;
    do {
        // Checked before the assignment, which would silently overwrite an entry delivered twice.
        EXPECT_FALSE(entries.contains(entry.name)) << Narrow(entry.name);
        entries[entry.name] = entry.isFolder;
    } while (search->FindNext(entry) && ++guard < 1000);
    return entries;
}

TEST(SystemFileSearch, ListsEveryEntryOfAFolderWithItsKind) {
    const testing_files::ScratchFolder scratch;
    const std::u16string folder = testing_files::ToProgramPath(scratch.Path());
    scratch.Write(u"a.docx", Document());
    scratch.Write(u"\u00DCbersicht.txt", testing_files::ToBytes("x"));
    fs::create_directory(scratch.Path() / "sub");
    fs::create_directory(scratch.Path() / "empty");

    bool started = false;
    const std::map<std::u16string, bool> expected = {
        {u".", true},     {u"..", true},  {u"a.docx", false}, {u"\u00DCbersicht.txt", false},
        {u"empty", true}, {u"sub", true},
    };
    EXPECT_EQ(Entries(folder + u"\\", &started), expected);
    EXPECT_TRUE(started);

    // An empty folder still has its "." and "..".
    EXPECT_EQ(Entries(folder + u"\\empty\\"), (std::map<std::u16string, bool>{{u".", true}, {u"..", true}}));

    // Searches that cannot start.
    for (const std::u16string& missing : {folder + u"\\missing\\", folder + u"\\a.docx\\"}) {
        SCOPED_TRACE(Narrow(missing));
        // `started` is still true from the first listing, so this call has to clear it. The second
        // path names an existing file used as a folder.
        Entries(missing, &started);
        EXPECT_FALSE(started);
    }
}

TEST(SystemFileSearch, LooksUpOnePath) {
    const testing_files::ScratchFolder scratch;
    const std::u16string folder = testing_files::ToProgramPath(scratch.Path());
    const std::u16string file = scratch.Write(u"a.docx", Document());
    fs::create_directory(scratch.Path() / "sub");

    struct Case {
        std::u16string path;
        bool found;
        bool isFolder;
    };
    // The folder is given without a trailing "\" here, unlike the paths passed to FindFirst.
    const Case cases[] = {
        {file, true, false},
        {folder, true, true},
        {folder + u"\\sub", true, true},
        {folder + u"\\missing.docx", false, false},
        {folder + u"\\missing\\a.docx", false, false},
        {u"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        const intake::PathInfo info = intake::SystemFileSearch().LookUp(c.path);
        EXPECT_EQ(info.found, c.found);
        EXPECT_EQ(info.isFolder, c.isFolder);
    }
}

#ifndef _WIN32
TEST(SystemFileSearch, LeavesOutLinksToFoldersButListsLinksToFiles) {
    const testing_files::ScratchFolder scratch;
    const std::u16string folder = testing_files::ToProgramPath(scratch.Path());
    scratch.Write(u"a.docx", Document());
    fs::create_directory(scratch.Path() / "sub");
    // The relative target is resolved from the folder that holds the link, not from the working
    // directory.
    fs::create_directory_symlink("sub", scratch.Path() / "to-sub");
    // Leads back to the folder that contains it, so a walk that followed it would never end.
    fs::create_directory_symlink(scratch.Path(), scratch.Path() / "to-self");
    fs::create_symlink("a.docx", scratch.Path() / "to-a.docx");
    fs::create_symlink("missing", scratch.Path() / "broken");

    // "to-sub" and "to-self" are absent, while "broken" is listed as a file because its target is
    // not a folder.
    const std::map<std::u16string, bool> expected = {
        {u".", true}, {u"..", true}, {u"a.docx", false}, {u"broken", false}, {u"sub", true}, {u"to-a.docx", false},
    };
    EXPECT_EQ(Entries(folder + u"\\"), expected);

    // A link named directly is what it leads to; walking it lists its own entries.
    const intake::PathInfo linked = intake::SystemFileSearch().LookUp(folder + u"\\to-sub");
    EXPECT_TRUE(linked.found);
    EXPECT_TRUE(linked.isFolder);
    const intake::PathInfo broken = intake::SystemFileSearch().LookUp(folder + u"\\broken");
    // The link itself exists, so it is found even though its target does not.
    EXPECT_TRUE(broken.found);
    EXPECT_FALSE(broken.isFolder);
}

TEST(SystemShellItems, ResolvesNothingWithoutAShell) {
    const testing_files::ScratchFolder scratch;
    int children = 0;
    // The folder exists, so the false result does not come from a bad path.
    EXPECT_FALSE(intake::SystemShellItems().AddShellFolder(testing_files::ToProgramPath(scratch.Path()),
                                                           [&](std::u16string_view) { ++children; }));
    EXPECT_EQ(children, 0);
}
#endif

#ifdef _WIN32
TEST(SystemShellItems, ListsTheFileSystemPathsOfAFoldersChildren) {
    const testing_files::ScratchFolder scratch;
    const std::u16string folder = testing_files::ToProgramPath(scratch.Path());
    const std::u16string file = scratch.Write(u"a.docx", Document());
    fs::create_directory(scratch.Path() / "sub");

    Paths children;
    ASSERT_TRUE(intake::SystemShellItems().AddShellFolder(
        folder, [&](std::u16string_view child) { children.emplace_back(child); }));
    // Sorted because the test does not rely on the shell's order; "a.docx" then comes before
    // "sub". The children are full paths, without "." or "..".
    std::sort(children.begin(), children.end());
    EXPECT_EQ(children, (Paths{file, folder + u"\\sub"}));

    // The callback fails the test if it is called, so a failed lookup must deliver no child at
    // all.
    EXPECT_FALSE(intake::SystemShellItems().AddShellFolder(folder + u"\\missing\\nothing.docx",
                                                           [&](std::u16string_view) { ADD_FAILURE(); }));
}

TEST_F(CollectionTest, AFolderTheFileSearchCannotFindIsTakenThroughTheShell) {
    const std::u16string a = WriteFile(u"a.docx", Document());
    const std::u16string b = WriteFile(u"sub\\b.docx", Document());
    // A find-first search on a path that ends in "\" finds nothing; the shell resolves it.
    const std::u16string dropped = Folder() + u"\\";
    // A precondition: if the search found this path, the drop could succeed without the shell and
    // the test would prove nothing.
    ASSERT_FALSE(intake::SystemFileSearch().LookUp(dropped).found);
    const Paths drop = {dropped};

    Collection(&intake::SystemFileSearch(), &intake::SystemShellItems()).TakeDroppedFiles(drop);

    std::vector<std::u16string> documents = ListedDocuments();
    std::sort(documents.begin(), documents.end());
    // Finding b.docx shows that the subfolder was walked too, not just the direct children of the
    // dropped folder.
    EXPECT_EQ(documents, (Paths{a, b}));
}
#endif

}  // namespace
