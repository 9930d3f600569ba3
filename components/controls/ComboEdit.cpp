/*
 * Provides line edits with a button at their right edge, plus a conversion from edit masks to Qt
 * input masks. TCustomComboEdit embeds a TEditButton in a container widget; a click goes through
 * DoClick and ButtonClick, which fires OnButtonClick and then opens or closes an attached
 * TPopupWindow. Values move between the edit and the popup through SetPopupValue, GetPopupValue,
 * AcceptPopup and AcceptValue, and FPopupVisible decides whether text changes reach PopupChange or
 * OnChange. TFileDirEdit adds the folder glyph and file drops. TDirectoryEdit and TFilenameEdit
 * run a folder or file dialog, which FolderDialog() and FileDialog() can replace for every edit of
 * that kind.
 */
#include "components/controls/ComboEdit.h"

#include "components/controls/FileUtils.h"
#include "platform/core/Files.h"
#include "platform/graphics/Canvas.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QUrl>

#include <memory>

namespace kx {

namespace {

// Width given to the button of gkDropDown edits.
int ScrollBarWidth() {
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

// The folder picture of file and folder edits: 14 by 12, magenta background.
const TBitmap& FolderBitmap() {
    // Built once on first use and kept for the whole process; callers get it with destroyNeeded
    // false and must not delete it.
    static const std::unique_ptr<TBitmap> bitmap = [] {
        static const char* const rows[12] = {
            "              ", "              ", " ###          ", "#YYY#######   ",
            "#YYYYYYYYY#   ", "#YYY##########", "#YY#OOOOOOOOO#", "#Y#OOOOOOOOO# ",
            "##OOOOOOOOO#  ", "###########   ", "              ", "              ",
        };
        auto b = std::make_unique<TBitmap>();
        b->SetSize(14, 12);
        TCanvas& c = b->Canvas();
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 14; ++x) {
                const char p = rows[y][x];
                // Any character other than '#', 'Y' or 'O' becomes fuchsia, the background colour.
                c.SetPixel(x, y, p == '#' ? clBlack : p == 'Y' ? clYellow : p == 'O' ? clOlive : clFuchsia);
            }
        c.Release();
        return b;
    }();
    return *bitmap;
}

// The combo-box arrow: a small black triangle on white.
void MakeDropDownArrow(TBitmap& b) {
    b.SetSize(7, 4);
    TCanvas& c = b.Canvas();
    c.Brush.SetColor(clWhite);
    c.FillRect(Rect(0, 0, 7, 4));
    // Each row is one pixel narrower on both sides: row 0 covers x 0 to 6, row 1 covers 1 to 5,
    // row 2 covers 2 to 4 and row 3 only x 3.
    for (int row = 0; row < 4; ++row)
        for (int x = row; x < 7 - row; ++x)
            c.SetPixel(x, row, clBlack);
    // The bottom-left pixel stays white: the transparent colour.
    c.Release();
}

// Three 2 by 2 dots on a monochrome strip of the button's width less 6, 4 pixels high.
void MakeEllipsis(TBitmap& b, int buttonWidth) {
    // For a 21-pixel button: w is 15, s is (15-6)/2 = 4 clamped to 3, x0 is (15-6-6)/2 = 1, so the
    // dots start at 1, 6 and 11.
    const int w = std::max(1, buttonWidth - 6);
    b.SetSize(w, 4);
    TCanvas& c = b.Canvas();
    c.Brush.SetColor(clWhite);
    c.FillRect(Rect(0, 0, w, 4));
    int s = (w - 6) / 2;
    s = std::clamp(s, 1, 3);
    const int x0 = (w - 6 - 2 * s) / 2;
    c.Brush.SetColor(clBlack);
    for (int x : {x0, x0 + s + 2, x0 + 2 * s + 4})
        c.FillRect(Bounds(x, 1, 2, 2));
    c.Release();
    // Converted to monochrome only after drawing.
    b.SetPixelFormat(pf1bit);
}

// One replacement shared by every TDirectoryEdit; while it is empty, DefaultFolderDialog is used.
TFolderDialogFunc& FolderDialog() {
    static TFolderDialogFunc dialog;
    return dialog;
}

// One replacement shared by every TFilenameEdit; while it is empty, DefaultFileDialog is used.
TFileDialogFunc& FileDialog() {
    static TFileDialogFunc dialog;
    return dialog;
}

bool DefaultFolderDialog(TDirectoryEdit& edit, std::string& folder) {
    return BrowseDirectory(folder, edit.DialogText());
}

// "Text files|*.txt;*.asc|All|*.*" as Qt filters.
QString QtFilter(const std::string& filter) {
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    // Takes name and pattern pairs, so "Text files|*.txt;*.asc|All|*.*" becomes "Text files (*.txt
    // *.asc);;All (*)"; a trailing name with no pattern is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        patterns.replace("*.*", "*");
        out << parts[i] + " (" + patterns + ")";
    }
    return out.join(";;");
}

bool DefaultFileDialog(TFilenameEdit& edit, std::string& fileName) {
    const QString title = QString::fromStdString(edit.DialogTitle);
    // The dialog starts at the current file name, or at InitialDir when the name is empty.
    QString start = QString::fromStdString(fileName.empty() ? edit.InitialDir : fileName);
    QString chosen;
    if (edit.DialogKind() == dkSave || edit.DialogKind() == dkSavePicture)
        chosen = QFileDialog::getSaveFileName(&edit, title, start, QtFilter(edit.Filter));
    else
        chosen = QFileDialog::getOpenFileName(&edit, title, start, QtFilter(edit.Filter));
    // An empty result means the dialog was cancelled, and fileName stays unchanged.
    if (chosen.isEmpty())
        return false;
    fileName = chosen.toStdString();
    return true;
}

// The program part of a command line: the quoted first word, or the text up to the first blank.
std::string ProgramPart(const std::string& text) {
    // For `  "/my dir/app" -x` this returns /my dir/app, and for `app file.txt` it returns app.
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i < text.size() && text[i] == '"') {
        const size_t end = text.find('"', i + 1);
        // An unclosed quote takes the rest of the text.
        return text.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
    }
    const size_t end = text.find(' ', i);
    return text.substr(i, end == std::string::npos ? std::string::npos : end - i);
}

