// Drawing of text sections: the laid-out lines with their runs in their fonts and colours, the
// selection, scripts, full justification, inline images, panels and form controls, the boxes of
// inline elements with borders, and, while printing, where a page ends between two lines.
#include "html/document/Section.h"

#include "html/document/Block.h"
#include "html/document/FontObj.h"
#include "html/document/FormControls.h"
#include "html/document/IndentManager.h"
#include "html/document/PanelObj.h"
#include "html/document/SectionList.h"
#include "html/styles/HtTextMeasure.h"
#include "html/styles/HtmlDrawing.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <QWidget>
#include <algorithm>

namespace kx {

namespace {

// Near-white text would vanish on paper without its background: it prints grey.
constexpr TColor PrintedPaleText = 0x02A0A0A0;

TColor TextColorFor(const TSectionList& root, TCanvas& canvas, TColor color) {
    if (!root.Printing)
        return color;
    const TColor rgb = ColorToRGB(color) & 0xFFFFFF;
    if (root.PrintMonoBlack && canvas.GetDeviceCaps(NUMCOLORS) < 3 && rgb != 0xFFFFFF)
        return clBlack;
    if (!root.PrintTableBackground && GetRValue(rgb) >= 0xE0 && GetGValue(rgb) >= 0xE0)
        return PrintedPaleText;
    return color;
}

// A dotted frame around a box (the keyboard focus).
void FocusRect(TCanvas& canvas, const TRect& r) {
    const TPen savedPen = canvas.Pen;
    const TBrush savedBrush = canvas.Brush;
    canvas.Pen.SetStyle(psDot);
    canvas.Pen.SetColor(clBlack);
    canvas.Brush.SetStyle(bsClear);
    canvas.Rectangle(r);
    canvas.Brush = savedBrush;
    canvas.Pen = savedPen;
}

void IncludeBox(BorderRec& piece, int top, int bottom) {
    piece.BRect.Top = piece.BRect.Top == BorderRec::NoEdge ? top : std::min(piece.BRect.Top, top);
    piece.BRect.Bottom = std::max(piece.BRect.Bottom, bottom);
}

// Paints the background and border of one piece of an inline element's box.
void PaintPiece(TCanvas& canvas, BorderRec& piece, int yOff, bool print) {
    TMarginArray& m = piece.MargArray;
    if (piece.BRect.Left == BorderRec::NoEdge || piece.BRect.Top == BorderRec::NoEdge)
        return;
    TRect box = piece.BRect;
    box.Top -= yOff;
    box.Bottom -= yOff;
    if (piece.OpenStart)
        m[MI(BorderLeftWidth)] = 0;
    if (piece.OpenEnd)
        m[MI(BorderRightWidth)] = 0;
    const TColor bg = m[MI(BackgroundColor)];
    if (bg != clNone) {
        const TBrush saved = canvas.Brush;
        canvas.Brush.SetStyle(bsSolid);
        canvas.Brush.SetColor(bg | PaletteRelative);
        canvas.FillRect(box);
        canvas.Brush = saved;
    }
    const TRect outer{box.Left - m[MI(BorderLeftWidth)], box.Top - m[MI(BorderTopWidth)],
                      box.Right + m[MI(BorderRightWidth)], box.Bottom + m[MI(BorderBottomWidth)]};
    DrawBorder(canvas, outer, box, m, bg, print);
}

} // namespace

bool TSection::CheckForInlines(LineRec& lr) {
    lr.FirstDraw = false;
    TSectionList* root = ParentSectionList;
    if (!root)
        return false;
    const int p = StartCurs + lr.Start;
    const int l = lr.Ln;
    bool made = false;
    for (int i = 0; i < root->Inlines().Count(); ++i) {
        const int start = root->Inlines().StartOf(i);
        const int end = root->Inlines().EndOf(i);
        if (!(start < p + l && end > p))
            continue;
        auto piece = std::make_unique<BorderRec>();
        piece->MargArray = root->Inlines()[i]->MargArray;
        piece->OpenStart = start < p;
        piece->BStart = piece->OpenStart ? lr.Start : start - StartCurs;
        piece->OpenEnd = end > p + l;
        piece->BEnd = piece->OpenEnd ? lr.Start + lr.Ln : end - StartCurs;
        if (!lr.BorderList)
            lr.BorderList = std::make_unique<TFreeList<BorderRec>>();
        lr.BorderList->Add(std::move(piece));
        made = true;
    }
    return made;
}

bool TSection::Positioned() const {
    return OwnerBlock && OwnerBlock->Positioning == posAbsolute;
}

bool TSection::LineMovesToNextPage(const LineRec& line, int y, const TRect& aRect) const {
    return y + line.LineImgHt > aRect.Bottom + ParentSectionList->YOff &&
           line.LineImgHt < aRect.Bottom - aRect.Top;
}

int TSection::PageEndAbove(const TRect& aRect, int bottom) {
    if (!ParentSectionList || Len == 0 || Positioned())
        return bottom;
    int y = YDraw;
    for (int i = 0; i < Lines.Count() && y < bottom; ++i) {
        const LineRec& line = *Lines[i];
        if (LineMovesToNextPage(line, y, aRect))
            return y;
        y += line.SpaceBefore + line.LineHt + line.SpaceAfter;
    }
    return bottom;
}

int TSection::Draw1(TCanvas& canvas, const TRect& aRect, IndentManager& iMgr, int x, int /*xRef*/,
                    int /*yRef*/) {
    DrawX = x;
    const int result = YDraw + SectionHeight;
    TSectionList* root = ParentSectionList;
    if (!root)
        return result;
    const int yOff = root->YOff;
    if (Len == 0 || YDraw + DrawHeight - yOff + 40 < aRect.Top || YDraw - yOff - 40 >= aRect.Bottom)
        return result;
    canvas.SetTextAlign(TA_BASELINE);
    const int selS = root->SelB - StartCurs;
    const int selE = root->SelE - StartCurs;
    const bool positioned = Positioned();

    int y = YDraw;
    for (int i = 0; i < Lines.Count(); ++i) {
        LineRec& line = *Lines[i];
        bool draw = false;
        if (root->Printing) {
            // A line prints whole on the page it starts on; one taller than the page prints cut,
            // on every page it reaches.
            const int b = y + line.LineImgHt;
            if (positioned) {
                draw = b > aRect.Top + yOff;
            } else if (y >= root->PageBottom) {
                // The line starts the next page.
            } else if (y < aRect.Top + yOff) {
                draw = b > std::max(aRect.Top + yOff, root->PrintedBefore);
            } else if (LineMovesToNextPage(line, y, aRect)) {
                // The line would be cut: the page ends above it, and the rest of the section
                // goes on the next page.
                root->PageBottom = y;
                break;
            } else {
                draw = true;
                if (line.LineImgHt < aRect.Bottom - aRect.Top)
                    root->PrintedBottom = std::max(root->PrintedBottom, b);
            }
        } else {
            draw = !(y + line.LineImgHt - yOff + 40 < aRect.Top || y - yOff - 40 >= aRect.Bottom);
        }
        if (!draw) {
            y += line.SpaceBefore + line.LineHt + line.SpaceAfter;
            continue;
        }
        y += line.SpaceBefore + line.LineHt;
        if (line.FirstDraw && CheckForInlines(line))
            DrawTheLine(canvas, line, iMgr, x, y, selS, selE, false);
        if (line.BorderList)
            for (int k = 0; k < line.BorderList->Count(); ++k)
                PaintPiece(canvas, *(*line.BorderList)[k], yOff, root->Printing);
        DrawTheLine(canvas, line, iMgr, x, y, selS, selE, true);
        y += line.SpaceAfter;
        root->FirstPageItem = false;
    }
    return result;
}

namespace {

// How the extra pixels of a fully justified line are spread: each space gets its share, the
// first ones one pixel more while the remainder lasts.
struct TJustification {
    int Spaces = 0;
    int Extra = 0;
    int Next() {
        if (Spaces <= 0)
            return 0;
        const int share = Extra / Spaces;
        Extra -= share;
        --Spaces;
        return share;
    }
};

// Draws one line of a section, piece by piece from its start: an image or a panel, a form control,
// or a piece of text up to the next change of font, object or selection. x moves along the line as
// the pieces are drawn, and the line's inline border pieces get their boxes on the way.
class TLinePainter {
public:
    TLinePainter(TSection& section, TCanvas& canvas, LineRec& line, IndentManager& iMgr, int x, int y,
                 int selS, int selE, bool paint);
    void Run();

private:
    template <class F> void EachPiece(F f) {
        if (TFreeList<BorderRec>* pieces = FLine.BorderList.get())
            for (int k = 0; k < pieces->Count(); ++k)
                f(*(*pieces)[k]);
    }
    // The border pieces learn of the run that starts at s: where a piece begins or ends, and the
    // height of the text it covers.
    void PlacePieces(int s, const TFontObj* run);
    // The pieces that cover s grow to hold top .. bottom (document coordinates).
    void IncludeInPieces(int s, int top, int bottom);
    void DrawObject(int s, TFontObj* run);
    void DrawImage(TImageObj& image, int s, TFontObj* run);
    void DrawPanel(TPanelObj& panel, int s, const TFontObj* run);
    void DrawControl(int s);
    // The top of a control of height h on the line (window coordinates).
    int ControlTop(const TFormControlObj& ctl, int h) const;
    // Places and shows a control's window at (cx, top), with a focus frame around a check box or a
    // radio button that has the focus.
    void ShowControlWindow(TFormControlObj& ctl, QWidget& window, int cx, int top);
    // Draws the piece of text that starts at s; gives its length.
    int DrawText(int s, int cnt, TFontObj* run);
    // The length of the piece of text at s: up to the next font change, object, marker or
    // selection boundary, at least one character; selected tells whether it is selected.
    int TextPieceLength(int s, int cnt, bool& selected) const;
    void SetTextColors(const TFontObj& run, bool selected);
    // Writes the first `written` of the n characters at s at the baseline by (window coordinates),
    // spreading a justified line's extra pixels over its spaces, and moves x past all n.
    void WriteText(const TFontObj& run, int s, int n, int written, int by);
    // The dummy caret, the focus frame of a focused link and the report of a drawn link, around
    // the text just written from startX.
    void MarkText(const TFontObj& run, int s, int startX, bool selected, int offset);
    // The caret after the document's last character, and the right ends of the pieces still open.
    void Finish();

