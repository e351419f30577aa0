#include "shell/mail.h"

#include <gtest/gtest.h>

#include "i18n/language_pack.h"
#include "platform/utf.h"

namespace {

TEST(Mail, Placeholders) {
    EXPECT_EQ(shell::MailSubject(u"I found #AP#! #AP#"), u"I found Kelvasto! Kelvasto");
    // The subject keeps the other placeholders and the escaped line breaks as they are.
    EXPECT_EQ(shell::MailSubject(u"#IN#\\r\\n"), u"#IN#\\r\\n");
    EXPECT_EQ(shell::MailBody(u"Hello,\\r\\n#AP#\\r\\nwebsite:#IN#\\r\\ndownload: #DL#?x=#AP#\\n", u"http://k/"),
              u"Hello,\r\nKelvasto\r\nwebsite:http://k/\r\ndownload: http://k/?x=Kelvasto\n");
    // Another backslash stays.
    EXPECT_EQ(shell::MailBody(u"a\\tb\\\\", u""), u"a\\tb\\\\");
}

TEST(Mail, AttachmentName) {
    struct Case {
        std::u16string_view path;
        std::u16string_view name;
    };
    const Case cases[] = {
        {u"C:\\Temp\\Kelvasto.zip", u"Kelvasto.zip"},
        {u"C:/Temp/K.zip", u"K.zip"},
        {u"C:/x\\y/K.zip", u"y/K.zip"},  // a backslash wins over later forward slashes
        {u"K.zip", u"K.zip"},
        {u"C:\\Temp\\", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.path));
        EXPECT_EQ(shell::AttachmentName(c.path), c.name);
    }
}

TEST(Mail, ProgramMailInTheCurrentLanguage) {
    ASSERT_TRUE(i18n::LoadLanguagePack());
    const int before = i18n::CurrentLanguage();
    i18n::SetCurrentLanguage(1);
    const shell::MailMessage recommend = shell::ProgramMail(u"");
    const shell::MailMessage send = shell::ProgramMail(u"C:\\Temp\\Kelvasto.zip");
    i18n::SetCurrentLanguage(0);
    const shell::MailMessage german = shell::ProgramMail(u"");
    i18n::SetCurrentLanguage(before);

    EXPECT_EQ(recommend.subject, u"Juhuuuu I found Kelvasto!");
    EXPECT_EQ(recommend.body.substr(0, 10), u"Hello,\r\n\r\n");
    EXPECT_NE(recommend.body.find(u"website:http://www.kelvasto.com/\r\n"), std::u16string::npos);
    EXPECT_NE(recommend.body.find(u"?Download=Kelvasto\r\n"), std::u16string::npos);
    EXPECT_EQ(recommend.body.find(u'#'), std::u16string::npos);
    EXPECT_TRUE(recommend.attachmentPath.empty());
    EXPECT_TRUE(recommend.attachmentName.empty());
    EXPECT_EQ(send.attachmentPath, u"C:\\Temp\\Kelvasto.zip");
    EXPECT_EQ(send.attachmentName, u"Kelvasto.zip");
    EXPECT_NE(german.body.find(u"website:http://www.kelvasto.de/\r\n"), std::u16string::npos);
}

}  // namespace
