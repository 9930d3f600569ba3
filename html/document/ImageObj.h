// Inline images and the other floating objects of a text section: an object sits at a character
// position, takes its size from its attributes and style, and may float to the left or right edge.
// An image finds its picture through the document root's image lookup on its first layout, sizes
// itself from its attributes, style and picture, and draws the picture (a bitmap, an animated GIF,
// the placeholder while data is coming, or the error picture with its alternative text) at its
// place in a line.
#pragma once

#include "html/document/ImageMap.h"
#include "html/styles/AttributeList.h"
#include "html/styles/StyleProps.h"
#include "html/text/HtmlUtil.h"
#include "platform/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx {

class TCanvas;
class TCellBasic;
class TFontObj;
class TGraphic;
class TImageFormControlObj;
class TImageObj;
class TMapItem;
class TSectionList;
class TStream;

namespace htmlgif {
class TGIFImage;
}

enum HoverType { hvOff, hvOverUp, hvOverDown };

// The name under which the image cache and the waiting images keep a picture: the source trimmed
// and in upper case (for a source of more than 1,024 bytes its start, length and digest).
std::string ImageCacheKey(std::string_view source);

// What an image needs of its document root beyond the root's own fields: the image lookup, the
// images waiting for their data, the animated pictures and their timer, and the link report of a
// copy made for device output. The root provides it by deriving from this class; an image whose
// root does not gets no picture and shows its error picture.
class TImageRoot {
public:
    virtual ~TImageRoot() = default;

    // The image lookup: the cache, then the owner's image requests, then the file. The result is a
    // TBitmap or an animated TGIFImage and stays the cache's; nullptr when there is none (delay set
    // when the data comes later). aMask is the cache's too. key is ImageCacheKey(bmName), which
    // the caller has made already (a source can be as long as the page).
    virtual TGraphic* GetTheBitmap(const std::string& bmName, const std::string& key,
                                   Transparency& transparent, TBitmap*& aMask, bool& fromCache,
                                   bool& delay) = 0;
    // A bitmap request or an image request handler is assigned.
    virtual bool ImageRequestAssigned() const = 0;
    // Enables the animation timer (screen root only).
    virtual void EnableAnimationTimer() {}
    // A copy made for device output reports each drawn link (nothing unless it has a handler).
    virtual bool LinkDrawnAssigned() const { return false; }
    virtual void LinkDrawn(const std::string& /*url*/, const std::string& /*target*/,
                           const TRect& /*aRect*/) {}

    // Images waiting for their data: the source upper-cased and trimmed, and the waiting image.
    std::vector<std::pair<std::string, TImageObj*>> MissingImages;
    // Pictures the animation timer advances (not owned).
    std::vector<htmlgif::TGIFImage*> AGifList;

    bool IsMissing(const std::string& key) const;
    void AddMissing(const std::string& key, TImageObj* image) { MissingImages.emplace_back(key, image); }
    void RemoveMissing(const TImageObj* image);
    void AddGif(htmlgif::TGIFImage* gif);
    void RemoveGif(const htmlgif::TGIFImage* gif);
};

class TFloatingObj : public TIDObject {
public:
    TFloatingObj() = default;
    // The part a copied document keeps: size, indent, alignment, spaces and position.
    TFloatingObj(const TFloatingObj& t);
    TFloatingObj& operator=(const TFloatingObj&) = delete;
    ~TFloatingObj() override = default;

    // A copy of the object, of its own class, for another document root (nullptr for a kind that
    // has no copy).
    virtual std::unique_ptr<TFloatingObj> Clone(TSectionList* /*aMasterList*/) const { return nullptr; }
    // Finds the object's size for the space available (pixels); fo is the text run in effect at
    // the object.
    virtual void DrawLogic(TSectionList* /*root*/, TCanvas& /*canvas*/, TFontObj* /*fo*/,
                           int /*availableWidth*/, int /*availableHeight*/) {}

    int Pos = 0;
    int ImageHeight = 0;
    int ImageWidth = 0;
    AlignmentType ObjAlign = ABottom;
    int Indent = 0;
    int HSpaceL = 0;
    int HSpaceR = 0;
    int VSpaceT = 0;
    int VSpaceB = 0;
    int SpecWidth = 0;
    int SpecHeight = 0;
    bool PercentWidth = false;
    bool PercentHeight = false;
    std::string ImageTitle;
    std::string Alt;
    bool ImageKnown = false;
    int DrawYY = 0;
    int DrawXX = 0;

    int GetYPosition() override { return DrawYY; }
    bool Floats() const { return ObjAlign == ALeft || ObjAlign == ARight; }

protected:
    // The ALIGN of an IMG or PANEL element: TOP, MIDDLE or ABSMIDDLE, LEFT, RIGHT; anything else
    // leaves the bottom alignment.
    static AlignmentType AlignFromText(const std::string& text);
    // The attributes images and panels read alike: ALIGN, HEIGHT, HSPACE (kept in hSpace until
    // SetSpaces) and VSPACE; false for any other attribute.
    bool ReadCommonAttribute(const TAttribute& a, bool& hSpaceGiven, int& hSpace);
    // The horizontal spaces from HSPACE, or 3 for a floating object without it; the space below
    // as the space above.
    void SetSpaces(bool hSpaceGiven, int hSpace);
};

