#include "html/SectionBase.h"

#include "html/IndentManager.h"

namespace kx {

TSectionBase::TSectionBase(TSectionList* master) : ParentSectionList(master) {}

TSectionBase::~TSectionBase() = default;

int TSectionBase::DrawLogic(TCanvas& /*canvas*/, int /*x*/, int y, int /*xRef*/, int /*yRef*/, int /*aWidth*/,
                            int /*aHeight*/, int /*blHt*/, IndentManager& iMgr, int& maxWidth, int& curs) {
    YDraw = y;
    ContentTop = y;
    DrawTop = y;
    StartCurs = curs;
    DrawHeight = SectionHeight;
    ContentBot = y + SectionHeight;
    DrawBot = y + DrawHeight;
    maxWidth = iMgr.Width;
    return SectionHeight;
}

int TSectionBase::Draw1(TCanvas& /*canvas*/, const TRect& /*aRect*/, IndentManager& /*iMgr*/, int /*x*/,
                        int /*xRef*/, int /*yRef*/) {
    return YDraw + SectionHeight;
}

void TSectionBase::MinMaxWidth(TCanvas& /*canvas*/, int& min, int& max) {
    min = 0;
    max = 0;
}

int TSectionBase::FindDocPos(int /*sourcePos*/, bool /*prev*/) {
    return -1;
}

bool TSectionBase::CursorToXY(TCanvas* /*canvas*/, int /*cursor*/, int& /*x*/, int& /*y*/) {
    return false;
}

} // namespace kx
