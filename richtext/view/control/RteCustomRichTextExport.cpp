// The rich-text control's plain-text export: the laid-out text as lines of characters in which
// spaces stand for indents, alignment, the widths of blanks and tabs and the columns of table
// cells, at a given number of characters per inch. Lines end with CR LF; characters beyond ASCII
// are written as UTF-8.
#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/control/RteSetModeControl.h"
#include "richtext/view/layout/RteTableRows.h"

#include "richtext/model/store/TextHeader.h"

#include "platform/core/Arith.h"
#include "platform/core/TextCodec.h"
#include "platform/graphics/Canvas.h"

#include <QImage>
#include <QString>
#include <algorithm>
#include <vector>

namespace kx {

namespace {

// Counts the characters written on the current output line.
class TAnsiWriter {
public:
    void Spaces(int n) {
        if (n <= 0)
            return;
        FText.append(std::size_t(n), ' ');
        FColumn += n;
    }
    void Char(char32_t c) {
        FText += Utf32ToUtf8(std::u32string(1, c));
        ++FColumn;
    }
    void LineEnd() {
        FText += "\r\n";
        FColumn = 0;
    }
    int Column() const { return FColumn; }
    std::string Take() { return std::move(FText); }

private:
    std::string FText;
    int FColumn = 0;
};

bool IsAligned(const TParagraph* par) {
    return par->Align == paralCenter || par->Align == paralRight;
}

// Characters of the line without its trailing blanks.
int LengthWithoutTrailingBlanks(const TLine* line) {
    int n = line->Len;
    while (n > 0 && line->Chars[std::size_t(n - 1)] <= 32)
        --n;
    return n;
}

} // namespace

std::string TRteCustomRichText::AsAnsiString(int charsPerInch) {
    TRteRTFTextInput& m = *Memo();
    if (charsPerInch < 1) {
        // As many characters per inch as Courier New in the current size gives.
        QImage scratch(1, 1, QImage::Format_RGB32);
        TCanvas scratchCanvas(&scratch, m.ScreenPPI, m.ScreenPPI);
        TCanvas* canvas = ControlCanvas() ? ControlCanvas() : &scratchCanvas;
        canvas->Font.SetName("Courier New");
        canvas->Font.SetSize(std::max(FCurrAttr->GetSize(), 1));
        const int width = canvas->TextWidth(QStringLiteral("Abcde"));
        // A font that measures nothing would divide by zero: the usual 10 characters per inch.
        charsPerInch = width > 0 ? MulDiv(canvas->Font.PixelsPerInch(), 5, width) : 0;
    }
    if (charsPerInch < 1)
        charsPerInch = 10;

    // The characters are read from the laid-out lines.
    if (!HandleAllocated())
        Refresh();
    const TTextHeader& h = *m.Header();
    const int resolution = h.XPixelsPerInch > 0 ? h.XPixelsPerInch : std::max(m.ScreenPPI, 1);
    auto toTwips = [&](int units) { return MulDiv(units, 1440, resolution); };
    TAnsiWriter out;

    auto writeChars = [&](const TParagraph* par, const TLine* line) {
        for (int i = 0; i < line->Len; ++i) {
            const char32_t c = line->Chars[std::size_t(i)];
            const TAttr* a = line->HasAttrs() ? &line->Attrs[std::size_t(i)] : nullptr;
            // Hidden and zero-width characters take no room; a tab squeezed to no width still
            // parts the words around it.
            if (a && a->Width == 0 && (c != RteTabChar || a->Style.Has(afsHidden)))
                continue;
            if (c == U' ' || c == RteTabChar) {
                if (IsAligned(par))
                    out.Spaces(1);
                else if (a)
                    out.Spaces(std::max(MulDiv(a->Width, charsPerInch, resolution), 1));
                else if (c == RteTabChar)
                    out.Spaces(8 - out.Column() % 8); // plain text keeps no widths: tab stops every 8
                else
                    out.Spaces(1);
            } else if (c > 32) {
                out.Char(c);
            }
        }
    };

    for (TParagraph* p = m.FirstPar; p;) {
        if (!RteIsCell(p)) {
            for (TLine* l = p->FirstLine; l; l = l->Next) {
                int position;
                if (IsAligned(p)) {
                    position = h.GetPageWidth() - h.GetLeftMargin() - h.GetRightMargin() -
                               MulDiv(LengthWithoutTrailingBlanks(l), 1440, charsPerInch);
                    if (p->Align == paralCenter)
                        position /= 2;
                } else {
                    position = p->IndentLeft + (l == p->FirstLine ? p->IndentFirst : 0);
                }
                if (position > 0)
                    out.Spaces(MulDiv(position, charsPerInch, 1440));
                writeChars(p, l);
                out.LineEnd();
            }
            p = p->Next;
            continue;
        }
        // A table row: its cells side by side, one output line per line index.
        std::vector<TParagraph*> cells;
        for (TParagraph* c = p;; c = c->Next) {
            cells.push_back(c);
            if (!c->Props.Has(paprIsLeftPar) || !RteIsCell(c->Next))
                break;
        }
        for (int index = 0;; ++index) {
            bool any = false;
            for (TParagraph* c : cells) {
                TLine* l = c->FirstLine;
                for (int k = 0; l && k < index; ++k)
                    l = l->Next;
                if (!l)
                    continue;
                any = true;
                int position = c->IndentLeft + (index == 0 ? c->IndentFirst : 0) +
                               toTwips(m.ParBorderLeft(c, false) - m.ScreenToTwip(m.TextLeft));
                if (IsAligned(c)) {
                    const int offset = toTwips(m.GetWidthOfAlignedPar(c, l));
                    position += c->Align == paralCenter ? offset / 2 : offset;
                }
                int spaces = MulDiv(position - MulDiv(out.Column(), 1440, charsPerInch), charsPerInch, 1440);
                // A cell whose text is wider at this pitch than in the layout would run into the
                // next one: one blank keeps their words apart.
                if (spaces <= 0 && out.Column() > 0 && l->Len > 0)
                    spaces = 1;
                out.Spaces(spaces);
                writeChars(c, l);
            }
            if (!any)
                break;
            out.LineEnd();
        }
        p = cells.back()->Next;
    }
    return out.Take();
}

} // namespace kx
