// The shared walk of the writers and the plain-text write steps.
#include "richtext/model/writing/RteTextWriter.h"

#include "richtext/model/store/RteObjectBase.h"
#include "richtext/model/store/RteRTFText.h"

#include "platform/core/Stream.h"
#include "platform/core/TextCodec.h"

#include <cstring>
#include <vector>

namespace kx {

namespace {

constexpr char HexDigits[] = "0123456789abcdef";
// The output buffer is handed to the stream once it holds this much.
constexpr std::size_t FlushSize = 64 * 1024;

// Encodes one code point as 1 to 4 UTF-8 bytes. For example, U+00E9 takes the two-byte branch:
// 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // Lone surrogate values cannot be encoded in UTF-8, so they become U+FFFD.
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c <= 0x10FFFF) {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        // Values above U+10FFFF also become U+FFFD, by recursing once through the three-byte
        // branch.
        AppendUtf8(out, 0xFFFD);
    }
}

void AppendUnicode(std::string& out, int unit) {
    out += "\\u";
    out += std::to_string(std::int16_t(std::uint16_t(unit)));
    out += '?';
}

} // namespace

TWrtStyles RteRunStyle(TWrtStyles style) {
    // Clears the spell-check marks, so that two characters which differ only in whether they were
    // checked or flagged as misspelled still compare equal and stay in one run.
    style.Exclude(afsMisSpelled);
    style.Exclude(afsWasChecked);
    return style;
}

void RteAppendRtfCodePoint(std::string& out, char32_t ch, int codePage) {
    std::string bytes;
    // A code-page encoding that yields bytes is preferred. Each byte is written as a lower-case
    // "\'xx".
    if (EncodeCodePageChar(codePage, ch, bytes) && !bytes.empty()) {
        for (unsigned char b : bytes) {
            out += "\\'";
            out += HexDigits[b >> 4];
            out += HexDigits[b & 15];
        }
        return;
    }
    // Values that cannot be a code point are replaced by U+FFFD before they are split.
    if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
        ch = 0xFFFD;
    // Beyond U+FFFF, the character becomes a surrogate pair. For example, U+1F600 gives v =
    // 0xF600, so the units are 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
    if (ch >= 0x10000) {
        const char32_t v = ch - 0x10000;
        AppendUnicode(out, int(0xD800 + (v >> 10)));
        AppendUnicode(out, int(0xDC00 + (v & 0x3FF)));
        return;
    }
    AppendUnicode(out, int(ch));
}

// ---- shared operations ------------------------------------------------------------------------------------

void TRteTextWriter::IntToBuffer(char*& p, int value) {
    // Writes no sign padding or terminator. The caller's buffer must hold every digit.
    const std::string digits = std::to_string(value);
    std::memcpy(p, digits.data(), digits.size());
    p += digits.size();
}

void TRteTextWriter::HexToBuffer(char*& p, std::uint8_t value) {
    *p++ = HexDigits[value >> 4];
    *p++ = HexDigits[value & 15];
}

int TRteTextWriter::WriteHexBuffer(const void* buffer, int count) {
    if (count < 1)
        return 0;
    // Pending text reaches the stream before the hex does. A failed flush returns 5 without
    // producing any hex.
    if (Flush() != 0)
        return 5;
    // Each byte becomes exactly two characters. For example, count 3 gives 6 digits.
    std::string hex(std::size_t(count) * 2, '\0');
    char* p = hex.data();
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    for (int i = 0; i < count; ++i)
        HexToBuffer(p, bytes[i]);
    return Emit(hex);
}

std::string RteEscapeRtfText(const std::string& text, bool controlsAsHex) {
    std::string out;
    out.reserve(text.size() + 8);
    // The text is decoded to code points first. Multi-byte UTF-8 is then handled one character at
    // a time, never byte by byte.
    for (char32_t c : Utf8ToUtf32(text)) {
        // With controlsAsHex, space and every control code are escaped. For example, a tab becomes
        // "\'09". This test comes before the brace test, but no brace is at or below 32.
        if (c <= 32 && controlsAsHex) {
            out += "\\'";
            out += HexDigits[c >> 4];
            out += HexDigits[c & 15];
        } else if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += char(c);
        } else if (c < 128) {
            out += char(c);
        } else {
            // Characters beyond ASCII are always tried in code page 1252 here.
            RteAppendRtfCodePoint(out, c, 1252);
        }
    }
    return out;
}

std::string TRteTextWriter::StrToRTFStr(const std::string& text) {
    return RteEscapeRtfText(text, true);
}

