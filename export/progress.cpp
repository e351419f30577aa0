#include "export/progress.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>

#include "catalogue/format_size.h"
#include "i18n/language_pack.h"
#include "i18n/text_ids.h"
#include "platform/utf.h"

namespace exporter {
namespace {

constexpr std::int64_t kThrottleMilliseconds = 100;

// The share of the work done, always within [0, 1]. Bytes are the measure; when there are no bytes
// to do (only empty entries, or nothing selected) the item counts decide: all items done is 1,
// anything else 0. Sizes that changed during the run could put the bytes done above the total,
// hence the clamp.
double DoneFraction(std::uint64_t bytesDone, std::uint64_t bytesTotal, std::int32_t itemsDone,
                    std::int32_t itemsTotal) {
    if (bytesTotal == 0) return itemsDone == itemsTotal ? 1.0 : 0.0;
    const double fraction = static_cast<double>(bytesDone) / static_cast<double>(bytesTotal);
    if (!(fraction > 0.0)) return 0.0;
    return fraction < 1.0 ? fraction : 1.0;
}

std::u16string Ascii(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return platform::AsciiToUtf16(text);
}

std::u16string Number(long long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld", value);
    return platform::AsciiToUtf16(text);
}

}  // namespace

std::int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ExportClock::Start() {
    start = now();
    lastUpdate = start;
}

bool ShowProgress(ExportView& view, ExportClock& clock, std::uint64_t bytesDone, std::uint64_t bytesTotal,
                  std::int32_t itemsDone, std::int32_t itemsTotal, ProgressUpdate update) {
    try {
        const std::int64_t now = clock.now();
        if (update == ProgressUpdate::kThrottled && now <= clock.lastUpdate + kThrottleMilliseconds) return false;
        clock.lastUpdate = now;

        // No figure shown may come from a division by zero: the fraction is defined for a total of
        // 0 (DoneFraction), and while it is 0 the remaining time is shown as 0 ("< 1 sec.") rather
        // than as elapsed / 0.
        const double fraction = DoneFraction(bytesDone, bytesTotal, itemsDone, itemsTotal);
        const double elapsed = now > clock.start ? static_cast<double>(now - clock.start) * 0.001 : 0.0;
        const double remaining = fraction > 0.0 ? elapsed / fraction * (1.0 - fraction) : 0.0;
        const double percent = fraction * 100.0;

        // "%.1lf %% %s %s %s (%d/%d)", put together in UTF-16.
        const std::u16string line1 = Ascii("%.1lf", percent) + u" % " + catalogue::FormatSize(bytesDone) + u" " +
                                     i18n::GetText(i18n::kTextOf) + u" " + catalogue::FormatSize(bytesTotal) + u" (" +
                                     Number(itemsDone) + u"/" + Number(itemsTotal) + u")";
        const std::u16string line2 = std::u16string(i18n::GetText(i18n::kTextRemaining)) + u": " +
                                     FormatDuration(remaining) + u" || " + i18n::GetText(i18n::kTextElapsed) + u": " +
                                     FormatDuration(elapsed) + u"\n" + line1;
        const char16_t* product = i18n::GetProductText(i18n::kProductTitle);
        // "[%.1lf %%] %s"
        const std::u16string title = u"[" + Ascii("%.1lf", percent) + u" %] " + (product ? product : u"");

        view.SetWorkerStatusText(line2);
        view.SetStatusBarText(line1);
        view.SetWindowTitle(title);
        view.SetProgressPosition(static_cast<int>(fraction * kProgressRange));
        return true;
    } catch (...) {
        return false;  // out of memory for a text: this update is left out
    }
}

std::u16string FormatDuration(double seconds) {
    try {
        // The cap keeps the integer conversions below defined; an estimate of 68 years is as good as
        // any.
        if (!(seconds > 0.0)) seconds = 0.0;
        if (seconds > static_cast<double>(INT_MAX)) seconds = static_cast<double>(INT_MAX);
        const int s = static_cast<int>(std::fmod(seconds, 60.0));
        const std::u16string sec = i18n::GetText(i18n::kTextSeconds);
        if (seconds < 60.0) {
            if (s < 1) return u"< 1 " + sec;
            return Number(s) + u" " + sec;
        }
        const int minutes = static_cast<int>(seconds / 60.0);
        return Number(minutes) + u" " + i18n::GetText(i18n::kTextMinutes) + u", " + Number(s) + u" " + sec;
    } catch (...) {
        return {};  // out of memory
    }
}

}  // namespace exporter
