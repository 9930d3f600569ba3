/*
 * Parses and rebuilds MIME mail parts. Text loaded from a file or a string is brought to CR LF
 * line ends and handed to Fill. Fill splits the header block from the body and, for multipart
 * types, cuts the body at delimiter lines into sub-parts, filled recursively up to MaxNesting
 * levels. An untyped body holding uuencoded blocks becomes a multipart/mixed container with a
 * quoted-printable text part and one base64 attachment per block. Header lines live in
 * FHeaderLines and are found by label case-insensitively; body bytes stay encoded in FBody until
 * Decode fills FDecoded, and Encode goes the other way.
 */
#include "mail/MailPart.h"

#include "mail/MailCodecs.h"
#include "mail/MailMessage.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Convert.h"
#include "platform/core/TextCodec.h"

#include <algorithm>
#include <map>

namespace kx {

namespace {

// Containers nested deeper than this are kept as leaves, so that a hostile message cannot
// exhaust the stack.
constexpr int MaxNesting = 64;

// Only the letters A to Z change, by adding 32; every other byte passes unchanged, including those
// above 127, so the result never depends on a locale.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string LowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = LowerAscii(c);
    return r;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// End of the line that starts at pos (the position of its CR LF, or the text's end) and the
// start of the next line.
struct TLine {
    size_t End;
    size_t Next;
};

// When no CR LF follows pos, End and Next are both the text's size, so a loop stepping pos = Next
// stops there; a lone LF is not a line end here.
TLine LineAt(std::string_view text, size_t pos) {
    size_t e = text.find("\r\n", pos);
    if (e == std::string_view::npos)
        return {text.size(), text.size()};
    return {e, e + 2};
}

// dlPart opens a new part, dlClose ends the container, dlNone is ordinary text.
enum TDelimiter { dlNone, dlPart, dlClose };

// A delimiter line is "--boundary", the closing one "--boundary--"; blanks and tabs may follow
// (transport padding), anything else makes the line ordinary text, so that a boundary that is
// the beginning of another one does not split the other's parts.
TDelimiter DelimiterKind(std::string_view line, std::string_view delimiter) {
    if (!StartsWith(line, delimiter))
        return dlNone;
    std::string_view rest = line.substr(delimiter.size());
    // With delimiter "--b": "--b" gives dlPart, "--b-- \t" gives dlClose, and "--bc" or "--b--x"
    // give dlNone.
    TDelimiter kind = dlPart;
    if (StartsWith(rest, "--")) {
        kind = dlClose;
        rest = rest.substr(2);
    }
    for (char c : rest)
        if (c != ' ' && c != '\t')
            return dlNone;
    return kind;
}

// Every line ends in CR LF already, the last one too (or the text is empty).
bool IsCrLfText(std::string_view s) {
    // Empty text passes; any other text must end in CR LF, so "a" or "a\n" fail here.
    if (!s.empty() && (s.size() < 2 || s.substr(s.size() - 2) != "\r\n"))
        return false;
    // Each hit must be a CR directly followed by LF, and the search resumes after that pair, so a
    // lone LF, a lone CR or CR CR LF makes the result false.
    for (size_t i = s.find_first_of("\r\n"); i != std::string_view::npos; i = s.find_first_of("\r\n", i + 2))
        if (s[i] != '\r' || i + 1 >= s.size() || s[i + 1] != '\n')
            return false;
    return true;
}

// A line of a header block: a field ("Name: value", the name of printable characters without
// blanks), a folded continuation (it starts with a blank or a tab) or, as a message's first line,
// the envelope line "From sender date" of a mailbox file.
bool IsHeaderLine(std::string_view line, bool firstOfMessage) {
    // Callers pass only non-empty lines; line[0] is read without a check.
    if (line[0] == ' ' || line[0] == '\t')
        return true;
    if (firstOfMessage && StartsWith(line, "From "))
        return true;
    // Scanning stops at the first colon: "Subject: x" is a field, "Re ply: x" fails at the blank,
    // and a line without any colon is no header line.
    for (const char c : line) {
        if (c == ':')
            return true;
        if (static_cast<unsigned char>(c) <= 32 || static_cast<unsigned char>(c) >= 127)
            return false;
    }
    return false;
}

std::string_view WithoutFinalLineEnd(std::string_view s) {
    if (s.size() >= 2 && s.substr(s.size() - 2) == "\r\n")
        s.remove_suffix(2);
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A parameter in the extended form of long or non-ASCII names: name*=charset'lang'%XX..., or
// continued as name*0, name*1* ... Empty when the line has no such parameter.
std::string ExtendedParam(std::string_view line, std::string_view param) {
    // Names are matched in lower case, so "FileName*0" matches the parameter "filename".
    std::string wanted = LowerAscii(param) + "*";
    size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return {};
    std::map<int, std::pair<bool, std::string>> pieces; // index -> (percent-encoded, value)
    bool quoted = false;
    size_t start = colon + 1;
    // The loop runs one past the end so the last item, which has no trailing semicolon, is handled
    // too; a semicolon inside double quotes does not split.
    for (size_t i = start; i <= line.size(); ++i) {
        if (i < line.size() && line[i] == '"')
            quoted = !quoted;
        if (i < line.size() && (quoted || line[i] != ';'))
            continue;
        std::string_view item = line.substr(start, i - start);
        start = i + 1;
        size_t eq = item.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string name = LowerAscii(Trim(std::string(item.substr(0, eq))));
        std::string value = Trim(std::string(item.substr(eq + 1)));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (!StartsWith(name, wanted))
            continue;
        std::string tail = name.substr(wanted.size());
        // A bare "name*=" is stored as piece 0, percent-encoded; a later "name*0", or any repeated
        // index, replaces the earlier piece.
        if (tail.empty()) {
            pieces[0] = {true, value};
            continue;
        }
        bool encoded = tail.back() == '*';
        if (encoded)
            tail.pop_back();
        // Only one to three digits are accepted, which keeps std::stoi within int range; "name*x"
        // or "name*1234" are skipped.
        if (tail.empty() || tail.size() > 3 ||
            !std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        pieces[std::stoi(tail)] = {encoded, value};
    }
    if (pieces.empty())
        return {};
    std::string charset, bytes;
    bool first = true;
    // The map iterates in ascending index, so pieces join in index order whatever their order in
    // the line.
    for (auto& [index, piece] : pieces) {
        std::string v = piece.second;
        if (piece.first) {
            // Only the lowest-indexed piece may carry the charset'language' prefix, and only when
            // it is percent-encoded; the language between the apostrophes is dropped.
            if (first) {
                size_t q1 = v.find('\'');
                size_t q2 = q1 == std::string::npos ? q1 : v.find('\'', q1 + 1);
                if (q2 != std::string::npos) {
                    charset = v.substr(0, q1);
                    v = v.substr(q2 + 1);
                }
            }
            std::string decoded;
            for (size_t i = 0; i < v.size(); ++i) {
                // A % needs two hex digits after it to form one byte, e.g. "%4a" gives 4*16+10 =
                // 74; otherwise the % stays a plain character.
                if (v[i] == '%' && i + 2 < v.size() && HexDigit(v[i + 1]) >= 0 && HexDigit(v[i + 2]) >= 0) {
                    decoded += static_cast<char>(HexDigit(v[i + 1]) * 16 + HexDigit(v[i + 2]));
                    i += 2;
                } else {
                    decoded += v[i];
                }
            }
            v = decoded;
        }
        bytes += v;
        first = false;
    }
    // Without a charset the joined bytes are returned unconverted.
    return charset.empty() ? bytes : ToUtf8(bytes, charset);
}

} // namespace

// Throws EListError naming the index and never returns.
void RaiseMailPartIndexError(int index) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

// ---- TMailPart ----

TMailPart::TMailPart(TMailMessage* ownerMessage) : FOwnerMessage(ownerMessage) {
    // Each change the header list reports bumps FHeaderVersion, so code that compares versions can
    // tell the header changed.
    FHeaderLines.OnChange = [this](TStrings*) { ++FHeaderVersion; };
}

TMailPart::~TMailPart() = default;

// Returns the part to an empty, not yet decoded state; the version is bumped directly as well as
// through the header list's change event.
void TMailPart::ResetPart() {
    FSubPartList.Clear();
    FHeaderLines.Clear();
    FBody.Clear();
    FDecoded.Clear();
    FIsDecoded = false;
    FIsEmbedded = false;
    ++FHeaderVersion;
}

TMailPart* TMailPart::AddSubPart() {
    return AppendSubPart(std::make_unique<TMailPart>(FOwnerMessage));
}

// The sub-part list takes ownership; the returned pointer stays valid while the part remains in
// this list.
TMailPart* TMailPart::AppendSubPart(std::unique_ptr<TMailPart> part) {
    part->FParentPart = this;
    TMailPart* added = part.get();
    FSubPartList.Add(std::move(part));
    return added;
}

// A part without a parent, or the message's own root part, cannot be removed and yields null.
// Ownership passes to the caller, and the parent link is cleared only when the parent's list
// actually held this part.
std::unique_ptr<TMailPart> TMailPart::Remove() {
    if (!FParentPart || this == static_cast<TMailPart*>(FOwnerMessage))
        return nullptr;
    std::unique_ptr<TMailPart> self = FParentPart->FSubPartList.Take(this);
    if (self)
        FParentPart = nullptr;
    return self;
}

// The view points into FBody's memory and is invalid once FBody is written, cleared or resized;
// the const_cast is needed only to call Size.
std::string_view TMailPart::BodyView() const {
    return {static_cast<const char*>(FBody.Memory()),
            static_cast<size_t>(const_cast<TMemoryStream&>(FBody).Size())};
}

std::string_view TMailPart::DecodedView() const {
    return {static_cast<const char*>(FDecoded.Memory()),
            static_cast<size_t>(const_cast<TMemoryStream&>(FDecoded).Size())};
}

namespace {
// Replaces the stream's content and rewinds to 0 so that later reads start at the first byte.
void SetStreamBytes(TMemoryStream& stream, std::string_view bytes) {
    stream.Clear();
    stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
}
} // namespace

void TMailPart::SetBodyBytes(std::string_view bytes) {
    SetStreamBytes(FBody, bytes);
}
void TMailPart::SetDecodedBytes(std::string_view bytes) {
    SetStreamBytes(FDecoded, bytes);
}

void TMailPart::Progress(int64_t total, int64_t current, bool force) {
    // Only the part that is the owner message itself reports, so progress is counted once against
    // the whole text, not again by each nested part.
    if (FOwnerMessage && static_cast<TMailPart*>(FOwnerMessage) == this)
        FOwnerMessage->DoProgress(total, current, force);
}

void TMailPart::Fill(std::string_view text, bool withHeader) {
    // Depth counts ancestors, stopping after MaxNesting + 1, so a part filled on its own inside a
    // deep tree still keeps the nesting limit.
    int depth = 0;
    for (TMailPart* p = FParentPart; p && depth <= MaxNesting; p = p->FParentPart)
        ++depth;
    FillText(text, withHeader, depth);
}

void TMailPart::FillText(std::string_view text, bool withHeader, int depth) {
    if (!FOwnerMessage)
        throw EMailError(FName + ": TMailPart must be owned by a TMailMessage");
    // Everything from a previous fill is dropped, and the owner is marked stale before parsing
    // starts.
    ResetPart();
    FOwnerMessage->MarkStale();
    const int64_t total = static_cast<int64_t>(text.size());
    Progress(total, 0, true);

    size_t pos = 0;
    const size_t n = text.size();
    if (withHeader) {
        std::vector<std::string> lines;
        while (pos < n) {
            TLine l = LineAt(text, pos);
            std::string_view line = text.substr(pos, l.End - pos);
            Progress(total, static_cast<int64_t>(pos) + 1, false);
            // The header ends at its empty line, which belongs to neither side, or at the first
            // line that is no header line: that one is the body's first line, as mail readers
            // take it.
            if (!line.empty() &&
                !IsHeaderLine(line, pos == 0 && static_cast<TMailPart*>(FOwnerMessage) == this))
                break;
            pos = l.Next;
            if (line.empty())
                break;
            // A folded line joins the previous field, with one blank in place of its first
            // character: "Subject: a" then "\tb" becomes "Subject: a b". A folded line with no
            // field before it is kept on its own.
            if ((line[0] == '\t' || line[0] == ' ') && !lines.empty()) {
                lines.back() += ' ';
                lines.back().append(line.substr(1));
            } else {
                lines.emplace_back(line);
            }
        }
        // Lines are collected first and added inside one update block.
        FHeaderLines.BeginUpdate();
        for (const std::string& line : lines)
            FHeaderLines.Add(NormalizeLabel(line));
        FHeaderLines.EndUpdate();
    }

    std::string type = LowerAscii(GetLabelValue("Content-Type"));
    std::string boundary = GetBoundary();
    // A part becomes a container only with a multipart type, a non-empty boundary and a depth
    // below MaxNesting; otherwise the next branch keeps its whole body as a leaf.
    if (StartsWith(type, "multipart/") && !boundary.empty() && depth < MaxNesting) {
        const std::string delimiter = "--" + boundary;
        size_t bodyStart = pos;
        // The preamble, up to the first delimiter line.
        while (pos < n) {
            TLine l = LineAt(text, pos);
            // The '-' test skips the delimiter check for most lines; an empty line is fine here
            // because pos < n points at its CR.
            if (text[pos] == '-' && DelimiterKind(text.substr(pos, l.End - pos), delimiter) != dlNone)
                break;
            Progress(total, static_cast<int64_t>(pos) + 1, false);
            pos = l.Next;
        }
        // The preamble is kept as this part's body; with no delimiter at all the whole body lands
        // there and no sub-part is made.
        SetBodyBytes(text.substr(bodyStart, pos - bodyStart));
        if (pos < n) {
            // If the first delimiter is already the closing one, the container gets no parts.
            TDelimiter first = DelimiterKind(text.substr(pos, LineAt(text, pos).End - pos), delimiter);
            size_t partStart = LineAt(text, pos).Next;
            pos = partStart;
            bool closed = first == dlClose;
            auto addPart = [&](std::string_view partText) {
                TMailPart* part = AddSubPart();
                part->SetParentBoundary(boundary);
                part->FillText(partText, true, depth + 1);
            };
            // The loop stops at the closing delimiter, so text after it is not stored anywhere.
            while (!closed && pos < n) {
                TLine l = LineAt(text, pos);
                Progress(total, static_cast<int64_t>(pos) + 1, false);
                if (text[pos] == '-') {
                    TDelimiter kind = DelimiterKind(text.substr(pos, l.End - pos), delimiter);
                    if (kind != dlNone) {
                        // A part's text stops before the CR LF that ends its last line, since that
                        // belongs to the delimiter. With "--b\r\nX\r\n--b--", partStart is 5, the
                        // next delimiter is at 8, and the part is the one byte "X". Adjacent
                        // delimiters (pos == partStart) make no part.
                        if (pos > partStart)
                            addPart(text.substr(partStart, pos - 2 - partStart));
                        closed = kind == dlClose;
                        partStart = l.Next;
                    }
                }
                pos = l.Next;
            }
            // A container whose closing delimiter is missing still keeps its last part.
            if (!closed && partStart < n)
                addPart(WithoutFinalLineEnd(text.substr(partStart)));
        }
    } else if (LabelExists("Content-Type")) {
        // A typed leaf, or a container too deep or without a boundary: the rest of the text is the
        // body as it stands.
        SetBodyBytes(text.substr(pos));
    } else {
        // No type: the text may carry uuencoded blocks.
        size_t bodyStart = pos;
        while (pos < n) {
            TLine l = LineAt(text, pos);
            // Only a line starting "begin 6" opens a uuencoded block; if none is found the whole
            // rest is the body.
            if (StartsWith(text.substr(pos, l.End - pos), "begin 6"))
                break;
            Progress(total, static_cast<int64_t>(pos) + 1, false);
            pos = l.Next;
        }
        if (pos < n)
            FillUUEncoded(text, bodyStart, pos);
        else
            SetBodyBytes(text.substr(bodyStart));
    }
    Progress(total, total, true);
}

void TMailPart::FillUUEncoded(std::string_view text, size_t bodyStart, size_t firstBegin) {
    const size_t n = text.size();
    const int64_t total = static_cast<int64_t>(n);
    // The text before the first block stays this part's own body and also opens the leading text
    // part.
    SetBodyBytes(text.substr(bodyStart, firstBegin - bodyStart));
    // Every line outside the blocks goes to the leading text part.
    std::string plain(text.substr(bodyStart, firstBegin - bodyStart));
    const std::string boundary = GenerateBoundary();
    bool inBlock = false;
    size_t blockStart = 0;
    std::string fileName;
    size_t pos = firstBegin;
    // A block runs from the line after "begin" up to, not including, the CR LF before its closing
    // line; a block with no lines yields an empty view.
    auto blockUpTo = [&](size_t lineStart) {
        return lineStart > blockStart ? text.substr(blockStart, lineStart - 2 - blockStart)
                                      : std::string_view();
    };
    while (pos < n) {
        TLine l = LineAt(text, pos);
        std::string_view line = text.substr(pos, l.End - pos);
        Progress(total, static_cast<int64_t>(pos) + 1, false);
        // A new "begin" inside an open block closes the open one first, so two blocks missing
        // their "end" line are not merged.
        if (StartsWith(line, "begin 6")) {
            if (inBlock)
                AddUUBlock(blockUpTo(pos), fileName, boundary);
            // The name starts after the 10 characters of "begin 644 ": "begin 644 a.txt" gives
            // "a.txt"; a shorter line gives an empty name.
            fileName = TrimSpace(line.size() > 10 ? line.substr(10) : std::string_view());
            inBlock = true;
            blockStart = l.Next;
        } else if (inBlock && StartsWith(line, "end")) {
            AddUUBlock(blockUpTo(pos), fileName, boundary);
            inBlock = false;
        } else if (!inBlock) {
            // Plain lines are copied with their CR LF, so the text part keeps the line breaks.
            plain.append(text.substr(pos, l.Next - pos));
        }
        pos = l.Next;
    }
    // A block without its end line keeps what it holds.
    if (inBlock)
        AddUUBlock(blockStart < n ? WithoutFinalLineEnd(text.substr(blockStart)) : std::string_view(),
                   fileName, boundary);

    // The text part is inserted at index 0, ahead of the attachments already appended, and is
    // labelled with the owner message's charset.
    auto textPart = std::make_unique<TMailPart>(FOwnerMessage);
    textPart->FParentPart = this;
    textPart->SetBodyBytes(EncodeQuotedPrintable(plain, false));
    textPart->SetParentBoundary(boundary);
    textPart->SetLabelValue("Content-Type", "text/plain");
    textPart->SetLabelParamValue("Content-Type", "charset", "\"" + FOwnerMessage->Charset() + "\"");
    textPart->SetLabelValue("Content-Transfer-Encoding", "quoted-printable");
    FSubPartList.Insert(0, std::move(textPart));

    // Clearing first drops any Content-Type line, so the one written next is a new line with only
    // the type and boundary.
    SetLabelValue("Content-Type", "");
    SetLabelValue("Content-Type", "multipart/mixed");
    SetLabelParamValue("Content-Type", "boundary", "\"" + boundary + "\"");
}

// The block is decoded straight into the new part's decoded bytes and flagged decoded, so Decode
// will not run on it; the headers take the type from the file name and mark the part as a base64
// attachment.
void TMailPart::AddUUBlock(std::string_view block, const std::string& fileName, const std::string& boundary) {
    auto part = std::make_unique<TMailPart>(FOwnerMessage);
    DecodeUUCODE(block, part->FDecoded);
    part->FIsDecoded = true;
    part->EncodeBinary();
    part->SetParentBoundary(boundary);
    part->SetLabelValue("Content-Type", GetMimeType(fileName));
    part->SetLabelValue("Content-Transfer-Encoding", "base64");
    part->SetLabelValue("Content-Disposition", "attachment");
    part->SetLabelParamValue("Content-Type", "name", "\"" + fileName + "\"");
    part->SetLabelParamValue("Content-Disposition", "filename", "\"" + fileName + "\"");
    AppendSubPart(std::move(part));
}

void TMailPart::LoadFromFile(const std::string& fileName) {
    // Reading a message takes its text and, beside it, the parts' bodies: about twice its size,
    // which the budget must allow before anything is read.
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    const int64_t size = file.Size();
    CheckAllocation("e-mail message", AllocationBytes({size, 2}));
    std::string text(static_cast<size_t>(size), '\0');
    file.ReadBuffer(text.data(), size);
    // Its lines end in CR LF, made so in the text's own memory.
    if (!IsCrLfText(text)) {
        size_t longer = 0;
        for (size_t i = text.find_first_of("\r\n"); i != std::string::npos;
             i = text.find_first_of("\r\n", i + 1))
            if (text[i] == '\n' || i + 1 >= text.size() || text[i + 1] != '\n')
                ++longer; // a lone LF or CR becomes CR LF
            else
                ++i; // CR LF stays
        const bool open = !text.empty() && text.back() != '\n' && text.back() != '\r';
        if (open)
            longer += 2; // the last line is ended too
        // The budget is checked again with the final size before the string grows.
        CheckAllocation("e-mail message", AllocationBytes({int64_t(text.size() + longer), 2}));
        size_t from = text.size();
        text.resize(text.size() + longer);
        size_t to = text.size();
        if (open) {
            text[--to] = '\n';
            text[--to] = '\r';
        }
        // From the back, each byte moved at most once; a CR LF is copied as it stands.
        while (from > 0) {
            const char c = text[--from];
            if (c == '\n') {
                text[--to] = '\n';
                if (from > 0 && text[from - 1] == '\r')
                    --from;
                text[--to] = '\r';
            } else if (c == '\r') {
                text[--to] = '\n';
                text[--to] = '\r';
            } else {
                text[--to] = c;
            }
        }
    }
    Fill(text, true);
}

void TMailPart::LoadFromText(std::string_view raw) {
    // Text already in CR LF form is filled without a copy.
    if (IsCrLfText(raw)) {
        Fill(raw, true);
        return;
    }
    // Every line, the last one too, ends in CR LF whatever ended it in the file.
    std::string text;
    // The reserve only estimates the added bytes; the string grows past it if needed.
    text.reserve(raw.size() + raw.size() / 16 + 2);
    size_t i = 0;
    while (i < raw.size()) {
        size_t stop = raw.find_first_of("\r\n", i);
        if (stop == std::string_view::npos) {
            text.append(raw.substr(i));
            text += "\r\n";
            break;
        }
        text.append(raw.substr(i, stop - i));
        text += "\r\n";
        // CR LF is consumed as one line end and a lone CR or LF as one each, so "a\r\rb" becomes
        // "a\r\n\r\nb\r\n".
        i = (raw[stop] == '\r' && stop + 1 < raw.size() && raw[stop + 1] == '\n') ? stop + 2 : stop + 1;
    }
    Fill(text, true);
}

void TMailPart::SaveToFile(const std::string& fileName) const {
    // Any CR, LF or CR LF in the source is written as CR LF, and a final CR LF is added if the
    // text does not end in LF.
    std::string source = GetSource();
    std::string text;
    text.reserve(source.size() + 2);
    for (size_t i = 0; i < source.size(); ++i) {
        char c = source[i];
        if (c == '\r' || c == '\n') {
            text += "\r\n";
            if (c == '\r' && i + 1 < source.size() && source[i + 1] == '\n')
                ++i;
        } else {
            text += c;
        }
    }
    if (!text.empty() && text.back() != '\n')
        text += "\r\n";
    // fmCreate creates the file or truncates an existing one before the text is written.
    TFileStream file(fileName, fmCreate);
    file.WriteString(text);
}

void TMailPart::LoadFromStream(TStream& stream) {
    // The whole stream is read from its start, whatever its position, and passed to Fill without
    // line-end conversion; FillText splits lines only at CR LF.
    stream.SetPosition(0);
    std::string text = stream.ReadString(stream.Size());
    Fill(text, true);
}

void TMailPart::SaveToStream(TStream& stream) const {
    std::string source = GetSource();
    // Setting the size first drops any older content beyond the new text's length.
    stream.SetSize(static_cast<int64_t>(source.size()));
    stream.SetPosition(0);
    stream.WriteString(source);
}

std::string TMailPart::GetSource() const {
    std::string header;
    for (int i = 0; i < FHeaderLines.Count(); ++i) {
        header += FHeaderLines[i];
        header += "\r\n";
    }
    // Header lines, each ended by CR LF, go through WrapHeader; one empty line then separates them
    // from the stored body bytes.
    std::string source = WrapHeader(header);
    source += "\r\n";
    source.append(BodyView());
    return source;
}

int TMailPart::HeaderIndex(std::string_view label) const {
    for (int i = 0; i < FHeaderLines.Count(); ++i) {
        const std::string& line = FHeaderLines[i];
        // A line matches only when the label is followed directly by a colon, compared
        // case-insensitively in ASCII: "content-type: x" matches "Content-Type", "Content-Type :
        // x" does not. The first match wins.
        if (line.size() <= label.size() || line[label.size()] != ':')
            continue;
        bool same = true;
        for (size_t k = 0; k < label.size() && same; ++k)
            same = LowerAscii(line[k]) == LowerAscii(label[k]);
        if (same)
            return i;
    }
    return -1;
}

bool TMailPart::LabelExists(std::string_view label) const {
    return HeaderIndex(label) >= 0;
}

namespace {
std::string StripAnyQuotes(std::string r) {
    auto isQuote = [](char c) { return c == '"' || c == '\''; };
    // Either quote kind is stripped at each end, even mismatched ones; a value of just two quotes
    // is kept, since the size must exceed 2.
    if (r.size() > 2 && isQuote(r.front()) && isQuote(r.back()))
        r = r.substr(1, r.size() - 2);
    return r;
}
} // namespace

std::string TMailPart::GetLabelValue(std::string_view label) const {
    int i = HeaderIndex(label);
    if (i < 0)
        return {};
    return StripAnyQuotes(TrimSpace(LabelValue(FHeaderLines[i])));
}

std::string TMailPart::GetLabelParamValue(std::string_view label, std::string_view param) const {
    int i = HeaderIndex(label);
    if (i < 0)
        return {};
    return StripAnyQuotes(TrimSpace(LabelParamValue(FHeaderLines[i], param)));
}

void TMailPart::SetLabelValue(std::string_view label, std::string_view value) {
    int i = HeaderIndex(label);
    // An empty value deletes only the first matching line; later duplicates stay.
    if (value.empty()) {
        if (i >= 0)
            FHeaderLines.Delete(i);
        return;
    }
    if (i < 0)
        i = FHeaderLines.Add(std::string(label) + ": ");
    FHeaderLines.Put(i, WriteLabelValue(FHeaderLines[i], value));
}

void TMailPart::SetLabelParamValue(std::string_view label, std::string_view param, std::string_view value) {
    int i = HeaderIndex(label);
    if (i < 0)
        i = FHeaderLines.Add(std::string(label) + ": ");
    FHeaderLines.Put(i, WriteLabelParamValue(FHeaderLines[i], param, value));
}

bool TMailPart::LabelParamExists(std::string_view label, std::string_view param) const {
    // A parameter holding only blanks counts as absent.
    return LabelExists(label) && !TrimSpace(GetLabelParamValue(label, param)).empty();
}

std::string TMailPart::GetFileName() const {
    std::string raw;
    int ct = HeaderIndex("Content-Type");
    int cd = HeaderIndex("Content-Disposition");
    // A name the message gives, as against one made from the part's type.
    bool given = true;
    // A part without a type has the one a mail reader gives it (text/plain mostly).
    const std::string type = ct < 0 ? GetContentType() : GetLabelValue("Content-Type");
    // Calling typeName marks the name as not given, so the folder stripping below is skipped for
    // it.
    auto typeName = [&] {
        given = false;
        return type + GetMimeExtension(type);
    };
    // Sources are tried in order: Content-Type's name, Content-Disposition's filename, then their
    // extended forms (filename* before name*), then Content-ID, and last a name built from the
    // type.
    if (LabelParamExists("Content-Type", "name")) {
        raw = GetLabelParamValue("Content-Type", "name");
    } else if (LabelParamExists("Content-Disposition", "filename")) {
        raw = GetLabelParamValue("Content-Disposition", "filename");
    } else if (cd >= 0 && !(raw = ExtendedParam(FHeaderLines[cd], "filename")).empty()) {
        // the long or non-ASCII form of the name
    } else if (ct >= 0 && !(raw = ExtendedParam(FHeaderLines[ct], "name")).empty()) {
    } else if (LabelExists("Content-ID")) {
        raw = GetLabelValue("Content-ID");
    } else {
        raw = typeName();
    }
    // A name in 8-bit bytes that do not say their character set is read in the part's own set,
    // else as ANSI text; encoded words and the extended form are UTF-8 by now.
    if (!IsValidUtf8(raw)) {
        const std::string charset = GetLabelParamValue("Content-Type", "charset");
        const std::string canonical = charset.empty() ? std::string() : NormalizeCharsetName(charset);
        // With no charset, or a Unicode one, bytes that are not valid UTF-8 are read as ANSI;
        // other charsets are converted from that set.
        raw = canonical.empty() || canonical.starts_with("UTF-") || canonical.starts_with("UCS")
                  ? DecodeAnsi(raw)
                  : ToUtf8(raw, charset);
    }
    raw = DecodeLine7Bit(raw);
    if (given) {
        // A part names a file, never a place: the sender's folders ("C:\Users\me\report.pdf",
        // "../../x") are dropped, and a name with nothing usable left is made from the type.
        if (const size_t separator = raw.find_last_of("/\\"); separator != std::string::npos)
            raw.erase(0, separator + 1);
        const std::string bare = TrimSpace(raw);
        if (bare.empty() || bare == "." || bare == "..")
            raw = typeName();
    }
    // A name still without a dot gets the extension for the part's Content-Type value.
    if (raw.find('.') == std::string::npos)
        raw += GetMimeExtension(GetLabelValue("Content-Type"));
    return ValidFileName(raw);
}

std::string TMailPart::GetAttachInfo() const {
    return LowerAscii(GetLabelValue("Content-Type"));
}

std::string TMailPart::GetContentType() const {
    // Returned only if it contains a slash; a type value without one falls back to text/plain
    // below.
    const std::string type = TrimSpace(GetAttachInfo());
    if (type.find('/') != std::string::npos)
        return type;
    // An untyped direct child of a multipart/digest defaults to message/rfc822.
    if (!LabelExists("Content-Type") && FParentPart && FParentPart->GetAttachInfo() == "multipart/digest")
        return "message/rfc822";
    return "text/plain";
}

void TMailPart::SaveDecoded(const std::function<void(std::string_view)>& write) {
    if (!FIsDecoded && LowerAscii(Trim(GetLabelValue("Content-Transfer-Encoding"))) == "base64") {
        // Decoded in the body's own memory: a large part needs no second buffer.
        std::string_view body = BodyView();
        // Base64 output is never longer than its input, so writing over the body from its start
        // never overtakes bytes still to be read; the returned count sizes the view passed to
        // write.
        write(std::string_view(static_cast<const char*>(FBody.Memory()),
                               DecodeBase64To(body, static_cast<char*>(FBody.Memory()))));
    } else {
        Decode();
        write(DecodedView());
    }
    // Afterwards the part holds neither body nor decoded bytes, and FIsDecoded stays true, so a
    // later Decode does nothing.
    FIsDecoded = true;
    FBody.Clear();
    FDecoded.Clear();
}

std::string TMailPart::GetBoundary() const {
    return GetLabelParamValue("Content-Type", "boundary");
}

bool TMailPart::Decode() {
    if (FIsDecoded)
        return true;
    // The flag is set before decoding, so each part is decoded at most once; an empty body leaves
    // FDecoded as it is.
    FIsDecoded = true;
    if (FBody.Size() == 0)
        return true;
    std::string encoding = LowerAscii(Trim(GetLabelValue("Content-Transfer-Encoding")));
    std::string_view body = BodyView();
    // Encoding names are compared trimmed and in lower case; an unknown or absent encoding copies
    // the body unchanged.
    if (encoding == "quoted-printable") {
        SetDecodedBytes(DecodeQuotedPrintable(body));
    } else if (encoding == "base64") {
        DecodeBASE64(body, FDecoded);
    } else if (encoding == "uucode" || encoding == "x-uuencode" || encoding == "x-uue" ||
               encoding == "uuencode") {
        FDecoded.Clear();
        std::string bytes;
        size_t pos = 0;
        while (pos < body.size()) {
            size_t stop = body.find_first_of("\r\n", pos);
            if (stop == std::string_view::npos)
                stop = body.size();
            std::string line = TrimSpace(body.substr(pos, stop - pos));
            // A CR LF pair is skipped as one line end, and a lone CR or LF as one.
            pos = (stop + 1 < body.size() && body[stop] == '\r' && body[stop + 1] == '\n') ? stop + 2
                                                                                           : stop + 1;
            // The begin and end lines that frame a block are not data.
            if (StartsWith(line, "begin ") || line == "begin")
                continue;
            if (line == "end")
                break;
            // Only lines for which DecodeLineUUCODE returns a positive count add bytes.
            if (DecodeLineUUCODE(line, bytes) > 0)
                FDecoded.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
        }
        FDecoded.SetPosition(0);
        EncodeBinary();
    } else {
        SetDecodedBytes(body);
    }
    return true;
}

// Each case encodes from FDecoded, so the decoded bytes must be present; the body is replaced and
// Content-Transfer-Encoding is rewritten to match.
void TMailPart::Encode(TEncodingType encoding) {
    switch (encoding) {
    case etBase64:
        SetBodyBytes(EncodeBASE64(DecodedView()));
        SetLabelValue("Content-Transfer-Encoding", "base64");
        break;
    case etQuotedPrintable:
        FBody.Clear();
        SetLabelValue("Content-Transfer-Encoding", "quoted-printable");
        // With no decoded bytes the body stays empty, yet the header still names quoted-printable.
        if (FDecoded.Size() > 0)
            SetBodyBytes(EncodeQuotedPrintable(DecodedView(), false));
        break;
    case etNoEncoding:
        SetBodyBytes(DecodedView());
        // etNoEncoding removes the Content-Transfer-Encoding line altogether, while et7Bit writes
        // it as 7bit; both copy the bytes unchanged.
        SetLabelValue("Content-Transfer-Encoding", "");
        break;
    case et7Bit:
        SetBodyBytes(DecodedView());
        SetLabelValue("Content-Transfer-Encoding", "7bit");
        break;
    }
}

} // namespace kx
