// Objects hung on a paragraph: a singly linked list owned by the paragraph, holding the data of a
// table cell or an object that paints itself across a line.
#pragma once

#include "richtext/model/store/RteTypes.h"

#include "platform/graphics/Geometry.h"

#include <array>
#include <cstdint>
#include <string>

namespace kx {

class TCanvas;

class TParObject {
public:
    TParObject() = default;
    TParObject(const TParObject&) = delete;
    TParObject& operator=(const TParObject&) = delete;
    virtual ~TParObject() = default;

    TParObject* Next = nullptr; // the next object of the paragraph
    std::int32_t Value = 0;
};

// An object that covers an area of the paragraph. The layout fills the first four entries of Area:
// the paragraph's left and right edges, the top of its first line and the text height there.
class TParRectObject : public TParObject {
public:
    static constexpr int AreaLeft = 0, AreaRight = 1, AreaTop = 2, AreaBottom = 3;
    std::int32_t Area[7] = {};
};

// The data of one table cell: its width and start as shares of the row out of 255, its span, name,
// command and format, and the table definition it belongs to.
class TParObjectTable : public TParRectObject {
public:
    std::uint8_t CellWidthShare = 0;
    std::uint8_t CellStart = 0;
    // Low nibble: columns spanned - 1; high nibble: rows spanned - 1. A high nibble of
    // RteCellCovered marks a cell covered by the cell above it.
    std::uint8_t CellSpan = 0;
    std::uint8_t CellReserved = 0;
    std::string CellName;
    std::string CellCommand; // a formula, such as the names of the cells to sum
    std::uint32_t CellFormat = 0;
    std::int32_t TableNumber = 0;             // number of the table definition, 0 when none
    std::array<std::uint32_t, 2> CellValue{}; // the value the table calculation gave the cell
    // The row's height in twips as its definition gave it: at least this, or exactly minus this when
    // negative; 0 when the text decides. Kept on every cell of the row.
    std::int32_t RowHeight = 0;
    // Twips below the cell's text that belong to its paragraph (its space after and the row's padding):
    // the paragraph's own space after holds the room the row leaves below the text.
    std::int32_t SpaceBelowText = 0;
    // Geometry in engine units, kept by the table layout.
    std::int32_t RightEdge = 0;
    std::int32_t CellWidth = 0;
    std::int32_t MinWidth = 0;

    bool Covered() const { return (CellSpan >> 4) == RteCellCovered; }

    static constexpr int RteCellCovered = 15;
};

// Marks the paragraph where a section of the document begins its pages: from the page this
// paragraph begins on, the pages print the header and footer texts of that section (and those it
// takes over from the sections before it).
class TParSectionObject : public TParObject {
public:
    std::int32_t Section = 0; // the section number its header and footer texts carry
    bool TitlePage = false;   // its first page prints only the first-page texts
};

// An object that paints itself across a line of its paragraph.
class TParBandObject : public TParObject {
public:
    virtual void Paint(TCanvas& canvas, const TRect& rect, TParagraph* paragraph) = 0;
    virtual std::string GetAsString() = 0;
    virtual void SetAsString(const std::string& value) = 0;
};

} // namespace kx