    TSection& FSection;
    TSectionList& FRoot;
    TCanvas& FCanvas;
    LineRec& FLine;
    IndentManager& FIMgr;
    ThtTextMeasure& FMeasure;
    const int FY; // the bottom of the line's text (document coordinates)
    const int FSelS;
    const int FSelE;
    const bool FPaint;
    const int FYOff;
    const int FBaseline; // document coordinates
    const int FLineTop;
    const int FLineEnd;
    const bool FAnySelection;
    const bool FOutput;
    int FX;
    TJustification FJust;
};

TLinePainter::TLinePainter(TSection& section, TCanvas& canvas, LineRec& line, IndentManager& iMgr, int x,
                           int y, int selS, int selE, bool paint)
    : FSection(section), FRoot(*section.ParentSectionList), FCanvas(canvas), FLine(line), FIMgr(iMgr),
      FMeasure(FRoot.TextMeasure()), FY(y), FSelS(selS), FSelE(selE), FPaint(paint), FYOff(FRoot.YOff),
      FBaseline(y - line.Descent), FLineTop(y - line.LineHt - line.SpaceBefore),
      FLineEnd(line.Start + line.Ln),
      FAnySelection(!FRoot.IsCopy && !(selE < selS || (selE == selS && !FRoot.ShowDummyCaret))),
      FOutput(paint && !FRoot.NoOutput), FX(x + line.LineIndent) {
    line.DrawY = y - line.LineHt;
    line.DrawX = FX;
    if (line.Spaces > 0 && line.Extra > 0)
        FJust = TJustification{line.Spaces, line.Extra};
}

void TLinePainter::Run() {
    int s = FLine.Start;
    int cnt = FLine.Ln;
    while (cnt > 0) {
        int runIndex = 0;
        TFontObj* run = FSection.Fonts.GetFontObjAt(s, runIndex);
        PlacePieces(s, run);
        const char16_t c = FSection.BuffS[static_cast<std::size_t>(s)];
        int n = 1;
        if (c == ImgPan)
            DrawObject(s, run);
        else if (c == FmCtl)
            DrawControl(s);
        else
            n = DrawText(s, cnt, run);
        s += n;
        cnt -= n;
    }
    Finish();
}

void TLinePainter::PlacePieces(int s, const TFontObj* run) {
    const int fontHeight = run ? run->FontHeight : 0;
    const int descent = run ? run->Descent : 0;
    EachPiece([&](BorderRec& piece) {
        if (piece.BStart == s) {
            piece.BRect.Left = FX;
            piece.BRect.Top = FBaseline + descent - fontHeight + 1;
            piece.BRect.Bottom = FBaseline + descent;
            if (piece.MargArray[MI(BackgroundColor)] == clNone && run)
                piece.MargArray[MI(BackgroundColor)] = run->TheFont->bgColor;
        }
        if (piece.BEnd == s && piece.BRect.Right == BorderRec::NoEdge)
            piece.BRect.Right = FX;
        if (piece.BStart <= s && s < piece.BEnd)
            IncludeBox(piece, FBaseline + descent - fontHeight + 1, FBaseline + descent);
    });
}

void TLinePainter::IncludeInPieces(int s, int top, int bottom) {
    EachPiece([&](BorderRec& piece) {
        if (piece.BStart <= s && s < piece.BEnd)
            IncludeBox(piece, top, bottom);
    });
}

void TLinePainter::DrawObject(int s, TFontObj* run) {
    TFloatingObj* obj = FSection.Images.FindImage(s);
    if (auto* image = dynamic_cast<TImageObj*>(obj))
        DrawImage(*image, s, run);
    else if (auto* panel = dynamic_cast<TPanelObj*>(obj))
        DrawPanel(*panel, s, run);
}

void TLinePainter::DrawImage(TImageObj& image, int s, TFontObj* run) {
    if (!image.Floats()) {
        FJust = TJustification{}; // justification ends at an inline image
        if (FPaint)
            image.Draw(FCanvas, FX + image.HSpaceL, FLineTop, FBaseline, run);
        IncludeInPieces(s, image.DrawYY, image.DrawYY + image.ImageHeight);
        FX += image.ImageWidth + image.HSpaceL + image.HSpaceR;
    } else if (FPaint) {
        FRoot.DrawList.AddImage(&image, FCanvas, FIMgr.LfEdge + image.Indent,
                                s == FLine.Start ? FLineTop : FY, FBaseline, run);
    }
}

void TLinePainter::DrawPanel(TPanelObj& panel, int s, const TFontObj* run) {
    const int fontHeight = run ? run->FontHeight : 0;
    const int descent = run ? run->Descent : 0;
    panel.ShowIt = true;
    int px = 0, top = 0;
    if (!panel.Floats()) {
        px = FX + panel.HSpaceL;
        switch (panel.ObjAlign) {
        case ATop:
            top = FLineTop - FYOff + panel.VSpaceT;
            break;
        case AMiddle:
            top = FBaseline - FYOff + descent - fontHeight / 2 - panel.ImageHeight / 2;
            break;
        default:
            top = FBaseline - FYOff - panel.ImageHeight - panel.VSpaceB;
            break;
        }
        FX += panel.ImageWidth + panel.HSpaceL + panel.HSpaceR;
    } else {
        px = FIMgr.LfEdge + panel.Indent;
        top = (s == FLine.Start ? FLineTop : FY) - FYOff + panel.VSpaceT;
    }
    if (FPaint) {
        if (FRoot.IsCopy) {
            panel.Draw(FCanvas, px, top);
        } else if (panel.Panel) {
            panel.Panel->move(px, top);
            panel.Panel->setVisible(panel.Panel->FVisible);
        }
    }
    panel.DrawXX = px;
}

void TLinePainter::DrawControl(int s) {
    TFormControlObj* ctl = FSection.FormControls.FindControl(s);
    if (!ctl)
        return;
    QWidget* window = ctl->GetControl();
    ctl->ShowIt = true;
    const int h = ctl->ControlHeight();
    const int top = ControlTop(*ctl, h);
    IncludeInPieces(s, top + FYOff, top + FYOff + h);
    const int cx = FX + ctl->HSpaceL;
    if (FRoot.IsCopy) {
        // A printed page: the control draws its look (the window cannot go there).
        if (FOutput)
            ctl->Draw(FCanvas, cx, top);
    } else if (FPaint && window) {
        ShowControlWindow(*ctl, *window, cx, top);
    }
    FX += ctl->ControlWidth() + ctl->HSpaceL + ctl->HSpaceR;
}

int TLinePainter::ControlTop(const TFormControlObj& ctl, int h) const {
    int top = FY;
    switch (ctl.VertAlign) {
    case ATop:
        top = FLineTop;
        break;
    case AMiddle:
        top = FY - (FLine.LineHt + h) / 2;
        break;
    case ABaseline:
        top = FY - h - FLine.Descent;
        break;
    case ABottom:
        top = FY - h;
        break;
    default:
        break;
    }
    top -= FYOff;
    if (dynamic_cast<const TRadioButtonFormControlObj*>(&ctl))
        top += 2;
    else if (dynamic_cast<const TCheckBoxFormControlObj*>(&ctl))
        top += 1;
    return top;
}

void TLinePainter::ShowControlWindow(TFormControlObj& ctl, QWidget& window, int cx, int top) {
    window.move(cx, top);
    window.show();
    if (auto* radio = dynamic_cast<TRadioButtonFormControlObj*>(&ctl)) {
        const TColor bg = radio->MyCell && radio->MyCell->BkGnd ? radio->MyCell->BkColor : FRoot.Background;
        const TColor rgb = ColorToRGB(bg);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)));
        window.setPalette(pal);
    }
    const bool box =
        dynamic_cast<TRadioButtonFormControlObj*>(&ctl) || dynamic_cast<TCheckBoxFormControlObj*>(&ctl);
    if (box && window.hasFocus())
        FocusRect(FCanvas, TRect{cx - 3, top - 3, cx + 13, top + 13});
}

