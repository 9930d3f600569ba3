// Owner-drawn combo boxes: TFontComboBox lists font families (the screen's, the printer's or both),
// each with a mark telling outline and device fonts apart and, where possible, in its own face;
// TColorComboBox lists the sixteen basic colours with swatches.
#pragma once

#include "components/controls/VclUtils.h"
#include "platform/graphics/Bitmap.h"

#include <QComboBox>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {

enum TOwnerDrawComboStyle { csDropDown, csSimple, csDropDownList };

// A font's height on the screen plus 1.
int FontItemHeight(const QFont& font);

class TOwnerDrawComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TOwnerDrawComboBox(QWidget* parent = nullptr);

    TOwnerDrawComboStyle Style() const { return FStyle; }
    void SetStyle(TOwnerDrawComboStyle value);
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int value) { setCurrentIndex(value); }
    std::string Text() const { return currentText().toStdString(); }
    // The height of a list item: MinItemHeight, reset when the font changes.
    int ItemHeight() const { return FItemHeight; }

    virtual int MinItemHeight() const;
    virtual void PopulateList() {}
    // Draws item `index` into rect (the list's items and the closed box's face).
    virtual void DrawItem(TCanvas& canvas, int index, const TRect& rect, bool selected) = 0;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void ResetItemHeight();

private:
    TOwnerDrawComboStyle FStyle = csDropDownList;
    int FItemHeight = 16;
};

enum TFontDevice { fdScreen, fdPrinter, fdBoth };
using TFontListOptions = unsigned;
constexpr TFontListOptions foAnsiOnly = 0x1;
constexpr TFontListOptions foTrueTypeOnly = 0x2;
constexpr TFontListOptions foFixedPitchOnly = 0x4;
constexpr TFontListOptions foNoOEMFonts = 0x8;
constexpr TFontListOptions foOEMFontsOnly = 0x10;
constexpr TFontListOptions foScalableOnly = 0x20;
constexpr TFontListOptions foNoSymbolFonts = 0x40;

// Font type bits of a list item, and the mark of fonts that may be drawn in their own face.
constexpr int RASTER_FONTTYPE = 1;
constexpr int DEVICE_FONTTYPE = 2;
constexpr int TRUETYPE_FONTTYPE = 4;
constexpr int FONT_OWN_FACE = 256;

// A glyph from a module's bitmap resources (the program's own by default); a missing resource
// raises EResNotFound naming it.
std::unique_ptr<TBitmap> LoadModuleGlyph(const std::string& name, const std::string& module = ProgramModule);

class TFontComboBox : public TOwnerDrawComboBox {
    Q_OBJECT
public:
    explicit TFontComboBox(QWidget* parent = nullptr);

    TFontDevice Device() const { return FDevice; }
    void SetDevice(TFontDevice value);
    // The chosen family (the box's text); writing selects the family named so, without regard to
    // case, and takes the list's spelling.
    std::string FontName() const { return Text(); }
    void SetFontName(const std::string& value);
    TFontListOptions Options() const { return FOptions; }
    void SetOptions(TFontListOptions value);
    bool TrueTypeOnly() const { return (FOptions & foTrueTypeOnly) != 0; }
    void SetTrueTypeOnly(bool value);
    bool UseFonts() const { return FUseFonts; }
    void SetUseFonts(bool value);
    // The font type bits (and FONT_OWN_FACE) of an item.
    int ItemFlags(int index) const;

    int MinItemHeight() const override;
    void PopulateList() override;
    // Reads the font list again, keeping the chosen name.
    void Reset();
    void DrawItem(TCanvas& canvas, int index, const TRect& rect, bool selected) override;

    std::function<void(QObject*)> OnChange;

protected:
    // Whether a printer can be used; without one the printer lists no fonts.
    virtual bool PrinterAvailable() const;
    void Changed();

private:
    TFontDevice FDevice = fdScreen;
    TFontListOptions FOptions = 0;
    bool FUseFonts = false;
    bool FUpdating = false;
};

using TColorComboOptions = unsigned;
constexpr TColorComboOptions coIncludeDefault = 0x1;
constexpr TColorComboOptions coIncludeNone = 0x2;

class TColorComboBox : public TOwnerDrawComboBox {
    Q_OBJECT
public:
    explicit TColorComboBox(QWidget* parent = nullptr);

    TColor ColorValue() const;
    void SetColorValue(TColor value);
    // One optional display name per colour of the table, in table order.
    const std::vector<std::string>& ColorNames() const { return FColorNames; }
    void SetColorNames(const std::vector<std::string>& value);
    bool DisplayNames() const { return FDisplayNames; }
    void SetDisplayNames(bool value);
    TColorComboOptions Options() const { return FOptions; }
    void SetOptions(TColorComboOptions value);
    TColor ItemColor(int index) const;

    void PopulateList() override;
    void DrawItem(TCanvas& canvas, int index, const TRect& rect, bool selected) override;

    std::function<void(QObject*)> OnChange;

private:
    void Changed();
    void Rebuild();

    TColor FColorValue = clBlack;
    std::vector<std::string> FColorNames;
    bool FDisplayNames = true;
    TColorComboOptions FOptions = 0;
};

} // namespace kx
