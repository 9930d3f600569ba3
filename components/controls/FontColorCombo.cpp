/*
 * Implements owner-drawn combo boxes for choosing a font family or a colour. TOwnerDrawComboBox
 * paints every item through the virtual DrawItem: list rows go through TOwnerDrawDelegate and the
 * closed field through paintEvent, each time into an offscreen image wrapped by a TCanvas.
 * TFontComboBox fills itself from the font database, filtered by device and option flags, and
 * keeps a font-type flag word in each item's data. TColorComboBox fills itself from a fixed colour
 * table and keeps the colour in each item's data. Both rebuild their lists when options change and
 * keep the chosen value across the rebuild.
 */
#include "components/controls/FontColorCombo.h"

#include "platform/core/Convert.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/printing/Printer.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>
#include <memory>

namespace kx {

namespace {

// Draws the box's items through its own DrawItem.
class TOwnerDrawDelegate : public QAbstractItemDelegate {
public:
    // The box is the delegate's Qt parent, so the delegate is deleted with it.
    explicit TOwnerDrawDelegate(TOwnerDrawComboBox* box) : QAbstractItemDelegate(box), FBox(box) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QSize size = option.rect.size();
        // A zero-sized row would give an empty image, so nothing is drawn.
        if (size.isEmpty())
            return;
        // Each row is drawn into a fresh image of its own size, so DrawItem always gets
        // coordinates starting at 0,0. The canvas starts with the box's family, so items without a
        // face of their own use the box's font.
        QImage image(size, QImage::Format_RGB32);
        {
            TCanvas canvas(&image);
            canvas.Font.SetName(FBox->font().family().toStdString());
            FBox->DrawItem(canvas, index.row(), Rect(0, 0, size.width(), size.height()),
                           (option.state & QStyle::State_Selected) != 0);
            canvas.Release();
        }
        painter->drawImage(option.rect.topLeft(), image);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // Every row gets the box's item height, whatever the style would suggest.
        return {option.rect.width(), FBox->ItemHeight()};
    }

private:
    TOwnerDrawComboBox* FBox;
};

// A 20 by 12 picture from rows of characters: '#' black, '+' grey, anything else magenta.
std::unique_ptr<TBitmap> MarkBitmap(const std::vector<std::string>& rows) {
    // The picture is always 20 by 12. Missing rows and short rows read as spaces, so the empty
    // first row of each glyph gives a magenta top line.
    auto b = std::make_unique<TBitmap>();
    b->SetSize(20, 12);
    TCanvas& c = b->Canvas();
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
            const char p =
                y < static_cast<int>(rows.size()) && x < static_cast<int>(rows[y].size()) ? rows[y][x] : ' ';
            c.SetPixel(x, y, p == '#' ? clBlack : p == '+' ? clGray : clFuchsia);
        }
    c.Release();
    b->SetTransparent(true);
    return b;
}

const TBitmap& TrueTypeGlyph() {
    // Built once, on first use; every call returns the same bitmap.
    static const std::unique_ptr<TBitmap> b = MarkBitmap({
        "",
        " ++++++",
        " ++  ++",
        "   ++",
        "   ++  ######",
        "   ++  ##  ##",
        "   ++    ##",
        "  ++++   ##",
        "         ##",
        "        ####",
    });
    return *b;
}

const TBitmap& DeviceGlyph() {
    static const std::unique_ptr<TBitmap> b = MarkBitmap({
        "",
        "     ########",
        "     #      #",
        "   ############",
        "  #            #",
        "  #         ++ #",
        "  #            #",
        "  ##############",
        "    #        #",
        "    ##########",
    });
    return *b;
}

struct TNamedColor {
    TColor Color;
    const char* Name;
};