int TLinePainter::DrawText(int s, int cnt, TFontObj* run) {
    bool selected = false;
    const int n = TextPieceLength(s, cnt, selected);
    if (!run)
        return n;
    // A final space or hard break of the line is not written.
    int written = n;
    if (s + n == FLineEnd) {
        const char16_t lastCh = FSection.BuffS[static_cast<std::size_t>(FLineEnd - 1)];
        if (lastCh == u' ' || lastCh == BrkCh)
            --written;
    }
    int offset = 0;
    if (run->SScript == ASuper)
        offset = -(run->FontHeight / 3);
    else if (run->SScript == ASub)
        offset = run->Descent / 2 + 1;
    const int startX = FX;
    if (FPaint)
        SetTextColors(*run, selected);
    WriteText(*run, s, n, written, FBaseline - FYOff + offset);
    if (FPaint)
        MarkText(*run, s, startX, selected, offset);
    return n;
}

int TLinePainter::TextPieceLength(int s, int cnt, bool& selected) const {
    int n = std::min({cnt, FSection.Fonts.GetFontCountAt(s, FSection.Len), FSection.Images.GetImageCountAt(s),
                      FSection.FormControls.GetControlCountAt(s)});
    for (int k = 1; k < n; ++k)
        if (IsMarkerChar(FSection.BuffS[static_cast<std::size_t>(s + k)])) {
            n = k;
            break;
        }
    selected = false;
    if (FAnySelection) {
        if (s < FSelS)
            n = std::min(n, FSelS - s);
        else if (s < FSelE) {
            n = std::min(n, FSelE - s);
            selected = true;
        }
    }
    return std::max(1, n);
}

