// The store's entries for embedded objects and its footnote records.
//
// An embedded object is not kept in the character buffers: a character-anchored object stands in
// the text as one character of code RteObjectChar whose attribute has afsIsObject and whose ObjectNo
// is its entry's number; paragraph- and page-anchored objects are found through their entry alone.
// The store keeps the entries in a list in the order they were added; readers add to it, writers
// and the layout read it.
#pragma once

#include "richtext/model/store/RteTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class TRteObjectBase;

// What an object is anchored to.
enum TTextObjType : std::uint8_t { rteotChar, rteotPar, rteotPage };
// How text flows around a paragraph- or page-anchored object.
enum TTextObjWrap : std::uint8_t { rtewrAutomatic, rtewrLeft, rtewrRight, rtewrNone };

struct TTextObj {
    // The object, owned by the store through this entry; nil after the object was freed or given up.
    TRteObjectBase* Obj = nullptr;
    std::int32_t WidthTW = 0, HeightTW = 0; // twips
    std::int32_t PaintY = 0;                // layout position; -1000 when the edited text part changes
    std::int32_t WidthPx = 0, HeightPx = 0; // pixels at the header's resolution
    std::uint16_t Number = 0;               // unique in the list, from 1
    bool Placed = false; // cleared when the object's character is deleted or its paragraph saved
    TTextObjType Anchor = rteotChar;
    std::int32_t XOffset = 0, YOffset = 0; // position of a paragraph- or page-anchored object
    TTextObjWrap Wrap = rtewrAutomatic;
    std::int32_t AnchorIndex = 0; // paragraph index (rteotPar) or page index (rteotPage), from 0
    bool Used = false;            // the layout found the object's character
    bool Selected = false;        // the object is the selected one
    TRteWorkOnOptions Part = rteBody;
    std::uint8_t TagFlag1 = 0, TagFlag2 = 0; // copied from a tag-field object
    std::string Description; // a text for the object (HTML ALT, the object's Extra), at most 60 bytes
    // The tag the object environment inserted the object with (or the object's own tag).
    std::int32_t Tag = 0;
    // The names of the object's image-map areas; a hit on an object with areas leaves its area
    // name undecided ("#UNDEF#") for the object to find.
    std::vector<std::string> AreaList;
    // Where the layout last found the object's character.
    TParagraph* LayoutPar = nullptr;
    TLine* LayoutLine = nullptr;
    std::uint32_t LayoutIndex = 0;
};

// What the HTML writer does for pictures without a file: nothing, the objects' own picture
// files, or the editor's OnHTMLCreateImageEvent.
enum TRteHTMLCreateImages : std::uint8_t { rteciDontCreateImages, rteciCreateImages, rteciCreateImageEvent };

// Numbers are 16-bit like the anchors' ObjectNo. A list of more than 65535 footnotes numbers them
// round again from 1, in the order of the list, which is the order of their anchors in a text that
// was read: the n-th anchor of a number then stands for the n-th footnote of that number.
struct TFootnote {
    char32_t Mark = 0;
    std::u32string Label; // the reference mark as the text shows it ("12"); Mark alone when empty
    std::int32_t Value = 0;
    std::uint16_t Number = 0; // unique in the list, from 1 (see above)
    std::string Text;
    std::u32string Buffer;
    std::uint8_t Extra = 0;
    // The look of the footnote's own text, when it has one (as read); else its anchor's paragraph's.
    TAttr Attr;
    bool HasAttr = false;
};

} // namespace kx