std::string QuoteName(const std::string& name) {
    // A name containing a blank is wrapped in quotes unless it already starts with one, so my
    // file.txt becomes "my file.txt"; ProgramPart removes them again.
    if (name.find(' ') != std::string::npos && (name.empty() || name[0] != '"'))
        return "\"" + name + "\"";
    return name;
}

// Long and short paths are the same on this system.
std::string ConvertPath(const std::string& path) {
    return path;
}

} // namespace

// ---- edit masks ---------------------------------------------------------------------------------

std::string TranslateEditMask(const std::string& mask) {
    // An empty mask gives an empty Qt mask, which clears any mask on the edit.
    if (mask.empty())
        return {};
    // Fields: mask ; keep literals ; blank character.
    std::string body = mask, blank = "_";
    std::vector<std::string> fields;
    {
        std::string cur;
        bool escaped = false;
        // Splits on the first two unescaped ';' into mask, literal flag and blank; a backslash
        // keeps its following character, so an escaped ';' stays in the mask, and later ';' stay
        // in the last field.
        for (char c : mask) {
            if (escaped) {
                cur += c;
                escaped = false;
                continue;
            }
            if (c == '\\') {
                cur += c;
                escaped = true;
                continue;
            }
            if (c == ';' && fields.size() < 2) {
                fields.push_back(cur);
                cur.clear();
                continue;
            }
            cur += c;
        }
        fields.push_back(cur);
    }
    body = fields[0];
    // The blank is the first character of the third field, '_' when it is missing or empty; the
    // second field is not read.
    if (fields.size() >= 3 && !fields[2].empty())
        blank = fields[2].substr(0, 1);
    // Characters that Qt treats as mask codes; any of them used as a literal must be escaped.
    static const std::string qtSpecial = "AaNnXx90DdHhBb#><![]{}\\";
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        switch (c) {
        case '\\':
            if (i + 1 < body.size()) {
                const char lit = body[++i];
                // A literal that Qt would read as a code keeps a backslash, so \A becomes \A,
                // while \( becomes (.
                if (qtSpecial.find(lit) != std::string::npos)
                    out += '\\';
                out += lit;
            }
            break;
        case 'L':
            out += 'A';
            break;
        case 'l':
            out += 'a';
            break;
        case 'A':
            out += 'N';
            break;
        case 'a':
            out += 'n';
            break;
        case 'C':
            out += 'X';
            break;
        case 'c':
            out += 'x';
            break;
        case '0':
            out += '9';
            break;
        case '9':
            out += '0';
            break;
        case '#':
            out += '#';
            break;
        case '>':
            // The pair >< (and likewise <>) becomes Qt's '!', which turns case conversion off.
            if (i + 1 < body.size() && body[i + 1] == '<') {
                out += '!';
                ++i;
            } else {
                out += '>';
            }
            break;
        case '<':
            if (i + 1 < body.size() && body[i + 1] == '>') {
                out += '!';
                ++i;
            } else {
                out += '<';
            }
            break;
        case '!':
            break; // leading blanks for optional characters: no counterpart
        case '_':
            // '_' becomes a literal blank in the Qt mask.
            out += ' ';
            break;
        default:
            // A plain literal that is a Qt code, such as 'H', is escaped to \H; others pass as
            // they are.
            if (qtSpecial.find(c) != std::string::npos)
                out += '\\';
            out += c;
            break;
        }
    }
    // Example: "(999)000-0000;0;*" gives "(000)999-9999;*", since 9 and 0 swap meaning.
    return out + ";" + blank;
}

