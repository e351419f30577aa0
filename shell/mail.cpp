#include "shell/mail.h"

#include "i18n/language_pack.h"
#include "i18n/text_ids.h"
#include "shell/web_links.h"

namespace shell {
namespace {

std::u16string ReplaceAll(std::u16string text, std::u16string_view from, std::u16string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::u16string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

}  // namespace

std::u16string MailSubject(std::u16string_view text) { return ReplaceAll(std::u16string(text), u"#AP#", kProgramName); }

std::u16string MailBody(std::u16string_view text, std::u16string_view address) {
    std::u16string body = ReplaceAll(std::u16string(text), u"#AP#", kProgramName);
    body = ReplaceAll(std::move(body), u"\\r", u"\r");
    body = ReplaceAll(std::move(body), u"\\n", u"\n");
    body = ReplaceAll(std::move(body), u"#IN#", address);
    return ReplaceAll(std::move(body), u"#DL#", address);
}

std::u16string AttachmentName(std::u16string_view path) {
    std::size_t slash = path.rfind(u'\\');
    if (slash == std::u16string_view::npos) slash = path.rfind(u'/');
    return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

std::u16string MailAddress(int language) {
    const char16_t* address = i18n::GetProductText(language == 0 ? i18n::kProductFaqAddress : i18n::kProductSiteOther);
    return address != nullptr ? std::u16string(address) : std::u16string();
}

MailMessage ProgramMail(std::u16string_view attachmentPath) {
    MailMessage message;
    message.subject = MailSubject(i18n::GetText(i18n::kTextMailSubject));
    message.body = MailBody(i18n::GetText(i18n::kTextMailBody), MailAddress(i18n::CurrentLanguage()));
    message.attachmentPath = std::u16string(attachmentPath);
    if (!attachmentPath.empty()) message.attachmentName = AttachmentName(attachmentPath);
    return message;
}

}  // namespace shell
