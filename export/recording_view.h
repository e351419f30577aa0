#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_view.h"
#include "platform/utf.h"

// A main dialog for the export's tests: it records every call in order as one readable line and
// answers the dialog's tab question.
namespace export_tests {

class RecordingView final : public exporter::ExportView {
public:
    std::vector<std::string> calls;
    int currentTab = 3;
    // Runs after each recorded call (a test asks for a stop from here).
    std::function<void(const std::string& call)> onCall;

    void SetBusy(bool busy) override { Record(std::string("SetBusy(") + (busy ? "true" : "false") + ")"); }
    void AddMessageRow(std::u16string_view text, int icon) override {
        Record("AddMessageRow(" + std::to_string(icon) + ", " + platform::Utf16ToUtf8(text) + ")");
    }
    void AddWarning(std::u16string_view text) override { Record("AddWarning(" + platform::Utf16ToUtf8(text) + ")"); }
    void SetWindowTitle(std::u16string_view title) override {
        Record("SetWindowTitle(" + platform::Utf16ToUtf8(title) + ")");
    }
    void SetWorkerStatusText(std::u16string_view text) override {
        Record("SetWorkerStatusText(" + platform::Utf16ToUtf8(text) + ")");
    }
    void SetStatusBarText(std::u16string_view text) override {
        Record("SetStatusBarText(" + platform::Utf16ToUtf8(text) + ")");
    }
    void SetProgressPosition(int position) override { Record("SetProgressPosition(" + std::to_string(position) + ")"); }
    int CurrentTab() override { return currentTab; }
    void SelectTab(int index) override { Record("SelectTab(" + std::to_string(index) + ")"); }
    void OpenFolder(std::u16string_view folder) override {
        Record("OpenFolder(" + platform::Utf16ToUtf8(folder) + ")");
    }
    void SendCommand(int command) override { Record("SendCommand(" + std::to_string(command) + ")"); }
    void RunAfterExportAction(int action) override { Record("RunAfterExportAction(" + std::to_string(action) + ")"); }

    // The recorded calls whose line begins with prefix, in order.
    std::vector<std::string> CallsStartingWith(std::string_view prefix) const {
        std::vector<std::string> found;
        for (const std::string& call : calls) {
            if (call.starts_with(prefix)) found.push_back(call);
        }
        return found;
    }
    // Position of the first call equal to text, or -1.
    int IndexOf(std::string_view text) const {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i] == text) return static_cast<int>(i);
        }
        return -1;
    }

private:
    void Record(std::string call) {
        calls.push_back(call);
        if (onCall) onCall(call);
    }
};

}  // namespace export_tests
