#pragma once

#include <string>
#include <vector>

#include "shell/machine.h"

// Tests' stand-in for the machine: records every request in order and changes nothing.
namespace shell {

class RecordingMachine final : public Machine {
public:
    void StartWithShell(const ShellStart& start) override {
        starts.push_back(start);
        calls.push_back("start " + Narrow(start.file));
    }
    void StartBatch(const BatchStart& start) override {
        batches.push_back(start);
        calls.push_back("batch " + Narrow(start.fileName));
    }
    void Suspend() override { calls.push_back("suspend"); }
    void RequestShutdown() override { calls.push_back("shutdown request"); }
    bool SendMail(WindowHandle owner, const MailMessage& message) override {
        mailOwners.push_back(owner);
        mails.push_back(message);
        calls.push_back("mail");
        return mailAnswer;
    }

    // ASCII text of a UTF-16 string, other characters as "?", for readable call lists.
    static std::string Narrow(const std::u16string& text) {
        std::string narrow;
        for (const char16_t c : text) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        return narrow;
    }

    std::vector<std::string> calls;
    std::vector<ShellStart> starts;
    std::vector<BatchStart> batches;
    std::vector<MailMessage> mails;
    std::vector<WindowHandle> mailOwners;
    bool mailAnswer = true;
};

}  // namespace shell