// ---- TEditButton --------------------------------------------------------------------------------

TEditButton::TEditButton(TCustomComboEdit* edit, QWidget* parent) : TKxSpeedButton(parent), FEdit(edit) {}

void TEditButton::Click() {
    // Swallows the one click that follows a press which closed the popup, so that press does not
    // open it again.
    if (FNoAction) {
        FNoAction = false;
        return;
    }
    TKxSpeedButton::Click();
}

void TEditButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && FEdit != nullptr) {
        // A press while the popup is open closes it without accepting the value.
        if (FEdit->GetPopupVisible()) {
            FEdit->PopupCloseUp(FEdit->Popup(), false);
            FNoAction = true;
        } else if ((FEdit->focusPolicy() & Qt::TabFocus) && FEdit->isEnabled() && !FEdit->hasFocus()) {
            FEdit->setFocus(Qt::MouseFocusReason);
        }
    }
    TKxSpeedButton::mousePressEvent(event);
}

void TEditButton::paintEvent(QPaintEvent*) {
    TBitmap face;
    PaintFace(face);
    // When the button is not pressed, column 0 is redrawn in the face colour and column 1 in the
    // highlight colour over what PaintFace drew.
    if (State() != rbsDown && State() != rbsExclusive) {
        TCanvas& c = face.Canvas();
        c.Pen.SetColor(clBtnFace);
        c.MoveTo(0, 0);
        c.LineTo(0, height() - 1);
        c.Pen.SetColor(clBtnHighlight);
        c.MoveTo(1, 1);
        c.LineTo(1, height() - 2);
        c.Release();
    }
    TCanvas canvas(this);
    canvas.Draw(0, 0, face);
}

// ---- painting by descendants ---------------------------------------------------------------------

TPoint EditorTextMargins(const TCustomComboEdit& editor) {
    // X is the frame plus the left text margin, and Y is the frame alone.
    const int border = editor.hasFrame() ? 1 : 0;
    return {border + editor.textMargins().left(), border};
}

bool PaintComboEdit(TCustomComboEdit& editor, const std::string& text, TAlignment alignment,
                    bool standardPaint, TCanvas& canvas) {
    // In right-to-left layout, left and right alignment swap before anything else, even when
    // standardPaint returns early.
    if (editor.layoutDirection() == Qt::RightToLeft && alignment != taCenter)
        alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    // Returns false so the caller paints normally, and true only after painting here.
    if (standardPaint)
        return false;
    const int W = editor.width(), H = editor.height();
    const QFont font = editor.font();
    canvas.Font.SetName(font.family().toStdString());
    // A font given in pixels sets a negative height; otherwise the point size is rounded.
    if (font.pixelSize() > 0)
        canvas.Font.SetHeight(-font.pixelSize());
    else
        canvas.Font.SetSize(static_cast<int>(font.pointSizeF() + 0.5));
    const TColor background = FromQColor(editor.palette().color(QPalette::Base));
    // A disabled edit uses grey text unless its background is itself the grey text colour.
    canvas.Font.SetColor(!editor.isEnabled() && background != ColorToRGB(clGrayText)
                             ? clGrayText
                             : FromQColor(editor.palette().color(QPalette::Text)));
    canvas.Brush.SetStyle(bsSolid);
    canvas.Brush.SetColor(background);
    canvas.FillRect(Rect(0, 0, W, H));
    const QString s = QString::fromStdString(text);
    const QWidget* button = editor.ButtonContainer();
    const int buttonWidth = button != nullptr && !button->isHidden() ? button->width() : 0;
    const TPoint margins = EditorTextMargins(editor);
    // One extra pixel is counted when a visible button is present.
    const int textWidth = canvas.TextWidth(s) + (buttonWidth > 0 ? 1 : 0);
    int x = margins.X;
    // For W 100, button 21, text 40 and margin 1: right alignment gives x = 100-21-40-1-2 = 36,
    // and centre gives (100-21-40)/2 = 19. While the popup is open, the text stays at the margin.
    if (!editor.GetPopupVisible() && alignment == taRightJustify)
        x = W - buttonWidth - textWidth - margins.X - 2;
    else if (!editor.GetPopupVisible() && alignment == taCenter)
        x = (W - buttonWidth - textWidth) / 2;
    canvas.Brush.SetStyle(bsClear);
    canvas.TextOut(x, margins.Y, s);
    return true;
}