char* TRteTextWriter::StrEPCopy(char* dest, const std::string& text) {
    // Copies the terminating NUL as well, so dest needs text.size() + 1 bytes. The returned
    // pointer sits on that NUL, ready for the next append.
    std::memcpy(dest, text.c_str(), text.size() + 1);
    return dest + text.size();
}

std::string TRteTextWriter::ReadNextURL() {
    std::u32string visible, target;
    bool inTarget = false;
    // Crosses line ends, because a link may wrap. It stops at the first line without attributes.
    for (TLine* l = CurLine; l; l = l->Next) {
        if (!l->HasAttrs())
            break;
        for (int i = l == CurLine ? LinePos : 0; i < l->Len; ++i) {
            const TWrtStyles s = l->Attrs[std::size_t(i)].Style;
            const char32_t c = l->Chars[std::size_t(i)];
            // While still in the visible part, non-hidden hyperlink characters build the link
            // text.
            if (!inTarget && s.Has(afsHyperLink) && !s.Has(afsHidden)) {
                visible.push_back(c);
                continue;
            }
            // The first character that is not a visible link character ends the visible part. If
            // it is not hidden either, there is no target, and the visible text is the answer.
            inTarget = true;
            if (!s.Has(afsHidden))
                return Utf32ToUtf8(target.empty() ? visible : target);
            target.push_back(c);
        }
    }
    // Reached when the lines run out while still inside the link or target.
    return Utf32ToUtf8(target.empty() ? visible : target);
}

// ---- output
// -------------------------------------------------------------------------------------------------

int TRteTextWriter::Emit(std::string_view bytes) {
    if (FWriteFailed)
        return 5;
    FOut.append(bytes);
    // The buffer goes to the stream only once it holds FlushSize (64 KiB) or more, so small writes
    // are batched.
    return FOut.size() >= FlushSize ? Flush() : 0;
}

int TRteTextWriter::Flush() {
    if (FWriteFailed)
        return 5;
    if (FOut.empty())
        return 0;
    // Without a stream, nothing is written. Any buffered output then counts as a short write.
    const std::int64_t n = Stream ? Stream->Write(FOut.data(), std::int64_t(FOut.size())) : 0;
    const bool complete = n == std::int64_t(FOut.size());
    // The buffer is dropped even on a short write. After that, FWriteFailed makes every Emit and
    // Flush return 5.
    FOut.clear();
    if (!complete)
        FWriteFailed = true;
    return complete ? 0 : 5;
}

// ---- the layer's calls
// --------------------------------------------------------------------------------------

void TRteTextWriter::Init() {
    Result = 0;
}

int TRteTextWriter::WriteHeader(TStream& stream) {
    Stream = &stream;
    return 0;
}

int TRteTextWriter::WriteFooter(TStream& stream) {
    Stream = &stream;
    // The plain text ends with a NUL unless NoNullChar is set. A failed Emit here still shows up
    // in the result of Flush.
    if (!NoNullChar)
        Emit('\0');
    return Flush();
}

int TRteTextWriter::WriteText(TStream& stream) {
    // A walk without a start paragraph reports 6 and writes nothing.
    if (!StartPar)
        return 6;
    Stream = &stream;
    RunAttr = nullptr;
    LastLine = nullptr;
    LastPar = nullptr;
    CurLine = StartLine;
    // Without a start line, the walk begins at the first line of StartPar, offset 0.
    if (!CurLine) {
        CurLine = StartPar->FirstLine;
        StartPos = 0;
    }
    // With no end paragraph, the end line is cleared. The walk then runs until the paragraph list
    // ends.
    if (!EndPar)
        EndLine = nullptr;
    TotalChars = 0;
    // Counts whole paragraphs from StartPar up to, but not including, EndPar. This count drives
    // the progress gauge, not the output.
    for (TParagraph* p = StartPar; p && p != EndPar; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next)
            TotalChars += l->Len;
    TRteRTFText* memo = FMemo();
    if (memo)
        memo->RteGaugeIn(TotalChars);
    // The objects anchored to paragraphs, which each paragraph start looks through.
    FParObjects.clear();
    if (memo)
        for (TTextObj& e : memo->TextObjList)
            if (e.Anchor == rteotPar)
                FParObjects.push_back(&e);

    // A failed step stops the walk at once and its result is the walk's result.
    int result = 0;
    bool first = true;
    CurPar = StartPar;
    while (CurPar && result == 0) {
        // The pointers are reset for each paragraph, because its first line may differ in whether
        // it carries attributes.
        AttrPtr = CurLine && CurLine->HasAttrs() ? CurLine->Attrs.data() : nullptr;
        CharPtr = CurLine ? CurLine->Chars.data() : nullptr;
        if ((result = WriteParagraphStart()) != 0)
            break;
        for (TLine* l = CurLine; l && result == 0; l = l->Next) {
            CurLine = l;
            if (CurPar == EndPar && l == EndLine) {
                // The end line is cut at EndPos and gets no line end. StartPos applies only to the
                // first line the walk writes.
                result = WriteLine(first ? StartPos : 0, EndPos);
                first = false;
                break;
            }
            if ((result = WriteLine(first ? StartPos : 0, l->Len)) != 0)
                break;
            first = false;
            CharCount += l->Len;
            LastLine = l;
            result = WriteLineEnd();
        }
        if (result != 0)
            break;
        if (CurPar == EndPar) {
            MoreParagraphs = false;
            // The last paragraph of the range is normally left open. A table paragraph is still
            // ended, so its row closes.
            if (CurPar->Props.Has(paprIsTable))
                result = WriteParagraphEnd();
            break;
        }
        MoreParagraphs = CurPar->Next != nullptr;
        // A failure here stops the loop through its condition, and the failing result is returned.
        result = WriteParagraphEnd();
        LastPar = CurPar;
        CurPar = CurPar->Next;
        if (!CurPar)
            break;
        CurLine = CurPar->FirstLine;
        // Progress is reported after each finished paragraph, using the running CharCount.
        if (memo)
            memo->RteGaugeInc(CharCount);
    }
    if (memo)
        memo->RteGaugeOut();
    if (result == 0)
        result = Flush();
    return result;
}

