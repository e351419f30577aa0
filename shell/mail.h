#pragma once

#include <string>
#include <string_view>

#include "shell/machine.h"

// The two mails of the program menu: recommending the program (no attachment) and sending the
// program itself packed into a ZIP archive. Both use the language texts kTextMailSubject and
// kTextMailBody. Handing the mail over is the machine's SendMail (Simple MAPI on Windows).
namespace shell {

// The subject with every "#AP#" replaced by the program name.
std::u16string MailSubject(std::u16string_view text);
// The body: "#AP#" replaced by the program name, the two-character sequences backslash-r and
// backslash-n by carriage return and line feed, then "#IN#" and "#DL#" by the address.
std::u16string MailBody(std::u16string_view text, std::u16string_view address);
// The name the mail shows for an attachment: the part after the last "\", else after the last
// "/", else the whole path.
std::u16string AttachmentName(std::u16string_view path);
// The web address of the body: product text kProductFaqAddress for language 0, else
// kProductSiteOther.
std::u16string MailAddress(int language);

// The message in the current language, with the attachment when the path is not empty.
MailMessage ProgramMail(std::u16string_view attachmentPath);

}  // namespace shell