// The order matters: entry i of FColorNames renames the ith colour here, counting clNone and
// clDefault even when they are left out of the list.
const TNamedColor ColorTable[] = {
    {clBlack, "clBlack"},   {clMaroon, "clMaroon"},   {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"},     {clPurple, "clPurple"},   {clTeal, "clTeal"},   {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"},         {clLime, "clLime"},   {clYellow, "clYellow"},
    {clBlue, "clBlue"},     {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"},   {clWhite, "clWhite"},
    {clNone, "clNone"},     {clDefault, "clDefault"},
};

// The class library's name of a colour ("clRed"), or "$" and eight hexadecimal digits.
std::string ColorToString(TColor color) {
    // For example, clRed gives "clRed", while 0x00123456, which is not in the table, gives
    // "$00123456".
    for (const TNamedColor& c : ColorTable)
        if (c.Color == color)
            return c.Name;
    return "$" + IntToHex(color, 8);
}

std::string WithoutCl(const std::string& name) {
    // Only a leading "cl" is removed: "clRed" becomes "Red", and "$00123456" stays as it is.
    return name.rfind("cl", 0) == 0 ? name.substr(2) : name;
}

void DrawItemText(TCanvas& canvas, const std::string& text, const TRect& rect) {
    TRect r = rect;
    canvas.Brush.SetStyle(bsClear);
    // Drawn with a clear brush so the text sits on the item's background. The solid brush is
    // restored afterwards for the next fill.
    canvas.DrawText(QString::fromStdString(text), r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    canvas.Brush.SetStyle(bsSolid);
}

} // namespace

std::unique_ptr<TBitmap> LoadModuleGlyph(const std::string& name, const std::string& module) {
    // A null bitmap is handed to ResourceNotFound with the resource's name.
    std::unique_ptr<TBitmap> glyph = MakeModuleBitmap(module, name);
    if (!glyph)
        ResourceNotFound(name);
    return glyph;
}

int FontItemHeight(const QFont& font) {
    // One pixel is added to the font's line height.
    return QFontMetrics(font).height() + 1;
}

// ---- TOwnerDrawComboBox -------------------------------------------------------------------------

TOwnerDrawComboBox::TOwnerDrawComboBox(QWidget* parent) : QComboBox(parent) {
    // The constructor's virtual MinItemHeight call reaches this class's version only; derived
    // boxes recompute the height themselves.
    setItemDelegate(new TOwnerDrawDelegate(this));
    SetStyle(csDropDownList);
    FItemHeight = MinItemHeight();
}

void TOwnerDrawComboBox::SetStyle(TOwnerDrawComboStyle value) {
    FStyle = value;
    // Only the drop-down-list style is not editable; the other styles get Qt's editable field.
    setEditable(value != csDropDownList);
}

int TOwnerDrawComboBox::MinItemHeight() const {
    // At least 9 pixels, however small the font.
    return std::max(FontItemHeight(font()), 9);
}

void TOwnerDrawComboBox::ResetItemHeight() {
    FItemHeight = MinItemHeight();
    // The view lays its rows out again so that it picks up the new sizeHint.
    if (view() != nullptr)
        view()->doItemsLayout();
}

void TOwnerDrawComboBox::changeEvent(QEvent* event) {
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        ResetItemHeight();
}

void TOwnerDrawComboBox::paintEvent(QPaintEvent* event) {
    // Editable boxes show their own line edit, so only non-editable ones are owner drawn.
    if (isEditable()) {
        QComboBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Text and icon are cleared so the style draws only the frame and the arrow, leaving the field
    // to DrawItem.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (currentIndex() < 0 || field.isEmpty())
        return;
    QImage image(field.size(), QImage::Format_RGB32);
    {
        TCanvas canvas(&image);
        canvas.Font.SetName(font().family().toStdString());
        // The current item is drawn highlighted while the box has focus.
        DrawItem(canvas, currentIndex(), Rect(0, 0, field.width(), field.height()), hasFocus());
        canvas.Release();
    }
    painter.drawImage(field.topLeft(), image);
}

// ---- TFontComboBox ------------------------------------------------------------------------------

TFontComboBox::TFontComboBox(QWidget* parent) : TOwnerDrawComboBox(parent) {
    // The base constructor reached only the base MinItemHeight, since virtual calls in a
    // constructor do not dispatch to a derived class. This call counts the glyph height too.
    ResetItemHeight();
    connect(this, &QComboBox::activated, this, [this](int) { Changed(); });
    // In editable styles, typed text that matches an item without regard to case selects that
    // item. Text that matches nothing leaves the selection as it was.
    connect(this, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (Style() == csDropDownList)
            return;
        const int i = findText(text, Qt::MatchFixedString);
        if (i >= 0 && i != currentIndex()) {
            setCurrentIndex(i);
            Changed();
        }
    });
    Reset();
}

int TFontComboBox::MinItemHeight() const {
    // The glyphs are 12 high, so rows are at least 11 pixels.
    return std::max(TOwnerDrawComboBox::MinItemHeight(), TrueTypeGlyph().Height() - 1);
}

void TFontComboBox::Changed() {
    // Silent while FUpdating is set. Reset fires a single Changed at its end instead.
    if (!FUpdating && OnChange)
        OnChange(this);
}

int TFontComboBox::ItemFlags(int index) const {
    // The flag word stored by PopulateList.
    return itemData(index).toInt();
}

bool TFontComboBox::PrinterAvailable() const {
    return Printer().Printers().Count() > 0;
}

void TFontComboBox::PopulateList() {
    struct TEntry {
        QString Name;
        int Flags;
    };
    std::vector<TEntry> entries;
    // A linear, case-insensitive search, so a family found in both the screen and the printer pass
    // is listed once, with the first pass's flags.
    auto exists = [&](const QString& name) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const TEntry& e) { return e.Name.compare(name, Qt::CaseInsensitive) == 0; });
    };
    auto enumerate = [&](bool printer) {
        for (const QString& family : QFontDatabase::families()) {
            if (QFontDatabase::isPrivateFamily(family))
                continue;
            const bool scalable = QFontDatabase::isSmoothlyScalable(family);
            // The printer's fonts are the outline families that its documents can embed.
            if (printer && !scalable)
                continue;
            const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
            const bool symbol =
                systems.contains(QFontDatabase::Symbol) && !systems.contains(QFontDatabase::Latin);
            const bool latin = systems.contains(QFontDatabase::Latin);
            // Smoothly scalable families count as TrueType; all others count as raster.
            const int type = scalable ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE;
            if (exists(family))
                continue;
            if ((FOptions & foAnsiOnly) && !latin)
                continue;
            if ((FOptions & foTrueTypeOnly) && !(type & TRUETYPE_FONTTYPE))
                continue;
            if ((FOptions & foFixedPitchOnly) && !QFontDatabase::isFixedPitch(family))
                continue;
            if (FOptions & foOEMFontsOnly) // no font here has the OEM character set
                continue;
            if ((FOptions & foNoSymbolFonts) && symbol)
                continue;
            if ((FOptions & foScalableOnly) && (type & RASTER_FONTTYPE))
                continue;
            // FONT_OWN_FACE marks non-symbol families, which DrawItem may draw in their own face.
            // Symbol families keep the box's font.
            entries.push_back({family, type | (symbol ? 0 : FONT_OWN_FACE)});
        }
    };
    if (FDevice == fdScreen || FDevice == fdBoth)
        enumerate(false);
    if (FDevice == fdPrinter || FDevice == fdBoth) {
        // When the printer query throws a std::exception, no printer families are added.
        try {
            if (PrinterAvailable())
                enumerate(true);
        } catch (const std::exception&) {
            // No usable printer: no printer fonts.
        }
    }
    // The sort is stable and ignores case, so names that differ only in case keep their found
    // order.
    std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
    // Signals are blocked so that clearing and refilling emit nothing. The earlier blocking state
    // is restored afterwards.
    const bool blocked = blockSignals(true);
    clear();
    for (const TEntry& e : entries)
        addItem(e.Name, e.Flags);
    blockSignals(blocked);
}

