/*
 * Builds a flat or 3-D speed button widget whose glyph and caption are drawn by a helper glyph
 * object into an off-screen bitmap. The glyph object cuts a strip bitmap into per-state images, or
 * derives greyed and embossed images from an image list entry, and stores them in size-keyed glyph
 * lists held by one file-level cache. The cache is created on the first glyph build and dropped
 * when the last glyph object dies with the cache empty. The button turns mouse, shortcut, timer
 * and action events into states, group-exclusive down latching and Click calls, then repaints
 * through PaintFace.
 */
#include "components/controls/KxSpeedButton.h"

#include "platform/graphics/GdiConstants.h"

#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>

#include <chrono>
#include <thread>

namespace kx {

namespace {

// Single cache shared by every glyph object in the process; created lazily by CreateButtonGlyph or
// CreateImageGlyph, so it may be null.
std::unique_ptr<TGlyphCache> TheCache;
// Live TKxButtonGlyph count, kept by the constructor and destructor so the last one can free the
// cache once it holds no lists.
int GlyphObjects = 0;

// Draws the two 3-D edges of a rectangle (top-left, then bottom-right) and shrinks it by one.
void Frame3D(TCanvas& c, TRect& r, TColor topLeft, TColor bottomRight) {
    // The pen is drawn one pixel wide, and the final shrink by one on each side lets a second call
    // nest a frame just inside the first.
    c.Pen.SetWidth(1);
    c.Pen.SetColor(topLeft);
    c.MoveTo(r.Left, r.Bottom - 1);
    c.LineTo(r.Left, r.Top);
    c.LineTo(r.Right, r.Top);
    c.Pen.SetColor(bottomRight);
    c.MoveTo(r.Right - 1, r.Top);
    c.LineTo(r.Right - 1, r.Bottom - 1);
    c.LineTo(r.Left - 1, r.Bottom - 1);
    r = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
}

// Turns a colour constant into a Qt pixel value so images can be filled and compared pixel by
// pixel.
QRgb Rgb(TColor c) {
    return ToQColor(c).rgb();
}

// The embossed look of a disabled glyph: the pixels of `outline` drawn in the highlight colour one
// pixel down and right, then in the shadow colour, on the button face.
QImage DisabledImage(const QImage& source, TColor outline) {
    QImage out(source.size(), QImage::Format_RGB32);
    out.fill(Rgb(clBtnFace));
    // Alpha is masked off on both sides of the comparison, so only the RGB of a pixel decides
    // whether it belongs to the outline.
    const QRgb key = Rgb(outline) & 0xFFFFFF;
    const QRgb hi = Rgb(clBtnHighlight), sh = Rgb(clBtnShadow);
    // The highlight pass runs first and the shadow pass second, so where both land on one pixel
    // the shadow wins, which gives the engraved look.
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                if ((source.pixel(x, y) & 0xFFFFFF) != key)
                    continue;
                if (pass == 0) {
                    // The offset copy is clipped at the right and bottom edges; pixels in the last
                    // row or column get no highlight.
                    if (x + 1 < out.width() && y + 1 < out.height())
                        out.setPixel(x + 1, y + 1, hi);
                } else {
                    out.setPixel(x, y, sh);
                }
            }
    return out;
}

// An image list's image (transparent where masked) on the button face.
QImage OnButtonFace(const QImage& image) {
    // Transparent parts of the image end up as button face, which AddMasked can later turn
    // transparent again by keying on that colour.
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(Rgb(clBtnFace));
    QPainter painter(&out);
    painter.drawImage(0, 0, image);
    return out;
}

// The disabled look of an image list's image: each opaque pixel in the highlight colour one pixel
// down and right, then in the shadow colour; transparent elsewhere.
QImage DisabledListImage(const QImage& image) {
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QImage out(source.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    const QRgb hi = Rgb(clBtnHighlight), sh = Rgb(clBtnShadow);
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                // Any pixel with non-zero alpha counts as opaque here, so partly transparent edges
                // are embossed too.
                if (qAlpha(source.pixel(x, y)) == 0)
                    continue;
                if (pass == 1)
                    out.setPixel(x, y, sh);
                else if (x + 1 < out.width() && y + 1 < out.height())
                    out.setPixel(x + 1, y + 1, hi);
            }
    return out;
}

// Set where the image is transparent, as the glyph lists take masks.
QImage TransparencyMask(const QImage& image) {
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QImage mask(source.size(), QImage::Format_Mono);
    // Starts all-clear, so only fully transparent pixels (alpha 0) are set in the mask.
    mask.fill(0);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            if (qAlpha(source.pixel(x, y)) == 0)
                mask.setPixel(x, y, 1);
    return mask;
}

} // namespace

// ---- TGlyphList, TGlyphCache --------------------------------------------------------------------

TGlyphList::TGlyphList(int width, int height) : FWidth(width), FHeight(height) {}

// Reuses the first freed slot before growing, so indexes handed out stay small and a Delete
// followed by an Add returns the same index.
int TGlyphList::AllocateIndex() {
    for (size_t i = 0; i < FUsed.size(); ++i)
        if (!FUsed[i])
            return static_cast<int>(i);
    FImages.emplace_back();
    FUsed.push_back(false);
    return static_cast<int>(FUsed.size()) - 1;
}

int TGlyphList::Add(const QImage& image, const QImage& mask) {
    // The image is scaled to the list's cell size, so a source of another size is stretched rather
    // than cropped.
    QImage argb = image.convertToFormat(QImage::Format_ARGB32).scaled(FWidth, FHeight);
    const QImage m = mask.convertToFormat(QImage::Format_Mono);
    // Loops stop at the smaller of the two sizes, so a mask smaller than the cell leaves the rest
    // of the image opaque.
    for (int y = 0; y < argb.height() && y < m.height(); ++y)
        for (int x = 0; x < argb.width() && x < m.width(); ++x)
            if (m.pixelIndex(x, y) != 0)
                argb.setPixel(x, y, 0);
    // Writing the image and marking the slot used only after allocation keeps FCount equal to the
    // number of used slots.
    const int index = AllocateIndex();
    FImages[index] = argb;
    FUsed[index] = true;
    ++FCount;
    return index;
}