// ---- TPopupWindow -------------------------------------------------------------------------------

TPopupWindow::TPopupWindow(TCustomComboEdit* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), FEditor(owner) {
    // Shown without taking focus, so the edit keeps the keyboard while the popup is open.
    setAttribute(Qt::WA_ShowWithoutActivating);
    hide();
}

void TPopupWindow::CloseUp(bool accept) {
    // SetPopup points OnCloseUp at the owner's PopupCloseUp.
    if (OnCloseUp)
        OnCloseUp(this, accept);
}

void TPopupWindow::Show(QPoint origin) {
    move(origin);
    show();
}

void TPopupWindow::Hide() {
    hide();
}

void TPopupWindow::InvalidateEditor() {
    if (FEditor != nullptr)
        FEditor->repaint();
}

void TPopupWindow::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // A left release inside the popup accepts its value, and one outside cancels.
    if (event->button() == Qt::LeftButton)
        CloseUp(rect().contains(event->position().toPoint()));
}

// ---- TCustomComboEdit ---------------------------------------------------------------------------

TCustomComboEdit::TCustomComboEdit(QWidget* parent) : QLineEdit(parent) {
    // The button lives in its own container, which UpdateBtnBounds places against the right edge.
    FBtnControl = new QWidget(this);
    FBtnControl->setCursor(Qt::ArrowCursor);
    FBtnControl->resize(21, 17);
    FButton = new TEditButton(this, FBtnControl);
    FButton->setGeometry(0, 0, 21, 17);
    FButton->OnClick = [this](QObject*) { DoClick(); };
    resize(width(), 21);
    connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
    // FCreating is cleared here; subclasses raise it again while setting their glyph.
    FCreating = false;
    UpdateBtnBounds();
}

TCustomComboEdit::~TCustomComboEdit() {
    // The callback is removed so nothing calls back into this edit while its child widgets are
    // destroyed.
    FButton->OnClick = nullptr;
}

void TCustomComboEdit::SetAlignment(TAlignment value) {
    FAlignment = value;
    Qt::Alignment a = Qt::AlignLeft;
    if (value == taRightJustify)
        a = Qt::AlignRight;
    else if (value == taCenter)
        a = Qt::AlignHCenter;
    // Vertical centring is always added to the chosen horizontal alignment.
    setAlignment(a | Qt::AlignVCenter);
}

void TCustomComboEdit::UpdateReadOnly() {
    // Typing is blocked when ReadOnly is set or DirectInput is off; the button still works unless
    // FReadOnly is set, because DoClick checks only that.
    setReadOnly(FReadOnly || !FDirectInput);
}

void TCustomComboEdit::SetDirectInput(bool value) {
    FDirectInput = value;
    UpdateReadOnly();
}

void TCustomComboEdit::SetReadOnly(bool value) {
    FReadOnly = value;
    UpdateReadOnly();
}

void TCustomComboEdit::SetEditMask(const std::string& value) {
    FEditMask = value;
    setInputMask(QString::fromStdString(TranslateEditMask(value)));
}

void TCustomComboEdit::SetGlyph(const TBitmap* value) {
    FButton->SetGlyph(value);
    // Any glyph set directly switches the kind to custom.
    FGlyphKind = gkCustom;
}

