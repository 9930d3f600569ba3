// E-mail intake: a profile that takes messages converts one message file per collection pass into
// an HTML page with a header block (From, To, CC, Sent, Subject, Attachments), saves the message's
// parts beside the page, queues the page as an HTML job and prints it at once.
//
// Names, for a message file M in the collection folder F: the message is locked as F/B, B being M
// with every dot turned into "_" (when B or B.html is taken, B becomes a free "B (2)"); the page
// is F/B.html and each part F/B_NAME, NAME being the part's own file name, cut to fit and numbered
// ("NAME (2).ext") when another part or a file in the folder has it. No file is written over. Everything the
// message puts on the page (header values, the title, the text body, part names) is HTML-escaped, and every
// character beyond ASCII is written as a character reference, so the page reads right whatever character set
// it declares. The page and the parts are never written through a symbolic link.
#include "server/JobEngine.h"

#include "components/services/PZListModel.h"
#include "mail/MailCodecs.h"
#include "mail/MailMessage.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"
#include "server/CollectionWatch.h"
#include "server/SettingsLL.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <set>
#include <string_view>
#include <unistd.h>

namespace kx {

namespace {

std::string WithSlash(const std::string& folder) {
    return folder.empty() || folder.back() == PathDelim ? folder : folder + PathDelim;
}

std::string Field(SettingsLLEntry& profile, int field) {
    return profile.FieldText(field);
}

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
    JobEngine::HTMLEscape(text);
    return AsciiHtml(text.Str());
}

// A body part's text in UTF-8, from the character set its part declares; without one (or for
// plain ASCII, which senders often claim for UTF-8) the bytes stay as they are.
std::string BodyUtf8(const std::string& bytes, const TMailPart* part, bool& converted) {
    converted = false;
    if (!part)
        return bytes;
    const std::string charset = part->GetLabelParamValue("Content-Type", "charset");
    const std::string canonical = charset.empty() ? std::string() : NormalizeCharsetName(charset);
    if (canonical.empty() || canonical == "ANSI_X3.4-1968" || canonical == "US-ASCII" || canonical == "ASCII")
        return bytes;
    converted = true;
    return canonical == "UTF-8" ? bytes : ToUtf8(bytes, charset);
}

// Writes the whole text to the file (created or emptied), never through a symbolic link; raises
// EFCreateError when that fails.
void WriteNewFile(const std::string& path, std::string_view bytes) {
    TFileHandle file(OpenRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC));
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (file.Valid() && left > 0) {
        const ssize_t n = ::write(file.Get(), data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data += n;
        left -= static_cast<size_t>(n);
    }
    const int error = errno;
    if (!file.Valid() || left > 0 || !file.Close())
        throw EFCreateError("Cannot create file \"" + path + "\". " + OpenErrorText(error));
}

// Replaces each "cid:" link to the id, with the quotes around it and a "3D" before them (left
// over from quoted-printable), by the link and one blank; true when there was one.
bool ReplaceCidLinks(std::string& html, const std::string& id, const std::string& link) {
    const std::string cid = "cid:" + id;
    bool found = false;
    for (size_t at = html.find(cid); at != std::string::npos; at = html.find(cid, at)) {
        size_t start = at, end = at + cid.size();
        const auto quote = [](char c) { return c == '"' || c == '\''; };
        if (start > 0 && quote(html[start - 1]))
            --start;
        if (end < html.size() && quote(html[end]))
            ++end;
        if (start >= 2 && html.compare(start - 2, 2, "3D") == 0)
            start -= 2;
        const std::string replacement = link + (end < html.size() && html[end] == ' ' ? "" : " ");
        html.replace(start, end - start, replacement);
        at = start + replacement.size();
        found = true;
    }
    return found;
}

// One recipient list of the header block: "name (address)" separated by ", ", the first one with
// one more blank before its address; open is the text that introduces an address.
std::string Recipients(TMailRecipients& list, const char* open) {
    std::string text;
    for (int i = 0; i < list.GetCount(); ++i) {
        if (i > 0)
            text += ", ";
        text += HeaderHtml(list.GetName(i));
        const std::string address = list.GetAddress(i);
        if (!address.empty())
            text += std::string(i == 0 ? " " : "") + open + HeaderHtml(address) + ")";
    }
    return text;
}

} // namespace

