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
#include "platform/Canvas.h"
#include "platform/GdiConstants.h"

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
    const bool positioned = OwnerBlock && OwnerBlock->Positioning == posAbsolute;

    int y = YDraw;
    for (int i = 0; i < Lines.Count(); ++i) {
        LineRec& line = *Lines[i];
        bool draw = false;
        if (root->Printing) {
            const int b = y + line.LineImgHt;
            if (b > root->PageBottom) {
                if (line.LineImgHt >= aRect.Bottom - aRect.Top || root->PageShortened || positioned) {
                    draw = true;
                } else if (y < root->PageBottom) {
                    // The line would be cut: the page ends above it, and the rest of the section
                    // goes on the next page.
                    root->PageBottom = y;
                    break;
                }
            } else {
                draw = b > aRect.Top + yOff;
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

} // namespace

void TSection::DrawTheLine(TCanvas& canvas, LineRec& line, IndentManager& iMgr, int x, int y, int selS,
                           int selE, bool paint) {
    TSectionList& root = *ParentSectionList;
    const int yOff = root.YOff;
    ThtTextMeasure& measure = root.TextMeasure();
    const int baseline = y - line.Descent; // document coordinates
    const int lineTop = y - line.LineHt - line.SpaceBefore;
    line.DrawY = y - line.LineHt;
    int xx = x + line.LineIndent;
    line.DrawX = xx;
    TJustification just;
    if (line.Spaces > 0 && line.Extra > 0)
        just = TJustification{line.Spaces, line.Extra};
    const bool anySelection = !root.IsCopy && !(selE < selS || (selE == selS && !root.ShowDummyCaret));
    const bool output = paint && !root.NoOutput;
    TFreeList<BorderRec>* pieces = line.BorderList.get();
    auto eachPiece = [pieces](auto f) {
        if (pieces)
            for (int k = 0; k < pieces->Count(); ++k)
                f(*(*pieces)[k]);
    };

    int s = line.Start;
    int cnt = line.Ln;
    const int lineEnd = line.Start + line.Ln;
    while (cnt > 0) {
        int runIndex = 0;
        TFontObj* run = Fonts.GetFontObjAt(s, runIndex);
        const int fontHeight = run ? run->FontHeight : 0;
        const int descent = run ? run->Descent : 0;
        eachPiece([&](BorderRec& piece) {
            if (piece.BStart == s) {
                piece.BRect.Left = xx;
                piece.BRect.Top = baseline + descent - fontHeight + 1;
                piece.BRect.Bottom = baseline + descent;
                if (piece.MargArray[MI(BackgroundColor)] == clNone && run)
                    piece.MargArray[MI(BackgroundColor)] = run->TheFont->bgColor;
            }
            if (piece.BEnd == s && piece.BRect.Right == BorderRec::NoEdge)
                piece.BRect.Right = xx;
            if (piece.BStart <= s && s < piece.BEnd)
                IncludeBox(piece, baseline + descent - fontHeight + 1, baseline + descent);
        });
        const char16_t c = BuffS[static_cast<std::size_t>(s)];

        if (c == ImgPan) {
            TFloatingObj* obj = Images.FindImage(s);
            if (auto* image = dynamic_cast<TImageObj*>(obj)) {
                if (!image->Floats()) {
                    just = TJustification{}; // justification ends at an inline image
                    if (paint)
                        image->Draw(canvas, xx + image->HSpaceL, lineTop, baseline, run);
                    eachPiece([&](BorderRec& piece) {
                        if (piece.BStart <= s && s < piece.BEnd)
                            IncludeBox(piece, image->DrawYY, image->DrawYY + image->ImageHeight);
                    });
                    xx += image->ImageWidth + image->HSpaceL + image->HSpaceR;
                } else if (paint) {
                    root.DrawList.AddImage(image, canvas, iMgr.LfEdge + image->Indent,
                                           s == line.Start ? lineTop : y, baseline, run);
                }
            } else if (auto* panel = dynamic_cast<TPanelObj*>(obj)) {
                panel->ShowIt = true;
                int px = 0, top = 0;
                if (!panel->Floats()) {
                    px = xx + panel->HSpaceL;
                    switch (panel->ObjAlign) {
                    case ATop:
                        top = lineTop - yOff + panel->VSpaceT;
                        break;
                    case AMiddle:
                        top = baseline - yOff + descent - fontHeight / 2 - panel->ImageHeight / 2;
                        break;
                    default:
                        top = baseline - yOff - panel->ImageHeight - panel->VSpaceB;
                        break;
                    }
                    xx += panel->ImageWidth + panel->HSpaceL + panel->HSpaceR;
                } else {
                    px = iMgr.LfEdge + panel->Indent;
                    top = (s == line.Start ? lineTop : y) - yOff + panel->VSpaceT;
                }
                if (paint) {
                    if (root.IsCopy) {
                        panel->Draw(canvas, px, top);
                    } else if (panel->Panel) {
                        panel->Panel->move(px, top);
                        panel->Panel->setVisible(panel->Panel->FVisible);
                    }
                }
                panel->DrawXX = px;
            }
            ++s;
            --cnt;
            continue;
        }

        if (c == FmCtl) {
            if (TFormControlObj* ctl = FormControls.FindControl(s)) {
                QWidget* window = ctl->GetControl();
                ctl->ShowIt = true;
                const int h = ctl->ControlHeight();
                int top = y;
                switch (ctl->VertAlign) {
                case ATop:
                    top = lineTop;
                    break;
                case AMiddle:
                    top = y - (line.LineHt + h) / 2;
                    break;
                case ABaseline:
                    top = y - h - line.Descent;
                    break;
                case ABottom:
                    top = y - h;
                    break;
                default:
                    break;
                }
                top -= yOff;
                if (dynamic_cast<TRadioButtonFormControlObj*>(ctl))
                    top += 2;
                else if (dynamic_cast<TCheckBoxFormControlObj*>(ctl))
                    top += 1;
                eachPiece([&](BorderRec& piece) {
                    if (piece.BStart <= s && s < piece.BEnd)
                        IncludeBox(piece, top + yOff, top + yOff + h);
                });
                const int cx = xx + ctl->HSpaceL;
                if (root.IsCopy) {
                    // A printed page: the control draws its look (the window cannot go there).
                    if (output)
                        ctl->Draw(canvas, cx, top);
                } else if (paint && window) {
                    window->move(cx, top);
                    window->show();
                    if (auto* radio = dynamic_cast<TRadioButtonFormControlObj*>(ctl)) {
                        const TColor bg =
                            radio->MyCell && radio->MyCell->BkGnd ? radio->MyCell->BkColor : root.Background;
                        const TColor rgb = ColorToRGB(bg);
                        QPalette pal = window->palette();
                        pal.setColor(QPalette::Window,
                                     QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)));
                        window->setPalette(pal);
                    }
                    const bool box = dynamic_cast<TRadioButtonFormControlObj*>(ctl) ||
                                     dynamic_cast<TCheckBoxFormControlObj*>(ctl);
                    if (box && window->hasFocus())
                        FocusRect(canvas, TRect{cx - 3, top - 3, cx + 13, top + 13});
                }
                xx += ctl->ControlWidth() + ctl->HSpaceL + ctl->HSpaceR;
            }
            ++s;
            --cnt;
            continue;
        }

        // A piece of text: up to the next font change, object, selection boundary.
        int n = std::min({cnt, Fonts.GetFontCountAt(s, Len), Images.GetImageCountAt(s),
                          FormControls.GetControlCountAt(s)});
        for (int k = 1; k < n; ++k)
            if (IsMarkerChar(BuffS[static_cast<std::size_t>(s + k)])) {
                n = k;
                break;
            }
        bool selected = false;
        if (anySelection) {
            if (s < selS)
                n = std::min(n, selS - s);
            else if (s < selE) {
                n = std::min(n, selE - s);
                selected = true;
            }
        }
        n = std::max(1, n);
        // A final space or hard break of the line is not written.
        int written = n;
        if (s + n == lineEnd) {
            const char16_t lastCh = BuffS[static_cast<std::size_t>(lineEnd - 1)];
            if (lastCh == u' ' || lastCh == BrkCh)
                --written;
        }
        int offset = 0;
        if (run && run->SScript == ASuper)
            offset = -(fontHeight / 3);
        else if (run && run->SScript == ASub)
            offset = descent / 2 + 1;
        const int by = baseline - yOff + offset; // window coordinates

        const int startX = xx;
        if (run) {
            if (paint) {
                run->TheFont->AssignToCanvas(canvas);
                canvas.SetTextAlign(TA_BASELINE);
                const TColor fontColor = run->TheFont->Color();
                const TColor bg = run->TheFont->bgColor;
                if (selected) {
                    canvas.SetBkMode(OPAQUE);
                    canvas.SetBkColor(TextColorFor(root, canvas, fontColor));
                    canvas.SetTextColor(bg != clNone ? bg : (ColorToRGB(fontColor) ^ 0xFFFFFF));
                } else {
                    canvas.SetTextColor(TextColorFor(root, canvas, fontColor));
                    if (bg != clNone) {
                        canvas.SetBkMode(OPAQUE);
                        canvas.SetBkColor(bg);
                    } else {
                        canvas.SetBkMode(TRANSPARENT);
                    }
                }
            }
            const bool pre = dynamic_cast<const TPreFormated*>(this) != nullptr;
            const TRect clip{iMgr.LfEdge, lineTop - yOff, iMgr.LfEdge + iMgr.ClipWidth, y - yOff};
            auto out = [&](int px, int from, int count) {
                if (!output || count <= 0)
                    return;
                const QString text = QString::fromUtf16(Buff() + s + from, count);
                if (pre)
                    canvas.ExtTextOut(px, by, ETO_CLIPPED, &clip, text);
                else
                    canvas.TextOut(px, by, text);
            };
            const int runWidth = measure.TextWidth(canvas, *run->TheFont, Buff() + s, n);
            if (just.Spaces > 0) {
                // Piece by piece between spaces; each space is widened by its share of the extra
                // pixels, and each piece starts where the text before it ends.
                int extraSoFar = 0;
                int k = 0;
                while (k < n) {
                    int e = k;
                    while (e < n && BuffS[static_cast<std::size_t>(s + e)] != u' ' &&
                           BuffS[static_cast<std::size_t>(s + e)] != NbSpace)
                        ++e;
                    if (e < n)
                        ++e;
                    const int px = startX +
                                   (k > 0 ? measure.TextWidth(canvas, *run->TheFont, Buff() + s, k) : 0) +
                                   extraSoFar;
                    out(px, k, std::min(e, written) - k);
                    const char16_t last = BuffS[static_cast<std::size_t>(s + e - 1)];
                    if (last == u' ' || last == NbSpace)
                        extraSoFar += just.Next();
                    k = e;
                }
                xx = startX + runWidth + extraSoFar;
            } else {
                out(startX, 0, written);
                xx = startX + runWidth;
            }
            if (paint) {
                const int boxBottom = baseline - yOff + descent + offset;
                const TRect box{startX, boxBottom - fontHeight, xx + 1, boxBottom};
                if (root.ShowDummyCaret && !selected && s == selS) {
                    const TPen saved = canvas.Pen;
                    canvas.Pen.SetColor(run->TheFont->Color());
                    canvas.MoveTo(startX, box.Top);
                    canvas.LineTo(startX, box.Bottom);
                    canvas.Pen = saved;
                }
                const bool link = !run->UrlTarget.Url.empty();
                if (run->Active && link)
                    FocusRect(canvas, box);
                if (root.LinkDrawnEvent && root.IsCopy && (link || run->Active))
                    root.LinkDrawnEvent(root.EventSender(), run->UrlTarget.Url, run->UrlTarget.Target, box);
            }
        }
        s += n;
        cnt -= n;
    }
    if (paint && root.ShowDummyCaret && root.SelB == root.SelE && root.SelB == root.Len &&
        StartCurs + Len == root.Len && lineEnd == Len) {
        const TPen saved = canvas.Pen;
        canvas.MoveTo(xx, line.DrawY - yOff);
        canvas.LineTo(xx, y - yOff);
        canvas.Pen = saved;
    }
    eachPiece([&](BorderRec& piece) {
        if (piece.OpenEnd || piece.BRect.Right == BorderRec::NoEdge)
            piece.BRect.Right = xx;
    });
}

} // namespace kx
