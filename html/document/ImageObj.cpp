/*
 * Handles inline images and other floating objects: it reads IMG attributes and style properties,
 * fetches pictures through the document root's cache, sizes and draws them, and finds them again
 * by document position or by point. Sizing and drawing run in that order: DrawLogic sets ObjWidth,
 * ObjHeight, ImageWidth and ImageHeight, which Draw and the list queries read. Draw then records
 * DrawXX and DrawYY, which PtInImage tests, so hit testing follows the last paint. TImageRoot
 * keeps a list of missing images and a list of animated GIFs, both holding raw pointers. An image
 * must leave both lists before it or its pictures are freed, which the destructor and ReplaceImage
 * do.
 */
#include "html/document/ImageObj.h"

#include "html/document/FontObj.h"
#include "html/document/FormControls.h"
#include "html/document/RaisedRect.h"
#include "html/document/SectionList.h"
#include "html/images/AnimatedGif.h"
#include "html/images/ImageLoad.h"
#include "html/styles/HtmlDrawing.h"
#include "html/styles/StyleValues.h"
#include "platform/core/Stream.h"
#include "platform/core/TextCodec.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kx {

namespace {

// The size of the icon a placeholder shows, and its offset in the box.
constexpr int PlaceholderSize = 24;
constexpr int PlaceholderOffset = 4;

// Proportional sizes multiply before they divide.
int Proportional(int value, int num, int den) {
    // The product is taken in 64 bits before dividing, so large pictures cannot overflow. A
    // denominator of 0 or less returns value unchanged. Example: a 50 px width for a 200×300
    // picture gives Proportional(50, 300, 200) = 75.
    return den > 0 ? static_cast<int>(std::int64_t(value) * num / den) : value;
}

bool IsPlaceholder(const TGraphic* picture) {
    // Placeholders are recognised by address, because the default and error bitmaps are single
    // shared objects.
    return picture == &DefBitMap() || picture == &ErrorBitMap();
}

void SetSmallFont(TCanvas& canvas) {
    canvas.Font.SetName("Arial");
    canvas.Font.SetSize(8);
}

// The dotted frame that marks the keyboard focus.
void FocusRect(TCanvas& canvas, const TRect& r) {
    // The caller's pen and brush style are restored afterwards, so the focus frame does not change
    // later drawing.
    const TPen savedPen = canvas.Pen;
    const TBrushStyle savedBrush = canvas.Brush.Style();
    canvas.Pen.SetColor(clBlack);
    canvas.Pen.SetStyle(psDot);
    canvas.Brush.SetStyle(bsClear);
    canvas.Rectangle(r);
    canvas.Brush.SetStyle(savedBrush);
    canvas.Pen = savedPen;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TImageRoot

std::string ImageCacheKey(std::string_view source) {
    // A picture written into the page (a data: URL) can be as long as the page: its key is its
    // start, its length and a digest of the whole, made without a copy of it.
    constexpr std::size_t LongSource = 1024, KeptStart = 256;
    // Keys are upper case, so sources that differ only in letter case share one cache entry. A
    // 5000-character source keeps its first 256 characters, upper-cased, followed by "...5000#"
    // and 16 hex digits. The digest is taken over the upper-cased bytes, so it is case-blind as
    // well.
    const std::string_view trimmed = TrimmedAscii(source);
    if (trimmed.size() <= LongSource)
        return UpperAscii(trimmed);
    std::uint64_t digest = 14695981039346656037ULL; // FNV-1a over the bytes in upper case
    for (const char c : trimmed) {
        digest ^= static_cast<unsigned char>(UpCaseAscii(c));
        digest *= 1099511628211ULL;
    }
    char tail[64];
    std::snprintf(tail, sizeof tail, "...%zu#%016llx", trimmed.size(),
                  static_cast<unsigned long long>(digest));
    return UpperAscii(trimmed.substr(0, KeptStart)) + tail;
}

bool TImageRoot::IsMissing(const std::string& key) const {
    // A linear search over every missing entry, matched by key.
    return std::any_of(MissingImages.begin(), MissingImages.end(),
                       [&](const auto& e) { return e.first == key; });
}

void TImageRoot::RemoveMissing(const TImageObj* image) {
    // Removes every entry that points at the image, whatever its key, so no dangling pointer is
    // left.
    std::erase_if(MissingImages, [&](const auto& e) { return e.second == image; });
}

void TImageRoot::AddGif(htmlgif::TGIFImage* gif) {
    // Null pointers and GIFs already listed are ignored, so each GIF appears at most once and is
    // animated once.
    if (gif && std::find(AGifList.begin(), AGifList.end(), gif) == AGifList.end())
        AGifList.push_back(gif);
}

void TImageRoot::RemoveGif(const htmlgif::TGIFImage* gif) {
    std::erase(AGifList, gif);
}

// ---------------------------------------------------------------------------------------------
// TFloatingObj

TFloatingObj::TFloatingObj(const TFloatingObj& t)
    : TIDObject(t), Pos(t.Pos), ImageHeight(t.ImageHeight), ImageWidth(t.ImageWidth), ObjAlign(t.ObjAlign),
      Indent(t.Indent), HSpaceL(t.HSpaceL), HSpaceR(t.HSpaceR), VSpaceT(t.VSpaceT), VSpaceB(t.VSpaceB) {}

AlignmentType TFloatingObj::AlignFromText(const std::string& text) {
    // The match ignores case: "absmiddle" gives AMiddle. Any unknown word, such as "baseline",
    // gives ABottom.
    const std::string s = UpperAscii(text);
    if (s == "TOP")
        return ATop;
    if (s == "MIDDLE" || s == "ABSMIDDLE")
        return AMiddle;
    if (s == "LEFT")
        return ALeft;
    if (s == "RIGHT")
        return ARight;
    return ABottom;
}

bool TFloatingObj::ReadCommonAttribute(const TAttribute& a, bool& hSpaceGiven, int& hSpace) {
    // Returns true when the attribute is one shared by all floating objects, so the caller's own
    // switch is skipped for it.
    switch (a.Symbol) {
    case AlignSy:
        ObjAlign = AlignFromText(a.Text);
        return true;
    case HeightSy:
        if (a.Text.find('%') != std::string::npos) {
            // A percentage outside 1..100 is ignored, and any earlier height stays. A pixel height
            // is raised to at least 1, so "0" becomes 1.
            if (a.IntValue >= 1 && a.IntValue <= 100) {
                SpecHeight = a.IntValue;
                PercentHeight = true;
            }
        } else {
            SpecHeight = std::max(1, a.IntValue);
        }
        return true;
    case HSpaceSy:
        hSpaceGiven = true;
        // The sign is dropped and the value is capped at 40, so HSPACE=-60 gives 40.
        hSpace = std::min(40, std::abs(a.IntValue));
        return true;
    case VSpaceSy:
        VSpaceT = std::min(40, std::abs(a.IntValue));
        return true;
    default:
        return false;
    }
}

void TFloatingObj::SetSpaces(bool hSpaceGiven, int hSpace) {
    // When no HSPACE is given, floating objects get 3 px on each side and inline ones 0. Left and
    // right spacing are always equal here, and the bottom spacing copies the top.
    HSpaceL = hSpaceGiven ? hSpace : (Floats() ? 3 : 0);
    HSpaceR = HSpaceL;
    VSpaceB = VSpaceT;
}

TImageObj::TImageObj(TSectionList* masterList, int position, TAttributeList& l)
    : ParentSectionList(masterList) {
    Pos = position;
    ObjAlign = ABottom;
    bool hSpaceGiven = false;
    int hSpace = 0;
    for (int i = 0; i < l.Count(); ++i) {
        const TAttribute& a = *l[i];
        if (ReadCommonAttribute(a, hSpaceGiven, hSpace))
            continue;
        switch (a.Symbol) {
        case NameSy:
            if (ParentSectionList && !a.Text.empty())
                ParentSectionList->IDNameList.AddObject(a.Text, this);
            break;
        case SrcSy:
            // The attribute's text is moved into Source rather than copied, which is why the list
            // is taken by non-const reference.
            Source = std::move(l[i]->Text);
            break;
        case AltSy:
            Alt = a.Text;
            // ALT also serves as the title. A TITLE attribute overrides it after the loop,
            // whatever the attribute order.
            ImageTitle = a.Text;
            break;
        case BorderSy:
            // Only BORDER=0 turns off the link frame. Any other value leaves NoBorder as it was.
            NoBorder = a.IntValue == 0;
            break;
        case WidthSy:
            if (a.Text.find('%') != std::string::npos) {
                if (a.IntValue >= 1 && a.IntValue <= 100) {
                    SpecWidth = a.IntValue;
                    PercentWidth = true;
                }
            } else {
                // A pixel width is kept as given. DrawLogic uses it only when it is above 0.
                SpecWidth = a.IntValue;
            }
            break;
        case TranspSy:
            Transparent = LLCorner;
            break;
        case IsMapSy:
            IsMap = true;
            break;
        case UseMapSy: {
            UseMap = true;
            // Map names are trimmed, upper-cased and stripped of one leading '#', so "#nav"
            // becomes "NAV". A bare "#" stays as it is.
            MapName = UpperAscii(TrimAscii(a.Text));
            if (MapName.size() > 1 && MapName[0] == '#')
                MapName.erase(0, 1);
            break;
        }
        case ActiveSy:
            HoverImage = true;
            break;
        default:
            break;
        }
    }
    if (const TAttribute* t = l.Find(TitleSy))
        ImageTitle = t->Text;
    if (const TAttribute* id = l.Find(IDSy); id && ParentSectionList && !id->Text.empty())
        ParentSectionList->IDNameList.AddObject(id->Text, this);
    // Runs after the loop, so every attribute, ALIGN included, has been read before the default
    // spaces are chosen.
    SetSpaces(hSpaceGiven, hSpace);
}

TImageObj::TImageObj(TSectionList* masterList, const std::string& imageSource)
    : Source(imageSource), NoBorder(true), ParentSectionList(masterList) {
    ObjAlign = ABottom;
}

TImageObj::TImageObj(TSectionList* masterList, const TImageObj& t)
    : TFloatingObj(t), ObjHeight(t.ObjHeight), ObjWidth(t.ObjWidth), NoBorder(t.NoBorder), Image(t.Image),
      Mask(t.Mask), ParentSectionList(masterList), Transparent(t.Transparent), IsMap(t.IsMap) {
    ImageKnown = t.ImageKnown;
    SpecHeight = t.SpecHeight;
    SpecWidth = t.SpecWidth;
    PercentHeight = t.PercentHeight;
    PercentWidth = t.PercentWidth;
    Alt = t.Alt;
}

TImageObj::~TImageObj() {
    // Objects of a copied document release nothing. Only the original gives back cache usage and
    // root registrations.
    if (!ParentSectionList || ParentSectionList->IsCopy)
        return;
    // Cache usage is returned only when a picture was taken through TakePicture. The key comes
    // from Source as DrawLogic expanded it, which is the same key used for the fetch.
    if (OrigImage && ParentSectionList->BitmapList)
        ParentSectionList->BitmapList->DecUsage(ImageCacheKey(Source));
    // Nothing of the root may keep pointing at this object or at the pictures it frees.
    if (TImageRoot* root = Root()) {
        root->RemoveMissing(this);
        // Both the shown picture and this object's own GIF copy leave the animation list before
        // the members that own them are destroyed.
        for (TGraphic* g : {Image, FOwnedOrig.get()})
            if (auto* gif = dynamic_cast<htmlgif::TGIFImage*>(g))
                root->RemoveGif(gif);
    }
}

std::unique_ptr<TFloatingObj> TImageObj::Clone(TSectionList* aMasterList) const {
    return std::make_unique<TImageObj>(aMasterList, *this);
}

TImageRoot* TImageObj::Root() const {
    // Null when the parent list is not a TImageRoot. Every caller checks for that case.
    return dynamic_cast<TImageRoot*>(ParentSectionList);
}

void TImageObj::InvalidateSurface() const {
    if (ParentSectionList && ParentSectionList->PPanel)
        ParentSectionList->PPanel->update();
}

void TImageObj::TakePicture(TGraphic* picture, bool fromCache) {
    // Plain pictures are shared with the cache as they are. A cached GIF is cloned, so this image
    // has its own frame state. Hover images stay still until SetHover, and all other GIFs join the
    // root's animation list.
    auto* gif = dynamic_cast<htmlgif::TGIFImage*>(picture);
    if (!gif) {
        Image = OrigImage = picture;
        return;
    }
    if (fromCache) {
        // The cache's picture is shared by every image of that source; this one animates on its own.
        FOwnedOrig = std::make_unique<htmlgif::TGIFImage>(*gif);
        gif = static_cast<htmlgif::TGIFImage*>(FOwnedOrig.get());
    }
    Image = OrigImage = gif;
    if (HoverImage)
        gif->SetAnimate(false);
    else if (TImageRoot* root = Root())
        root->AddGif(gif);
}

void TImageObj::DrawLogic(TSectionList* root, TCanvas& canvas, TFontObj* fo, int availableWidth,
                          int availableHeight) {
    // A root given by the caller takes precedence over the image's own parent list.
    TSectionList* doc = root ? root : ParentSectionList;
    const bool show = !doc || doc->ShowImages;
    // The picture is fetched only once, while Image is still null. Later passes only resize.
    if (show && !Image) {
        TImageRoot* images = dynamic_cast<TImageRoot*>(doc);
        THtmlHost* owner = doc ? doc->TheOwner : nullptr;
        // Without an image-request handler the host expands the file name. With one, the
        // OnExpandName hook may rewrite it.
        if (!images || !images->ImageRequestAssigned()) {
            if (owner)
                Source = owner->HTMLExpandFilename(Source);
        } else if (owner && owner->OnExpandName) {
            std::string result = Source;
            owner->OnExpandName(doc->EventSender(), Source, result);
            Source = result;
        }
        const std::string key = ImageCacheKey(Source);
        TGraphic* picture = nullptr;
        bool fromCache = false;
        // A key already recorded as missing is not requested again. The image shows the
        // placeholder and registers itself as missing too.
        if (images && !images->IsMissing(key)) {
            TBitmap* mask = nullptr;
            bool delay = false;
            // delay true means the picture will arrive later. The image then shows the default
            // placeholder until InsertImage fills it in.
            picture = images->GetTheBitmap(Source, key, Transparent, mask, fromCache, delay);
            Mask = mask;
            Missing = delay;
        } else if (images) {
            Missing = true;
        }
        if (picture) {
            TakePicture(picture, fromCache);
        } else if (Missing) {
            Image = &DefBitMap();
            images->AddMissing(key, this);
        } else {
            // Neither a picture nor a pending load: the error bitmap is drawn through its own
            // mask.
            Image = &ErrorBitMap();
            Mask = &ErrorBitmapMask();
            Transparent = LLCorner;
        }
    }
    // With images hidden, sizing uses the default bitmap's natural size.
    const TGraphic* picture = show && Image ? Image : &DefBitMap();
    const bool placeholder = !show || IsPlaceholder(picture);
    const int natW = PictureWidth(*picture), natH = PictureHeight(*picture);

    // The size is recomputed until it is known, and on every pass when a percentage is involved,
    // since the available size can change between passes.
    if (!ImageKnown || PercentWidth || PercentHeight) {
        // Example: 50% of an available width of 600 gives 300.
        const int givenW = PercentWidth ? availableWidth * SpecWidth / 100 : SpecWidth;
        const int givenH = PercentHeight ? availableHeight * SpecHeight / 100 : SpecHeight;
        int w = natW, h = natH;
        // A placeholder takes the requested box only when both dimensions are given. Otherwise the
        // size stays unknown, so the real picture can resize the layout later (InsertImage's
        // reformat).
        if (placeholder) {
            // A placeholder keeps the box asked for; otherwise its own size, enlarged below.
            if (SpecWidth > 0 && SpecHeight > 0) {
                w = givenW;
                h = givenH;
                ImageKnown = true;
            }
        } else if (PercentWidth) {
            w = givenW;
            // With a percentage width and no height, the height keeps the aspect ratio: 300 px for
            // a 200×100 picture gives 150.
            h = SpecHeight == 0 ? Proportional(w, natH, natW) : givenH;
        } else if (PercentHeight) {
            h = givenH;
            w = SpecWidth > 0 ? SpecWidth : Proportional(h, natW, natH);
        } else {
            // Both dimensions given stretch the picture, one given scales the other in proportion,
            // and none keeps the natural size.
            if (SpecWidth > 0 && SpecHeight > 0) {
                w = SpecWidth;
                h = SpecHeight;
            } else if (SpecHeight > 0) {
                h = SpecHeight;
                w = Proportional(h, natW, natH);
            } else if (SpecWidth > 0) {
                w = SpecWidth;
                h = Proportional(w, natH, natW);
            }
            ImageKnown = true;
        }
        // The placeholder box is at least 24 px square and is widened to fit the icon, 2 px of gap
        // and the ALT text in 8-point Arial.
        if (placeholder && !ImageKnown) {
            // Room for the icon and the alternative text in small print.
            const TFont saved = canvas.Font;
            SetSmallFont(canvas);
            const QString alt = QString::fromStdString(Alt);
            w = std::max(w, alt.isEmpty() ? PlaceholderSize : canvas.TextWidth(alt) + 2 + PlaceholderSize);
            h = std::max({h, PlaceholderSize, alt.isEmpty() ? 0 : canvas.TextHeight(alt)});
            canvas.Font = saved;
        }
        ObjWidth = std::max(0, w);
        ObjHeight = std::max(0, h);
    }
    ImageWidth = ObjWidth;
    ImageHeight = ObjHeight;
    // A bordered image inside a link gets a 1 px frame on each side, which adds 2 to the outer
    // width and height.
    HasBlueBox = !NoBorder && fo && !fo->UrlTarget.Url.empty();
    if (HasBlueBox) {
        ImageWidth += 2;
        ImageHeight += 2;
    }
}

void TImageObj::Draw(TCanvas& canvas, int x, int topY, int yBaseline, TFontObj* fo) {
    TSectionList* doc = ParentSectionList;
    const int yOff = doc ? doc->YOff : 0;
    // Document coordinates become canvas coordinates by subtracting the scroll offset YOff.
    const int t = topY - yOff;
    const int l = yBaseline - yOff;
    const bool show = !doc || doc->ShowImages;
    TGraphic* picture = show && Image ? Image : &DefBitMap();
    TBitmap* mask = dynamic_cast<TBitmap*>(picture) ? Mask : nullptr;
    const bool placeholder = !show || IsPlaceholder(picture);
    const int offset = placeholder ? PlaceholderOffset : 0;
    canvas.Brush.SetStyle(bsClear);
    SetSmallFont(canvas);

    DrawXX = x;
    int boxTop;
    // Top, left and right aligned images hang from the top of the line. Middle is centred on the
    // font's middle above the base line, and anything else stands on the base line.
    switch (ObjAlign) {
    case ATop:
    case ALeft:
    case ARight:
        boxTop = t + VSpaceT;
        break;
    case AMiddle:
        boxTop = l + (fo ? fo->Descent - fo->tmHeight / 2 : 0) - (ImageHeight + VSpaceB - VSpaceT) / 2;
        break;
    default:
        // On the base line; sub- and superscript images sit there too, the line already holds them.
        boxTop = l - ImageHeight - VSpaceB;
        break;
    }
    int top = boxTop;
    // Inside the frame, the picture starts 1 px right and 1 px down.
    if (HasBlueBox) {
        ++DrawXX;
        ++top;
    }
    // The placeholder icon is drawn only when the box has room for all 24×24 pixels.
    if (!placeholder || (ObjWidth >= PlaceholderSize && ObjHeight >= PlaceholderSize))
        DoDraw(canvas, DrawXX + offset, top + offset, picture, mask);
    // DrawXX stays in canvas x, but DrawYY goes back to document y. PtInImage compares points
    // against both.
    DrawYY = top + yOff;
    canvas.SetTextAlign(TA_LEFT | TA_TOP);

    const TColor textColor = fo && fo->TheFont ? fo->TheFont->Color() : clBlack;
    const std::u16string alt = Utf8ToUtf16(Alt);
    // The ALT text wraps to the right of the icon. The raised frame is drawn only when no link
    // frame surrounds the placeholder.
    if (placeholder && !HasBlueBox) {
        canvas.Font.SetColor(textColor);
        WrapText(canvas, x + PlaceholderSize, top + offset, x + ObjWidth - 2, top + ObjHeight - 1, alt);
        if (doc)
            RaisedRect(*doc, canvas, x, top, x + ObjWidth - 1, top + ObjHeight - 1, false, 1);
    }
    if (HasBlueBox) {
        canvas.Pen.SetColor(textColor);
        canvas.Font.SetColor(textColor);
        if (placeholder)
            WrapText(canvas, x + PlaceholderSize, top + offset, x + ObjWidth - 2, top + ObjHeight - 1, alt);
        canvas.Rectangle(x, boxTop, x + ImageWidth, boxTop + ImageHeight);
    }

    TImageRoot* images = Root();
    const bool copy = doc && doc->IsCopy;
    const bool hasLink = fo && !fo->UrlTarget.Url.empty();
    // In a copied document, such as a print, a link with a LinkDrawn handler has its rectangle
    // reported instead of a focus frame being drawn.
    const bool report = copy && images && images->LinkDrawnAssigned() && hasLink;
    if ((MyFormControl && MyFormControl->Active) || (fo && fo->Active) || report) {
        const TColor savedText = canvas.SetTextColor(clBlack);
        canvas.Brush.SetColor(clWhite);
        const TRect box{x, boxTop, x + ImageWidth, boxTop + ImageHeight};
        if (copy) {
            if (report)
                images->LinkDrawn(fo->UrlTarget.Url, fo->UrlTarget.Target, box);
        } else {
            FocusRect(canvas, box);
        }
        canvas.SetTextColor(savedText);
    }
}

void TImageObj::DoDraw(TCanvas& canvas, int x, int y, TGraphic* ddImage, TBitmap* aMask) {
    if (!ddImage)
        return;
    try {
        const bool copy = ParentSectionList && ParentSectionList->IsCopy;
        auto* gif = dynamic_cast<htmlgif::TGIFImage*>(ddImage);
        // In the live document a GIF draws itself, so its animation continues. In a copy, its
        // first frame is drawn as a still bitmap through its own mask.
        if (gif && !copy) {
            gif->ShowIt = true;
            gif->Draw(canvas, ParentSectionList, MyCell, x, y, ObjWidth, ObjHeight);
            return;
        }
        Transparency transparent = Transparent;
        TBitmap* mask = aMask;
        TGraphic* picture = ddImage;
        if (gif) {
            // Printing shows the first frame through its own mask.
            picture = gif->GetMaskedBitmap();
            mask = gif->GetMask();
            if (mask)
                transparent = TGif;
        }
        auto* bitmap = dynamic_cast<TBitmap*>(picture);
        if (!bitmap)
            return;
        const bool natural = IsPlaceholder(ddImage);
        const bool isError = ddImage == &ErrorBitMap();
        const int w = natural ? bitmap->Width() : ObjWidth;
        const int h = natural ? bitmap->Height() : ObjHeight;
        // A mask is used whenever transparency is set. The error bitmap is always drawn masked at
        // its natural size.
        if (mask && (transparent != NotTransp || isError)) {
            FinishTransparentBitmap(canvas, *bitmap, *mask, x, y, isError ? bitmap->Width() : ObjWidth,
                                    isError ? bitmap->Height() : ObjHeight);
        } else if (natural && !copy) {
            canvas.Draw(x, y, *bitmap);
        } else {
            const int mode = canvas.SetStretchBltMode(COLORONCOLOR);
            canvas.StretchDraw(TRect{x, y, x + w, y + h}, *bitmap);
            canvas.SetStretchBltMode(mode);
        }
    } catch (const std::exception&) {
        // A picture that cannot be drawn leaves its place empty.
    }
}

TBitmap* TImageObj::GetBitmap() {
    // Returns null for no picture or the error picture. A GIF gives its own bitmap. Other pictures
    // give a copy made once, with the palette attached on 8-bit displays. ReplaceImage drops that
    // copy so it is rebuilt.
    if (!Image || Image == &ErrorBitMap())
        return nullptr;
    if (auto* gif = dynamic_cast<htmlgif::TGIFImage*>(Image))
        return gif->GetBitMap();
    auto* bitmap = dynamic_cast<TBitmap*>(Image);
    if (!bitmap)
        return nullptr;
    if (!BitmapCopy) {
        BitmapCopy = std::make_unique<TBitmap>();
        BitmapCopy->Assign(*bitmap);
        if (ColorBits() == 8)
            if (const auto palette = CopyPalette(ThePalette()))
                BitmapCopy->SetPalette(palette->Entries);
    }
    return BitmapCopy.get();
}

void TImageObj::SetHover(HoverType value) {
    auto* gif = dynamic_cast<htmlgif::TGIFImage*>(Image);
    // Acts only on hover GIFs, and only when the state actually changes.
    if (value == HoverState || !HoverImage || !gif)
        return;
    TImageRoot* root = Root();
    if (value != hvOff) {
        // Two frames show frame 2 on hover. Three frames show frame 3 when over and pressed,
        // otherwise frame 2. Any other frame count plays the animation.
        switch (gif->NumFrames()) {
        case 2:
            gif->SetCurrentFrame(2);
            break;
        case 3:
            gif->SetCurrentFrame(value == hvOverDown ? 3 : 2);
            break;
        default:
            gif->SetAnimate(true);
            if (root)
                root->AddGif(gif);
            break;
        }
    } else {
        gif->SetAnimate(false);
        // Leaving hover stops the animation, returns two- and three-frame GIFs to frame 1, and
        // removes the GIF from the animation list.
        if (gif->NumFrames() <= 3)
            gif->SetCurrentFrame(1);
        if (root)
            root->RemoveGif(gif);
    }
    HoverState = value;
    InvalidateSurface();
}

bool TImageObj::InsertImage(const std::string& uName, bool error, bool& reformat) {
    reformat = false;
    // Only an image still showing the default placeholder takes the arrived picture. Returning
    // true means this image handled the name.
    if (Image != &DefBitMap())
        return false;
    if (error) {
        Image = &ErrorBitMap();
        Mask = &ErrorBitmapMask();
        Transparent = LLCorner;
    } else {
        TImageRoot* root = Root();
        if (!root)
            return true;
        TBitmap* mask = nullptr;
        bool fromCache = false, delay = false;
        TGraphic* picture =
            root->GetTheBitmap(uName, ImageCacheKey(uName), Transparent, mask, fromCache, delay);
        if (!picture)
            return true;
        Mask = mask;
        TakePicture(picture, fromCache);
        if (auto* gif = dynamic_cast<htmlgif::TGIFImage*>(Image); gif && !HoverImage) {
            gif->SetAnimate(true);
            root->EnableAnimationTimer();
        }
    }
    Missing = false;
    // The layout must be redone when the size was not fixed before the picture arrived.
    reformat = !ImageKnown;
    return true;
}

void TImageObj::ReplaceImage(TStream& newImage) {
    std::unique_ptr<TGraphic> picture;
    std::unique_ptr<TBitmap> mask;
    Transparency transparent = Transparent;
    try {
        TMemoryStream stream;
        // The whole stream is read into memory. An empty stream, an unreadable picture or an
        // exception leaves the current image unchanged.
        stream.LoadFromStream(newImage);
        if (stream.Size() == 0)
            return;
        const std::uint8_t kind = KindOfImage(stream.Memory(), std::size_t(stream.Size()));
        if (kind == ImageKindGif || kind == ImageKindGif89) {
            bool nonAnimated = true;
            stream.SetPosition(0);
            auto gif = htmlgif::CreateAGifFromStream(nonAnimated, stream);
            // A single-frame GIF becomes a plain bitmap with its mask and TGif transparency. A GIF
            // with more frames stays animated.
            if (gif && gif->NumFrames() == 1 && gif->GetMaskedBitmap()) {
                auto bitmap = std::make_unique<TBitmap>();
                bitmap->Assign(*gif->GetMaskedBitmap());
                if (TBitmap* m = gif->GetMask()) {
                    mask = std::make_unique<TBitmap>();
                    mask->Assign(*m);
                }
                transparent = TGif;
                picture = std::move(bitmap);
            } else if (gif) {
                picture = std::move(gif);
            }
        } else {
            picture = GetImageAndMaskFromStream(&stream, transparent, mask);
        }
    } catch (const std::exception&) {
        return;
    }
    if (!picture)
        return;

    TImageRoot* root = Root();
    // The old GIF leaves the animation list before FOwnedImage below may free it.
    if (auto* old = dynamic_cast<htmlgif::TGIFImage*>(Image); old && root)
        root->RemoveGif(old);
    Swapped = true;
    BitmapCopy.reset();
    FOwnedImage = std::move(picture); // frees a picture of an earlier replacement
    FOwnedMask = std::move(mask);
    Image = FOwnedImage.get();
    Mask = FOwnedMask.get();
    Transparent = transparent;
    if (auto* gif = dynamic_cast<htmlgif::TGIFImage*>(Image)) {
        // A hover GIF starts still on frame 1 and waits for SetHover.
        if (HoverImage) {
            gif->SetAnimate(false);
            gif->SetCurrentFrame(1);
            HoverState = hvOff;
        } else {
            gif->SetAnimate(true);
            if (root)
                root->AddGif(gif);
        }
    }
    // An image that was waiting is no longer missing, so the root stops tracking it.
    if (Missing) {
        if (root)
            root->RemoveMissing(this);
        Missing = false;
    }
    InvalidateSurface();
}

void TImageObj::ProcessProperties(TProperties& prop) {
    AlignmentType align = ANone;
    if (prop.GetVertAlign(align))
        ObjAlign = align;
    // A CSS float gives 3 px side spaces only when no right space was set. The margins below can
    // override them.
    if (prop.GetFloat(align) && align != ANone) {
        ObjAlign = align;
        if (HSpaceR == 0) {
            HSpaceL = 3;
            HSpaceR = 3;
        }
    }
    if (ImageTitle.empty())
        ImageTitle = prop.PropTitle;

    TVMarginArray v;
    prop.GetVMarginArray(v);
    TMarginArray m{};
    // A margin left at IntNull keeps the value already set from the attributes.
    ConvInlineMargArray(v, 200, 200, prop.EmSize, prop.ExSize, m);
    if (m[MI(MarginLeft)] != IntNull)
        HSpaceL = m[MI(MarginLeft)];
    if (m[MI(MarginRight)] != IntNull)
        HSpaceR = m[MI(MarginRight)];
    if (m[MI(MarginTop)] != IntNull)
        VSpaceT = m[MI(MarginTop)];
    if (m[MI(MarginBottom)] != IntNull)
        VSpaceB = m[MI(MarginBottom)];

    auto size = [&](int index, int& given, bool& percent) {
        if (m[MI(index)] == IntNull)
            return;
        percent = false;
        const TPropValue& value = v[MI(index)];
        // auto sets the size to 0, which DrawLogic treats as not given, so the natural or
        // proportional size is used.
        if (m[MI(index)] == AutoIndicator) {
            given = 0;
        } else if (value.IsText() && value.Text().find('%') != std::string::npos) {
            percent = true;
            // m holds the value against a base of 200; multiplying by 100/200 turns it into a
            // per-hundred figure for the percent flag, so 100 becomes 50.
            given = m[MI(index)] * 100 / 200;
        } else {
            given = m[MI(index)];
        }
    };
    size(Width, SpecWidth, PercentWidth);
    size(Height, SpecHeight, PercentHeight);

    if (prop.GetVertAlign(align))
        ObjAlign = align;
    if (prop.GetFloat(align) && align != ANone)
        ObjAlign = align;
    // A style border turns off the link frame, so the two are not drawn together.
    if (prop.BorderStyleNotBlank())
        NoBorder = true;
}

// ---------------------------------------------------------------------------------------------
// TImageObjList

TImageObjList::TImageObjList(TSectionList* aMasterList, const TImageObjList& source) {
    for (int i = 0; i < source.Count(); ++i)
        if (auto copy = source[i]->Clone(aMasterList))
            Add(std::move(copy));
}

TFloatingObj* TImageObjList::FindImage(int posn) const {
    // Returns the first object in list order at exactly posn.
    for (int i = 0; i < Count(); ++i)
        if ((*this)[i]->Pos == posn)
            return (*this)[i];
    return nullptr;
}

int TImageObjList::GetHeightAt(int posn, AlignmentType& align, TFloatingObj*& flObj) const {
    flObj = FindImage(posn);
    if (!flObj)
        return -1;
    align = flObj->ObjAlign;
    // -1 when no object is at posn. The height includes the top and bottom spaces.
    return flObj->ImageHeight + flObj->VSpaceT + flObj->VSpaceB;
}

int TImageObjList::GetWidthAt(int posn, AlignmentType& align, int& hSpcL, int& hSpcR,
                              TFloatingObj*& flObj) const {
    flObj = FindImage(posn);
    if (!flObj)
        return -1;
    align = flObj->ObjAlign;
    hSpcL = flObj->HSpaceL;
    hSpcR = flObj->HSpaceR;
    // The width excludes the side spaces, which are returned separately in hSpcL and hSpcR.
    return flObj->ImageWidth;
}

int TImageObjList::GetImageCountAt(int posn) const {
    for (int i = 0; i < Count(); ++i)
        if ((*this)[i]->Pos >= posn)
            return (*this)[i]->Pos - posn;
    return 99999999;
}

void TImageObjList::Decrement(int n) {
    for (int i = 0; i < Count(); ++i)
        if ((*this)[i]->Pos > n)
            --(*this)[i]->Pos;
}

} // namespace kx

namespace kx {

bool TImageObjList::PtInImage(int x, int y, int& iX, int& iY, int& posn, bool& aMap, bool& uMap,
                              TMapItem*& mapItem, TImageObj*& imageObj) const {
    // Takes the first image in list order whose picture area holds the point. The link frame's 2
    // px are left out of that area, and the test uses the DrawXX and DrawYY of the last paint.
    for (int i = 0; i < Count(); ++i) {
        auto* image = dynamic_cast<TImageObj*>((*this)[i]);
        if (!image)
            continue;
        const int w = image->ImageWidth - (image->HasBlueBox ? 2 : 0);
        const int h = image->ImageHeight - (image->HasBlueBox ? 2 : 0);
        if (x < image->DrawXX || x >= image->DrawXX + w || y < image->DrawYY || y >= image->DrawYY + h)
            continue;
        iX = x - image->DrawXX;
        iY = y - image->DrawYY;
        posn = image->Pos;
        aMap = image->IsMap;
        uMap = false;
        mapItem = nullptr;
        imageObj = image;
        if (image->UseMap && image->ParentSectionList) {
            const TFreeList<TMapItem>& maps = image->ParentSectionList->MapList;
            // The USEMAP name is compared without regard to case with the document's maps, and the
            // first match is used.
            for (int m = 0; m < maps.Count(); ++m)
                if (CompareTextIgnoreCase(maps[m]->MapName, image->MapName) == 0) {
                    uMap = true;
                    mapItem = maps[m];
                    break;
                }
        }
        return true;
    }
    return false;
}

bool TImageObjList::PtInObject(int x, int y, TFloatingObj*& obj, int& iX, int& iY) const {
    int posn = 0;
    bool aMap = false, uMap = false;
    TMapItem* mapItem = nullptr;
    TImageObj* image = nullptr;
    // Only TImageObj entries can be hit. Other floating objects are skipped by PtInImage.
    if (!PtInImage(x, y, iX, iY, posn, aMap, uMap, mapItem, image))
        return false;
    obj = image;
    return true;
}

} // namespace kx
