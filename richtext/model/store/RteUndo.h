// The records of the document store's undo list and redo stack.
//
// An undo record keeps what one kind of paragraph change needs to be taken back: a standalone copy
// of the paragraph, some of its format fields, or the whole text as RTF. Records are kept newest
// first in a singly linked list and grouped by undo level: one undo takes back every record of the
// newest level. A redo record holds the whole text as RTF with the cursor it had. The store makes,
// restores and frees the records (RteRTFTextUndo.cpp); a record owns its snapshot paragraph and its
// backup stream.
#pragma once

#include "richtext/model/store/RteTypes.h"

#include "platform/core/Stream.h"

#include <cstdint>
#include <memory>

namespace kx {

struct TRteUndoList {
    TRteUndoList* Next = nullptr; // the next older record
    TRteUndoType UndoType = rteuNone;
    TRteUndoKind UndoKind = rteutNone; // the kind of the newest change merged into this record
    std::int32_t Level = 0;            // the undo level at creation
    // The paragraph concerned; for rteuInsertPar the one before it, -1 when there is none.
    std::int32_t ParNumber = 0;
    // A standalone copy of the paragraph (rteuReplacePar, rteuReplaceParText, rteuInsertPar), freed by
    // the store with the record.
    TParagraph* Snapshot = nullptr;
    // The cell data of a table-cell snapshot.
    std::uint8_t CellWidth = 0;
    std::uint8_t CellStart = 0;
    std::int32_t CellTable = 0;
    // Format values saved by rteuSetParIndent, rteuSetParSpacing, rteuSetParAlignment,
    // rteuSetParBorder, rteuSetParTabs and rteuSetParProps.
    std::int16_t IndentFirst = 0, IndentLeft = 0, IndentRight = 0;
    std::int16_t SpaceBefore = 0, SpaceAfter = 0, SpaceBetween = 0;
    TParAlign Align = paralLeft;
    TTabSet Tabs = 0;
    TParBorder Border;
    std::unique_ptr<TMemoryStream> Backup; // the whole text as RTF (rteuReLoadText)
    std::uint32_t Tick = 0;                // milliseconds when the backup was written
    std::int32_t CursorPar = 0;            // ParNumber of the cursor paragraph
    std::int32_t CursorPos = 0;            // the cursor within that paragraph
    std::int32_t TopOffset = 0;            // the view's vertical offset
};

struct TRteRedoStack {
    TRteRedoStack* Next = nullptr; // the next older record
    std::unique_ptr<TMemoryStream> Backup;
    std::int32_t CursorPar = 0;
    std::int32_t CursorPos = 0;
    std::int32_t TopOffset = 0;
};

} // namespace kx
