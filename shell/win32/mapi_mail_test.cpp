#include <gtest/gtest.h>

#include <string>

#include "platform/win32/handles.h"
#include "shell/mail.h"
#include "shell/win32/shell_test_support.h"
#include "shell/win32/system_machine.h"

namespace {

// One of the tests' own MAPI providers, loaded by its full path.
class TestProvider {
public:
    explicit TestProvider(const wchar_t* name) : path_((shell_tests::ProgramFolder() / name).wstring()) {
        module_.reset(LoadLibraryW(path_.c_str()));
        const HMODULE module = module_.get();
        if (!module) return;
        record_ =
            reinterpret_cast<const wchar_t* (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "TestMapiRecord")));
        setAnswer_ =
            reinterpret_cast<void (*)(ULONG)>(reinterpret_cast<void*>(GetProcAddress(module, "TestMapiSetAnswer")));
        clear_ = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "TestMapiClear")));
    }
    bool Ready() const { return record_ && setAnswer_ && clear_; }
    const wchar_t* Path() const { return path_.c_str(); }
    std::wstring Record() const { return record_(); }
    void SetAnswer(ULONG answer) const { setAnswer_(answer); }
    void Clear() const { clear_(); }

private:
    std::wstring path_;
    platform::ModuleHandle module_;
    const wchar_t* (*record_)() = nullptr;
    void (*setAnswer_)(ULONG) = nullptr;
    void (*clear_)() = nullptr;
};

// A window of the test's own to own the mail program's dialogs.
class OwnerWindow {
public:
    OwnerWindow()
        : window_(CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr)) {}
    ~OwnerWindow() {
        if (window_) DestroyWindow(window_);
    }
    HWND Get() const { return window_; }

private:
    HWND window_;
};

shell::MailMessage Message(std::u16string attachment) {
    shell::MailMessage message;
    message.subject = u"Juhuuuu I found Kelvasto! \u0639\u062B\u0631\u062A \u010Cesky";
    message.body = shell::MailBody(u"Hello,\\r\\n\\r\\nwebsite:#IN#\\r\\n", u"http://www.kelvasto.com/");
    message.attachmentPath = attachment;
    message.attachmentName = attachment.empty() ? std::u16string() : shell::AttachmentName(attachment);
    return message;
}

TEST(MapiMail, TheWideCallGetsEveryFieldExactly) {
    TestProvider provider(L"test_mapi_wide.dll");
    ASSERT_TRUE(provider.Ready());
    OwnerWindow owner;
    ASSERT_TRUE(shell::SendMailThroughMapi(provider.Path(), owner.Get(), Message(u"C:\\Temp\\Kelvasto.zip")));
    EXPECT_EQ(provider.Record(),
              L"MAPISendMailW\n0\nowner\n9\n"
              L"Juhuuuu I found Kelvasto! \u0639\u062B\u0631\u062A \u010Cesky\n"
              L"Hello,\\r\\n\\r\\nwebsite:http://www.kelvasto.com/\\r\\n\n"
              L"1\n4294967295\nC:\\Temp\\Kelvasto.zip\nKelvasto.zip\n");
    provider.Clear();
    ASSERT_TRUE(shell::SendMailThroughMapi(provider.Path(), owner.Get(), Message(u"")));
    // No attachment: the file count is 0.
    EXPECT_EQ(provider.Record().substr(0, provider.Record().find(L"Hello")),
              L"MAPISendMailW\n0\nowner\n9\nJuhuuuu I found Kelvasto! \u0639\u062B\u0631\u062A \u010Cesky\n");
    EXPECT_TRUE(provider.Record().ends_with(L"\\r\\n\n0\n"));
}

TEST(MapiMail, WithoutTheWideCallTheAnsiCallIsUsed) {
    TestProvider provider(L"test_mapi_ansi.dll");
    ASSERT_TRUE(provider.Ready());
    OwnerWindow owner;
    shell::MailMessage message = Message(u"C:\\Temp\\Kelvasto.zip");
    message.subject = u"Juhuuuu I found Kelvasto!";
    ASSERT_TRUE(shell::SendMailThroughMapi(provider.Path(), owner.Get(), message));
    EXPECT_EQ(provider.Record(),
              L"MAPISendMail\n0\nowner\n9\nJuhuuuu I found Kelvasto!\n"
              L"Hello,\\r\\n\\r\\nwebsite:http://www.kelvasto.com/\\r\\n\n"
              L"1\n4294967295\nC:\\Temp\\Kelvasto.zip\nKelvasto.zip\n");
}

TEST(MapiMail, ResultCodes) {
    TestProvider provider(L"test_mapi_wide.dll");
    ASSERT_TRUE(provider.Ready());
    OwnerWindow owner;
    // Success, user abort and logon failure count as taken; any other result does not.
    const struct {
        ULONG answer;
        bool taken;
    } cases[] = {{0, true}, {1, true}, {3, true}, {2, false}, {11, false}, {26, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        provider.SetAnswer(c.answer);
        EXPECT_EQ(shell::SendMailThroughMapi(provider.Path(), owner.Get(), Message(u"")), c.taken);
    }
    provider.SetAnswer(0);
}

TEST(MapiMail, NothingHappensWithoutAWindowOrAProvider) {
    TestProvider provider(L"test_mapi_wide.dll");
    ASSERT_TRUE(provider.Ready());
    provider.Clear();
    EXPECT_FALSE(shell::SendMailThroughMapi(provider.Path(), nullptr, Message(u"")));
    OwnerWindow gone;
    const HWND stale = gone.Get();
    DestroyWindow(stale);
    EXPECT_FALSE(shell::SendMailThroughMapi(provider.Path(), stale, Message(u"")));
    EXPECT_TRUE(provider.Record().empty());
    OwnerWindow owner;
    EXPECT_FALSE(shell::SendMailThroughMapi(L"kelvasto_no_such_provider.dll", owner.Get(), Message(u"")));
    // A library without either call.
    EXPECT_FALSE(shell::SendMailThroughMapi(L"version.dll", owner.Get(), Message(u"")));
}

}  // namespace
