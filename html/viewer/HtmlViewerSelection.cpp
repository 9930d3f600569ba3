// The viewer's text search, its selection and caret interface, and copying the selection to the
// clipboard, as plain text and as the "HTML Format" fragment of the document source.
#include "html/text/HtmlCharsets.h"
#include "html/viewer/HtmlViewer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdio>

namespace kx {

namespace {

// Where text occurs in h without regard to ASCII letter case, from pos on; npos when not.
std::size_t FindNoCase(const std::string& h, const std::string& what, std::size_t pos = 0) {
    const std::string upper = UpperAscii(h);
    return upper.find(UpperAscii(what), pos);
}

// Removes every tag that starts with the opening (any case), up to and including its ">".
void RemoveTags(std::string& h, const std::string& opening) {
    // The search resumes at the same index after each erase, since the text that followed the
    // removed tag has moved there; a tag with no closing ">" is removed to the end of h.
    std::size_t at = 0;
    while ((at = FindNoCase(h, opening, at)) != std::string::npos) {
        const std::size_t close = h.find('>', at);
        h.erase(at, close == std::string::npos ? std::string::npos : close + 1 - at);
    }
}

std::string Field(const char* name, int value) {
    char buf[64];
    // "%.8d" zero-pads to eight digits, e.g. Field("EndHTML:", 1234) gives "EndHTML:00001234\r\n",
    // so each header line has a fixed length whatever the offset.
    std::snprintf(buf, sizeof buf, "%s%.8d\r\n", name, value);
    return buf;
}

// Twenty characters long; HtmlClipboardData adds this length to the marker's index to point just
// past it.
constexpr char StartMarker[] = "<!--StartFragment-->";
constexpr char EndMarker[] = "<!--EndFragment-->";

} // namespace

// ---------------------------------------------------------------------------------------------
// Search

bool THTMLViewer::Find(const std::u16string& s, bool matchCase) {
    return FindEx(s, matchCase, false);
}

bool THTMLViewer::FindEx(const std::u16string& s, bool matchCase, bool reverse) {
    if (s.empty())
        return false;
    const std::u16string what = matchCase ? s : WideLowerCase1(s);
    TSectionList& root = *FSectionList;
    const int pos =
        reverse ? root.FindStringR(FCaretPos, what, matchCase) : root.FindString(FCaretPos, what, matchCase);
    if (pos < 0)
        return false;
    root.SelB = pos;
    root.SelE = pos + static_cast<int>(what.size());
    // The caret moves to the far end of the match in the search direction, so repeated calls step
    // from match to match instead of finding the same one again.
    FCaretPos = reverse ? root.SelB : root.SelE;
    int x = 0, y = 0;
    if (root.CursorToXY(&LayoutCanvas(), pos, x, y)) {
        const int clientHeight = PaintPanel->height();
        const int clientWidth = PaintPanel->width();
        const int top = GetScrollPos();
        // The view is recentred only when the match is off screen or within 20 pixels of the
        // bottom edge: with a 400-pixel-high panel at scroll 0, y = 390 exceeds 380, so the view
        // scrolls to 390 - 200 = 190.
        if (y < top || y > top + clientHeight - 20)
            SetScrollPos(y - clientHeight / 2);
        const int left = GetHScrollPos();
        if (x < left || x > left + clientWidth - 50)
            SetHScrollPos(x - clientWidth / 2);
    }
    update();
    PaintPanel->update();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Selection and caret

void THTMLViewer::SelectAll() {
    TSectionList& root = *FSectionList;
    if (root.Count() == 0 || NoSelect)
        return;
    const TSectionBase& last = *root[root.Count() - 1];
    root.SelB = 0;
    // The last section's cursor start plus its length is one past the last display position.
    root.SelE = last.StartCurs + last.Len;
    PaintPanel->update();
}

int THTMLViewer::GetSelLength() const {
    const TSectionList& root = *FSectionList;
    // The length is signed relative to the caret and matches what SetSelLength takes: caret 10 and
    // SetSelLength(-4) give SelB 6 and SelE 10, and this then returns 6 - 10 = -4.
    return FCaretPos == root.SelB ? root.SelE - root.SelB : root.SelB - root.SelE;
}

void THTMLViewer::SetSelLength(int value) {
    TSectionList& root = *FSectionList;
    // A negative value extends the selection back from the caret, a positive one forward; the
    // caret itself stays put.
    if (value < 0) {
        root.SelE = FCaretPos;
        root.SelB = FCaretPos + value;
    } else {
        root.SelB = FCaretPos;
        root.SelE = FCaretPos + value;
    }
    PaintPanel->update();
}

int THTMLViewer::GetSelStart() const {
    return FSectionList->SelB;
}

void THTMLViewer::SetSelStart(int value) {
    // A negative value leaves the caret where it is but still collapses the selection to that
    // value.
    if (value >= 0)
        FCaretPos = value;
    FSectionList->SelB = value;
    FSectionList->SelE = value;
    PaintPanel->update();
}

void THTMLViewer::SetCaretPos(int value) {
    if (value >= 0)
        FCaretPos = value;
}

std::u16string THTMLViewer::GetSelText() {
    const int count = FSectionList->GetSelLength();
    if (count <= 0)
        return std::u16string();
    // One extra character holds the terminator; the result is then cut at the first null, so it
    // can be shorter than count.
    std::u16string buffer(static_cast<std::size_t>(count) + 1, u'\0');
    FSectionList->GetSelTextBuf(buffer.data(), count + 1);
    buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
    return buffer;
}

int THTMLViewer::GetSelTextBuf(char16_t* buffer, int bufSize) {
    if (bufSize <= 0)
        return 0;
    return FSectionList->GetSelTextBuf(buffer, bufSize);
}

int THTMLViewer::FindSourcePos(int displayPos) {
    return FSectionList->FindSourcePos(displayPos);
}

int THTMLViewer::FindDisplayPos(int sourcePos, bool prev) {
    return FSectionList->FindDocPos(sourcePos, prev);
}

bool THTMLViewer::DisplayPosToXy(int displayPos, int& x, int& y) {
    return FSectionList->CursorToXY(&LayoutCanvas(), displayPos, x, y);
}

// ---------------------------------------------------------------------------------------------
// Clipboard

std::string THTMLViewer::HtmlClipboardData() {
    TSectionList& root = *FSectionList;
    std::string h = FDocumentSource;
    // Source positions are made 1-based here; e at zero or below is taken to mean the selection
    // reaches the end of the source.
    const int s = root.FindSourcePos(root.SelB) + 1; // 1-based
    int e = root.FindSourcePos(root.SelE) + 1;
    if (e <= 0) {
        // The selection runs to the end of the document.
        e = static_cast<int>(h.size());
        // A space after a final ">" keeps that character through the cut below: with a 100-byte
        // source ending in ">", h grows to 101 and e to 101, and the cut keeps e - 1 = 100 bytes,
        // the whole source.
        if (!h.empty() && h.back() == '>') {
            h += ' ';
            ++e;
        }
    }
    h = h.substr(0, static_cast<std::size_t>(std::clamp(e - 1, 0, static_cast<int>(h.size()))));
    const std::size_t start = static_cast<std::size_t>(std::max(0, s - 1)); // 0-based
    // What follows the last selected text: blanks, control characters and whole tags.
    while (h.size() > start + 1) {
        const unsigned char c = static_cast<unsigned char>(h.back());
        if (c >= 1 && c <= 32) {
            h.pop_back();
            continue;
        }
        if (c != '>')
            break;
        const std::size_t open = h.rfind('<');
        if (open == std::string::npos || open <= start)
            break;
        h.erase(open);
    }
    // The marker can still shift as tags are removed below, so the header offsets are found by
    // searching for it at the end.
    h.insert(std::min(start, h.size()), StartMarker);
    RemoveTags(h, "<meta");
    RemoveTags(h, "<!doctype");
    // "page-break-..." loses its first letter, so that such style properties do nothing in a copy.
    for (std::size_t at = 0; (at = FindNoCase(h, "page-break-", at)) != std::string::npos;)
        h.erase(at, 1);
    const std::string style = "<style> body {font-size: " + std::to_string(DefFontSize) +
                              "pt; font-family: \"" + DefFontName + "\"; }</style>";
    // The default-font style goes just before an existing head tag; without one, a head element
    // carrying it goes before the html tag or at the very start.
    if (const std::size_t head = FindNoCase(h, "<head>"); head != std::string::npos)
        h.insert(head, style);
    else if (const std::size_t html = FindNoCase(h, "<html>"); html != std::string::npos)
        h.insert(html, "<head>" + style + "</head>");
    else
        h.insert(0, "<head>" + style + "</head>");
    // Source read in another code page is converted to UTF-8 bytes; 65001 (UTF-8) and 0 are left
    // as they are.
    if (FParser.CodePage != 65001 && FParser.CodePage != 0)
        h = QString::fromStdU16String(MultibyteToWideString(FParser.CodePage, h)).toStdString();
    // This doctype is prepended after every doctype tag of the source was removed above.
    h = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n" + h + EndMarker;

    std::string source;
    if (FCurrentFile.empty())
        source = "SourceURL:unsaved:///ThtmlViewer.htm";
    else if (FCurrentFile.find("://") != std::string::npos)
        source = "SourceURL:" + FCurrentFile;
    else
        source = "SourceURL:file://" + FCurrentFile;
    // The header before h is "Version:1.0\r\n" (13) plus four fixed fields (20 + 18 + 24 + 22)
    // plus the source line and its "\r\n", i.e. 99 plus the source line's length, so startHtml is
    // h's offset in the result.
    const int startHtml = 99 + static_cast<int>(source.size());
    const int endHtml = startHtml + static_cast<int>(h.size());
    // The fragment starts right after the 20-character start marker and ends where the end marker
    // begins, both as offsets in the whole returned string.
    const int startFragment = startHtml + static_cast<int>(h.find(StartMarker)) + 1 + 19;
    const int endFragment = startHtml + static_cast<int>(h.rfind(EndMarker)) + 1 - 1;
    return "Version:1.0\r\n" + Field("StartHTML:", startHtml) + Field("EndHTML:", endHtml) +
           Field("StartFragment:", startFragment) + Field("EndFragment:", endFragment) + source + "\r\n" + h;
}

void THTMLViewer::CopyToClipboard() {
    const int leng = FSectionList->GetSelLength();
    if (leng == 0)
        return;
    const std::u16string text = FSectionList->CopyToClipboardA(leng + 1);
    const std::string data = HtmlClipboardData();
    // Without a QGuiApplication there is no clipboard, so nothing is placed.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    // The plain text stays; the fragment joins it, with its header as the Windows format has it
    // and as plain HTML for the programs of this platform.
    auto mime = std::make_unique<QMimeData>();
    mime->setText(QString::fromStdU16String(text));
    const std::size_t body = data.find("<!DOCTYPE");
    // The plain HTML form is the document from its doctype on, without the header lines.
    mime->setHtml(QString::fromStdString(data.substr(body)));
    // The raw form keeps the header and a trailing null byte, since size + 1 takes in the
    // terminator of c_str.
    mime->setData(HtmlFormatMime, QByteArray(data.c_str(), static_cast<qsizetype>(data.size()) + 1));
    // The clipboard takes ownership of the mime data.
    clipboard->setMimeData(mime.release());
}

} // namespace kx