// ---- the run loop ----------------------------------------------------------------------------------------

int TRteTextWriter::WriteLine(int start, int end) {
    TLine* line = CurLine;
    if (!line)
        return 0;
    TRteRTFText* memo = FMemo();
    // Clamps the range to the line. Nothing is written when end <= start.
    end = std::min(end, int(line->Len));
    start = std::max(start, 0);
    // Clears the object and insert-point marks on the slot after the text. Steps that read one
    // past the last character then see no object there.
    if (line->HasAttrs() && std::size_t(line->Len) < line->Attrs.size()) {
        // The slot after the last character is what a writer sees at the end of the line.
        TAttr& after = line->Attrs[line->Len];
        after.ObjectNo = 0;
        after.Style.Exclude(afsIsInsertpoint);
        after.Style.Exclude(afsIsObject);
    }
    CharPtr = line->Chars.data() + start;
    LinePos = start;
    // Line-start output happens only when writing from the line's beginning, and its result is not
    // checked.
    if (start <= 0)
        WriteLineStart();
    const bool rich = !memo || memo->IsRich();
    if (!line->HasAttrs() || !rich) {
        AttrPtr = nullptr;
        return end > start ? WriteChar(end - start) : 0;
    }
    if (end - start < 1) {
        const TAttr& pa = CurPar->Attr;
        // The paragraph attribute is used only for a truly empty first line, with a font index of
        // at most 99 and a positive size.
        if (pa.Font <= 99 && pa.Size > 0 && line == CurPar->FirstLine && line->Len == 0) {
            // An empty paragraph keeps its font in the output.
            FParAttr = pa;
            FParAttr.ObjectNo = 0;
            FParAttr.Style.Exclude(afsIsInsertpoint);
            FParAttr.Style.Exclude(afsIsObject);
            FParAttr.Style.Exclude(afsHyperLink);
            AttrPtr = &FParAttr;
            if (int r = WriteAttributes(); r != 0)
                return r;
        }
        return 0;
    }
    AttrPtr = line->Attrs.data() + start;
    SingleCharRuns = false;
    const int total = end - start;
    int done = 0;
    while (done < total) {
        const TAttr& a = *AttrPtr;
        // Attributes are written before every run after the first, on a paragraph's first line, or
        // when they differ from LastAttr. A continuation line with unchanged attributes therefore
        // emits none.
        if (done > 0 || line == CurPar->FirstLine || a.Font != LastAttr.Font || a.Size != LastAttr.Size ||
            a.Style != LastAttr.Style || a.TextColorNo != LastAttr.TextColorNo ||
            a.BKColorNo != LastAttr.BKColorNo) {
            LastAttr = a;
            const int before = CharCount;
            if (int r = WriteAttributes(); r != 0)
                return r;
            // Characters the step consumed itself (a merge field's own character).
            if (CharCount > before) {
                done += CharCount - before;
                if (done >= total)
                    break;
            }
        }
        const TAttr& cur = *AttrPtr;
        const char32_t ch = *CharPtr;
        // An object is written only when both the style bit and the object character are present.
        const bool object = cur.Style.Has(afsIsObject) && ch == RteObjectChar;
        if (object) {
            if (int r = WriteObject(cur.ObjectNo, nullptr); r != 0)
                return r;
        } else if (cur.Style.Has(afsIsFootnote)) {
            if (int r = WriteFootnote(cur.ObjectNo); r != 0)
                return r;
            // A footnote consumes exactly one character, and that character is never passed to
            // WriteChar.
            ++AttrPtr;
            ++CharPtr;
            ++LinePos;
            ++done;
            continue;
        }
        RunAttr = AttrPtr;
        const bool insertPoint = cur.Style.Has(afsIsInsertpoint);
        int n = 1;
        // Objects and insert points always form one-character runs. Other runs extend while font,
        // size, colours and style, ignoring spell-check bits, match. For example, attributes A A A
        // B over 4 characters give n = 3.
        if (!object && !insertPoint && !SingleCharRuns) {
            const TWrtStyles style = RteRunStyle(cur.Style);
            while (n < total - done) {
                const TAttr& b = AttrPtr[n];
                if (b.Font != cur.Font || b.Size != cur.Size || b.TextColorNo != cur.TextColorNo ||
                    b.BKColorNo != cur.BKColorNo || RteRunStyle(b.Style) != style)
                    break;
                ++n;
            }
        }
        const bool hidden =
            (insertPoint && HideInsertpoints) || (cur.Style.Has(afsAutomatic) && HideAutomatic);
        // Hidden insert points or automatic text are skipped, but the position still advances past
        // them.
        if (!hidden)
            if (int r = WriteChar(n); r != 0)
                return r;
        LinePos += n;
        CharPtr += n;
        AttrPtr += n;
        done += n;
    }
    return 0;
}

