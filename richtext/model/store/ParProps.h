// The description of one paragraph or one table cell that readers and the editor fill to append
// text without going through character insertion (the store's FastAddText, FastAddTable and
// FastInputText). A table row is passed as an array of one record per cell.
#pragma once

#include "richtext/model/store/RteTypes.h"
#include "richtext/model/store/TextHeader.h"

#include <array>
#include <cstdint>
#include <string>

namespace kx {

class TRteObjectBase;
struct TTextObj;

// Which fields of a TParagraphProperty ApplyPProp applies.
enum TParPropsOption : std::uint8_t {
    ppoEnabled, // apply the mask at all
    ppoIndentfirst,
    ppoIndentleft,
    ppoIndentright,
    ppoSpacebefore,
    ppoSpaceafter,
    ppoSpacebetween,
    ppoMultSpacing,
    ppoBorderType,
    ppoTabs,
    ppoNewPage,
    ppoColor,
    ppoShading,
    ppoAlign,
    ppoAttr,
    ppoTabsList,
    ppoParProtected,
    ppoParID,
    ppoCellAlign,
};
using TParPropsOptions = TRteSet<TParPropsOption, std::uint32_t>;

constexpr int RteParPropTabs = 6; // tab stops a description can carry

// The paragraph format part of a description.
struct TParagraphProperty {
    TParPropsOptions Mask;
    // Twips; only the low 16 bits are stored in the paragraph.
    std::int32_t IndentFirst = 0, IndentLeft = 0, IndentRight = 0;
    std::int32_t SpaceBefore = 0, SpaceAfter = 0, SpaceBetween = 0;
    TParBorder Border;
    std::uint8_t Color = 0;
    std::uint8_t Shading = 0; // percent
    TParAlign Align = paralLeft;
    std::array<std::int32_t, RteParPropTabs> TabPos{}; // twips, 0 = none
    std::array<TTabKind, RteParPropTabs> TabKind{};
    TTabSet Tabs = 0; // a ready set of header tab slots
    bool ParProtected = false;
    bool CellVertCenter = false, CellVertBottom = false;
    std::uint32_t ParID = 0;
    TAttr Attr; // for every character (and the paragraph's own attribute in a table cell)
};

struct TParProps : TParagraphProperty {
    std::u32string Text;             // the text, used when PText is nil
    const char32_t* PText = nullptr; // NUL-terminated text, preferred
    const TAttr* Attrs = nullptr;    // one attribute per character (table cells only); nil = Attr
    TTextObj* TextObj = nullptr;     // filled in: the entry made for Obj
    TRteObjectBase* Obj = nullptr;   // an object to place instead of text; the store takes it over
    std::int32_t CellWidth = 0;      // 255ths of the row; 0 in a row's first record: equal widths
    bool NewPage = false;
    std::string CellName;
    std::string CellCommand;
    std::uint32_t CellFormat = 0;
};

} // namespace kx
