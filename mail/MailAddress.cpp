#include "mail/MailAddress.h"

#include "mail/MailCodecs.h"

#include <algorithm>

namespace kx {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One entry while it is read.
struct TEntryReader {
    std::string Phrase; // words outside angle brackets, one blank between two
    std::string Angle;  // what the angle brackets hold, blanks left out
    std::string Comment;
    bool SawAngle = false;
    bool InAngle = false;
    bool Gap = false; // a blank (or a comment) since the last word character

    void Word(std::string_view text) {
        if (Gap && !Phrase.empty())
            Phrase += ' ';
        Gap = false;
        Phrase.append(text);
    }
    bool Empty() const { return !SawAngle && Phrase.empty() && Comment.empty(); }
};

// The text of a quoted string or a comment that starts at `at` (its opening character), with
// backslash escapes resolved; `at` moves past its end. A comment keeps the parentheses it nests;
// one that is not closed runs to the end of the value. `closed` tells whether the end was found.
std::string Enclosed(std::string_view value, size_t& at, bool& closed) {
    closed = true;
    const bool comment = value[at] == '(';
    std::string text;
    int depth = 1;
    for (++at; at < value.size(); ++at) {
        const char c = value[at];
        if (c == '\\' && at + 1 < value.size()) {
            text += value[++at];
            continue;
        }
        if (!comment && c == '"') {
            ++at;
            return text;
        }
        if (comment && c == '(')
            ++depth;
        if (comment && c == ')' && --depth == 0) {
            ++at;
            return text;
        }
        text += c;
    }
    closed = false;
    return text;
}

// A group written where an address belongs: "<Undisclosed-Recipient:@example.com;>". What the
// brackets hold before their first colon names the group (a source route, "@relay:user@host",
// starts with an at sign instead); its members are the addresses after the colon that have a
// mailbox before their at sign. The phrase before the brackets, when there is one, names the
// group instead. False when the brackets hold no group.
bool AngleGroup(const std::string& phrase, const std::string& angle, std::vector<TMailAddress>& list) {
    const size_t colon = angle.find(':');
    if (colon == std::string::npos || colon == 0 || angle[0] == '@')
        return false;
    const std::string group = DecodeLine7Bit(phrase.empty() ? angle.substr(0, colon) : phrase);
    const std::string_view members = std::string_view(angle).substr(colon + 1);
    const size_t before = list.size();
    for (size_t start = 0; start < members.size();) {
        const size_t end = std::min(members.find_first_of(",;", start), members.size());
        const std::string_view member = members.substr(start, end - start);
        start = end + 1;
        if (const size_t at = member.find('@'); at != std::string_view::npos && at > 0) {
            TMailAddress address;
            address.Address = std::string(member);
            address.Group = group;
            list.push_back(std::move(address));
        }
    }
    if (list.size() == before) {
        TMailAddress empty;
        empty.Group = group;
        list.push_back(std::move(empty));
    }
    return true;
}

} // namespace

std::string TMailAddress::Text() const {
    std::string text = Name;
    if (!Address.empty())
        text += text.empty() ? Address : " <" + Address + ">";
    if (!Comment.empty())
        text += (text.empty() ? "(" : " (") + Comment + ")";
    return text;
}

std::vector<TMailAddress> ParseAddressList(std::string_view value) {
    std::vector<TMailAddress> list;
    TEntryReader entry;
    std::string group;
    bool inGroup = false;
    size_t groupMembers = 0;

    auto endEntry = [&] {
        if (!entry.Empty() && !inGroup && AngleGroup(entry.Phrase, entry.Angle, list)) {
            entry = TEntryReader();
            return;
        }
        if (!entry.Empty()) {
            TMailAddress address;
            if (entry.SawAngle) {
                address.Name = DecodeLine7Bit(entry.Phrase);
                // A source route ("@relay:user@host") is not part of the address.
                const size_t route = entry.Angle.rfind(':');
                address.Address = route == std::string::npos ? entry.Angle : entry.Angle.substr(route + 1);
            } else if (entry.Phrase.find('@') != std::string::npos) {
                for (const char c : entry.Phrase)
                    if (c != ' ')
                        address.Address += c;
            } else {
                address.Name = DecodeLine7Bit(entry.Phrase);
            }
            address.Comment = DecodeLine7Bit(entry.Comment);
            if (inGroup) {
                address.Group = group;
                ++groupMembers;
            }
            list.push_back(std::move(address));
        }
        entry = TEntryReader();
    };
    auto endGroup = [&] {
        if (inGroup && groupMembers == 0) {
            TMailAddress empty;
            empty.Group = group;
            list.push_back(std::move(empty));
        }
        inGroup = false;
    };

    size_t at = 0;
    bool quotes = true;
    while (at < value.size()) {
        const char c = value[at];
        bool closed = true;
        if (c == '"' && quotes) {
            const size_t open = at;
            std::string quoted = Enclosed(value, at, closed);
            if (!closed) {
                // A quote that is never closed quotes nothing: the text after it is read as such,
                // and so are the quotes in it.
                at = open + 1;
                quotes = false;
                continue;
            }
            if (entry.InAngle)
                entry.Angle += "\"" + quoted + "\"";
            else
                entry.Word(quoted);
            continue;
        }
        if (c == '(') {
            const std::string comment = Enclosed(value, at, closed);
            if (!comment.empty())
                entry.Comment += (entry.Comment.empty() ? "" : " ") + comment;
            entry.Gap = true;
            continue;
        }
        ++at;
        if (entry.InAngle) {
            if (c == '>')
                entry.InAngle = false;
            else if (!IsBlank(c))
                entry.Angle += c;
        } else if (c == '<') {
            entry.InAngle = entry.SawAngle = true;
            entry.Angle.clear();
        } else if (c == ',') {
            endEntry();
        } else if (c == ';') {
            endEntry();
            endGroup();
        } else if (c == ':' && !inGroup && !entry.SawAngle && !entry.Phrase.empty()) {
            // "Name:" opens a group; what came before it is the group's name.
            group = DecodeLine7Bit(entry.Phrase);
            entry = TEntryReader();
            inGroup = true;
            groupMembers = 0;
        } else if (IsBlank(c)) {
            entry.Gap = true;
        } else {
            entry.Word(std::string_view(&c, 1));
        }
    }
    endEntry();
    endGroup();
    return list;
}

std::string AddressListText(const std::vector<TMailAddress>& list) {
    std::string text;
    for (size_t i = 0; i < list.size(); ++i) {
        const TMailAddress& entry = list[i];
        const bool opensGroup = !entry.Group.empty() && (i == 0 || list[i - 1].Group != entry.Group);
        const bool closesGroup =
            !entry.Group.empty() && (i + 1 == list.size() || list[i + 1].Group != entry.Group);
        if (i > 0)
            text += ", ";
        if (opensGroup)
            text += entry.Group + ":" + (entry.Text().empty() ? "" : " ");
        text += entry.Text();
        if (closesGroup)
            text += ";";
    }
    return text;
}

} // namespace kx
