/*
 * Checks the drag's data object through direct calls to its COM methods, without running the OLE
 * drag loop. The fixture gives each test a fresh object whose writer logs the item key and writes
 * recognisable bytes into a scratch folder. Tests that need the three-file list call BuildThree
 * first, which creates real placeholder files and stores a CF_HDROP block. Ownership is judged by
 * reference counts, so an expected count depends on which pointers and media are alive at that
 * line.
 */
#include "transfer/win32/drag_data_object.h"

#include <shellapi.h>
#include <shlobj.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <wrl/client.h>

#include "platform/win32/handles.h"
#include "tests/test_files.h"
#include "transfer/win32/drag_out.h"

namespace {

using Microsoft::WRL::ComPtr;
using testing_files::ScratchFolder;
using transfer::DragDataObject;
using transfer::DragRecord;

// A COM object that only counts its references, as a medium's release owner.
class CountingUnknown final : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (iid != IID_IUnknown) return E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    // Nothing is deleted at zero: the test keeps this object on its stack, so a count of 0 can
    // still be read after the last release.
    STDMETHODIMP_(ULONG) Release() override { return --references; }
    // Starts at one, the reference that SetData takes over together with the medium.
    ULONG references = 1;
};

// The references the object holds now, read without changing them.
ULONG References(IUnknown* object) {
    // With two holders AddRef makes 3 and Release returns 2, the count before the call. There must
    // be at least one holder, or the Release would destroy a real object.
    object->AddRef();
    return object->Release();
}

// The same values that BuildDropFiles stores. Index -1 stands for the whole content; a request
// with another index or aspect finds no entry.
FORMATETC DropFormat() { return {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

// A CF_HDROP block is itself the HDROP that the shell functions read, so a cast is enough. The
// block stays with its medium and is not freed here.
std::vector<std::u16string> DroppedPaths(HGLOBAL block) {
    std::vector<std::u16string> paths;
    const auto drop = static_cast<HDROP>(block);
    // The index 0xFFFFFFFF asks for the number of files instead of a path.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        wchar_t path[MAX_PATH] = {};
        DragQueryFileW(drop, i, path, MAX_PATH);
        // wchar_t has 16 bits on Windows, so its units can be read as char16_t.
        paths.emplace_back(reinterpret_cast<const char16_t*>(path));
    }
    return paths;
}

// Members are destroyed in reverse order, so the fixture lets go of the object before the scratch
// folder that holds its files.
class DragDataObjectTest : public testing::Test {
protected:
    void SetUp() override {
        // The closing backslash belongs to the folder: the expected paths append the file name to
        // it directly.
        folder_ = testing_files::ToProgramPath(scratch_.Path()) + u"\\";
        // The writer holds a bare pointer to the fixture, so a drop may only be played while the
        // test runs. The log shows the order of the calls, the bytes show which record went into
        // which file.
        object_ = DragDataObject::Create([this](const DragRecord& record) {
            written_.push_back(record.itemKey);
            testing_files::WriteBytes(
                std::filesystem::path(std::wstring(record.fullPath.begin(), record.fullPath.end())),
                testing_files::ToBytes("bytes of " + std::to_string(record.ordinal)));
        });
        ASSERT_TRUE(object_);
    }

    // Two records with the same entry name and one other, with their placeholders and file list.
    void BuildThree() {
        // The first two keys differ in the document but both end in image1.png, so one of the two
        // files must get a numbered name.
        records_ =
            transfer::MakeDragRecords({u"c:\\d\\a.docx\\word/media/image1.png", u"c:\\d\\b.docx\\word/media/image1.png",
                                       u"c:\\d\\c.docx\\word/media/image2.gif"},
                                      folder_);
        // The records go in as a copy; records_ keeps the item keys that the writing test compares
        // with.
        ASSERT_TRUE(transfer::BuildDropFiles(*object_.Get(), records_));
        ASSERT_TRUE(object_->HasData());
    }
    std::filesystem::path File(std::string_view name) const { return scratch_.Path() / name; }

    ScratchFolder scratch_;
    std::u16string folder_;
    ComPtr<DragDataObject> object_;
    std::vector<DragRecord> records_;
    std::vector<std::u16string> written_;
};

TEST_F(DragDataObjectTest, AnswersForItsInterfacesWithOneIdentity) {
    ComPtr<IUnknown> unknown;
    ComPtr<IDataObject> data;
    ComPtr<IDropSource> source;
    ASSERT_EQ(object_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.GetAddressOf())), S_OK);
    ASSERT_EQ(object_->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(data.GetAddressOf())), S_OK);
    ASSERT_EQ(object_->QueryInterface(IID_IDropSource, reinterpret_cast<void**>(source.GetAddressOf())), S_OK);
    ComPtr<IUnknown> fromSource;
    ASSERT_EQ(source->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(fromSource.GetAddressOf())), S_OK);
    // COM identity: asking for IUnknown must give the same pointer whichever interface is asked,
    // although the class has two IUnknown bases.
    EXPECT_EQ(fromSource.Get(), unknown.Get());
    // A value other than null, so that the check below proves the refused query cleared the
    // pointer.
    void* stream = reinterpret_cast<void*>(1);
    EXPECT_EQ(object_->QueryInterface(IID_IStream, &stream), E_NOINTERFACE);
    EXPECT_EQ(stream, nullptr);
    // Five holders: object_, unknown, data, source and fromSource. The refused query added none.
    EXPECT_EQ(References(static_cast<IDataObject*>(object_.Get())), 5u);
}