// Unlike Add, a source of the wrong size is cropped from its top-left corner, not scaled.
int TGlyphList::AddMasked(const QImage& image, TColor maskColor) {
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    if (argb.width() != FWidth || argb.height() != FHeight)
        argb = argb.copy(0, 0, FWidth, FHeight);
    // Pixels matching the key in RGB are cleared to fully transparent; for example a clBtnFace
    // background keyed here becomes see-through.
    const QRgb key = Rgb(maskColor) & 0xFFFFFF;
    for (int y = 0; y < argb.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if ((row[x] & 0xFFFFFF) == key)
                row[x] = 0;
    }
    const int index = AllocateIndex();
    FImages[index] = argb;
    FUsed[index] = true;
    ++FCount;
    return index;
}

void TGlyphList::Delete(int index) {
    // Out-of-range or already-freed indexes are ignored, so a double Delete does not drive FCount
    // below the real count.
    if (index >= 0 && index < static_cast<int>(FUsed.size()) && FUsed[index]) {
        FUsed[index] = false;
        --FCount;
    }
}

// Searches newest first and shares any list of the same cell size, so many buttons with 16×16
// glyphs use one list; a new list is added only for an unseen size.
TGlyphList* TGlyphCache::GetList(int width, int height) {
    for (auto it = FLists.rbegin(); it != FLists.rend(); ++it)
        if ((*it)->Width() == width && (*it)->Height() == height)
            return it->get();
    FLists.push_back(std::make_unique<TGlyphList>(width, height));
    return FLists.back().get();
}

void TGlyphCache::ReturnList(TGlyphList* list) {
    // A list is removed only when no glyph still holds an image in it; lists still in use by other
    // glyphs stay cached.
    if (list == nullptr || list->Count() != 0)
        return;
    for (auto it = FLists.begin(); it != FLists.end(); ++it)
        if (it->get() == list) {
            FLists.erase(it);
            return;
        }
}

TGlyphCache* GlyphCache() {
    return TheCache.get();
}

// ---- TKxButtonGlyph -----------------------------------------------------------------------------

TKxButtonGlyph::TKxButtonGlyph() {
    // Paired with the decrement in the destructor; the count decides when the shared cache can be
    // freed.
    ++GlyphObjects;
}

TKxButtonGlyph::~TKxButtonGlyph() {
    // Invalidate runs first so this glyph's images are deleted and its list returned before the
    // emptiness check.
    Invalidate();
    if (--GlyphObjects == 0 && TheCache && TheCache->Empty())
        TheCache.reset();
}

// A null bitmap clears the glyph to zero size, which later makes CreateButtonGlyph return -1 and
// draw nothing.
void TKxButtonGlyph::SetGlyph(const TBitmap* value) {
    if (value != nullptr)
        FOriginal.Assign(*value);
    else
        FOriginal.SetSize(0, 0);
    GlyphChanged();
}

// Guesses the number of states from the strip shape: a 64×16 bitmap gives 64/16 = 4 glyphs; a
// 112×16 one gives 7, which is over 5 and falls back to 1; a width that is not a multiple of the
// height keeps the previous count.
void TKxButtonGlyph::GlyphChanged() {
    Invalidate();
    if (FOriginal.Height() > 0) {
        FTransparentColor = FOriginal.TransparentColor() & ~0x02000000;
        if (FOriginal.Width() % FOriginal.Height() == 0) {
            int n = FOriginal.Width() / FOriginal.Height();
            FNumGlyphs = n > 5 ? 1 : std::max(n, 1);
        }
    }
    // The owning button sets OnChange to repaint, so a new glyph shows at once.
    if (OnChange)
        OnChange();
}

void TKxButtonGlyph::SetNumGlyphs(TKxNumGlyphs value) {
    // Zero or negative counts are ignored; a real change drops cached images because the column
    // width changes.
    if (value > 0 && value != FNumGlyphs) {
        Invalidate();
        FNumGlyphs = value;
    }
}

// Clears both the image-list source and every cached state index, deletes those images from the
// shared list and hands the list back so an empty list is removed from the cache.
void TKxButtonGlyph::Invalidate() {
    FImagesFrom = nullptr;
    FImageIndex = -1;
    if (FGlyphList == nullptr) {
        // With no list there are no images to delete; the indexes are still reset so no stale slot
        // is reused.
        FIndexs.fill(-1);
        return;
    }
    for (int& index : FIndexs) {
        if (index != -1)
            FGlyphList->Delete(index);
        index = -1;
    }
    if (TheCache)
        TheCache->ReturnList(FGlyphList);
    FGlyphList = nullptr;
}

// The transparent colour and button face pass through unchanged so the greyed image keeps its
// transparency and background.
TColor TKxButtonGlyph::MapColor(TColor color) const {
    const TColor rgb = ColorToRGB(color);
    if (rgb == ColorToRGB(FTransparentColor) || rgb == ColorToRGB(clBtnFace))
        return color;
    // The weights add up to 256, giving a luminance-style grey; pure red (255,0,0) becomes
    // 255*77/256 = 76.
    const int grey = (GetRValue(rgb) * 77 + GetGValue(rgb) * 150 + GetBValue(rgb) * 29) / 256;
    return RGB(grey, grey, grey);
}