void JobEngine::ReplaceCharBy(DynString& text, char c, const char* replacement) {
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

void JobEngine::HTMLEscape(DynString& text) {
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

bool JobEngine::CollectEMail(SettingsLLEntry& profile, std::vector<std::string>& pendingMoves) {
    pendingMoves.clear();
    const int ownFolder = static_cast<int>(DynString(profile.FieldText(sfMailUseOwnFolder)).ToInt());
    const std::string folder = Field(profile, ownFolder == 1 ? sfMailFolder : sfFolder);
    if (folder.empty())
        return false;
    const TFileMask mask(Field(profile, sfMailPattern));
    std::string message;
    bool more = false;
    {
        TFolderListing& listing = Listing(folder);
        if (listing.Unchanged)
            return false;
        for (size_t i = 0; i < listing.Names.size(); ++i) {
            const std::string& name = listing.Names[i];
            if (listing.Taken[i] || name.find(FLockMarker) != std::string::npos || !mask.Matches(name))
                continue;
            // A message still being written waits for a later pass; a link is never one.
            TSearchRec rec;
            if (!GetSearchRec(WithSlash(folder), name, 0, rec) || !ReadyToTake(folder, rec))
                continue;
            if (rec.Attr & faSymLink) {
                if (FWatch->FirstNotice(WithSlash(folder) + name))
                    WriteErrorLog("A symbolic link is not printed.", WithSlash(folder) + name);
                continue;
            }
            if (!message.empty()) {
                more = true;
                break;
            }
            message = name;
            listing.Taken[i] = true;
        }
    }
    if (message.empty())
        return false;
    // One message per pass; the folder is read again by the next one, which follows at once when
    // more messages wait and this one was taken (one that stays waits for the poll interval).
    FWatch->FolderPending(WithSlash(folder));
    ProcessEMail(profile, message, pendingMoves, ownFolder);
    const std::string path = WithSlash(folder) + message;
    if (more && !FileExists(path) && !IsSymbolicLink(path))
        FWakePending = true;
    return true;
}

void JobEngine::ProcessEMail(SettingsLLEntry& profile, const std::string& fileName,
                             std::vector<std::string>& pendingMoves, int ownFolder) {
    const std::string folder = Field(profile, sfFolder);
    const std::string dir = WithSlash(folder);
    std::string name = fileName;
    if (ownFolder == 1) {
        // The message joins the collection folder, beside an earlier one of the same name.
        const std::string source = WithSlash(Field(profile, sfMailFolder)) + name;
        const std::string moved = MoveRegularFile(source, dir + name, TNameClash::FreeName);
        if (moved.empty()) {
            // Logged once: the message is tried again on every pass.
            const int error = errno;
            if (FWatch->FirstNotice(source))
                WriteErrorLog("Cannot move the message to " + folder + ": " + OpenErrorText(error), source);
            return;
        }
        name = ExtractFileName(moved);
    }
    Status("Loading email " + name, true);

    // The lock: the message under its base name, a free one when a file has that name already.
    const std::string messagePath = dir + name;
    std::string baseName = name;
    for (char& c : baseName)
        if (c == '.')
            c = '_';
    std::string basePath = dir + baseName;
    const auto taken = [](const std::string& path) { return FileExists(path) || IsSymbolicLink(path); };
    for (int n = 2; taken(basePath) || taken(basePath + ".html"); ++n) {
        if (n > 1000)
            return;
        basePath = NumberedFileName(dir + baseName, n);
    }
    baseName = ExtractFileName(basePath);
    if (!IsRegularFile(messagePath) || !RenameFile(messagePath, basePath))
        return; // tried again by the next pass

    std::string subject = messagePath;
    try {
        if (!FMsg) {
            FMsg = std::make_unique<TMailMessage>();
            FMsg->SetCharset("us-ascii");
            FMsg->SetTextEncoding(etQuotedPrintable);
        }
        TMailMessage& msg = *FMsg;
        msg.LoadFromFile(basePath);
        msg.RebuildBody();
        msg.FindParts();
        bool converted = false;
        DynString text(BodyUtf8(msg.TextPlain().Text(), msg.TextPlainPart(), converted).c_str());
        HTMLEscape(text);
        std::string html = msg.TextHTML().Text();
        const bool plainOnly = html.empty();

        // The parts' file names: short enough for the base name to go in front, and each one
        // free: a file already there or another part of the message makes it take a number.
        const TMailPartList& parts = msg.AttachList();
        const size_t room = NAME_MAX > baseName.size() + 1 ? NAME_MAX - baseName.size() - 1 : 1;
        std::vector<std::string> names;
        std::set<std::string> used;
        for (TMailPart* part : parts) {
            const std::string own = part->GetFileName();
            std::string candidate = CutFileName(own, room);
            for (int n = 2; used.count(candidate) || taken(basePath + "_" + candidate); ++n) {
                const size_t suffix = std::to_string(n).size() + 3;
                candidate = NumberedFileName(CutFileName(own, room > suffix ? room - suffix : 1), n);
            }
            used.insert(candidate);
            names.push_back(candidate);
        }

        // The page: the HTML body with its pictures pointing at the saved parts, or the skeleton.
        std::vector<bool> inlined(names.size(), false);
        std::string page;
        if (!plainOnly) {
            bool htmlConverted = false;
            page = BodyUtf8(html, msg.TextHTMLPart(), htmlConverted);
            if (htmlConverted)
                page = AsciiHtml(page);
            for (int i = 0; i < parts.Count(); ++i) {
                TMailPart* part = parts[i];
                part->Decode();
                std::string id = TrimSpace(part->GetLabelValue("Content-ID"));
                if (!id.empty() && id.front() == '<')
                    id.erase(0, 1);
                if (!id.empty() && id.back() == '>')
                    id.pop_back();
                if (!id.empty() && ReplaceCidLinks(page, id, "\"" + baseName + "_" + names[size_t(i)] + "\""))
                    inlined[size_t(i)] = true;
            }
        } else {
            page = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n<HTML><HEAD>\n"
                   "<META http-equiv=Content-Type content=\"text/html; charset=iso-8859-1\">\n"
                   "<META content=\"Kestrelix\" name=GENERATOR>\n";
            if (DynString(profile.FieldText(sfMailPrintTitle)).ToBool())
                page += "<TITLE>" + HeaderHtml(name) + "</TITLE>\n";
            page += "</HEAD>\n<BODY>\n</BODY></HTML>\n";
        }
        const size_t bodyEnd = page.find("</BODY>");
        page.insert(bodyEnd == std::string::npos ? 0 : bodyEnd, "</FONT>");

        // The header block.
        std::string header;
        if (DynString(profile.FieldText(sfMailPrintTitle)).ToBool())
            header += "<DIV><H2>" + HeaderHtml(Field(profile, sfName)) + "</H2></DIV>";
        const std::string fromName = msg.GetFromName(), fromAddress = msg.GetFromAddress();
        std::string from = HeaderHtml(fromName);
        if (!fromAddress.empty() && fromAddress != "<>")
            from += " (" + HeaderHtml(fromAddress) + ")";
        if (!from.empty())
            header += "<DIV><STRONG>From:</STRONG> " + from + "</DIV>";
        if (msg.ToList().GetCount() > 0)
            header += "<DIV><STRONG>To:</STRONG> " + Recipients(msg.ToList(), " (") + "</DIV>";
        if (msg.CcList().GetCount() > 0)
            header += "<DIV><STRONG>CC:</STRONG> " + Recipients(msg.CcList(), "(") + "</DIV>";
        if (msg.GetDate() != 0)
            header += "<DIV><STRONG>Sent:</STRONG> " + HeaderHtml(msg.GetDateRaw()) + "</DIV>";
        if (const std::string s = msg.GetSubject(); !s.empty())
            header += "<DIV><STRONG>Subject:</STRONG> " + HeaderHtml(s) + "</DIV>";
        std::string attachments;
        for (size_t i = 0; i < names.size(); ++i)
            if (!inlined[i])
                attachments += (attachments.empty() ? "" : ", ") + HeaderHtml(names[i]);
        if (!attachments.empty())
            header += "<DIV><STRONG>Attachments:</STRONG> " + attachments + "</DIV>";
        header += "<HR></p>";
        if (plainOnly) {
            text.NormalizeLines();
            ReplaceCharBy(text, '\n', "<BR>");
            header +=
                Field(profile, sfMailTextBefore) + AsciiHtml(text.Str()) + Field(profile, sfMailTextAfter);
        }
        size_t after = std::string::npos;
        if (const size_t body = page.find("<BODY"); body != std::string::npos)
            after = page.find('>', body);
        if (after == std::string::npos)
            after = page.find('>');
        page.insert(after == std::string::npos ? 0 : after + 1, "<FONT face=Arial><FONT size=2>" + header);

        DynString lines(page.c_str());
        lines.ToCRLF();
        const std::string pagePath = basePath + ".html";
        subject = pagePath;
        WriteNewFile(pagePath, std::string_view(lines.Data(), size_t(lines.Length())));

        // The parts beside the page; the same pass's type scans may take them at once.
        std::vector<std::string> partPaths;
        for (int i = 0; i < parts.Count(); ++i) {
            TMailPart* part = parts[i];
            part->Decode();
            const std::string partPath = basePath + "_" + names[size_t(i)];
            subject = partPath;
            Status("Saving attachment " + partPath, true);
            WriteNewFile(partPath, part->DecodedView());
            FWatch->MarkCompleted(partPath);
            partPaths.push_back(partPath);
        }
        // The same pass's type scans read the folder again.
        FListings.erase(dir);
        FWatch->FolderPending(dir);

        // The page prints now, unless the profile prints no HTML.
        subject = pagePath;
        bool rendered = false;
        if (Field(profile, sfHtmlPrinter) != "NONE" &&
            QueueFile(baseName + ".html", folder, "HTML", Field(profile, sfName))) {
            const std::string locked = LockedPath("HTML", ExtractFileName(basePath), folder);
            ProcessJobs(true, true);
            // Printed, or handed to the scheduler: the viewer has read its pictures.
            rendered = FindRow(locked) < 0 || FSubmitted.count(locked) != 0;
        }
        // The pictures the page showed are not kept beside it (a page still waiting to print
        // keeps them until its print has read them).
        if (rendered) {
            const std::string htmlMoveFolder = Field(profile, sfHtmlMoveFolder);
            for (size_t i = 0; i < partPaths.size(); ++i) {
                if (!inlined[i] || !IsRegularFile(partPaths[i]))
                    continue;
                subject = partPaths[i];
                if (htmlMoveFolder.empty()) {
                    DeleteFile(partPaths[i]);
                } else if (MoveRegularFile(partPaths[i],
                                           WithSlash(htmlMoveFolder) + ExtractFileName(partPaths[i]),
                                           TNameClash::FreeName)
                               .empty()) {
                    WriteErrorLog("Cannot move the picture to " + htmlMoveFolder + ": " +
                                      OpenErrorText(errno),
                                  partPaths[i]);
                }
            }
        }

        // The message goes to its move folder under its own name, else it is deleted; a message
        // that cannot be moved stays locked where it is.
        subject = basePath;
        if (const std::string moveFolder = Field(profile, sfMailMoveFolder); !moveFolder.empty()) {
            if (MoveRegularFile(basePath, WithSlash(moveFolder) + name, TNameClash::FreeName).empty())
                WriteErrorLog("Cannot move the message to " + moveFolder + ": " + OpenErrorText(errno),
                              basePath);
        } else {
            DeleteFile(basePath);
        }

        // Attachments go to the attachment folder once the profile's type scans are done.
        if (const std::string attachFolder = Field(profile, sfAttachmentMoveFolder); !attachFolder.empty())
            for (size_t i = 0; i < partPaths.size(); ++i)
                if (!inlined[i])
                    pendingMoves.push_back(partPaths[i] + "|" + WithSlash(attachFolder) +
                                           ExtractFileName(partPaths[i]));
    } catch (const Exception& e) {
        WriteErrorLog(e.Message(), subject);
    }
}

} // namespace kx
