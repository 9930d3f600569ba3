#include "html/document/SectionBase.h"

#include "html/document/IndentManager.h"
#include "html/document/SectionList.h"

namespace kx {

TSectionBase::TSectionBase(TSectionList* master) : ParentSectionList(master) {}

TSectionBase::TSectionBase(TSectionList* aMasterList, const TSectionBase& t)
    : TIDObject(t), ParentSectionList(aMasterList), SectionHeight(t.SectionHeight), ZIndex(t.ZIndex) {}

TSectionBase::~TSectionBase() = default;

std::unique_ptr<TSectionBase> TSectionBase::Clone(TSectionList* aMasterList) const {
    return std::make_unique<TSectionBase>(aMasterList, *this);
}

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

int TSectionBase::PageEndAbove(const TRect& /*aRect*/, int bottom) {
    return bottom;
}

TguResultSet TSectionBase::GetURL(TCanvas& /*canvas*/, int /*x*/, int /*y*/,
                                  std::unique_ptr<TUrlTarget>& /*urlTarg*/,
                                  TImageFormControlObj*& /*formControl*/, std::string& /*aTitle*/) {
    return 0;
}

bool TSectionBase::PtInObject(int /*x*/, int /*y*/, TIDObject*& /*obj*/, int& /*ix*/, int& /*iy*/) {
    return false;
}

int TSectionBase::FindCursor(TCanvas& /*canvas*/, int /*x*/, int /*y*/, int& /*xr*/, int& /*yr*/,
                             int& /*caretHt*/, bool& /*inText*/) {
    return -1;
}

int TSectionBase::FindString(int /*from*/, const std::u16string& /*toFind*/, bool /*matchCase*/) {
    return -1;
}

int TSectionBase::FindStringR(int /*from*/, const std::u16string& /*toFind*/, bool /*matchCase*/) {
    return -1;
}

int TSectionBase::FindSourcePos(int /*docPos*/) {
    return -1;
}

int TSectionBase::FindDocPos(int /*sourcePos*/, bool /*prev*/) {
    return -1;
}

bool TSectionBase::CursorToXY(TCanvas* /*canvas*/, int /*cursor*/, int& /*x*/, int& /*y*/) {
    return false;
}

bool TSectionBase::GetChAtPos(int /*pos*/, char16_t& /*ch*/, TIDObject*& /*obj*/) {
    return false;
}

void TSectionBase::MinMaxWidth(TCanvas& /*canvas*/, int& min, int& max) {
    min = 0;
    max = 0;
}

void TSectionBase::AddSectionsToList() {
    if (ParentSectionList)
        ParentSectionList->PositionList.push_back(this);
}

} // namespace kx