// Returns the glyph list slot for the state, building it on first use; -1 means there is nothing
// to draw.
int TKxButtonGlyph::CreateButtonGlyph(TKxButtonState state) {
    if (FImagesFrom != nullptr)
        Invalidate(); // the cached images are an image list's
    // A strip with fewer than three columns has no pressed image, so down shares the up image and
    // its cache slot.
    if (state == rbsDown && FNumGlyphs < 3)
        state = rbsUp;
    if (FIndexs[state] != -1)
        return FIndexs[state];
    if (FOriginal.Width() == 0 || FOriginal.Height() == 0 || FOriginal.Empty())
        return -1;
    // Each state occupies one column of equal width; a 64×16 strip with 4 glyphs gives 16×16
    // cells, with column 1 starting at x = 16.
    const int w = FOriginal.Width() / FNumGlyphs, h = FOriginal.Height();
    if (w <= 0)
        return -1;
    // The list is chosen by cell size only on the first build after an Invalidate, so all states
    // of one glyph sit in the same list.
    if (FGlyphList == nullptr) {
        if (!TheCache)
            TheCache = std::make_unique<TGlyphCache>();
        FGlyphList = TheCache->GetList(w, h);
    }
    const QImage source = FOriginal.ToImage().convertToFormat(QImage::Format_RGB32);
    // The state's enum value is used as its column when the strip has that many columns; otherwise
    // column 0 (up) is reused.
    const int column = state < FNumGlyphs ? state : 0;
    auto columnImage = [&](int col) { return source.copy(col * w, 0, w, h); };
    int index;
    switch (state) {
    case rbsDisabled:
        // With a single column the disabled look is embossed from the black pixels of the up image
        // on button face, and the face is then keyed out.
        if (FNumGlyphs < 2)
            index = FGlyphList->AddMasked(DisabledImage(columnImage(0), clBlack), clBtnFace);
        else
            index = FGlyphList->AddMasked(columnImage(1), FTransparentColor);
        break;
    case rbsInactive:
        // Without a fifth column, the inactive image is the up image put through MapColor; the
        // strip's own column 4 is used only when present.
        if (FNumGlyphs < 5) {
            QImage img = columnImage(0);
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    img.setPixel(x, y, Rgb(MapColor(FromQRgb(img.pixel(x, y)))));
            index = FGlyphList->AddMasked(img, FTransparentColor);
        } else {
            index = FGlyphList->AddMasked(columnImage(4), FTransparentColor);
        }
        break;
    default:
        index = FGlyphList->AddMasked(columnImage(column), FTransparentColor);
        break;
    }
    // Cached per state, so later paints of the same state reuse the slot until Invalidate.
    FIndexs[state] = index;
    return index;
}

// Same caching as CreateButtonGlyph but for one image of an image list; cached slots belong to one
// (list, index) pair.
int TKxButtonGlyph::CreateImageGlyph(TKxButtonState state, const TGlyphList& images, int index) {
    // Switching to another list or index drops every cached state, so images from different
    // sources are never mixed.
    if (FImagesFrom != &images || FImageIndex != index) {
        // The cached images are the glyph's or another image's.
        Invalidate();
        FImagesFrom = &images;
        FImageIndex = index;
    }
    // Image lists give one picture, so down shares the up slot.
    if (state == rbsDown)
        state = rbsUp;
    if (FIndexs[state] != -1)
        return FIndexs[state];
    if (!images.HasImage(index) || images.Width() <= 0 || images.Height() <= 0)
        return -1;
    // The glyph's list uses the image list's cell size, not the strip size.
    if (FGlyphList == nullptr) {
        if (!TheCache)
            TheCache = std::make_unique<TGlyphCache>();
        FGlyphList = TheCache->GetList(images.Width(), images.Height());
    }
    const QImage& image = images.Image(index);
    int result;
    switch (state) {
    case rbsDisabled:
        // The embossed image is flattened on button face and the face is then keyed out, so the
        // result stays transparent outside the emboss.
        result = FGlyphList->AddMasked(OnButtonFace(DisabledListImage(image)), clBtnFace);
        break;
    case rbsInactive: {
        // The image is flattened on face first so transparent pixels become face, which MapColor
        // leaves alone and AddMasked then clears.
        QImage grey = OnButtonFace(image);
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x)
                grey.setPixel(x, y, Rgb(MapColor(FromQRgb(grey.pixel(x, y)))));
        result = FGlyphList->AddMasked(grey, clBtnFace);
        break;
    }
    default:
        // Up, down and latched states copy the image with its alpha turned into a mask, keeping
        // its transparency.
        result = FGlyphList->Add(image, TransparencyMask(image));
        break;
    }
    FIndexs[state] = result;
    return result;
}

void TKxButtonGlyph::DrawButtonImage(TCanvas& canvas, TPoint pos, TKxButtonState state,
                                     const TGlyphList& images, int index) {
    if (!images.HasImage(index))
        return;
    QImage image;
    // Only the inactive look goes through the cache; the disabled image is rebuilt on each paint
    // and the other states draw the list image directly.
    if (state == rbsInactive) {
        const int slot = CreateImageGlyph(state, images, index);
        if (slot < 0 || FGlyphList == nullptr)
            return;
        image = FGlyphList->Image(slot);
    } else if (state == rbsDisabled) {
        image = DisabledListImage(images.Image(index));
    } else {
        image = images.Image(index);
    }
    // The destination is the image's own size at pos, so no scaling happens on the canvas.
    canvas.DrawImage(Bounds(pos.X, pos.Y, image.width(), image.height()), image, image.rect(), SRCCOPY);
}

// Draws the strip glyph for the state at pos; if the strip is empty or too narrow nothing is
// drawn.
void TKxButtonGlyph::DrawButtonGlyph(TCanvas& canvas, TPoint pos, TKxButtonState state) {
    const int index = CreateButtonGlyph(state);
    if (index < 0 || FGlyphList == nullptr)
        return;
    const QImage& image = FGlyphList->Image(index);
    canvas.DrawImage(Bounds(pos.X, pos.Y, image.width(), image.height()), image, image.rect(), SRCCOPY);
}

// Caps the caption at 255 characters; with word wrap it is returned as-is, otherwise each line is
// shortened to width separately.
std::string TKxButtonGlyph::MinimizeCaption(TCanvas& canvas, const std::string& caption, int width) {
    std::string text = caption.substr(0, 255);
    if (WordWrap)
        return text;
    std::string out, line;
    auto flush = [&](bool last) {
        // Trailing spaces left by shortening are trimmed so the measured text is not wider than
        // what shows.
        std::string shortened = MinimizeText(line, canvas, width);
        while (!shortened.empty() && shortened.back() == ' ')
            shortened.pop_back();
        out += shortened;
        if (!last)
            out += '\n';
        line.clear();
    };
    for (char c : text) {
        // Carriage returns are dropped so CRLF and LF captions give the same lines.
        if (c == '\r')
            continue;
        if (c == '\n')
            flush(false);
        else
            line += c;
    }
    flush(true);
    return out;
}

