#include "mail/MailAddress.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// Address fields read as the message gives them: every entry, names decoded, comments with their
// blanks, groups and stray separators.
TEST(MailAddress, ListsReadAsTheMessageGivesThem) {
    struct TCase {
        const char* Value;
        const char* Text;
    } cases[] = {
        {"MAILER-DAEMON@lvmail01.LL.com (Mail Delivery System)",
         "MAILER-DAEMON@lvmail01.LL.com (Mail Delivery System)"},
        {"Name <a@x.org> (two  blanks (nested))", "Name <a@x.org> (two  blanks (nested))"},
        {"anna@example.com, \"Doe, Jane\" <jane@example.net>",
         "anna@example.com, Doe, Jane <jane@example.net>"},
        {"=?utf-8?Q?J=C3=B6rg?= =?utf-8?Q?_M=C3=BCller?= <joerg@example.de>", "J\xC3\xB6rg M\xC3\xBC"
                                                                              "ller <joerg@example.de>"},
        {"\"=?iso-8859-1?Q?Ren=E9?=\" <rene@x.org>", "Ren\xC3\xA9 <rene@x.org>"},
        {"\"say \\\"hi\\\"\" <q@x.org>", "say \"hi\" <q@x.org>"},
        {"a@x.org; b@x.org", "a@x.org, b@x.org"},
        {"Friends: a@x.org, B <b@x.org>;, c@x.org", "Friends: a@x.org, B <b@x.org>;, c@x.org"},
        {"undisclosed-recipients:;", "undisclosed-recipients:;"},
        {"<@relay.example:user@x.org>", "user@x.org"},
        // A group written inside brackets keeps its name; what is no mailbox is no member.
        {"<Undisclosed-Recipient:@example.com;>", "Undisclosed-Recipient:;"},
        {"<Team:a@x.org,b@x.org;>, c@x.org", "Team: a@x.org, b@x.org;, c@x.org"},
        {"Undisclosed recipients <Undisclosed-Recipient:;>", "Undisclosed recipients:;"},
        {"Web <>", "Web"},
        {"Bob <bob@x.org", "Bob <bob@x.org>"},
        {"a @ x.org ,, ", "a@x.org"},
        {"(just a comment)", "(just a comment)"},
        {"", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(AddressListText(ParseAddressList(c.Value)), c.Text) << c.Value;

    const std::vector<TMailAddress> list = ParseAddressList("Team: \"Doe, Jane\" <jane@x.org> (desk 4);");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Name, "Doe, Jane");
    EXPECT_EQ(list[0].Address, "jane@x.org");
    EXPECT_EQ(list[0].Comment, "desk 4");
    EXPECT_EQ(list[0].Group, "Team");
}

// An unclosed quote or comment ends the value; a long value is read once, whatever it holds.
TEST(MailAddress, MalformedValuesStayBounded) {
    EXPECT_EQ(AddressListText(ParseAddressList("\"open <a@x.org>")), "open <a@x.org>");
    EXPECT_EQ(AddressListText(ParseAddressList("a@x.org (open")), "a@x.org (open)");
    EXPECT_EQ(ParseAddressList(std::string(100000, '(') + "x").size(), 1u);
    std::string escapes = "\"";
    for (int i = 0; i < 50000; ++i)
        escapes += "\\\"";
    EXPECT_EQ(ParseAddressList(escapes).size(), 1u);
    std::string entries;
    for (int i = 0; i < 20000; ++i)
        entries += "u" + std::to_string(i) + "@x.org, ";
    EXPECT_EQ(ParseAddressList(entries).size(), 20000u);
}

} // namespace
} // namespace kx