TTextObj* TRteTextWriter::ObjectEntry(int number, TRteObjectBase* object) {
    TRteRTFText* memo = FMemo();
    if (!memo)
        return nullptr;
    // With no object given, the entry is looked up by number.
    if (!object)
        return memo->TxtObjGet(number);
    for (TTextObj& e : memo->TextObjList)
        if (e.Obj == object)
            return &e;
    return nullptr;
}

int TRteTextWriter::WriteObjectOfPar(int parNumber) {
    // Only objects anchored to this paragraph that have an object and belong to the current Area
    // are written. The first failure ends the loop.
    for (TTextObj* entry : FParObjects)
        if (TTextObj& e = *entry; e.AnchorIndex == parNumber && e.Obj && e.Part == Area)
            if (int r = WriteObject(e.Number, e.Obj); r != 0)
                return r;
    return 0;
}

// ---- plain-text steps
// ---------------------------------------------------------------------------------------

int TRteTextWriter::WriteParagraphStart() {
    TRteRTFText* memo = FMemo();
    // A new-page paragraph produces a form feed only when the store options ask for it.
    if (CurPar->Props.Has(paprNewPage) && memo && memo->Header()->StoreOptions.Has(soANSIFormfeedCode))
        if (Emit('\f') != 0)
            return 5;
    // LastAttr is reset, so a paragraph starts with no remembered attributes.
    LastAttr = TAttr{};
    return 0;
}

int TRteTextWriter::WriteChar(int count) {
    // Hiding is judged by the attribute where the run began, so a hidden run is dropped as a
    // whole.
    if (SkipHidden && RunAttr && RunAttr->Style.Has(afsHidden))
        return 0;
    std::string bytes;
    // count is a lower bound on the byte count: characters beyond ASCII need 2 to 4 bytes each.
    bytes.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        AppendUtf8(bytes, CharPtr[i]);
    return Emit(bytes);
}

int TRteTextWriter::WriteLineEnd() {
    TRteRTFText* memo = FMemo();
    // With hard line breaks, every line ends with CR LF.
    if (memo && memo->Header()->StoreOptions.Has(soHardLineBreaks))
        return Emit("\r\n");
    return 0;
}

int TRteTextWriter::WriteParagraphEnd() {
    TRteRTFText* memo = FMemo();
    // With hard line breaks, the line end has already separated the paragraphs, so nothing more is
    // added.
    if (memo && memo->Header()->StoreOptions.Has(soHardLineBreaks))
        return 0;
    if (!MoreParagraphs)
        return 0;
    // A paragraph marked with paprIsLeftPar is followed by a tab, which keeps the cells of a row
    // on one line. Any other paragraph is followed by CR LF.
    return Emit(CurPar->Props.Has(paprIsLeftPar) ? std::string_view("\t") : std::string_view("\r\n"));
}

} // namespace kx