// Only custom glyphs take value; default uses FDefNumGlyphs and the built kinds use 1.
void TCustomComboEdit::SetNumGlyphs(int value) {
    if (FGlyphKind == gkCustom)
        FButton->SetNumGlyphs(value);
    else if (FGlyphKind == gkDefault)
        FButton->SetNumGlyphs(FDefNumGlyphs);
    else
        FButton->SetNumGlyphs(1);
}

void TCustomComboEdit::SetGlyphKind(TGlyphKind value) {
    if (value == FGlyphKind)
        return;
    FGlyphKind = value;
    RecreateGlyph();
}

void TCustomComboEdit::RecreateGlyph() {
    switch (FGlyphKind) {
    case gkDefault: {
        bool destroy = false;
        // destroy tells whether this code owns the bitmap; it is deleted after SetGlyph when so.
        const TBitmap* bitmap = GetDefaultBitmap(destroy);
        FButton->SetGlyph(bitmap);
        FButton->SetNumGlyphs(FDefNumGlyphs);
        if (destroy)
            delete bitmap;
        break;
    }
    case gkDropDown: {
        TBitmap arrow;
        MakeDropDownArrow(arrow);
        FButton->SetGlyph(&arrow);
        FButton->SetNumGlyphs(1);
        break;
    }
    case gkEllipsis: {
        TBitmap dots;
        MakeEllipsis(dots, FButtonWidth);
        FButton->SetGlyph(&dots);
        FButton->SetNumGlyphs(1);
        break;
    }
    case gkCustom:
        break;
    }
    // The default width grows to one glyph frame plus 6 and never shrinks; the 14-wide folder
    // gives 20, so a width of 21 stays.
    if (FGlyphKind == gkDefault && !FButton->Glyph().Empty()) {
        FButtonWidth = std::max(FButton->Glyph().Width() / FButton->NumGlyphs() + 6, FButtonWidth);
        UpdateBtnBounds();
    } else if (FGlyphKind == gkDropDown) {
        FButtonWidth = ScrollBarWidth();
        UpdateBtnBounds();
    }
}

void TCustomComboEdit::SetButtonWidth(int value) {
    if (value == FButtonWidth)
        return;
    // A width of 0 or 1 hides the button entirely.
    FBtnControl->setVisible(value > 1);
    // During construction the width is only stored; afterwards it is taken only when smaller than
    // the edit. The glyph is then rebuilt, so an ellipsis matches the new width.
    if (FCreating) {
        FButtonWidth = value;
    } else if (value < width()) {
        FButtonWidth = value;
        UpdateBtnBounds();
    }
    RecreateGlyph();
}

int TCustomComboEdit::MinHeight() const {
    const int textHeight = std::min(QFontMetrics(QApplication::font()).height(), fontMetrics().height());
    // The text height is the smaller of the application font and the edit's own font, plus 5
    // pixels for frame and padding.
    return textHeight + 4 * 1 + 1;
}

void TCustomComboEdit::UpdateBtnBounds() {
    const int W = width(), H = height(), b = FButtonWidth;
    // A framed edit of 100 by 21 with a 21-pixel button puts the container at (77, 2), 21 by 17.
    if (hasFrame())
        FBtnControl->setGeometry(W - b - 2, 2, b, std::max(0, H - 4));
    else
        FBtnControl->setGeometry(W - b, 0, b, H);
    FButton->setGeometry(0, 0, b, FBtnControl->height());
    SetEditRect();
}

void TCustomComboEdit::SetEditRect() {
    // The right text margin leaves room for the button plus 2 pixels, so the text does not run
    // under it.
    setTextMargins(0, 0, (FBtnControl->isHidden() ? 0 : FBtnControl->width()) + 2, 0);
}

void TCustomComboEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    if (height() < MinHeight()) {
        // The resize raises another resizeEvent, which then updates the bounds, so this call
        // returns at once.
        resize(width(), MinHeight());
        return;
    }
    UpdateBtnBounds();
}

void TCustomComboEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        if (height() < MinHeight())
            resize(width(), MinHeight());
        SetEditRect();
    } else if (event->type() == QEvent::EnabledChange) {
        FButton->setEnabled(isEnabled());
    }
}

void TCustomComboEdit::DoClick() {
    // A read-only edit ignores both the button and the click key.
    if (!FReadOnly)
        ButtonClick();
}

void TCustomComboEdit::ButtonClick() {
    if (OnButtonClick)
        OnButtonClick(this);
    // With a popup attached, the button toggles it; opening also blocks typing until it closes.
    if (FPopup != nullptr) {
        if (FPopupVisible)
            PopupCloseUp(FPopup, true);
        else
            PopupDropDown(true);
    }
}