void TFontComboBox::Reset() {
    // The name is saved before the list is cleared and then set again. FUpdating keeps SetFontName
    // quiet, and one Changed fires only if the name did not survive, e.g. a drop-down list whose
    // new contents lack the font.
    const std::string name = FontName();
    FUpdating = true;
    PopulateList();
    setCurrentIndex(-1);
    if (isEditable())
        setEditText({});
    SetFontName(name);
    FUpdating = false;
    if (FontName() != name)
        Changed();
}

void TFontComboBox::SetFontName(const std::string& value) {
    // Setting the name already shown changes nothing and fires nothing.
    if (Text() == value)
        return;
    // The name is matched without regard to case. An unknown name clears the selection in the
    // drop-down-list style, and is shown as typed text in the editable styles.
    const int i = findText(QString::fromStdString(value), Qt::MatchFixedString);
    if (i >= 0)
        setCurrentIndex(i);
    else if (Style() == csDropDownList)
        setCurrentIndex(-1);
    else
        setEditText(QString::fromStdString(value));
    Changed();
}

void TFontComboBox::SetDevice(TFontDevice value) {
    if (value != FDevice) {
        FDevice = value;
        Reset();
    }
}

void TFontComboBox::SetOptions(TFontListOptions value) {
    if (value != FOptions) {
        FOptions = value;
        Reset();
    }
}