// Works out glyphPos and textBounds inside client for the layout; margin and spacing of -1 mean
// that value is computed to centre the content.
void TKxButtonGlyph::CalcButtonLayout(TCanvas& canvas, const TRect& client, std::string& caption,
                                      TButtonLayout layout, int margin, int spacing, bool popupMark,
                                      TPoint& glyphPos, TRect& textBounds, unsigned flags,
                                      const TGlyphList* images, int imageIndex) {
    const int cw = client.Width(), ch = client.Height();
    TPoint gs{0, 0};
    // An image list entry takes priority; otherwise the glyph is one column of the strip, and with
    // neither the glyph size is zero.
    if (images != nullptr && images->Width() > 0 && images->HasImage(imageIndex))
        gs = {images->Width(), images->Height()};
    else if (FOriginal.Width() > 0 && FOriginal.Height() > 0 && FNumGlyphs > 0)
        gs = {FOriginal.Width() / FNumGlyphs, FOriginal.Height()};
    const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    TPoint room;
    if (horizontal) {
        // In horizontal layouts the text gets the width left after the glyph, fixed margin and
        // spacing, and 9 pixels when a popup mark is shown.
        room.X =
            cw - gs.X - (margin != -1 ? margin : 0) - (spacing != -1 ? spacing : 0) - (popupMark ? 9 : 0);
        room.Y = ch;
    } else {
        room.X = cw;
        room.Y = ch - gs.Y - (margin != -1 ? margin : 0) - (spacing != -1 ? spacing : 0);
    }
    // Negative room is clamped to zero so MinimizeCaption and text measuring never get a negative
    // width.
    room.X = std::max(room.X, 0);
    room.Y = std::max(room.Y, 0);
    caption = MinimizeCaption(canvas, caption, room.X);
    TRect measured{0, 0, 0, 0};
    if (!caption.empty()) {
        measured = Rect(0, 0, room.X, 0);
        // DT_CALCRECT only measures; measured grows to the height the caption needs within room.X.
        canvas.DrawText(QString::fromStdString(caption), measured,
                        DT_CALCRECT | DT_CENTER | DT_VCENTER | (WordWrap ? DT_WORDBREAK : 0u) | flags);
    }
    TPoint ts{std::min(measured.Width(), room.X), std::min(measured.Height(), room.Y)};
    // Room for the popup mark is added to the glyph when the mark goes beside it, otherwise to the
    // text, so centring includes the mark.
    if (popupMark) {
        if (gs.X != 0 && gs.Y != 0 && layout != blGlyphLeft)
            gs.X += 6;
        else
            ts.X += 9;
    }
    TPoint tp{0, 0};
    if (horizontal) {
        // The cross axis is always centred; only the main axis depends on margin and spacing.
        glyphPos.Y = ch / 2 - gs.Y / 2;
        tp.Y = ch / 2 - ts.Y / 2;
    } else {
        glyphPos.X = cw / 2 - gs.X / 2;
        tp.X = cw / 2 - ts.X / 2;
    }
    // With no text or no glyph there is no gap between them, so spacing is forced to 0.
    if (ts.X == 0 || gs.X == 0)
        spacing = 0;
    const int clientAxis = horizontal ? cw : ch;
    const int glyphAxis = horizontal ? gs.X : gs.Y;
    const int textAxis = horizontal ? ts.X : ts.Y;
    if (margin == -1) {
        if (spacing == -1) {
            const int total = glyphAxis + textAxis;
            // Both unset: the leftover space is split in three equal parts; cw = 100, glyph 16 and
            // text 40 give margin = spacing = (100 - 56) / 3 = 14, glyph at x = 14 and text at 14
            // + 16 + 14 = 44.
            margin = (clientAxis - total) / 3;
            spacing = margin;
        } else {
            const int total = glyphAxis + spacing + textAxis;
            // Only margin unset: the glyph, gap and text block is centred as a whole.
            margin = clientAxis / 2 - total / 2;
        }
    } else if (spacing == -1) {
        // Only spacing unset: the text is centred in the space after the margin and glyph.
        spacing = (clientAxis - (margin + glyphAxis)) / 2 - textAxis / 2;
    }
    switch (layout) {
    case blGlyphLeft:
        glyphPos.X = margin;
        tp.X = glyphPos.X + gs.X + spacing;
        break;
    case blGlyphRight:
        glyphPos.X = cw - margin - gs.X;
        tp.X = glyphPos.X - spacing - ts.X;
        break;
    case blGlyphTop:
        glyphPos.Y = margin;
        tp.Y = glyphPos.Y + gs.Y + spacing;
        break;
    case blGlyphBottom:
        glyphPos.Y = ch - margin - gs.Y;
        tp.Y = glyphPos.Y - spacing - ts.Y;
        break;
    }
    // Positions were worked out relative to client and are moved into canvas coordinates last.
    glyphPos.X += client.Left;
    glyphPos.Y += client.Top;
    textBounds = Bounds(tp.X + client.Left, tp.Y + client.Top, ts.X, ts.Y);
}

// Draws the caption in textBounds; the brush is made clear so the face behind the text shows, then
// set back to solid.
void TKxButtonGlyph::DrawButtonText(TCanvas& canvas, const std::string& caption, TRect textBounds,
                                    TKxButtonState state, unsigned flags) {
    const QString text = QString::fromStdString(caption.substr(0, 255));
    canvas.Brush.SetStyle(bsClear);
    const unsigned format = DT_VCENTER | (WordWrap ? DT_WORDBREAK : 0u) | flags;
    if (state == rbsDisabled) {
        const TColor saved = canvas.Font.Color();
        // The disabled look is a highlight copy one pixel down and right, then the shadow copy on
        // top, with the font colour restored after.
        TRect r = Rect(textBounds.Left + 1, textBounds.Top + 1, textBounds.Right + 1, textBounds.Bottom + 1);
        canvas.Font.SetColor(clBtnHighlight);
        canvas.DrawText(text, r, format);
        canvas.Font.SetColor(clBtnShadow);
        canvas.DrawText(text, textBounds, format);
        canvas.Font.SetColor(saved);
    } else {
        canvas.DrawText(text, textBounds, format);
    }
    canvas.Brush.SetStyle(bsSolid);
}

// Draws a small downward-pointing triangle of four rows, each row one pixel narrower on both sides
// than the one above.
void TKxButtonGlyph::DrawPopupMark(TCanvas& canvas, int x, int y, TKxButtonState state) {
    auto mark = [&](int px, int py, TColor color) {
        canvas.Pen.SetColor(color);
        canvas.Pen.SetWidth(1);
        for (int row = 0; row < 4; ++row) {
            canvas.MoveTo(px + row, py - 1 + row);
            canvas.LineTo(px + 7 - row, py - 1 + row);
        }
    };
    // The disabled mark uses the same highlight-then-shadow offset as disabled text.
    if (state == rbsDisabled) {
        mark(x + 1, y + 1, clBtnHighlight);
        mark(x, y, clBtnShadow);
    } else {
        mark(x, y, clBtnText);
    }
}