void TCustomComboEdit::Change() {
    // While the popup is open, text changes go to PopupChange instead of OnChange.
    if (GetPopupVisible())
        PopupChange();
    else if (OnChange)
        OnChange(this);
}

const TBitmap* TCustomComboEdit::GetDefaultBitmap(bool& destroyNeeded) {
    destroyNeeded = false;
    return nullptr;
}

void TCustomComboEdit::SetPopup(TPopupWindow* popup) {
    FPopup = popup;
    if (popup != nullptr)
        popup->OnCloseUp = [this](QObject* sender, bool accept) { PopupCloseUp(sender, accept); };
}

void TCustomComboEdit::PopupDropDown(bool disableEdit) {
    // Does nothing without a popup, on a read-only edit, or when the popup is already open.
    if (FPopup == nullptr || FReadOnly || GetPopupVisible())
        return;
    const QPoint p = mapToGlobal(QPoint(0, 0));
    const QRect screen = this->screen() != nullptr ? this->screen()->geometry() : QRect(0, 0, 1024, 768);
    const int ph = FPopup->height(), pw = FPopup->width();
    // The popup goes below the edit unless it would pass the screen's bottom: with the edit at 680
    // to 700, a 120-high popup and a 768 screen, 820 > 768 puts it at 680-120.
    int y = p.y() + height();
    if (y + ph > screen.height())
        y = p.y() - ph;
    int x;
    if (FPopupAlign == epaRight) {
        x = p.x() + width() - pw;
        if (x < 0)
            x = p.x();
    } else {
        x = p.x();
        if (x + pw > screen.width())
            x = p.x() + width() - pw;
    }
    // Finally kept within the screen width; a popup wider than the screen sits at 0.
    x = std::clamp(x, 0, std::max(0, screen.width() - pw));
    // Empty text is passed as a null QVariant.
    SetPopupValue(text().isEmpty() ? QVariant() : QVariant(text()));
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    ShowPopup(QPoint(x, y));
    FPopupVisible = true;
    if (disableEdit)
        setReadOnly(true);
}

void TCustomComboEdit::PopupCloseUp(QObject*, bool accept) {
    if (FPopup != nullptr && FPopupVisible) {
        // The value is read before the popup hides.
        QVariant value = GetPopupValue();
        HidePopup();
        // An exception from setFocus is swallowed so that the close-up continues.
        try {
            setFocus(Qt::OtherFocusReason);
        } catch (...) {
        }
        // Restores the read-only state that PopupDropDown may have forced.
        UpdateReadOnly();
        update();
        // The value is applied only when accepting, AcceptPopup agrees, and EditCanModify allows
        // it.
        if (accept && AcceptPopup(value) && EditCanModify()) {
            AcceptValue(value);
            if (hasFocus())
                selectAll();
        }
    }
    // Cleared in every case, even when no popup is attached.
    FPopupVisible = false;
}

void TCustomComboEdit::ShowPopup(QPoint origin) {
    FPopup->Show(origin);
}

void TCustomComboEdit::HidePopup() {
    FPopup->Hide();
}

bool TCustomComboEdit::AcceptPopup(QVariant&) {
    return true;
}

void TCustomComboEdit::AcceptValue(const QVariant& value) {
    const QString t = value.toString();
    if (t != text()) {
        // The popup is already hidden here, so the setText change reaches OnChange rather than
        // PopupChange.
        FPopupVisible = FPopup != nullptr && FPopup->isVisible();
        setText(t);
        setModified(true);
    }
}

void TCustomComboEdit::SetPopupValue(const QVariant& value) {
    if (FPopup != nullptr)
        FPopup->SetValue(value);
}

QVariant TCustomComboEdit::GetPopupValue() {
    // Without a popup, the current text stands in for its value.
    return FPopup != nullptr ? FPopup->GetValue() : QVariant(text());
}