void TFontComboBox::SetTrueTypeOnly(bool value) {
    // Only the one bit is flipped; SetOptions rebuilds the list only if the set actually changes.
    SetOptions(value ? FOptions | foTrueTypeOnly : FOptions & ~foTrueTypeOnly);
}

void TFontComboBox::SetUseFonts(bool value) {
    FUseFonts = value;
    update();
}

void TFontComboBox::DrawItem(TCanvas& canvas, int index, const TRect& rect, bool selected) {
    canvas.Brush.SetStyle(bsSolid);
    canvas.Brush.SetColor(selected ? clHighlight : clWindow);
    canvas.Font.SetColor(selected ? clHighlightText : clWindowText);
    canvas.FillRect(rect);
    if (index < 0 || index >= count())
        return;
    const int flags = ItemFlags(index);
    // The item's type flag chooses the mark. Items without a mark still have their text indented
    // as if a 20-pixel glyph were there.
    const TBitmap* glyph = (flags & TRUETYPE_FONTTYPE) ? &TrueTypeGlyph()
                           : (flags & DEVICE_FONTTYPE) ? &DeviceGlyph()
                                                       : nullptr;
    int glyphWidth = 20;
    if (glyph != nullptr) {
        // A copy is drawn so that the shared static glyph is not changed. It is centred vertically
        // in the row.
        TBitmap copy;
        copy.Assign(*glyph);
        copy.SetTransparent(true);
        canvas.Draw(rect.Left + 2, (rect.Top + rect.Bottom - glyph->Height()) / 2, copy);
        glyphWidth = glyph->Width();
    }
    const std::string name = itemText(index).toStdString();
    if (FUseFonts && (flags & FONT_OWN_FACE))
        canvas.Font.SetName(name);
    // The text starts 6 pixels to the right of the glyph.
    DrawItemText(canvas, name, Rect(rect.Left + glyphWidth + 6, rect.Top, rect.Right, rect.Bottom));
}

// ---- TColorComboBox -----------------------------------------------------------------------------

TColorComboBox::TColorComboBox(QWidget* parent) : TOwnerDrawComboBox(parent) {
    // Picking an item from the list sets the value to that item's colour.
    connect(this, &QComboBox::activated, this, [this](int index) { SetColorValue(ItemColor(index)); });
    // Editing re-reads ColorValue and fires Changed only when the value differs.
    connect(this, &QComboBox::editTextChanged, this, [this](const QString&) {
        const TColor now = ColorValue();
        if (now != FColorValue) {
            FColorValue = now;
            Changed();
        }
    });
    Rebuild();
}

void TColorComboBox::Changed() {
    if (OnChange)
        OnChange(this);
}

TColor TColorComboBox::ItemColor(int index) const {
    return static_cast<TColor>(itemData(index).toInt());
}

void TColorComboBox::PopulateList() {
    const bool blocked = blockSignals(true);
    clear();
    // position counts every table entry, skipped ones included, so custom names keep their table
    // index.
    int position = 0;
    for (const TNamedColor& c : ColorTable) {
        const int i = position++;
        if (c.Color == clDefault && !(FOptions & coIncludeDefault))
            continue;
        if (c.Color == clNone && !(FOptions & coIncludeNone))
            continue;
        std::string text;
        // A non-empty custom name comes first. Failing that, clDefault shows "Default" and every
        // other colour shows its table name without "cl".
        if (i < static_cast<int>(FColorNames.size()) && !FColorNames[i].empty())
            text = FColorNames[i];
        else if (c.Color == clDefault)
            text = "Default";
        else
            text = WithoutCl(c.Name);
        addItem(QString::fromStdString(text), static_cast<int>(c.Color));
    }
    blockSignals(blocked);
}