// Lays out and draws glyph, caption and optional popup mark, and returns the bounds the caption
// was drawn in.
TRect TKxButtonGlyph::DrawEx(TCanvas& canvas, const TRect& client, const std::string& caption,
                             TButtonLayout layout, int margin, int spacing, bool popupMark,
                             TKxButtonState state, unsigned flags, const TGlyphList* images, int imageIndex) {
    std::string text = caption;
    TPoint glyphPos;
    TRect textBounds;
    // An image list without the requested image is treated as absent, so the strip glyph is used
    // instead.
    const bool listImage = images != nullptr && images->Width() > 0 && images->HasImage(imageIndex);
    if (!listImage)
        images = nullptr;
    CalcButtonLayout(canvas, client, text, layout, margin, spacing, popupMark, glyphPos, textBounds, flags,
                     images, imageIndex);
    if (listImage)
        DrawButtonImage(canvas, glyphPos, state, *images, imageIndex);
    else
        DrawButtonGlyph(canvas, glyphPos, state);
    DrawButtonText(canvas, text, textBounds, state, flags);
    if (popupMark) {
        // The glyph size is worked out again here because CalcButtonLayout widened its own copy
        // for the mark.
        const int gw = listImage ? images->Width() : FNumGlyphs > 0 ? FOriginal.Width() / FNumGlyphs : 0;
        const int gh = listImage ? images->Height() : FOriginal.Height();
        // The mark sits just right of the glyph, vertically centred on it, unless the glyph is on
        // the left or there is no glyph.
        if (layout != blGlyphLeft && gw > 0 && gh > 0) {
            DrawPopupMark(canvas, glyphPos.X + gw + 1, glyphPos.Y + gh / 2, state);
        } else {
            const int y = (textBounds.Top + textBounds.Bottom) / 2;
            // Right + 3 - 9 puts the mark inside the 9 pixels CalcButtonLayout added to the text
            // width; with no caption it is centred in the client rect.
            if (!text.empty())
                DrawPopupMark(canvas, textBounds.Right + 3 - 9, y, state);
            else
                DrawPopupMark(canvas, (client.Left + client.Right - 7) / 2, y, state);
        }
    }
    return textBounds;
}

// ---- TKxSpeedButton -----------------------------------------------------------------------------

namespace {

// The library's button-pressed broadcast to the buttons of one parent.
std::vector<TKxSpeedButton*> Siblings(QWidget* button) {
    std::vector<TKxSpeedButton*> out;
    if (QWidget* parent = button->parentWidget())
        for (TKxSpeedButton* b : parent->findChildren<TKxSpeedButton*>(Qt::FindDirectChildrenOnly))
            out.push_back(b);
    return out;
}

// Turns the caption alignment into text-drawing flags; any other value falls back to centred.
unsigned AlignmentFlags(TAlignment a) {
    switch (a) {
    case taLeftJustify:
        return DT_LEFT;
    case taRightJustify:
        return DT_RIGHT;
    case taCenter:
        break;
    }
    return DT_CENTER;
}

} // namespace

// Default size is 25×25; the widget paints every pixel of its face, so opaque painting is
// declared.
TKxSpeedButton::TKxSpeedButton(QWidget* parent)
    : QWidget(parent), FGlyph(std::make_unique<TKxButtonGlyph>()) {
    resize(25, 25);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Glyph changes repaint the button; the destructor clears this callback.
    FGlyph->OnChange = [this] { GlyphChanged(); };
}

TKxSpeedButton::~TKxSpeedButton() {
    FGlyph->OnChange = nullptr;
}

void TKxSpeedButton::GlyphChanged() {
    update();
}

void TKxSpeedButton::SetAlignment(TAlignment value) {
    FGlyph->Alignment = value;
    update();
}

// A change is broadcast so every button in the group takes the same AllowAllUp value.
void TKxSpeedButton::SetAllowAllUp(bool value) {
    if (FAllowAllUp != value) {
        FAllowAllUp = value;
        UpdateExclusive();
    }
}

// Turning the timer off destroys it; mousePressEvent creates a new one on demand.
void TKxSpeedButton::SetAllowTimer(bool value) {
    FAllowTimer = value;
    if (!value)
        FRepeatTimer.reset();
}

void TKxSpeedButton::SetGroupIndex(int value) {
    if (FGroupIndex != value) {
        FGroupIndex = value;
        UpdateExclusive();
    }
}

// Only grouped buttons can stay down; a down button cannot be released by SetDown(false) unless
// AllowAllUp is set, which keeps one button of the group down.
void TKxSpeedButton::SetDown(bool value) {
    if (FGroupIndex == 0)
        value = false;
    if (value == FDown)
        return;
    if (FDown && !FAllowAllUp)
        return;
    FDown = value;
    if (value) {
        FState = rbsExclusive;
    } else {
        FState = rbsUp;
    }
    update();
    // Only going down needs the broadcast, since siblings release themselves only when the sender
    // is down.
    if (value)
        UpdateExclusive();
}

// Tells every direct-child speed button of the same parent, including this one, that this button
// changed.
void TKxSpeedButton::UpdateExclusive() {
    if (FGroupIndex == 0 || parentWidget() == nullptr)
        return;
    for (TKxSpeedButton* b : Siblings(this))
        b->ButtonPressed(this);
}

void TKxSpeedButton::ButtonPressed(TKxSpeedButton* sender) {
    // Each receiver also copies the sender's AllowAllUp, so a setting made on one button spreads
    // through its group even when nothing is down.
    if (sender == this || sender->FGroupIndex != FGroupIndex)
        return;
    if (sender->FDown && FDown) {
        FDown = false;
        FState = rbsUp;
        update();
    }
    FAllowAllUp = sender->FAllowAllUp;
}

void TKxSpeedButton::SetDropDownMenu(QMenu* value) {
    FDropDownMenu = value;
    update();
}

