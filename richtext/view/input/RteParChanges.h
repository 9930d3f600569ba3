// The vocabulary of the editing engine's paragraph and table changes: which parts of a template
// paragraph a change applies, the four border sides with their colours and visibility, which
// properties of a table cell change, and the running values of a mail-merge copy.
#pragma once

#include "richtext/model/store/RteTypes.h"

#include "platform/graphics/Color.h"

#include <array>
#include <cstdint>

namespace kx {

// What ApplyParChanges takes from its template paragraph, in the order it applies them.
enum TRteChangeParOneTyp : std::uint8_t {
    rtechStyleNr,
    rtechIndentLeft,
    rtechIndentRight,
    rtechIndentFirst,
    rtechParID,
    rtechHide,
    rtechUnHide,
    rtechParWW,
    rtechColor,
    rtechShading,
    rtechSpaceBefore,
    rtechSpaceBetween,
    rtechSpaceAfter,
    rtechParKeep,
    rtechParKeepN,
    rtechParProtected,
    rtechMultSpaceBetween,
    rtechNumber,
    rtechIncNumberLevel,
    rtechDecNumberLevel,
    rtechNumberLevel,
    rtechSetOutline,
    rtechDelOutline,
    rtechAlign,
    rtechVertAlign,
    rtechBrdStyle,
    rtechBrdWidth,
    rtechBrdLines,
    rtechBrdLinesVisible,
    rtechTabs,
};
using TRteChangeParTyp = TRteSet<TRteChangeParOneTyp, std::uint32_t>;

// The sides of a paragraph border.
enum TRteBrdLine : std::uint8_t { brdLeft, brdRight, brdTop, brdBottom };

// One side of a border change: its colour (a colour-table number) and whether it shows; Changes bit
// 0 says the colour was given, bit 1 the visibility.
struct TRteBrdLineOption {
    std::int32_t Color = 0;
    bool Visible = false;
    std::uint8_t Changes = 0;
};
using TRteExtParOptions = std::array<TRteBrdLineOption, 4>;

// The table-cell properties Set_CellProp changes.
enum TRteSetCellPropItem : std::uint8_t { rtescSetName, rtescSetCom, rtescSetFormat };
using TRteSetCellProp = TRteSet<TRteSetCellPropItem, std::uint8_t>;

// The running values of a mail-merge copy into this text: the measures of the current character or
// word, the line height needed, the width left for the text and the x reached, in logical units.
struct TRteRTFTextMergeParam {
    int CharWidth = 0;
    int CharHeight = 0;
    int LineHeight = 0;
    int AvailWidth = 0;
    int X = 0;
    int AvailHeight = 0x7FFFFFFF; // the height the copy may still fill
    bool NewLineWanted = false;   // the next character starts a new line
    bool ContinuePar = false;     // the next mrgInputParagraph reuses the cursor paragraph
    bool PageBreakPending = false;
};

// The flags of mrgInputParagraph.
enum TRteMergeParFlag : std::uint8_t { mrgContinueLater, mrgNewPage };
using TRteMergeParFlags = TRteSet<TRteMergeParFlag, std::uint8_t>;

} // namespace kx
