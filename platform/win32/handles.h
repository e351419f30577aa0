#pragma once

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <ole2.h>
#include <shellapi.h>
#include <shtypes.h>

#include <utility>

namespace platform {

// Owns one system resource; the traits give its invalid value and how to close it, so NULL and
// INVALID_HANDLE_VALUE cannot be confused. Move-only.
template <typename Traits>
class UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : handle_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != Traits::Invalid(); }
    Handle release() { return std::exchange(handle_, Traits::Invalid()); }
    // Closes the old handle before storing the new one, so it must not be given the handle it
    // already holds.
    void reset(Handle handle = Traits::Invalid()) {
        if (handle_ != Traits::Invalid()) Traits::Close(handle_);
        handle_ = handle;
    }

private:
    Handle handle_ = Traits::Invalid();
};

struct FileHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Handle handle) { ::CloseHandle(handle); }
};

// For calls such as CreateMutexW, which report failure with NULL.
struct KernelHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle handle) { ::CloseHandle(handle); }
};

// Search handles have to go to FindClose, not CloseHandle.
struct FindHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Handle handle) { ::FindClose(handle); }
};

struct RegKeyTraits {
    using Handle = HKEY;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle handle) { ::RegCloseKey(handle); }
};

// Pens, brushes, fonts, bitmaps and regions; never one still selected into a DC.
template <typename Object>
struct GdiObjectTraits {
    using Handle = Object;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle handle) { ::DeleteObject(handle); }
};

// A memory DC from CreateCompatibleDC (a window's DC is a WindowDc).
struct MemoryDcTraits {
    using Handle = HDC;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle handle) { ::DeleteDC(handle); }
};

// A menu that no window holds: a window destroys its own menu bar.
struct MenuTraits {
    using Handle = HMENU;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle handle) { ::DestroyMenu(handle); }
};

// An icon made by CreateIconIndirect or CreateIconFromResourceEx (not a shared one from LoadIcon).
struct IconTraits {
    using Handle = HICON;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle handle) { ::DestroyIcon(handle); }
};

struct ImageListTraits {
    using Handle = HIMAGELIST;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle handle) { ::ImageList_Destroy(handle); }
};

struct GlobalMemoryTraits {
    using Handle = HGLOBAL;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle handle) { ::GlobalFree(handle); }
};

struct LocalMemoryTraits {
    using Handle = HLOCAL;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle handle) { ::LocalFree(handle); }
};

// A module this program loaded itself (LoadLibrary), not one GetModuleHandle merely found.
struct ModuleTraits {
    using Handle = HMODULE;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle handle) { ::FreeLibrary(handle); }
};

// A shell item list (PIDL) the shell allocated for the caller.
struct ItemIdListTraits {
    using Handle = ITEMIDLIST*;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle handle) { ::CoTaskMemFree(handle); }
};

// The file list of a WM_DROPFILES message.
struct DropTraits {
    using Handle = HDROP;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle handle) { ::DragFinish(handle); }
};

using FileHandle = UniqueHandle<FileHandleTraits>;
using FindHandle = UniqueHandle<FindHandleTraits>;
using MutexHandle = UniqueHandle<KernelHandleTraits>;
using KernelHandle = UniqueHandle<KernelHandleTraits>;
using RegKey = UniqueHandle<RegKeyTraits>;
template <typename Object>
using GdiObject = UniqueHandle<GdiObjectTraits<Object>>;
using MemoryDc = UniqueHandle<MemoryDcTraits>;
using MenuHandle = UniqueHandle<MenuTraits>;
using IconHandle = UniqueHandle<IconTraits>;
using ImageListHandle = UniqueHandle<ImageListTraits>;
using GlobalMemory = UniqueHandle<GlobalMemoryTraits>;
using LocalMemory = UniqueHandle<LocalMemoryTraits>;
using ItemIdList = UniqueHandle<ItemIdListTraits>;
using ModuleHandle = UniqueHandle<ModuleTraits>;
using DropHandle = UniqueHandle<DropTraits>;

// A window's DC from GetDC, given back with ReleaseDC to the same window. Move-only.
class WindowDc {
public:
    WindowDc() = default;
    explicit WindowDc(HWND window) : window_(window), dc_(::GetDC(window)) {}
    ~WindowDc() { reset(); }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    WindowDc(WindowDc&& other) noexcept
        : window_(std::exchange(other.window_, nullptr)), dc_(std::exchange(other.dc_, nullptr)) {}
    WindowDc& operator=(WindowDc&& other) noexcept {
        if (this != &other) {
            reset();
            window_ = std::exchange(other.window_, nullptr);
            dc_ = std::exchange(other.dc_, nullptr);
        }
        return *this;
    }

    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }
    void reset() {
        if (dc_) ::ReleaseDC(window_, dc_);
        window_ = nullptr;
        dc_ = nullptr;
    }

private:
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
};

// A storage medium the program holds (one IDataObject::SetData handed over), given back with
// ReleaseStgMedium, which also releases the owner it names. Move-only; empty is TYMED_NULL without
// an owner.
class StgMedium {
public:
    StgMedium() = default;
    explicit StgMedium(const STGMEDIUM& medium) : medium_(medium) {}
    ~StgMedium() { reset(); }
    StgMedium(const StgMedium&) = delete;
    StgMedium& operator=(const StgMedium&) = delete;
    StgMedium(StgMedium&& other) noexcept : medium_(std::exchange(other.medium_, STGMEDIUM{})) {}
    StgMedium& operator=(StgMedium&& other) noexcept {
        if (this != &other) reset(std::exchange(other.medium_, STGMEDIUM{}));
        return *this;
    }

    const STGMEDIUM& get() const { return medium_; }
    STGMEDIUM& get() { return medium_; }
    void reset(const STGMEDIUM& medium = STGMEDIUM{}) {
        if (medium_.tymed != TYMED_NULL || medium_.pUnkForRelease != nullptr) ::ReleaseStgMedium(&medium_);
        medium_ = medium;
    }

private:
    STGMEDIUM medium_{};
};

// Selects an object into a DC for the wrapper's lifetime and puts the previous one back, so that
// the object is free to delete afterwards.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(dc && object ? ::SelectObject(dc, object) : nullptr) {}
    ~SelectedObject() {
        if (previous_) ::SelectObject(dc_, previous_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace platform
