// Text sections: one run of flowing inline content (the text of a paragraph or of the stretch
// between two blocks) with its font runs, links, inline images, panels and form controls. The
// builder fills a section character by character and closes it with ProcessText, which normalises
// spaces and line breaks and freezes the text. TPreFormated is one line of PRE text.
#pragma once

#include "html/FontObj.h"
#include "html/HtmlForm.h"
#include "html/HtmlSymbols.h"
#include "html/ImageObj.h"
#include "html/SectionBase.h"

#include <memory>
#include <string>
#include <vector>

namespace kx {

class TCellBasic;
class TPanelObj;

// Markers in a section's text, one character each.
constexpr char16_t FmCtl = 2;     // a form control stands here
constexpr char16_t ImgPan = 4;    // an image or a panel stands here
constexpr char16_t BrkCh = 8;     // a hard line break
constexpr char16_t NbSpace = 160; // counts as a space only for justification

// A run of characters whose source index grows by one per character.
struct IndexObj {
    int Pos = 0;   // character position in the section
    int Index = 0; // source index of that character
};

// One laid-out line.
struct LineRec {
    int Start = 0; // index of the line's first character
    int SpaceBefore = 0;
    int SpaceAfter = 0;
    int LineHt = 0;
    int LineImgHt = 0;
    int Ln = 0;
    int Descent = 0;
    int LineIndent = 0;
    int DrawX = 0;
    int DrawWidth = 0;
    int DrawY = 0;
    int Spaces = 0;
    int Extra = 0;
    bool FirstDraw = false;
};

class TSection : public TSectionBase {
public:
    // anURL is the link in force (or nullptr); firstItem: the section comes first in its cell, where
    // the text indent applies.
    TSection(TSectionList* aMasterList, TAttributeList* l, TProperties& prop, const TUrlTarget* anURL,
             TCellBasic* aCell, bool firstItem);
    ~TSection() override;

    int SectionNumber = 0;
    int ThisCycle = 0;
    bool BreakWord = false;
    std::u16string BuffS; // the text, with markers
    std::string Brk;      // "y" where a line may break after the character, "n" where not; one extra "y"
    std::vector<int> SIndexList; // per character, its source index; only while the section is filled
    TFontList Fonts;
    TImageObjList Images;
    TFormControlList FormControls;
    TFreeList<IndexObj> PosIndex; // the source runs, after Finish
    TFreeList<LineRec> Lines;
    JustifyType Justify = JustifyType::Left;
    ClearAttrType ClearAttr = clrNone;
    int LineHeight = -1;
    int DrawX = 0;
    int TextWidth = 0;
    bool AnchorName = false;
    int StoredMin = 0;
    int StoredMax = 0;
    int FirstLineIndent = 0;
    int FLPercent = 0;

    // The text is still being collected (ProcessText not yet run).
    bool Collecting() const { return FCollecting; }
    const char16_t* Buff() const { return BuffS.c_str(); }

    virtual void AddChar(char16_t c, int index);
    virtual void AddTokenObj(TokenObj& t);
    virtual void ProcessText();
    void Finish();
    // The font of the element on top of the builder's stack applies from the current end.
    void ChangeFont(TProperties& prop);
    // A link starts (HrefSy) or ends (any other symbol) at the current end.
    void HRef(Symb sy, TSectionList* list, const TUrlTarget* anURL, TAttributeList* attributes,
              TProperties& prop);
    TImageObj* AddImage(TAttributeList& l, TCellBasic* aCell, int index);
    TPanelObj* AddPanel(TSectionList* aMasterList, TAttributeList& l, TCellBasic* aCell, int index);
    // Makes the control an INPUT, SELECT or TEXTAREA asks for; returns it (the edit box of a file
    // input; nullptr never).
    TFormControlObj* AddFormControl(Symb which, TSectionList* aMasterList, TAttributeList& l,
                                    TCellBasic* aCell, int index, TProperties& prop);
    // Unregisters the section from the root before it is dropped.
    void CheckFree();
    void Allocate(int n);
    IndexObj* GetIndexObj(int i) const { return i >= 0 && i < PosIndex.Count() ? PosIndex[i] : nullptr; }

protected:
    // Removes the characters marked, moving the runs, images and controls after them.
    void RemoveChars(const std::vector<bool>& remove);
    void AppendSpace();
    bool FCollecting = true;

private:
    void SetScript(TFontObj& run, TProperties& prop);
    void MakeLinkFonts(TFontObj& run, TProperties& prop);
    TFontObj& RunAtEnd(TProperties& prop, bool copyLink);
};

class TPreFormated : public TSection {
public:
    using TSection::TSection;
    void ProcessText() override;
};

} // namespace kx
