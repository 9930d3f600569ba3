// Header and footer texts and watermark pictures of a document. Each header or footer text is a
// paragraph list of its own that applies to a range of pages; each watermark is a picture for a
// range of pages. The document store owns both lists, chooses the text or picture for a page, and
// can switch its editing between the body and one of the texts.
#pragma once

#include "richtext/model/store/RteTypes.h"

#include <cstdint>
#include <memory>

namespace kx {

class TBitmap;
class TGraphic;
class TMetafile;
class TRteRTFText;

// Where the store is editing: its paragraph list, cursor and selection.
struct TRteEditPlace {
    TParagraph* FirstPar = nullptr;
    TParagraph* CPPar = nullptr;
    TLine* CPLine = nullptr;
    int CPPos = 0;
    TParagraph *SelPar1 = nullptr, *SelPar2 = nullptr;
    TLine *SelLine1 = nullptr, *SelLine2 = nullptr;
    int SelPos1 = 0, SelPos2 = 0;
    std::uint8_t SelMode = 0;
    bool SelReversed = false;
    int SelValue = 0;

    // Exchanges this place with the store's.
    void Exchange(TRteRTFText& store);
};

// One header or footer text.
class TRteSpecialTextProperty {
public:
    explicit TRteSpecialTextProperty(TRteRTFText* store);
    TRteSpecialTextProperty(const TRteSpecialTextProperty&) = delete;
    TRteSpecialTextProperty& operator=(const TRteSpecialTextProperty&) = delete;
    // Makes the store leave the text first when it is working on it.
    ~TRteSpecialTextProperty();

    // Frees the text's paragraphs.
    void Clear();
    // true: Clear; false: nothing.
    void SetEmpty(bool empty);
    // True without text or for one paragraph with one empty line.
    bool GetEmpty() const;
    // Replaces the text by the given standalone paragraph list, which the property takes over.
    void SetFirstPar(TParagraph* par);
    // The sum of the heights of the text's lines; a table row counts with its first cell only.
    int CalcHeight();
    // Lets the store work on this text (on) or go back to what it worked on before (off). Raises
    // "Editor is already locked!" when another text already has the store.
    void SetWorkOnText(bool on);

    // The text's first paragraph, also while the store is editing it.
    TParagraph* Paragraphs() const;

    TRteRTFText* RTFText = nullptr;
    bool WorkOnText = false;
    std::int32_t Height = 0;
    bool IsHeader = false;
    TRtePagePropertyRange Range = rteraIgnored;
    // The part of the document (RTF parts end at \sect: 0 for the first, one more after each) from
    // whose first page on this header or footer prints, until a later part gives its own of the kind.
    std::int32_t Section = 0;
    TParagraph* FirstPar = nullptr; // owned; stale while the store edits the text (see Paragraphs)

    // The store's state kept by SetWorkOnText while the text is worked on.
    TRteEditPlace Saved;

private:
    // Makes the store stop working on this text, so that its paragraphs can be changed.
    void Release();
};

// One watermark picture.
class TRteWatermarkProperty {
public:
    explicit TRteWatermarkProperty(TRteRTFText* store);
    TRteWatermarkProperty(const TRteWatermarkProperty&) = delete;
    TRteWatermarkProperty& operator=(const TRteWatermarkProperty&) = delete;
    ~TRteWatermarkProperty();

    // Takes a copy of a metafile or a bitmap (a bitmap's watermark is no longer bound to pages);
    // nil frees both pictures. Mode and position are kept for the painter.
    void SetWatermark(const TGraphic* graphic, int mode, int position);
    void SetRange(TRtePagePropertyRange range) { Range = range; }

    TRteRTFText* RTFText = nullptr;
    std::unique_ptr<TMetafile> Metafile;
    std::unique_ptr<TBitmap> Bitmap;
    TRtePagePropertyRange Range = rteraIgnored;
    std::int32_t Mode = 0;
    std::int32_t Position = 0;
};

} // namespace kx
