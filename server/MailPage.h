// The HTML page that an e-mail message prints as: the message's HTML body (its "cid:" pictures
// pointing at the parts saved in the page's own folder) or, for a text-only message, a page of its own,
// with the header block (From, To, CC, Sent, Subject, Attachments, and the text body of a
// text-only message) after the body's opening tag. Everything the message puts on the page is
// HTML-escaped and every character beyond ASCII is written as a character reference. Building it
// reads no file and writes none.
#pragma once

#include "server/DynString.h"

#include <functional>
#include <string>
#include <vector>

namespace kx {

class TMailMessage;

// '&', '<' and '>' as entities, and every blank after the first of a run as "&nbsp;".
void HTMLEscape(DynString& text);
// Every occurrence of the character replaced, left to right, never scanning a replacement.
void ReplaceCharBy(DynString& text, char c, const char* replacement);

// What the page takes from the message's names and its profile.
struct TMailPageSettings {
    std::string MessageName;            // the message file's name: a text-only page's title
    std::string BaseName;               // the locked message's name, before each part's file name
    std::vector<std::string> PartNames; // the file name beside the page of each part of AttachList()
    std::string PictureFolder;          // where the pictures the page shows lie, relative to the page
    bool PrintTitle = false;            // the profile's name as heading, the message's as title
    std::string ProfileName;
    std::string TextBefore; // the profile's HTML around a text-only message's text
    std::string TextAfter;
    // Called with a character set that a body declares and no converter knows (its text is read
    // as Windows-1252), and at the fixed points of the conversion with a label and a text.
    std::function<void(const std::string& charset)> UnknownCharset;
    std::function<void(const std::string& label, const std::string& text)> Trace;
};

struct TMailPage {
    std::string Header;        // the header block
    std::string Html;          // the whole page, its lines ended in CR LF
    std::vector<bool> Inlined; // per part: a picture the page shows
};

// The page of a message whose parts were found (FindParts); decodes no part.
TMailPage BuildMailPage(TMailMessage& msg, const TMailPageSettings& settings);

} // namespace kx