class TImageObj : public TFloatingObj {
public:
    // From an IMG element at a character position. The source is taken over from the tag's
    // attributes, which the builder drops at the next tag: a picture written into the page itself
    // is not kept twice.
    TImageObj(TSectionList* masterList, int position, TAttributeList& l);
    // A plain picture (the background or bullet of a block, cell or list item).
    TImageObj(TSectionList* masterList, const std::string& imageSource);
    // A copy for a copied document; it uses the same pictures and never frees them.
    TImageObj(TSectionList* masterList, const TImageObj& t);
    ~TImageObj() override;

    std::unique_ptr<TFloatingObj> Clone(TSectionList* aMasterList) const override;
    // Finds the picture on the first layout and the size on every layout until it is final.
    void DrawLogic(TSectionList* root, TCanvas& canvas, TFontObj* fo, int availableWidth,
                   int availableHeight) override;
    // Draws the image at x in a line whose top is topY and whose base line is yBaseline (document
    // coordinates); fo is the text run in effect at the image.
    void Draw(TCanvas& canvas, int x, int topY, int yBaseline, TFontObj* fo);
    // Draws the picture only, at (x, y) in canvas coordinates.
    void DoDraw(TCanvas& canvas, int x, int y, TGraphic* ddImage, TBitmap* aMask);
    // A plain bitmap of the picture (the current frame of a GIF); nullptr for the error picture or
    // a picture that is not a bitmap. It stays the object's.
    TBitmap* GetBitmap();
    // Shows the hover state in an ACTIVE GIF: frame 2 under the mouse, frame 3 (of three) while
    // pressed, frame 1 otherwise; longer GIFs animate while hovered.
    void SetHover(HoverType value);
    // Serves a waiting image with the data that arrived for name (or its error picture); reformat
    // tells whether the layout must be redone. False when the object was not waiting.
    bool InsertImage(const std::string& uName, bool error, bool& reformat);
    // Puts the picture in the stream in place of the current one (nothing for an empty stream or
    // data that does not decode).
    void ReplaceImage(TStream& newImage);

    HoverType HoverState = hvOff;
    bool HoverImage = false;
    int ObjHeight = 0;
    int ObjWidth = 0;
    std::string Source;
    bool NoBorder = false;
    TGraphic* Image = nullptr;
    TGraphic* OrigImage = nullptr;
    TBitmap* Mask = nullptr;
    TSectionList* ParentSectionList;
    Transparency Transparent = NotTransp;
    bool IsMap = false;
    bool UseMap = false;
    bool HasBlueBox = false;
    std::string MapName;
    TImageFormControlObj* MyFormControl = nullptr;
    TCellBasic* MyCell = nullptr;
    bool Swapped = false;
    bool Missing = false;

    // Applies the element's style: vertical alignment, float, title, margins as spaces, width and
    // height, and a CSS border in place of the link border.
    void ProcessProperties(TProperties& prop);

private:
    TImageRoot* Root() const;
    // A picture from the lookup becomes Image and OrigImage; a cached GIF is copied so that each
    // object animates on its own.
    void TakePicture(TGraphic* picture, bool fromCache);
    void InvalidateSurface() const;

    std::unique_ptr<TBitmap> BitmapCopy;
    std::unique_ptr<TGraphic> FOwnedOrig;  // a GIF copied from the cache
    std::unique_ptr<TGraphic> FOwnedImage; // a picture put in by ReplaceImage
    std::unique_ptr<TBitmap> FOwnedMask;   // its mask
};

// The images and panels of one section in character order.
class TImageObjList : public TFreeList<TFloatingObj> {
public:
    TImageObjList() = default;
    // Copies every object for another document root.
    TImageObjList(TSectionList* aMasterList, const TImageObjList& source);
    TFloatingObj* FindImage(int posn) const;
    // Height with its spaces and the alignment of the object at the position; -1 when none.
    int GetHeightAt(int posn, AlignmentType& align, TFloatingObj*& flObj) const;
    // Width and spaces of the object at the position; -1 when none.
    int GetWidthAt(int posn, AlignmentType& align, int& hSpcL, int& hSpcR, TFloatingObj*& flObj) const;
    // Characters from the position to the next object (99999999 when none follows).
    int GetImageCountAt(int posn) const;
    // Every object after the position moves back by one.
    void Decrement(int n);
    // The first image whose picture holds the point: the point relative to the picture, its
    // position, whether it is a server-side map, and for a client-side map the root's map of
    // that name (uMap then true).
    bool PtInImage(int x, int y, int& iX, int& iY, int& posn, bool& aMap, bool& uMap, TMapItem*& mapItem,
                   TImageObj*& imageObj) const;
    // The first image whose picture holds the point, with the point relative to it.
    bool PtInObject(int x, int y, TFloatingObj*& obj, int& iX, int& iY) const;
};

} // namespace kx
