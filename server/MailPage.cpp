#include "server/MailPage.h"

#include "mail/MailCodecs.h"
#include "mail/MailMessage.h"
#include "platform/core/TextCodec.h"

#include <iconv.h>
#include <map>
#include <string_view>
#include <utility>

namespace kx {

namespace {

// Characters beyond ASCII as numeric character references; bytes that are no UTF-8 are read as
// Windows-1252.
std::string AsciiHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : Utf8ToUtf32(text)) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else
            out += "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ";";
    }
    return out;
}

// A header value as page text.
std::string HeaderHtml(const std::string& value) {
    DynString text(value.c_str());
    HTMLEscape(text);
    return AsciiHtml(text.Str());
}

// True when the character set has a converter: a name that none has is read as Windows-1252. The
// names of Windows-1252 itself ("x-cp1252") are known whether iconv knows them or not.
bool KnownCharset(const std::string& charset) {
    if (NormalizeCharsetName(charset) != "WINDOWS-1252" || charset.find("1252") != std::string::npos)
        return true;
    const iconv_t cd = iconv_open("UTF-8", TrimSpace(charset).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

// A body part's text in UTF-8, from the character set its part declares; without one (or for
// plain ASCII, which senders often claim for UTF-8) the bytes stay as they are. `unknown` receives
// a declared name that no converter knows.
std::string BodyUtf8(const std::string& bytes, const TMailPart* part, bool& converted, std::string& unknown) {
    converted = false;
    if (!part)
        return bytes;
    const std::string charset = part->GetLabelParamValue("Content-Type", "charset");
    const std::string canonical = charset.empty() ? std::string() : NormalizeCharsetName(charset);
    if (canonical.empty() || canonical == "ANSI_X3.4-1968" || canonical == "US-ASCII" || canonical == "ASCII")
        return bytes;
    if (!KnownCharset(charset))
        unknown = charset;
    converted = true;
    return canonical == "UTF-8" ? bytes : ToUtf8(bytes, charset);
}

// Replaces each "cid:" link to an id that a part has, with the quotes around it and a "3D"
// before them (left over from quoted-printable), by the link to that part's file and one blank,
// and marks the part as shown. One pass over the page, however many parts the message has.
void ReplaceCidLinks(std::string& html, const std::map<std::string, size_t>& ids,
                     const std::vector<std::string>& links, std::vector<bool>& inlined) {
    if (ids.empty())
        return;
    const auto quote = [](char c) { return c == '"' || c == '\''; };
    std::string out;
    out.reserve(html.size());
    size_t done = 0;
    for (size_t at = html.find("cid:"); at != std::string::npos; at = html.find("cid:", at)) {
        // The id runs to the quote, blank or bracket that ends the link.
        const size_t idStart = at + 4;
        const size_t idEnd = std::min(html.find_first_of("\"' \t\r\n<>()", idStart), html.size());
        const auto id = ids.find(html.substr(idStart, idEnd - idStart));
        if (id == ids.end()) {
            at = idStart;
            continue;
        }
        out.append(html, done, at - done);
        if (!out.empty() && quote(out.back()))
            out.pop_back();
        if (out.ends_with("3D"))
            out.resize(out.size() - 2);
        size_t end = idEnd;
        if (end < html.size() && quote(html[end]))
            ++end;
        out += links[id->second];
        if (end >= html.size() || html[end] != ' ')
            out += ' ';
        inlined[id->second] = true;
        done = at = end;
    }
    out.append(html, done, std::string::npos);
    html = std::move(out);
}

// An address field of the message as a line of the header block: every entry as the message
// gives it.
std::string AddressesHtml(const TMailMessage& msg, const char* label) {
    return HeaderHtml(AddressListText(msg.GetAddresses(label)));
}

void Trace(const TMailPageSettings& settings, const std::string& label, const std::string& text) {
    if (settings.Trace)
        settings.Trace(label, text);
}

void ReportCharset(const TMailPageSettings& settings, const std::string& charset) {
    if (!charset.empty() && settings.UnknownCharset)
        settings.UnknownCharset(charset);
}

// The HTML body with its pictures pointing at the saved parts, or the skeleton of a page.
std::string PageBody(TMailMessage& msg, const TMailPageSettings& settings, const std::string& html,
                     std::vector<bool>& inlined) {
    std::string page;
    if (!html.empty()) {
        bool converted = false;
        std::string unknown;
        page = BodyUtf8(html, msg.TextHTMLPart(), converted, unknown);
        ReportCharset(settings, unknown);
        if (converted)
            page = AsciiHtml(page);
        // The pictures the page shows by "cid:" links: the parts with those ids.
        std::map<std::string, size_t> ids;
        std::vector<std::string> links;
        const TMailPartList& parts = msg.AttachList();
        for (int i = 0; i < parts.Count(); ++i) {
            // Its header is enough: the part's data is decoded only as it is saved.
            TMailPart* part = parts[i];
            std::string id = TrimSpace(part->GetLabelValue("Content-ID"));
            if (!id.empty() && id.front() == '<')
                id.erase(0, 1);
            if (!id.empty() && id.back() == '>')
                id.pop_back();
            links.push_back("\"" + settings.PictureFolder + settings.BaseName + "_" +
                            settings.PartNames.at(size_t(i)) + "\"");
            if (!id.empty())
                ids.try_emplace(id, size_t(i));
        }
        ReplaceCidLinks(page, ids, links, inlined);
    } else {
        page = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n<HTML><HEAD>\n"
               "<META http-equiv=Content-Type content=\"text/html; charset=iso-8859-1\">\n"
               "<META content=\"Kestrelix\" name=GENERATOR>\n";
        if (settings.PrintTitle)
            page += "<TITLE>" + HeaderHtml(settings.MessageName) + "</TITLE>\n";
        page += "</HEAD>\n<BODY>\n</BODY></HTML>\n";
    }
    const size_t bodyEnd = page.find("</BODY>");
    page.insert(bodyEnd == std::string::npos ? 0 : bodyEnd, "</FONT>");
    return page;
}

// The header block; a text-only message's text (escaped already) follows it.
std::string HeaderBlock(const TMailMessage& msg, const TMailPageSettings& settings, DynString* text,
                        const std::vector<bool>& inlined) {
    std::string header;
    if (settings.PrintTitle)
        header += "<DIV><H2>" + HeaderHtml(settings.ProfileName) + "</H2></DIV>";
    // Every address of the fields, as the message gives it: "Name <address>" or "address".
    if (const std::string from = AddressesHtml(msg, "From"); !from.empty())
        header += "<DIV><STRONG>From:</STRONG> " + from + "</DIV>";
    if (const std::string to = AddressesHtml(msg, "To"); !to.empty())
        header += "<DIV><STRONG>To:</STRONG> " + to + "</DIV>";
    if (const std::string cc = AddressesHtml(msg, "Cc"); !cc.empty()) {
        Trace(settings, "if(Msg->CcList->Count)", cc);
        header += "<DIV><STRONG>CC:</STRONG> " + cc + "</DIV>";
    }
    if (msg.GetDate() != 0)
        header += "<DIV><STRONG>Sent:</STRONG> " + HeaderHtml(msg.GetDateRaw()) + "</DIV>";
    if (const std::string s = msg.GetSubject(); !s.empty())
        header += "<DIV><STRONG>Subject:</STRONG> " + HeaderHtml(s) + "</DIV>";
    std::string attachments;
    for (size_t i = 0; i < settings.PartNames.size(); ++i)
        if (!inlined[i])
            attachments += (attachments.empty() ? "" : ", ") + HeaderHtml(settings.PartNames[i]);
    if (!attachments.empty())
        header += "<DIV><STRONG>Attachments:</STRONG> " + attachments + "</DIV>";
    header += "<HR></p>";
    if (text) {
        text->NormalizeLines();
        ReplaceCharBy(*text, '\n', "<BR>");
        Trace(settings, "if(bNotHTML)", text->Str());
        header += settings.TextBefore + AsciiHtml(text->Str()) + settings.TextAfter;
    }
    Trace(settings, "header output:", header);
    return header;
}

} // namespace

void ReplaceCharBy(DynString& text, char c, const char* replacement) {
    // One pass into a new text: a replacement is never scanned again, and a long text with many
    // occurrences costs no more than a short one per character.
    const std::string_view from(text.Data(), static_cast<size_t>(text.Length()));
    std::string replaced;
    replaced.reserve(from.size());
    for (const char ch : from) {
        if (ch == c)
            replaced += replacement;
        else
            replaced += ch;
    }
    text = replaced;
}

void HTMLEscape(DynString& text) {
    ReplaceCharBy(text, '&', "&amp;");
    ReplaceCharBy(text, '<', "&lt;");
    ReplaceCharBy(text, '>', "&gt;");
    // Every blank of a run after its first, so that the run keeps its width.
    const std::string_view plain(text.Data(), static_cast<size_t>(text.Length()));
    std::string escaped;
    escaped.reserve(plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        if (plain[i] == ' ' && i > 0 && plain[i - 1] == ' ')
            escaped += "&nbsp;";
        else
            escaped += plain[i];
    }
    text = escaped;
}

TMailPage BuildMailPage(TMailMessage& msg, const TMailPageSettings& settings) {
    TMailPage result;
    bool converted = false;
    std::string unknown;
    DynString text(BodyUtf8(msg.TextPlain().Text(), msg.TextPlainPart(), converted, unknown).c_str());
    ReportCharset(settings, unknown);
    HTMLEscape(text);
    const std::string html = msg.TextHTML().Text();
    const bool plainOnly = html.empty();

    result.Inlined.assign(settings.PartNames.size(), false);
    std::string page = PageBody(msg, settings, html, result.Inlined); // finds the inline parts first
    result.Header = HeaderBlock(msg, settings, plainOnly ? &text : nullptr, result.Inlined);

    // The header block goes in right after the body's opening tag.
    size_t after = std::string::npos;
    if (const size_t body = page.find("<BODY"); body != std::string::npos)
        after = page.find('>', body);
    if (after == std::string::npos)
        after = page.find('>');
    page.insert(after == std::string::npos ? 0 : after + 1, "<FONT face=Arial><FONT size=2>" + result.Header);
    Trace(settings, "final output:", page);

    DynString lines(page.c_str());
    lines.ToCRLF();
    result.Html.assign(lines.Data(), size_t(lines.Length()));
    return result;
}

} // namespace kx