void TCustomComboEdit::keyPressEvent(QKeyEvent* event) {
    // The click key works only while the button has width.
    if (event->keyCombination() == FClickKey && FButtonWidth > 0) {
        DoClick();
        event->accept();
        return;
    }
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        const bool enter = key != Qt::Key_Escape;
        // Enter accepts and Escape cancels an open popup, and the key stops here.
        if (GetPopupVisible()) {
            PopupCloseUp(FPopup, enter);
            event->accept();
            return;
        }
        // The dialog's default or cancel button acts.
        if (enter)
            QLineEdit::keyPressEvent(event);
        // Ignored so the key reaches the dialog's default or cancel button.
        event->ignore();
        return;
    }
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)) {
        // Paste and cut act only when typing is allowed; otherwise they are swallowed.
        if (FDirectInput && !FReadOnly)
            QLineEdit::keyPressEvent(event);
        else
            event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TCustomComboEdit::mousePressEvent(QMouseEvent* event) {
    if (FPopup != nullptr && event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        // If focus is refused, the press is dropped; an open popup closes without accepting.
        if (!hasFocus())
            return;
        if (GetPopupVisible())
            PopupCloseUp(FPopup, false);
    }
    QLineEdit::mousePressEvent(event);
}

void TCustomComboEdit::focusInEvent(QFocusEvent* event) {
    FFocused = true;
    // Auto-select happens only for keyboard or programmatic focus, so a mouse click can still
    // place the caret.
    if (FAutoSelect && FDirectInput && event->reason() != Qt::MouseFocusReason)
        selectAll();
    QLineEdit::focusInEvent(event);
}

void TCustomComboEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    FFocused = false;
    // Losing focus cancels an open popup.
    if (GetPopupVisible())
        PopupCloseUp(FPopup, false);
}

// ---- TFileDirEdit -------------------------------------------------------------------------------

TFileDirEdit::TFileDirEdit(QWidget* parent) : TCustomComboEdit(parent) {
    FCreating = true;
    // Set here rather than in the base constructor, because virtual calls made there would not
    // reach TFileDirEdit::GetDefaultBitmap.
    SetGlyphKind(gkDefault);
    FCreating = false;
}

const TBitmap* TFileDirEdit::GetDefaultBitmap(bool& destroyNeeded) {
    destroyNeeded = false;
    return &FolderBitmap();
}

void TFileDirEdit::SetAcceptFiles(bool value) {
    FAcceptFiles = value;
    // Drag and drop is turned on only while AcceptFiles is set.
    setAcceptDrops(value);
}

void TFileDirEdit::DoBeforeDialog(std::string& name, bool& action) {
    if (OnBeforeDialog)
        OnBeforeDialog(this, name, action);
}

void TFileDirEdit::DoAfterDialog(std::string& name, bool& action) {
    if (OnAfterDialog)
        OnAfterDialog(this, name, action);
}

void TFileDirEdit::DropFiles(const std::vector<std::string>& names) {
    if (names.empty())
        return;
    // The old list is cleared first; each name is cut to 255 characters, and only the first name
    // is taken unless MultipleDirs is set.
    ClearFileList();
    for (const std::string& name : names) {
        ReceptFileDir(name.substr(0, 255));
        if (!FMultipleDirs)
            break;
    }
    if (OnDropFiles)
        OnDropFiles(this);
}

void TFileDirEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (FAcceptFiles && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFileDirEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (FAcceptFiles && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFileDirEdit::dropEvent(QDropEvent* event) {
    if (!FAcceptFiles || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    std::vector<std::string> names;
    // Only local file URLs are passed on.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            names.push_back(url.toLocalFile().toStdString());
    DropFiles(names);
    event->acceptProposedAction();
}

// ---- TDirectoryEdit -----------------------------------------------------------------------------

TDirectoryEdit::TDirectoryEdit(QWidget* parent) : TFileDirEdit(parent) {}

void TDirectoryEdit::SetFolderDialog(TFolderDialogFunc dialog) {
    // Replaces the dialog for every TDirectoryEdit, not just this one.
    FolderDialog() = std::move(dialog);
}

void TDirectoryEdit::ButtonClick() {
    TFileDirEdit::ButtonClick();
    std::string temp = Text();
    bool action = true;
    DoBeforeDialog(temp, action);
    if (!action)
        return;
    // An empty name falls back to InitialDir or the root, and a missing folder falls back to the
    // root.
    if (temp.empty())
        temp = FInitialDir.empty() ? std::string(1, PathDelim) : FInitialDir;
    if (!DirExists(temp))
        temp = std::string(1, PathDelim);
    action = FolderDialog() ? FolderDialog()(*this, temp) : DefaultFolderDialog(*this, temp);
    if (isEnabled() && isVisible())
        setFocus(Qt::OtherFocusReason);
    DoAfterDialog(temp, action);
    if (!action)
        return;
    // Selected text is replaced; with MultipleDirs the choice is appended, so "/a" plus "/b" gives
    // "/a;/b".
    QString t = text();
    if (hasSelectedText())
        t.remove(selectionStart(), selectedText().size());
    if (!t.isEmpty() && FMultipleDirs)
        t += ";" + QString::fromStdString(temp);
    else
        t = QString::fromStdString(temp);
    setText(t);
    // A chosen folder that exists becomes the start of the next dialog.
    if (!temp.empty() && DirExists(temp))
        FInitialDir = temp;
}

void TDirectoryEdit::ReceptFileDir(const std::string& name) {
    // A dropped file contributes its folder, and a dropped folder is used as it is.
    const std::string temp = FileExists(name) && !DirExists(name) ? ExtractFilePath(name) : name;
    if (!text().isEmpty() && FMultipleDirs)
        setText(text() + ";" + QString::fromStdString(temp));
    else
        setText(QString::fromStdString(temp));
}

std::string TDirectoryEdit::GetLongName() const {
    if (!FMultipleDirs)
        return ConvertPath(Text());
    std::string out;
    // Empty pieces are dropped, so "/a;;/b" gives "/a;/b".
    for (const QString& piece : text().split(';')) {
        const std::string converted = piece.isEmpty() ? std::string() : ConvertPath(piece.toStdString());
        if (converted.empty())
            continue;
        if (!out.empty())
            out += ';';
        out += converted;
    }
    return out;
}

std::string TDirectoryEdit::GetShortName() const {
    return GetLongName();
}

// ---- TFilenameEdit ------------------------------------------------------------------------------

TFilenameEdit::TFilenameEdit(QWidget* parent) : TFileDirEdit(parent) {}

void TFilenameEdit::SetFileDialog(TFileDialogFunc dialog) {
    FileDialog() = std::move(dialog);
}

void TFilenameEdit::SetDialogOptions(TOpenOptions value) {
    FDialogOptions = value;
    // Allowing multi-select in the dialog also turns on multiple names for drops.
    FMultipleDirs = (value & ofAllowMultiSelect) != 0;
}

std::string TFilenameEdit::FileName() const {
    const std::string t = Text();
    // Text naming an existing file is used whole; otherwise quotes and arguments are stripped
    // through ProgramPart.
    if (FileExists(t))
        return t;
    return ProgramPart(t);
}

void TFilenameEdit::SetTextName(const std::string& name) {
    setText(QString::fromStdString(QuoteName(name)));
}

void TFilenameEdit::SetFileName(const std::string& value) {
    // Only the name part is checked, an empty value is allowed, and an invalid name throws
    // EComboEditError without changing the text.
    if (!value.empty() && !ValidFileName(ExtractFileName(value)))
        throw EComboEditError("Invalid file name - " + value);
    SetTextName(value);
    ClearFileList();
}

void TFilenameEdit::ButtonClick() {
    TFileDirEdit::ButtonClick();
    std::string temp = FileName();
    bool action = true;
    DoBeforeDialog(temp, action);
    if (!action)
        return;
    // For a valid path, its existing folder becomes InitialDir; an empty or invalid name part
    // clears temp, so the dialog opens on the folder alone.
    if (ValidFileName(temp)) {
        const std::string folder = ExtractFilePath(temp);
        if (!folder.empty() && DirExists(folder))
            InitialDir = folder;
        const std::string name = ExtractFileName(temp);
        if (name.empty() || !ValidFileName(name))
            temp.clear();
    }
    FDialogFileName = temp;
    action = FileDialog() ? FileDialog()(*this, temp) : DefaultFileDialog(*this, temp);
    if (isEnabled() && isVisible())
        setFocus(Qt::OtherFocusReason);
    DoAfterDialog(temp, action);
    if (!action)
        return;
    SetTextName(temp);
    // The folder of the chosen file becomes the start of the next dialog.
    InitialDir = ExtractFilePath(temp);
}

void TFilenameEdit::ReceptFileDir(const std::string& name) {
    if (FMultipleDirs) {
        // Only the first dropped name is shown, while every name is collected in FFiles.
        if (FFiles.empty())
            SetTextName(name);
        FFiles.push_back(name);
    } else {
        SetTextName(name);
    }
}

std::string TFilenameEdit::GetLongName() const {
    return ConvertPath(FileName());
}

std::string TFilenameEdit::GetShortName() const {
    return ConvertPath(FileName());
}

} // namespace kx