void TLinePainter::SetTextColors(const TFontObj& run, bool selected) {
    run.TheFont->AssignToCanvas(FCanvas);
    FCanvas.SetTextAlign(TA_BASELINE);
    const TColor fontColor = run.TheFont->Color();
    const TColor bg = run.TheFont->bgColor;
    if (selected) {
        FCanvas.SetBkMode(OPAQUE);
        FCanvas.SetBkColor(TextColorFor(FRoot, FCanvas, fontColor));
        FCanvas.SetTextColor(bg != clNone ? bg : (ColorToRGB(fontColor) ^ 0xFFFFFF));
    } else {
        FCanvas.SetTextColor(TextColorFor(FRoot, FCanvas, fontColor));
        if (bg != clNone) {
            FCanvas.SetBkMode(OPAQUE);
            FCanvas.SetBkColor(bg);
        } else {
            FCanvas.SetBkMode(TRANSPARENT);
        }
    }
}

void TLinePainter::WriteText(const TFontObj& run, int s, int n, int written, int by) {
    const int startX = FX;
    const bool pre = dynamic_cast<const TPreFormated*>(&FSection) != nullptr;
    const TRect clip{FIMgr.LfEdge, FLineTop - FYOff, FIMgr.LfEdge + FIMgr.ClipWidth, FY - FYOff};
    const char16_t* text = FSection.Buff() + s;
    auto out = [&](int px, int from, int count) {
        if (!FOutput || count <= 0)
            return;
        const QString piece = QString::fromUtf16(text + from, count);
        if (pre)
            FCanvas.ExtTextOut(px, by, ETO_CLIPPED, &clip, piece);
        else
            FCanvas.TextOut(px, by, piece);
    };
    const int runWidth = FMeasure.TextWidth(FCanvas, *run.TheFont, text, n);
    if (FJust.Spaces <= 0) {
        out(startX, 0, written);
        FX = startX + runWidth;
        return;
    }
    // Piece by piece between spaces; each space is widened by its share of the extra pixels, and
    // each piece starts where the text before it ends.
    auto isSpace = [text](int i) { return text[i] == u' ' || text[i] == NbSpace; };
    int extraSoFar = 0;
    int k = 0;
    while (k < n) {
        int e = k;
        while (e < n && !isSpace(e))
            ++e;
        if (e < n)
            ++e;
        const int px = startX + (k > 0 ? FMeasure.TextWidth(FCanvas, *run.TheFont, text, k) : 0) + extraSoFar;
        out(px, k, std::min(e, written) - k);
        if (isSpace(e - 1))
            extraSoFar += FJust.Next();
        k = e;
    }
    FX = startX + runWidth + extraSoFar;
}