// Any shortcut held for the old caption is released before the new mnemonic is grabbed, so only
// the current accelerator triggers Click.
void TKxSpeedButton::SetCaption(const std::string& value) {
    FCaption = value;
    if (FShortcutId != 0) {
        releaseShortcut(FShortcutId);
        FShortcutId = 0;
    }
    const QKeySequence mnemonic = QKeySequence::mnemonic(QString::fromStdString(value));
    if (!mnemonic.isEmpty())
        FShortcutId = grabShortcut(mnemonic);
    update();
}

void TKxSpeedButton::SetFlat(bool value) {
    FFlat = value;
    update();
}

void TKxSpeedButton::SetGlyph(const TBitmap* value) {
    FGlyph->SetGlyph(value);
}

void TKxSpeedButton::SetGrayedInactive(bool value) {
    FGrayedInactive = value;
    update();
}

void TKxSpeedButton::SetLayout(TButtonLayout value) {
    FLayout = value;
    update();
}

void TKxSpeedButton::SetMargin(int value) {
    FMargin = value;
    update();
}

void TKxSpeedButton::SetMarkDropDown(bool value) {
    FMarkDropDown = value;
    update();
}

void TKxSpeedButton::SetNumGlyphs(TKxNumGlyphs value) {
    // Strips have at most five states, so larger counts are cut to 5 before reaching the glyph.
    FGlyph->SetNumGlyphs(std::min(value, 5));
    update();
}

void TKxSpeedButton::SetSpacing(int value) {
    FSpacing = value;
    update();
}

void TKxSpeedButton::SetStyle(TButtonStyle value) {
    FStyle = value;
    update();
}

// A transparent button no longer paints every pixel of itself, so opaque painting is turned off.
void TKxSpeedButton::SetTransparent(bool value) {
    FTransparent = value;
    setAttribute(Qt::WA_OpaquePaintEvent, !value);
    update();
}

void TKxSpeedButton::SetWordWrap(bool value) {
    FGlyph->WordWrap = value;
    update();
}

// Tells whether a point in widget coordinates counts as over the button when a drag ends or moves.
bool TKxSpeedButton::Inside(int x, int y) const {
    return x >= 0 && x < width() && y >= 0 && y <= height();
}

// The dialog result is set before OnClick runs; OnClick, when set, takes the place of triggering
// the action.
void TKxSpeedButton::Click() {
    if (auto* dialog = qobject_cast<QDialog*>(window()); dialog != nullptr && FModalResult != 0)
        dialog->done(FModalResult);
    if (OnClick)
        OnClick(this);
    else if (FAction != nullptr)
        FAction->trigger();
}

// Old connections are cut first so a replaced action no longer updates this button.
void TKxSpeedButton::SetAction(QAction* action) {
    if (action == FAction)
        return;
    QObject::disconnect(FActionLink);
    QObject::disconnect(FCheckedLink);
    FAction = action;
    if (action == nullptr)
        return;
    FActionLink = connect(action, &QAction::changed, this, [this] {
        if (FAction != nullptr)
            ActionChange(FAction, false);
    });
    FCheckedLink = connect(action, &QAction::toggled, this, [this] {
        if (FAction != nullptr)
            ActionChange(FAction, false);
    });
    ActionChange(action, false);
}

// With checkDefaults set, each property is taken from the action only while it still holds its
// default; with it clear every property is copied.
void TKxSpeedButton::ActionChange(QAction* sender, bool checkDefaults) {
    if (sender == nullptr)
        return;
    if (!checkDefaults || FCaption.empty())
        SetCaption(sender->text().toStdString());
    if (!checkDefaults || isEnabled())
        setEnabled(sender->isEnabled());
    if (!checkDefaults || toolTip().isEmpty())
        setToolTip(sender->toolTip());
    if ((!checkDefaults || !isHidden()) && parentWidget() != nullptr)
        setVisible(sender->isVisible());
    // A grouped button follows the action's checked state, and SetDown applies the group rules.
    if (FGroupIndex != 0 && !(checkDefaults && FDown))
        SetDown(sender->isChecked());
    // An icon becomes the glyph only when there is no glyph yet, so a glyph set directly is kept.
    if (Glyph().Empty() && !sender->icon().isNull()) {
        // The icon on a magenta ground, which becomes the glyph's transparent colour.
        const QList<QSize> sizes = sender->icon().availableSizes();
        const QSize size = sizes.isEmpty() ? QSize(16, 16) : sizes.first();
        QImage image(size, QImage::Format_RGB32);
        image.fill(Rgb(clFuchsia));
        QPainter painter(&image);
        sender->icon().paint(&painter, image.rect());
        painter.end();
        TBitmap glyph;
        glyph.AssignImage(image);
        glyph.SetTransparentColor(clFuchsia);
        SetGlyph(&glyph);
    }
}

// Simulates a full press: shows the pressed look briefly, then clicks; buttons with a drop-down
// menu, disabled buttons and active menu tracking are skipped.
void TKxSpeedButton::ButtonClick() {
    if (FMenuTracking || !isEnabled() || FDropDownMenu != nullptr)
        return;
    if (!FDown) {
        FState = rbsDown;
        repaint();
    }
    // The pause keeps the pressed face on screen after the synchronous repaint.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The guard puts the button back up when the function exits, also when Click throws; the
    // grouped path turns it off because SetDown sets the state itself.
    struct TRestore {
        TKxSpeedButton* B;
        bool Done = false;
        ~TRestore() {
            if (Done)
                return;
            B->FState = rbsUp;
            B->update();
        }
    } restore{this};
    if (FGroupIndex == 0) {
        Click();
        return;
    }
    restore.Done = true;
    FState = rbsUp;
    SetDown(!FDown);
    Click();
}

// Gives the menu corner in widget coordinates: below the button by default, or beside its top
// edge, mirrored for a right-to-left menu.
TPoint TKxSpeedButton::GetDropDownMenuPos() const {
    Qt::Alignment a = Qt::AlignLeft;
    if (FDropDownMenu != nullptr && FDropDownMenu->layoutDirection() == Qt::RightToLeft)
        a = Qt::AlignRight;
    if (FMenuPosition == dmpBottom) {
        const int x = a == Qt::AlignRight ? width() + 1 : -1;
        return {x, height()};
    }
    return a == Qt::AlignRight ? TPoint{-1, -1} : TPoint{width(), -1};
}

