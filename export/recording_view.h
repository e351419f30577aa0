#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/item_tables.h"
#include "export/export_view.h"
#include "platform/utf.h"

// A main dialog for the export's tests: it records every call in order as one readable line and
// answers the list questions from the item tables (or a fixed count) and a set of selected rows.
namespace export_tests {

class RecordingView final : public exporter::ExportView {
public:
    explicit RecordingView(catalogue::ItemTables* tables = nullptr) : tables_(tables) {}

    std::vector<std::string> calls;
    std::set<int> selected;
    int currentTab = 3;
    int fixedRowCount = 0;  // used when no tables are attached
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
    int RowCount() override { return tables_ ? tables_->RowCount() : fixedRowCount; }
    bool IsRowSelected(int row) override { return selected.count(row) > 0; }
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

    catalogue::ItemTables* tables_;
};

}  // namespace export_tests