void TLinePainter::MarkText(const TFontObj& run, int s, int startX, bool selected, int offset) {
    const int boxBottom = FBaseline - FYOff + run.Descent + offset;
    const TRect box{startX, boxBottom - run.FontHeight, FX + 1, boxBottom};
    if (FRoot.ShowDummyCaret && !selected && s == FSelS) {
        const TPen saved = FCanvas.Pen;
        FCanvas.Pen.SetColor(run.TheFont->Color());
        FCanvas.MoveTo(startX, box.Top);
        FCanvas.LineTo(startX, box.Bottom);
        FCanvas.Pen = saved;
    }
    const bool link = !run.UrlTarget.Url.empty();
    if (run.Active && link)
        FocusRect(FCanvas, box);
    if (FRoot.LinkDrawnEvent && FRoot.IsCopy && (link || run.Active))
        FRoot.LinkDrawnEvent(FRoot.EventSender(), run.UrlTarget.Url, run.UrlTarget.Target, box);
}

void TLinePainter::Finish() {
    if (FPaint && FRoot.ShowDummyCaret && FRoot.SelB == FRoot.SelE && FRoot.SelB == FRoot.Len &&
        FSection.StartCurs + FSection.Len == FRoot.Len && FLineEnd == FSection.Len) {
        const TPen saved = FCanvas.Pen;
        FCanvas.MoveTo(FX, FLine.DrawY - FYOff);
        FCanvas.LineTo(FX, FY - FYOff);
        FCanvas.Pen = saved;
    }
    EachPiece([&](BorderRec& piece) {
        if (piece.OpenEnd || piece.BRect.Right == BorderRec::NoEdge)
            piece.BRect.Right = FX;
    });
}

} // namespace

void TSection::DrawTheLine(TCanvas& canvas, LineRec& line, IndentManager& iMgr, int x, int y, int selS,
                           int selE, bool paint) {
    TLinePainter(*this, canvas, line, iMgr, x, y, selS, selE, paint).Run();
}

} // namespace kx