TEST_F(DragDataObjectTest, FileListOfEmptyPlaceholdersOneFilePerRecord) {
    BuildThree();
    // In record order: the first of the two equal names carries the number, the second keeps the
    // plain name.
    const std::vector<std::u16string> expected{folder_ + u"image1 (1).png", folder_ + u"image1.png",
                                               folder_ + u"image2.gif"};
    for (const std::u16string& path : expected) {
        const std::filesystem::path file(std::wstring(path.begin(), path.end()));
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(std::filesystem::file_size(file), 0u);
    }
    FORMATETC format = DropFormat();
    STGMEDIUM medium{};
    ASSERT_EQ(object_->GetData(&format, &medium), S_OK);
    EXPECT_EQ(medium.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
    // The stored block came without an owner, so GetData names the object itself and adds a
    // reference for it: one for object_, one for the medium.
    EXPECT_EQ(medium.pUnkForRelease, static_cast<IUnknown*>(static_cast<IDataObject*>(object_.Get())));
    EXPECT_EQ(References(static_cast<IDataObject*>(object_.Get())), 2u);
    EXPECT_EQ(DroppedPaths(medium.hGlobal), expected);
    // The receiver's release gives back the reference, not the stored block.
    ReleaseStgMedium(&medium);
    EXPECT_EQ(References(static_cast<IDataObject*>(object_.Get())), 1u);
    // A second request shows that the first receiver's release left the stored block intact.
    STGMEDIUM again{};
    ASSERT_EQ(object_->GetData(&format, &again), S_OK);
    EXPECT_EQ(DroppedPaths(again.hGlobal), expected);
    ReleaseStgMedium(&again);
}

TEST_F(DragDataObjectTest, FormatsAreMatchedByFormatAspectIndexDeviceAndMedium) {
    BuildThree();
    // Only its address matters: Find refuses a request with a device before it compares anything
    // else.
    DVTARGETDEVICE device{};
    // The rows after the first differ from the stored format in one field each. The medium is
    // tested as a mask, so HGLOBAL | ISTREAM still matches the stored HGLOBAL, while ISTREAM alone
    // shares no bit with it and gets DV_E_TYMED.
    const struct {
        FORMATETC format;
        HRESULT result;
    } cases[] = {
        {DropFormat(), S_OK},
        {{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL | TYMED_ISTREAM}, S_OK},
        {{CF_HDROP, &device, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, DV_E_DVTARGETDEVICE},
        {{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, DV_E_FORMATETC},
        {{CF_HDROP, nullptr, DVASPECT_ICON, -1, TYMED_HGLOBAL}, DV_E_FORMATETC},
        {{CF_HDROP, nullptr, DVASPECT_CONTENT, 0, TYMED_HGLOBAL}, DV_E_FORMATETC},
        {{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM}, DV_E_TYMED},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.format.cfFormat << " " << test.format.tymed);
        FORMATETC format = test.format;
        // QueryGetData and GetData both answer through Find, so one expected result serves for
        // both.
        EXPECT_EQ(object_->QueryGetData(&format), test.result);
        STGMEDIUM medium{};
        const HRESULT got = object_->GetData(&format, &medium);
        EXPECT_EQ(got, test.result);
        // A refused GetData returns before it fills the medium, which leaves nothing to release.
        if (SUCCEEDED(got)) ReleaseStgMedium(&medium);
    }
    FORMATETC format = DropFormat();
    STGMEDIUM medium{};
    EXPECT_EQ(object_->GetDataHere(&format, &medium), E_NOTIMPL);
    FORMATETC canonical{};
    EXPECT_EQ(object_->GetCanonicalFormatEtc(&format, &canonical), E_NOTIMPL);
    DWORD connection = 0;
    EXPECT_EQ(object_->DAdvise(&format, 0, nullptr, &connection), E_NOTIMPL);
    EXPECT_EQ(object_->DUnadvise(0), E_NOTIMPL);
    IEnumSTATDATA* advises = nullptr;
    EXPECT_EQ(object_->EnumDAdvise(&advises), E_NOTIMPL);
}

TEST_F(DragDataObjectTest, EnumeratesEveryStoredFormatInAnyDirection) {
    BuildThree();
    // The object ignores the direction, so DATADIR_SET lists the stored formats too instead of
    // failing.
    for (const DWORD direction : {DATADIR_GET, DATADIR_SET}) {
        ComPtr<IEnumFORMATETC> formats;
        ASSERT_EQ(object_->EnumFormatEtc(direction, formats.GetAddressOf()), S_OK);
        FORMATETC got[3] = {};
        ULONG fetched = 0;
        // Three are asked for and one is stored: Next reports S_FALSE for the short count and sets
        // fetched to 1.
        EXPECT_EQ(formats->Next(3, got, &fetched), S_FALSE);
        ASSERT_EQ(fetched, 1u);
        EXPECT_EQ(got[0].cfFormat, CF_HDROP);
        EXPECT_EQ(got[0].dwAspect, static_cast<DWORD>(DVASPECT_CONTENT));
        EXPECT_EQ(got[0].lindex, -1);
        EXPECT_EQ(got[0].tymed, static_cast<DWORD>(TYMED_HGLOBAL));
        EXPECT_EQ(got[0].ptd, nullptr);
    }
}

TEST_F(DragDataObjectTest, ReleasedAfterAnAcceptedFeedbackWritesEveryPlaceholderInOrder) {
    BuildThree();
    EXPECT_EQ(object_->QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
    EXPECT_TRUE(written_.empty());
    // The effect given here is what the next QueryContinueDrag looks at. Without this call it
    // would still be DROPEFFECT_NONE, and the release would cancel.
    EXPECT_EQ(object_->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
    EXPECT_EQ(object_->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
    ASSERT_EQ(written_.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(written_[i], records_[i].itemKey);
    // image1.png belongs to the second record, whose ordinal is 1 because ordinals count from 0.
    EXPECT_EQ(testing_files::ReadBytes(File("image1.png")), testing_files::ToBytes("bytes of 1"));
}

TEST_F(DragDataObjectTest, EscapeOrNoAcceptingTargetWritesNothing) {
    BuildThree();
    // An accepting target comes first, so that Escape alone is the reason for the two cancels that
    // follow.
    EXPECT_EQ(object_->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
    EXPECT_EQ(object_->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
    // Escape is tested before the button, so it wins even when the button is already up.
    EXPECT_EQ(object_->QueryContinueDrag(TRUE, 0), DRAGDROP_S_CANCEL);
    EXPECT_EQ(object_->GiveFeedback(DROPEFFECT_NONE), DRAGDROP_S_USEDEFAULTCURSORS);
    // The later feedback replaced the accepted one: a release counts only for the target under the
    // cursor now.
    EXPECT_EQ(object_->QueryContinueDrag(FALSE, 0), DRAGDROP_S_CANCEL);
    EXPECT_TRUE(written_.empty());
    EXPECT_EQ(std::filesystem::file_size(File("image1.png")), 0u);
}

TEST_F(DragDataObjectTest, SetDataTakesOwnershipReplacesAndDropsAReferenceToItself) {
    FORMATETC text{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    // The test keeps this block: with release FALSE, SetData refuses before it stores anything, so
    // the handle frees it at the end.
    const platform::GlobalMemory block(GlobalAlloc(GHND, 8));
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = block.get();
    EXPECT_EQ(object_->SetData(&text, &medium, FALSE), E_NOTIMPL);

    // A medium with an owner: the owner is released when the medium is replaced, and handed out
    // with one more reference meanwhile.
    CountingUnknown owner;
    STGMEDIUM owned{};
    owned.tymed = TYMED_HGLOBAL;
    // No memory is needed, since ReleaseStgMedium leaves the data to the owner when a medium names
    // one.
    owned.hGlobal = nullptr;
    owned.pUnkForRelease = &owner;
    ASSERT_EQ(object_->SetData(&text, &owned, TRUE), S_OK);
    // Still 1: the medium's reference moved into the object, none was added.
    EXPECT_EQ(owner.references, 1u);
    STGMEDIUM handed{};
    ASSERT_EQ(object_->GetData(&text, &handed), S_OK);
    EXPECT_EQ(handed.pUnkForRelease, &owner);
    EXPECT_EQ(owner.references, 2u);
    ReleaseStgMedium(&handed);
    EXPECT_EQ(owner.references, 1u);

    // The replacement names the object itself as owner: that reference is dropped, and the object
    // stays its own single owner.
    object_->AddRef();
    STGMEDIUM self{};
    self.tymed = TYMED_HGLOBAL;
    self.hGlobal = GlobalAlloc(GHND, 8);
    self.pUnkForRelease = static_cast<IDataObject*>(object_.Get());
    ASSERT_EQ(object_->SetData(&text, &self, TRUE), S_OK);
    // Same format, aspect and index as before, so the entry was replaced and its old medium
    // released, which took the owner from 1 to 0.
    EXPECT_EQ(owner.references, 0u);
    // The AddRef above made 2, and SetData gave that one back. Had it been kept, the object could
    // never reach zero.
    EXPECT_EQ(References(static_cast<IDataObject*>(object_.Get())), 1u);

    // A stream is handed out with a reference on the stream.
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf()), S_OK);
    // No file list was built in this test, so CF_HDROP gets an entry of its own beside the text.
    FORMATETC streamed{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
    STGMEDIUM streamMedium{};
    streamMedium.tymed = TYMED_ISTREAM;
    streamMedium.pstm = stream.Get();
    stream->AddRef();  // the object's own
    ASSERT_EQ(object_->SetData(&streamed, &streamMedium, TRUE), S_OK);
    // Taken as a base, so that the checks need only the difference of one reference.
    const ULONG before = References(stream.Get());
    STGMEDIUM out{};
    ASSERT_EQ(object_->GetData(&streamed, &out), S_OK);
    EXPECT_EQ(out.pstm, stream.Get());
    // Without an owner, ReleaseStgMedium releases the stream itself, which matches the reference
    // GetData added to it.
    EXPECT_EQ(out.pUnkForRelease, nullptr);
    EXPECT_EQ(References(stream.Get()), before + 1);
    ReleaseStgMedium(&out);
    EXPECT_EQ(References(stream.Get()), before);
}

TEST_F(DragDataObjectTest, LivesWhileADropTargetKeepsAReference) {
    // The writer's capture is a second owner of this value. Once the test drops its own, the value
    // lives exactly as long as the object that holds the writer.
    auto alive = std::make_shared<int>(0);
    ComPtr<DragDataObject> object = DragDataObject::Create([alive](const DragRecord&) {});
    ASSERT_TRUE(object);
    ASSERT_TRUE(transfer::BuildDropFiles(*object.Get(), transfer::MakeDragRecords({u"k\\a.png"}, folder_)));
    FORMATETC format = DropFormat();
    STGMEDIUM medium{};
    ASSERT_EQ(object->GetData(&format, &medium), S_OK);
    const std::weak_ptr<int> watch = alive;
    alive.reset();
    // Gives up the test's pointer; the reference carried by the medium is now the last one.
    object.Reset();
    // The target still reads its list.
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(DroppedPaths(medium.hGlobal).size(), 1u);
    ReleaseStgMedium(&medium);
    // The release took the count to zero, which deleted the object together with its writer and
    // the captured value.
    EXPECT_TRUE(watch.expired());
}

}  // namespace