bool TKxSpeedButton::CheckBtnMenuDropDown() {
    if (FDropDownMenu == nullptr)
        return false;
    const TPoint p = GetDropDownMenuPos();
    // popup returns without waiting for the menu to close.
    FDropDownMenu->popup(mapToGlobal(QPoint(p.X, p.Y)));
    return true;
}

// Recomputes hover from the real pointer and fires enter or leave only when it changed; flat
// buttons repaint because their frame depends on hover.
void TKxSpeedButton::UpdateTracking() {
    const bool in = isEnabled() && underMouse();
    if (in == FMouseInControl)
        return;
    FMouseInControl = in;
    if (FFlat)
        update();
    if (in)
        MouseEnter();
    else
        MouseLeave();
}

void TKxSpeedButton::MouseEnter() {
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TKxSpeedButton::MouseLeave() {
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TKxSpeedButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (isEnabled() && !FMouseInControl) {
        FMouseInControl = true;
        if (FFlat)
            update();
        MouseEnter();
    }
}

void TKxSpeedButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // While a drag is in progress the hover state is kept, so leaving the button mid-press does
    // not reset it.
    if (FMouseInControl && !FDragging) {
        FMouseInControl = false;
        if (FFlat)
            update();
        MouseLeave();
    }
}

void TKxSpeedButton::mousePressEvent(QMouseEvent* event) {
    if (FMenuTracking)
        return;
    QWidget::mousePressEvent(event);
    // A press also counts as hover, covering presses that came without an enter event.
    if (isEnabled() && !FMouseInControl) {
        FMouseInControl = true;
        update();
    }
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    if (!FDown) {
        FState = rbsDown;
        update();
    }
    FDragging = true;
    FCaptured = true;
    // With a drop-down menu the menu opens and the press ends at once; FMenuTracking stops
    // DoMouseUp from calling Click.
    if (FDropDownMenu != nullptr) {
        FMenuTracking = true;
        if (CheckBtnMenuDropDown()) {
            const QPoint p = event->position().toPoint();
            DoMouseUp(p.x(), p.y());
        }
        FMenuTracking = false;
        FCaptured = false;
        return;
    }
    // Auto-repeat: the first tick comes after FInitPause milliseconds, and TimerExpired switches
    // the interval to FRepeatInterval.
    if (FAllowTimer) {
        if (!FRepeatTimer) {
            FRepeatTimer = std::make_unique<TKxTimer>(nullptr);
            FRepeatTimer->SetThreaded(false);
            FRepeatTimer->SetOnTimer([this](TComponent*) { TimerExpired(); });
        }
        // Disabling before setting the interval restarts the count from this press.
        FRepeatTimer->SetEnabled(false);
        FRepeatTimer->SetInterval(static_cast<uint32_t>(std::max(FInitPause, 0)));
        FRepeatTimer->SetEnabled(true);
    }
}

void TKxSpeedButton::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    if (!FDragging)
        return;
    const QPoint p = event->position().toPoint();
    // A latched button keeps its latched look during a drag; others show down only while the
    // pointer is inside.
    TKxButtonState now;
    if (Inside(p.x(), p.y()))
        now = FDown ? rbsExclusive : rbsDown;
    else
        now = FDown ? rbsExclusive : rbsUp;
    if (now != FState) {
        FState = now;
        update();
    }
}

// Ends a drag: an ungrouped button pops up, a grouped one toggles when released inside, and a
// release outside restores the latched look; Click runs only for a release inside.
void TKxSpeedButton::DoMouseUp(int x, int y) {
    if (!FDragging)
        return;
    FDragging = false;
    const bool inside = Inside(x, y);
    if (FGroupIndex == 0) {
        FState = rbsUp;
        // Hover is cleared here and then rebuilt by UpdateTracking from the real pointer position.
        FMouseInControl = false;
        update();
    } else if (inside) {
        SetDown(!FDown);
        if (FDown)
            update();
    } else {
        if (FDown)
            FState = rbsExclusive;
        update();
    }
    if (inside && !FMenuTracking)
        Click();
    UpdateTracking();
}

void TKxSpeedButton::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        const QPoint p = event->position().toPoint();
        DoMouseUp(p.x(), p.y());
        FCaptured = false;
    }
    // Any release stops auto-repeat.
    if (FRepeatTimer)
        FRepeatTimer->SetEnabled(false);
}

void TKxSpeedButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (FMenuTracking)
        return;
    // A double click is handled as a second press; OnDblClick fires only when that left the button
    // down.
    mousePressEvent(event);
    if (FDown && OnDblClick)
        OnDblClick(this);
}

// Each tick sets the repeat interval, then clicks only while the button shows down and the mouse
// is captured, so moving outside pauses repeats.
void TKxSpeedButton::TimerExpired() {
    if (FRepeatTimer)
        FRepeatTimer->SetInterval(static_cast<uint32_t>(std::max(FRepeatInterval, 1)));
    if (FState != rbsDown || !FCaptured)
        return;
    try {
        Click();
    } catch (...) {
        // The timer is stopped before the error goes on, so a failing Click does not repeat.
        if (FRepeatTimer)
            FRepeatTimer->SetEnabled(false);
        throw;
    }
}

void TKxSpeedButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // The glyph image for the new look is built ahead of the paint.
        const TKxButtonState look = !isEnabled() ? rbsDisabled : FFlat ? rbsInactive : rbsUp;
        FGlyph->CreateButtonGlyph(look);
        UpdateTracking();
        update();
    } else if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        if (event->type() == QEvent::PaletteChange)
            FGlyph->Invalidate();
        update();
    }
}

bool TKxSpeedButton::event(QEvent* event) {
    if (event->type() == QEvent::Shortcut) {
        // Only the shortcut grabbed in SetCaption clicks, and only while enabled; other shortcuts
        // go to the base handler.
        if (static_cast<QShortcutEvent*>(event)->shortcutId() == FShortcutId && isEnabled()) {
            Click();
            return true;
        }
    }
    return QWidget::event(event);
}

void TKxSpeedButton::PaintGlyph(TCanvas& canvas, const TRect& rect, TKxButtonState state, bool drawMark) {
    // An extra flag bit is added for right-to-left layout along with the alignment flags.
    FGlyph->Draw(canvas, rect, FCaption, FLayout, FMargin, FSpacing, drawMark, state,
                 AlignmentFlags(FGlyph->Alignment) | (layoutDirection() == Qt::RightToLeft ? 0x20000u : 0u));
}

