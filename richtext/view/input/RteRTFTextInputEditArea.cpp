// Edit areas: in a document that may be edited only inside its fields (ProtectedProp with
// ppAllExceptForEditFields), the text between an RteEditFieldStart and the next RteEditFieldEnd
// is a field, and the cursor rests only inside one. A move that leaves every field is undone, or
// goes on to the next field in its direction. Markers count only in lines with attributes.
#include "richtext/view/input/RteInputPlaces_p.h"
#include "richtext/view/input/RteRTFTextInput.h"

#include <algorithm>

namespace kx {

namespace {

// Whether the place lies inside a field, with no side effects: on a field end, just after a field
// start, or after a field start with no field end between.
bool InsideField(TParagraph* par, TLine* line, int pos) {
    if (!par || !line)
        return false;
    pos = std::clamp(pos, 0, int(line->Len));
    if (RteIsFieldChar(line, pos, RteEditFieldStart))
        return false;
    for (;;) {
        while (pos > 0) {
            --pos;
            if (RteIsFieldChar(line, pos, RteEditFieldEnd))
                return false;
            if (RteIsFieldChar(line, pos, RteEditFieldStart))
                return true;
        }
        if (!RtePrevLine(par, line))
            return false;
        pos = line->Len;
    }
}

} // namespace

void TRteRTFTextInput::c_EditAreaStore(bool forward, bool search) {
    if (!EditAreaMode())
        return;
    EditReturnPoint = {CPPar, CPLine, CPPos, forward, search};
}

int TRteRTFTextInput::c_PosInEditArea(TParagraph* par, TLine* line, int pos) {
    if (!par || !line)
        return 0;
    pos = std::clamp(pos, 0, int(line->Len));
    if (line->HasAttrs())
        EditFieldTag = line->Attrs[std::size_t(pos)].ObjectNo;
    if (RteIsFieldChar(line, pos, RteEditFieldStart))
        return 0;
    int result = 0;
    if (RteIsFieldChar(line, pos, RteEditFieldEnd)) {
        // Typing on the end marker must not overwrite it.
        Inserting = true;
        result += 2;
    }
    if (RteIsFieldChar(line, pos - 1, RteEditFieldStart))
        result += 1;
    if (result != 0)
        return result;
    for (;;) {
        while (pos > 0) {
            --pos;
            if (RteIsFieldChar(line, pos, RteEditFieldEnd))
                return 0;
            if (RteIsFieldChar(line, pos, RteEditFieldStart)) {
                EditFieldTag = line->Attrs[std::size_t(pos)].ObjectNo;
                return 4;
            }
        }
        if (!RtePrevLine(par, line))
            return 0;
        pos = line->Len;
    }
}

bool TRteRTFTextInput::c_BlockInEditArea() {
    if (!SelExtending || !SelPar1 || !SelLine1 || !CPPar || !CPLine)
        return false;
    // From the earlier of anchor and cursor to the later one, no marker may lie between, and the
    // earlier one must be inside a field.
    TParagraph* p = SelPar1;
    TLine* l = SelLine1;
    int pos = SelPos1;
    TParagraph* toPar = CPPar;
    TLine* toLine = CPLine;
    int toPos = CPPos;
    if (RtePlaceBefore(CPPar, CPLine, CPPos, SelPar1, SelLine1, SelPos1)) {
        std::swap(p, toPar);
        std::swap(l, toLine);
        std::swap(pos, toPos);
    }
    if (!InsideField(p, l, pos))
        return false;
    pos = std::clamp(pos, 0, int(l->Len));
    for (;;) {
        if (p == toPar && l == toLine && pos >= toPos)
            return true;
        if (pos < l->Len) {
            if (RteIsFieldChar(l, pos, RteEditFieldStart) || RteIsFieldChar(l, pos, RteEditFieldEnd))
                return false;
            ++pos;
        } else if (RteNextLine(p, l)) {
            pos = 0;
        } else {
            return false;
        }
    }
}

bool TRteRTFTextInput::c_EditAreaCheck() {
    if (!EditAreaMode())
        return true;
    if (SelExtending && SelPar1 ? c_BlockInEditArea() : c_InEditArea() != 0)
        return true;
    const TRteEditReturnPoint back = EditReturnPoint;
    bool found = false;
    if (back.Search)
        found = (back.Forward ? c_NextEditArea(back.Par, back.Line, back.Pos)
                              : c_PrevEditArea(back.Par, back.Line, back.Pos)) == 1;
    if (!found && back.Par && back.Line) {
        CPPar = back.Par;
        CPLine = back.Line;
        CPPos = std::clamp(back.Pos, 0, int(back.Line->Len));
    }
    return false;
}

int TRteRTFTextInput::c_NextEditArea(TParagraph* par, TLine* line, int pos) {
    if (!par || !line) {
        par = FirstPar;
        line = FirstPar ? FirstPar->FirstLine : nullptr;
        pos = 0;
    }
    if (!par || !line)
        return -1;
    pos = std::clamp(pos, 0, int(line->Len));
    bool passEnd = InsideField(par, line, pos);
    for (;;) {
        if (pos < line->Len) {
            if (passEnd) {
                if (RteIsFieldChar(line, pos, RteEditFieldEnd))
                    passEnd = false;
            } else if (RteIsFieldChar(line, pos, RteEditFieldStart)) {
                CPPar = par;
                CPLine = line;
                CPPos = pos + 1;
                ShowCursor();
                return 1;
            }
            ++pos;
        } else if (RteNextLine(par, line)) {
            pos = 0;
        } else {
            return -1;
        }
    }
}

int TRteRTFTextInput::c_PrevEditArea(TParagraph* par, TLine* line, int pos) {
    if (!par || !line) {
        par = RteLastPar(FirstPar);
        line = par ? RteLastLine(par) : nullptr;
        pos = line ? line->Len : 0;
    }
    if (!par || !line)
        return -1;
    pos = std::clamp(pos, 0, int(line->Len));
    bool passStart = InsideField(par, line, pos);
    for (;;) {
        if (pos > 0) {
            --pos;
            if (passStart) {
                if (RteIsFieldChar(line, pos, RteEditFieldStart))
                    passStart = false;
            } else if (RteIsFieldChar(line, pos, RteEditFieldEnd)) {
                CPPar = par;
                CPLine = line;
                CPPos = pos;
                ShowCursor();
                return 1;
            }
        } else if (RtePrevLine(par, line)) {
            pos = line->Len;
        } else {
            return -1;
        }
    }
}

} // namespace kx
