// The sizes form controls take in the layout, measured on the layout's canvas in their own font,
// and their looks on a printed page, where the windows themselves cannot go: frames, texts, marks
// and, for buttons, a picture of the window.
#include "html/document/FormControls.h"

#include "html/document/FormControlWindows.h"
#include "html/document/SectionList.h"
#include "html/images/PrintBitmap.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GdiConstants.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPixmap>
#include <QStyle>
#include <QTextLayout>
#include <cmath>

namespace kx {

namespace {

// The width of a vertical scroll bar of the platform.
int ScrollBarWidth() {
    // Only a widget application has a style to ask; without one the width falls back to 16 pixels,
    // so measuring still works where no widgets exist.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return 16;
}

// The border a window draws around its client area, both sides together.
int FrameAllowance(const TFormControlObj& ctl) {
    // OwnBorder is the case where the window draws its own frame; a control whose style supplies
    // the border gets no allowance.
    return ctl.OwnBorder ? 4 : 0;
}

// True only when there is a master list, it asks for mono-black printing, and the canvas is a
// monochrome device; buttons then skip their window picture and radio buttons draw black rims.
bool MonoBlack(const TFormControlObj& ctl, TCanvas& canvas) {
    return ctl.MasterList && ctl.MasterList->PrintMonoBlack && MonochromeDevice(canvas);
}

// The canvas in the control's font for the time of a measure or a drawing.
class TControlFont {
public:
    TControlFont(TCanvas& canvas, const TFont& font) : FCanvas(canvas), FSaved(canvas.Font) {
        // The canvas's resolution is read before Assign and set back after it, so the control font
        // is measured at this canvas's resolution (a printer's, say) and not at whatever the
        // assigned font carries.
        const int ppi = canvas.Font.PixelsPerInch();
        canvas.Font.Assign(font);
        canvas.Font.SetPixelsPerInch(ppi);
    }
    // Restoring in the destructor puts the canvas font back on every path out of the caller, early
    // returns included.
    ~TControlFont() { FCanvas.Font = FSaved; }
    TControlFont(const TControlFont&) = delete;
    TControlFont& operator=(const TControlFont&) = delete;

private:
    TCanvas& FCanvas;
    TFont FSaved;
};

// The frame of an edit box, list box or memo: the control frame when the control has its own
// border, else a white box. Returns the inset of the content.
int DrawBox(TFormControlObj& ctl, TCanvas& canvas, int x, int y) {
    const int w = ctl.ControlWidth(), h = ctl.ControlHeight();
    // With its own border a control frame is drawn and the content starts 4 pixels in; otherwise
    // there is only a white fill, with the content 2 pixels in.
    if (ctl.OwnBorder) {
        FormControlRect(canvas, x, y, x + w, y + h, false, ctl.MasterList && ctl.MasterList->PrintMonoBlack,
                        false);
        return 4;
    }
    FillRectWhite(canvas, x, y, x + w, y + h);
    return 2;
}

// Texts written transparently, left and top aligned; pen, brush and alignment are restored.
class TTextState {
public:
    // SetTextAlign and SetBkMode hand back the settings they replace; those values and a copy of
    // the brush are what the destructor puts back.
    explicit TTextState(TCanvas& canvas)
        : FCanvas(canvas), FBrush(canvas.Brush), FAlign(canvas.SetTextAlign(TA_LEFT | TA_TOP)),
          FMode(canvas.SetBkMode(TRANSPARENT)) {
        // A clear brush lets each string sit on the box already drawn instead of painting a
        // background behind it.
        canvas.Brush.SetStyle(bsClear);
    }
    ~TTextState() {
        FCanvas.Brush = FBrush;
        FCanvas.SetTextAlign(FAlign);
        FCanvas.SetBkMode(FMode);
    }
    TTextState(const TTextState&) = delete;
    TTextState& operator=(const TTextState&) = delete;

private:
    TCanvas& FCanvas;
    TBrush FBrush;
    unsigned FAlign;
    int FMode;
};

QString Shown(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

// The lines of a text whose lines end with CR LF (or LF alone).
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A CR right before LF is dropped; a lone CR stays in the line as text.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // A last piece without LF still counts, but text ending in LF adds no empty line:
    // "a\r\n\r\nb\r\n" gives "a", "" and "b", and empty text gives no lines.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Edit

void TEditFormControlObj::SetHeightWidth(TCanvas& /*canvas*/) {
    const int height = std::max(ControlHeight(), FHeight);
    if (PercentWidth) {
        // The layout gives the width once it knows the room.
        HideOffScreen();
        // Until then the window is moved off screen and 10 pixels hold the place.
        SetControlSize(10, height);
        return;
    }
    // An explicit width counts only from 10 pixels up; otherwise it is the average character width
    // times EditSize plus 23, so a width of 7 and EditSize 20 give 163.
    SetControlSize(FWidth >= 10 ? FWidth : tmAveCharWidth * EditSize + 23, height);
}

void TEditFormControlObj::Draw(TCanvas& canvas, int x, int y) {
    const int w = ControlWidth(), h = ControlHeight();
    const int inset = DrawBox(*this, canvas, x, y);
    const TControlFont font(canvas, ControlFont);
    const TTextState state(canvas);
    // A password shows one asterisk per UTF-16 unit of the decoded text.
    const std::u16string text = Password ? std::u16string(Decoded(Text()).size(), u'*') : Decoded(Text());
    const int fontHeight = canvas.TextHeight("A");
    // The text is centred vertically and raised one pixel, so h 20 and a font height of 14 put it
    // at y + 2.
    canvas.TextRect(TRect{x + inset, y, x + w - inset / 2, y + h}, x + inset, y + (h - fontHeight) / 2 - 1,
                    Shown(text));
}

// ---------------------------------------------------------------------------------------------
// Button

void TButtonFormControlObj::SetHeightWidth(TCanvas& canvas) {
    const TControlFont font(canvas, ControlFont);
    const int textHeight = canvas.TextHeight("A");
    // An explicit height is kept only if the text fits, else text height plus 8; a percent width
    // ignores FWidth and uses the caption's width plus 20, so a 50-pixel caption gives 70.
    const int height = FHeight >= textHeight ? FHeight : textHeight + 8;
    const int width = FWidth >= 10 && !PercentWidth ? FWidth : canvas.TextWidth(Shown(Decoded(Caption))) + 20;
    SetControlSize(width, height);
}

void TButtonFormControlObj::Draw(TCanvas& canvas, int x, int y) {
    const int w = ControlWidth(), h = ControlHeight();
    if (!MonoBlack(*this, canvas)) {
        try {
            // The window's own look, painted once into a picture.
            if (!PaintBitmap && GetControl()) {
                const QImage look = GetControl()->grab(QRect(0, 0, w, h)).toImage();
                // A null grab leaves PaintBitmap empty, so the next Draw tries again; once made,
                // the picture serves every later print.
                if (!look.isNull()) {
                    auto bitmap = std::make_unique<TBitmap>();
                    bitmap->SetPixelFormat(pf24bit);
                    bitmap->SetSize(look.width(), look.height());
                    bitmap->AssignImage(look.convertToFormat(QImage::Format_RGB32));
                    PaintBitmap = std::move(bitmap);
                }
            }
            if (PaintBitmap) {
                PrintBitmap(canvas, x, y, w, h, PaintBitmap.get());
                return;
            }
        } catch (const std::exception&) {
            // Printed as on a monochrome printer instead.
        }
    }
    // Reached in mono-black mode, when no picture could be made, or after an exception: a drawn
    // frame with the caption centred on it.
    FormControlRect(canvas, x, y, x + w, y + h, true, MasterList && MasterList->PrintMonoBlack, false);
    const TControlFont font(canvas, ControlFont);
    const TTextState state(canvas);
    // Centre alignment is set after TTextState saved the old one, so the alignment the canvas had
    // before is still what comes back.
    canvas.SetTextAlign(TA_CENTER | TA_TOP);
    canvas.TextOut(x + w / 2, y + (h - canvas.TextHeight("A")) / 2, Shown(Decoded(Caption)));
}

// ---------------------------------------------------------------------------------------------
// Check box and radio button

void TCheckBoxFormControlObj::Draw(TCanvas& canvas, int x, int y) {
    const int w = ControlWidth(), h = ControlHeight();
    FormControlRect(canvas, x, y, x + w, y + h, false, MasterList && MasterList->PrintMonoBlack, Disabled);
    if (!FChecked)
        return;
    const TPen saved = canvas.Pen;
    canvas.Pen.SetColor(clBlack);
    canvas.Pen.SetStyle(psSolid);
    canvas.Pen.SetWidth(1);
    // The tick is two strokes through the vertical middle m: down 2 pixels from x + 3 to x + 5,
    // then up 4 to x + 9.
    const int m = y + h / 2;
    canvas.MoveTo(x + 3, m);
    canvas.LineTo(x + 5, m + 2);
    canvas.LineTo(x + 9, m - 2);
    canvas.Pen = saved;
}

void TRadioButtonFormControlObj::Draw(TCanvas& canvas, int x, int y) {
    const TPen savedPen = canvas.Pen;
    const TBrush savedBrush = canvas.Brush;
    const bool mono = MonoBlack(*this, canvas);
    // A filled disk without outline: white, or button face for a disabled control when not
    // printing mono-black.
    canvas.Brush.SetStyle(bsSolid);
    canvas.Brush.SetColor(Disabled && !mono ? clBtnFace : clWhite);
    canvas.Pen.SetStyle(psClear);
    canvas.Ellipse(x, y, x + 14, y + 14);
    canvas.Pen.SetStyle(psSolid);
    canvas.Pen.SetWidth(mono ? 1 : 2);
    // The upper-left half of the rim, then the lower-right half.
    canvas.Pen.SetColor(mono ? clBlack : clBtnShadow);
    canvas.Arc(x, y, x + 14, y + 14, x + 14, y, x, y + 14);
    canvas.Pen.SetColor(mono ? clBlack : clSilver);
    canvas.Arc(x, y, x + 14, y + 14, x, y + 14, x + 14, y);
    // Checked() reads the window's flag when there is one; the dot is a 4-pixel disk at the centre
    // of the 14-pixel circle.
    if (Checked()) {
        canvas.Pen.SetWidth(1);
        canvas.Pen.SetColor(clBlack);
        canvas.Brush.SetColor(clBlack);
        canvas.Ellipse(x + 5, y + 5, x + 9, y + 9);
    }
    canvas.Pen = savedPen;
    canvas.Brush = savedBrush;
}

// ---------------------------------------------------------------------------------------------
// List box and combo box

void TListBoxFormControlObj::SetHeightWidth(TCanvas& canvas) {
    // -1 is taken as no size given: the option count, limited to 1 through 8 rows, so 12 options
    // give 8 and none give 1.
    if (LBSize == -1)
        LBSize = std::clamp(TheOptions.Count(), 1, 8);
    const TControlFont font(canvas, ControlFont);
    const int clientHeight = FHeight >= 10 ? FHeight : canvas.TextHeight("A") * LBSize;
    int width = 0;
    if (PercentWidth) {
        HideOffScreen();
        width = 10;
    } else {
        // Scroll bar plus the widest option plus 10: a 16-pixel bar and an 80-pixel option give
        // 106. The frame allowance is added to the height only.
        width = FWidth >= 10 ? FWidth : ScrollBarWidth() + Longest + 10;
    }
    SetControlSize(width, clientHeight + FrameAllowance(*this));
}

void TListBoxFormControlObj::Draw(TCanvas& canvas, int x, int y) {
    const int w = ControlWidth(), h = ControlHeight();
    const int inset = DrawBox(*this, canvas, x, y);
    const TControlFont font(canvas, ControlFont);
    const TTextState state(canvas);
    const int fontHeight = canvas.TextHeight("A");
    const TRect clip{x + inset, y + inset, x + w - 2 * inset, y + h - 2 * inset};
    const int top = TopIndex();
    // The last row is capped at the last option, so top 3, LBSize 4 and 5 options print rows 3 and
    // 4; with no options nothing is printed.
    const int last = std::min(top + std::max(1, LBSize) - 1, TheOptions.Count() - 1);
    for (int i = top; i <= last; ++i)
        canvas.TextRect(clip, x + inset, y + inset + (i - top) * fontHeight,
                        Shown(Decoded(TheOptions.Strings(i))));
}

void TComboFormControlObj::SetHeightWidth(TCanvas& /*canvas*/) {
    const int height = FHeight >= 10 ? FHeight : ControlHeight();
    int width = 0;
    if (PercentWidth) {
        HideOffScreen();
        width = 10;
    } else {
        width = FWidth >= 10 ? FWidth : ScrollBarWidth() + Longest + 10;
    }
    SetControlSize(width, height);
}

void TComboFormControlObj::Draw(TCanvas& canvas, int x, int y) {
    const int w = ControlWidth(), h = ControlHeight();
    FormControlRect(canvas, x, y, x + w, y + h, false, MasterList && MasterList->PrintMonoBlack, false);
    if (ItemIndex() < 0 || ItemIndex() >= TheOptions.Count())
        return;
    const TControlFont font(canvas, ControlFont);
    const TTextState state(canvas);
    canvas.TextRect(TRect{x + 4, y + 4, x + w - 8, y + h - 3}, x + 4, y + 4,
                    Shown(Decoded(TheOptions.Strings(ItemIndex()))));
}

// ---------------------------------------------------------------------------------------------
// Text area

void TTextAreaFormControlObj::SetHeightWidth(TCanvas& canvas) {
    const TControlFont font(canvas, ControlFont);
    const int frame = FrameAllowance(*this);
    const int bar = ScrollBarWidth();
    // The horizontal bar is counted only when wrap is off, the only case in which the window shows
    // one.
    const int height =
        FHeight >= 10 ? FHeight : canvas.TextHeight("A") * Rows + 5 + frame + (Wrap == wrOff ? bar : 0);
    int width = 0;
    if (PercentWidth) {
        HideOffScreen();
        width = 50;
    } else {
        // Cols widths of "s" plus 5, the frame and the vertical bar, which always shows: a 6-pixel
        // "s", 20 columns, frame 4 and bar 16 give 145.
        width = FWidth >= 10 ? FWidth : canvas.TextWidth("s") * Cols + 5 + frame + bar;
    }
    SetControlSize(width, height);
}

std::vector<std::string> TTextAreaFormControlObj::DisplayedLines() const {
    const std::vector<std::string> paragraphs = SplitLines(FText);
    if (Wrap == wrOff)
        return paragraphs;
    // Lines break as the control breaks them: at word boundaries within its text width.
    const QFont font = GetControl() ? GetControl()->font() : WindowFont(ControlFont);
    // The room for text is the width less frame, vertical bar and 8 pixels, never under 10.
    const double lineWidth = std::max(10, ControlWidth() - FrameAllowance(*this) - ScrollBarWidth() - 8);
    std::vector<std::string> lines;
    for (const std::string& paragraph : paragraphs) {
        const QString text = Shown(Decoded(paragraph));
        if (text.isEmpty()) {
            lines.emplace_back();
            continue;
        }
        QTextLayout layout(text, font);
        QTextOption option;
        // Breaks fall at word boundaries, and inside a word only when the word alone is wider than
        // a line.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(lineWidth);
        layout.endLayout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            // Each line is cut from the decoded text by its start and length and encoded back;
            // hard-wrap submission joins these same lines.
            lines.push_back(Encoded(text.mid(line.textStart(), line.textLength()).toStdU16String()));
        }
    }
    return lines;
}

void TTextAreaFormControlObj::Draw(TCanvas& canvas, int x, int y) {
    const int w = ControlWidth(), h = ControlHeight();
    const int inset = DrawBox(*this, canvas, x, y);
    const TControlFont font(canvas, ControlFont);
    const TTextState state(canvas);
    const int lineHeight = canvas.TextHeight("A");
    const TRect clip{x + inset, y + inset, x + w - 2 * inset, y + h - 2 * inset};
    const std::vector<std::string> lines = DisplayedLines();
    // Printing starts at the first line, not at the window's scroll position.
    for (int i = 0; i < Rows && i < static_cast<int>(lines.size()); ++i)
        canvas.TextRect(clip, x + inset, y + inset + i * lineHeight,
                        Shown(Decoded(lines[static_cast<std::size_t>(i)])));
}

} // namespace kx