void TKxSpeedButton::PaintFace(TBitmap& bitmap) {
    // Paint is where the enabled flag is folded into FState, and a drag is cancelled when the
    // button is disabled.
    if (!isEnabled()) {
        FState = rbsDisabled;
        FDragging = false;
    } else if (FState == rbsDisabled) {
        FState = FDown && FGroupIndex != 0 ? rbsExclusive : rbsUp;
    }
    // A flat button away from the pointer paints as inactive whatever its real state.
    const TKxButtonState paintState = FFlat && !FMouseInControl ? rbsInactive : FState;
    const int W = width(), H = height();
    bitmap.SetSize(W, H);
    TCanvas& c = bitmap.Canvas();
    c.Font.SetName(font().family().toStdString());
    // A pixel-sized font is passed as a negative height, a point-sized one is rounded to whole
    // points.
    if (font().pixelSize() > 0)
        c.Font.SetHeight(-font().pixelSize());
    else
        c.Font.SetSize(static_cast<int>(font().pointSizeF() + 0.5));
    c.Font.SetColor(clBtnText);
    c.Brush.SetStyle(bsSolid);
    c.Brush.SetColor(clBtnFace);
    c.FillRect(Rect(0, 0, W, H));
    // For transparency the parent's rendering under the button is grabbed and drawn as the
    // background.
    if (FTransparent && parentWidget() != nullptr) {
        const QImage behind = parentWidget()->grab(geometry()).toImage();
        c.DrawImage(Rect(0, 0, W, H), behind, behind.rect(), SRCCOPY);
    }
    TRect r = Rect(0, 0, W, H);
    const bool newStyle = FStyle == bsNew || FStyle == bsAutoDetect;
    const bool down = FState == rbsDown || FState == rbsExclusive;
    // An inactive flat button that is not latched gets no frame, only a 2-pixel inset so content
    // stays where a framed button puts it.
    if (!(paintState == rbsInactive && FState != rbsExclusive)) {
        if (newStyle) {
            if (!down) {
                if (!FFlat) {
                    Frame3D(c, r, clBtnHighlight, clWindowFrame);
                    Frame3D(c, r, clBtnFace, clBtnShadow);
                } else {
                    Frame3D(c, r, clBtnHighlight, clBtnShadow);
                }
            } else if (!FFlat) {
                Frame3D(c, r, clWindowFrame, clBtnHighlight);
                Frame3D(c, r, clBtnShadow, clBtnFace);
            } else {
                Frame3D(c, r, clWindowFrame, clBtnHighlight);
            }
        } else {
            if (!down) {
                if (!FFlat) {
                    Frame3D(c, r, clWindowFrame, clWindowFrame);
                    Frame3D(c, r, clBtnHighlight, clBtnShadow);
                } else {
                    Frame3D(c, r, clBtnHighlight, clWindowFrame);
                }
            } else if (!FFlat) {
                Frame3D(c, r, clWindowFrame, clWindowFrame);
                c.Pen.SetColor(clBtnShadow);
                c.MoveTo(r.Left, r.Bottom - 1);
                c.LineTo(r.Left, r.Top);
                c.LineTo(r.Right, r.Top);
            } else {
                Frame3D(c, r, clWindowFrame, clBtnHighlight);
            }
        }
        // One more pixel inside the frame keeps the content clear of it.
        r = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    } else {
        r = Rect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2);
    }
    // The checkered fill marks a latched button unless it is transparent or a flat button under
    // the pointer.
    if (FState == rbsExclusive && !FTransparent && (!FFlat || paintState == rbsInactive)) {
        // The latched look: a fine check of button face and highlight.
        TBitmap pattern;
        pattern.SetSize(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                pattern.Canvas().SetPixel(
                    x, y, (x + y) % 2 == 0 ? ColorToRGB(clBtnFace) : ColorToRGB(clBtnHighlight));
        c.Brush.SetBitmap(&pattern);
        c.FillRect(r);
        c.Brush.SetBitmap(nullptr);
        c.Brush.SetColor(clBtnFace);
    }
    // Pressed content is shifted one pixel down and right to look pushed in.
    if (down)
        r = Rect(r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1);
    // The glyph uses the hover-dependent look only when GrayedInactive is set and the button is
    // enabled.
    const TKxButtonState glyphState = (FState == rbsDisabled || !FGrayedInactive) ? FState : paintState;
    PaintGlyph(c, r, glyphState, FMarkDropDown && FDropDownMenu != nullptr);
    c.Release();
}

void TKxSpeedButton::paintEvent(QPaintEvent*) {
    // The face is drawn into a reused bitmap and then copied to the widget in one step.
    PaintFace(FDrawImage);
    TCanvas canvas(this);
    canvas.Draw(0, 0, FDrawImage);
}

// ---- TButtonImage -------------------------------------------------------------------------------

TButtonImage::TButtonImage() : FGlyph(std::make_unique<TKxButtonGlyph>()) {}

TButtonImage::~TButtonImage() = default;

// Draws a framed raised button face of ButtonSize at x,y with the glyph and caption, then restores
// the canvas font and brush colour.
void TButtonImage::DrawEx(TCanvas& canvas, int x, int y, int margin, int spacing, TButtonLayout layout,
                          const TFont* font, const TGlyphList* images, int imageIndex, unsigned flags) {
    const TFont savedFont = canvas.Font;
    const TColor savedBrush = canvas.Brush.Color();
    TRect r = Bounds(x, y, ButtonSize.cx, ButtonSize.cy);
    canvas.Brush.SetColor(clBtnFace);
    canvas.Brush.SetStyle(bsSolid);
    canvas.FillRect(r);
    Frame3D(canvas, r, clBtnShadow, clWindowFrame);
    Frame3D(canvas, r, clBtnHighlight, clBtnShadow);
    if (font != nullptr)
        canvas.Font = *font;
    FGlyph->DrawEx(canvas, r, Caption, layout, margin, spacing, false, rbsUp, flags, images, imageIndex);
    canvas.Font = savedFont;
    canvas.Brush.SetColor(savedBrush);
}

} // namespace kx