void TColorComboBox::Rebuild() {
    // The value is kept across the rebuild and selected again without signals. If the new list
    // lacks it, nothing is selected, but FColorValue is unchanged.
    const TColor value = FColorValue;
    PopulateList();
    const bool blocked = blockSignals(true);
    setCurrentIndex(findData(static_cast<int>(value)));
    blockSignals(blocked);
}

TColor TColorComboBox::ColorValue() const {
    // Only an editable box with no item selected reads its typed text. An item name is taken
    // first, then a number through StrToInt (e.g. "255"), else the last value.
    if (Style() == csDropDownList || currentIndex() >= 0)
        return FColorValue;
    const QString typed = currentText();
    const int i = findText(typed, Qt::MatchExactly);
    if (i >= 0)
        return ItemColor(i);
    try {
        return StrToInt(typed.toStdString());
    } catch (const std::exception&) {
    }
    return FColorValue;
}

void TColorComboBox::SetColorValue(TColor value) {
    // Returns early only when an item is selected and the value is unchanged. Setting the same
    // value while typed text is showing still updates the box.
    if (currentIndex() >= 0 && value == FColorValue)
        return;
    FColorValue = value;
    const int i = findData(static_cast<int>(value));
    const bool blocked = blockSignals(true);
    if (i >= 0) {
        if (currentIndex() != i)
            setCurrentIndex(i);
    } else if (Style() == csDropDownList) {
        setCurrentIndex(-1);
    } else {
        // An editable box shows a colour that is not listed as text, e.g. 0x00123456 as
        // "$00123456".
        setCurrentIndex(-1);
        setEditText(QString::fromStdString(WithoutCl(ColorToString(value))));
    }
    blockSignals(blocked);
    // Signals were blocked, so editTextChanged did not also fire; Changed fires here once.
    Changed();
}

void TColorComboBox::SetColorNames(const std::vector<std::string>& value) {
    FColorNames = value;
    Rebuild();
}

void TColorComboBox::SetDisplayNames(bool value) {
    FDisplayNames = value;
    update();
}

void TColorComboBox::SetOptions(TColorComboOptions value) {
    if (value != FOptions) {
        FOptions = value;
        Rebuild();
    }
}

void TColorComboBox::DrawItem(TCanvas& canvas, int index, const TRect& rect, bool selected) {
    canvas.Brush.SetStyle(bsSolid);
    canvas.Brush.SetColor(selected ? clHighlight : clWindow);
    canvas.Font.SetColor(selected ? clHighlightText : clWindowText);
    canvas.FillRect(rect);
    if (index < 0 || index >= count())
        return;
    const TColor color = ItemColor(index);
    // clNone is painted white and clDefault in the window colour; ColorToRGB turns both into plain
    // RGB.
    const TColor rgb = ColorToRGB(color == clNone ? clWhite : color == clDefault ? clWindow : color);
    const TRect swatch =
        Rect(rect.Left + 2, rect.Top + 2, FDisplayNames ? rect.Left + 24 : rect.Right - 3, rect.Bottom - 2);
    TColor frame;
    // Light colours, with any channel above 192, get a black frame. Darker ones get a white frame
    // when selected, and otherwise a frame in their own colour: clYellow (255,255,0) gets black,
    // while an unselected clNavy (0,0,128) gets navy.
    if (GetRValue(rgb) > 192 || GetGValue(rgb) > 192 || GetBValue(rgb) > 192)
        frame = clBlack;
    else if (selected)
        frame = clWhite;
    else
        frame = rgb;
    canvas.Brush.SetColor(frame);
    canvas.FrameRect(swatch);
    canvas.Brush.SetColor(rgb);
    // The fill is inset by one pixel so the frame stays visible.
    canvas.FillRect(Rect(swatch.Left + 1, swatch.Top + 1, swatch.Right - 1, swatch.Bottom - 1));
    canvas.Brush.SetColor(selected ? clHighlight : clWindow);
    if (FDisplayNames)
        DrawItemText(canvas, itemText(index).toStdString(),
                     Rect(rect.Left + 28, rect.Top, rect.Right, rect.Bottom));
}

} // namespace kx
