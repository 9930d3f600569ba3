// The addresses of a header field ("From", "To", "Cc") as a mail reader shows them: every entry of
// the list with its display name, its address and its comments, groups included.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kx {

struct TMailAddress {
    std::string Name;    // the display name, its encoded words decoded
    std::string Address; // the address itself: "user@example.com"
    std::string Comment; // what the entry's comments say (without their parentheses), decoded
    std::string Group;   // the group the entry belongs to ("Friends" of "Friends: a@x, b@y;")

    // "Name <address> (comment)", or as much of it as the entry has: "address", "Name".
    std::string Text() const;
};

// Every entry of an address list, in order. Quoted names may hold commas, comments their blanks
// and nested parentheses; a semicolon outside a group separates entries as a comma does. An entry
// without angle brackets is an address when it holds an at sign, else a name. A group's members
// carry its name; a group without members is one entry with only its name.
std::vector<TMailAddress> ParseAddressList(std::string_view value);

// The entries as one line, separated by ", "; a group as "Name: member, member;".
std::string AddressListText(const std::vector<TMailAddress>& list);

} // namespace kx
