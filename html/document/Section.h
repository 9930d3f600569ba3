// Text sections: one run of flowing inline content (the text of a paragraph or of the stretch
// between two blocks) with its font runs, links, inline images, panels and form controls. The
// builder fills a section character by character and closes it with ProcessText, which normalises
// spaces and line breaks and freezes the text. TPreFormated is one line of PRE text.
#pragma once

#include "html/document/FontObj.h"
#include "html/document/HtmlForm.h"
#include "html/document/ImageObj.h"
#include "html/document/SectionBase.h"
#include "html/styles/AttributeList.h"
#include "html/styles/StyleProps.h"
#include "html/text/HtmlSymbols.h"

#include <memory>
#include <string>
#include <vector>

namespace kx {

class IndentManager;
class TCellBasic;
class TPanelObj;

// Markers in a section's text, one character each.
constexpr char16_t FmCtl = 2;     // a form control stands here
constexpr char16_t ImgPan = 4;    // an image or a panel stands here
constexpr char16_t BrkCh = 8;     // a hard line break
constexpr char16_t NbSpace = 160; // counts as a space only for justification

inline bool IsMarkerChar(char16_t c) {
    return c == FmCtl || c == ImgPan || c == BrkCh;
}

// A run of characters whose source index grows by one per character.
struct IndexObj {
    int Pos = 0;   // character position in the section
    int Index = 0; // source index of that character
};

// One piece of an inline element's box (a SPAN with borders or padding) on one line.
struct BorderRec {
    int BStart = 0;         // first position in the section the piece covers
    int BEnd = 0;           // one past the last
    bool OpenStart = false; // the element began on an earlier line: no left border here
    bool OpenEnd = false;   // the element goes on after this line: no right border here
    // The content the piece covers: x in window coordinates, y in document coordinates; an edge
    // not found yet is NoEdge.
    TRect BRect{NoEdge, NoEdge, NoEdge, NoEdge};
    TMarginArray MargArray{}; // the element's box values in pixels
    static constexpr int NoEdge = -999999;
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
    std::unique_ptr<TFreeList<BorderRec>> BorderList; // inline border pieces on this line
    bool FirstDraw = false; // check for inline borders before the line is first drawn
};

class TSection : public TSectionBase {
public:
    // anURL is the link in force (or nullptr); firstItem: the section comes first in its cell, where
    // the text indent applies.
    TSection(TSectionList* aMasterList, TAttributeList* l, TProperties& prop, const TUrlTarget* anURL,
             TCellBasic* aCell, bool firstItem);
    // A copy for another document root: text, runs, images and settings; no lines yet.
    TSection(TSectionList* aMasterList, const TSection& t);
    ~TSection() override;

    std::unique_ptr<TSectionBase> Clone(TSectionList* aMasterList) const override;
    // Breaks the text into lines for the widths the indent manager allows, placing floats.
    int DrawLogic(TCanvas& canvas, int x, int y, int xRef, int yRef, int aWidth, int aHeight, int blHt,
                  IndentManager& iMgr, int& maxWidth, int& curs) override;
    int Draw1(TCanvas& canvas, const TRect& aRect, IndentManager& iMgr, int x, int xRef, int yRef) override;
    // The top of the first line that the page end would cut and that moves to the next page.
    int PageEndAbove(const TRect& aRect, int bottom) override;
    // Min: the widest word (or character with break-word), float widths, images and controls;
    // max: the widest stretch between hard breaks. Kept once measured unless there are images.
    void MinMaxWidth(TCanvas& canvas, int& min, int& max) override;
    // Hit tests, search and position mapping (the section must have been laid out and drawn).
    TguResultSet GetURL(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& urlTarg,
                        TImageFormControlObj*& formControl, std::string& aTitle) override;
    bool PtInObject(int x, int y, TIDObject*& obj, int& ix, int& iy) override;
    int FindCursor(TCanvas& canvas, int x, int y, int& xr, int& yr, int& caretHt, bool& inText) override;
    int FindString(int from, const std::u16string& toFind, bool matchCase) override;
    int FindStringR(int from, const std::u16string& toFind, bool matchCase) override;
    int FindSourcePos(int docPos) override;
    int FindDocPos(int sourcePos, bool prev) override;
    bool CursorToXY(TCanvas* canvas, int cursor, int& x, int& y) override;
    bool GetChAtPos(int pos, char16_t& ch, TIDObject*& obj) override;
    void CopyToClipboard() override;

    // Measuring; positions are indexes into the text.
    // How many characters from start go on a line at y (the line fitter): floats met while the
    // line is still empty are placed at once, later ones wait in nxImages for the next line;
    // imgHt gets the height of the floats placed.
    int FindCountThatFits1(TCanvas& canvas, int start, int max, int x, int y, IndentManager& iMgr, int& imgHt,
                           std::vector<TFloatingObj*>& nxImages);
    // How many characters from start fit into width (floats not counted).
    int FindCountThatFits(TCanvas& canvas, int width, int start, int max);
    // Width of n characters from start, each run with its overhang added; with removeSpaces,
    // trailing spaces and hard breaks do not count.
    int FindTextWidth(TCanvas& canvas, int start, int n, bool removeSpaces);
    // The same with each run's overhang taken off.
    int FindTextWidthA(TCanvas& canvas, int start, int n);
    // Width of the first n characters of a line as drawn, a justified line's extra pixels included.
    int JustifiedWidth(TCanvas& canvas, const LineRec& line, int n);
    // How many characters from a line's start fit into width as drawn.
    int JustifiedCountThatFits(TCanvas& canvas, const LineRec& line, int width);
    // Makes the inline border pieces of a line; true when there are any.
    bool CheckForInlines(LineRec& lr);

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
    // The line breaking and the finishing of lines of one layout pass.
    friend class TSectionLayout;
    // Whether a line from y that the bottom of the printed page aRect would cut moves to the next
    // page, the page ending above it; a line as tall as the page prints cut instead.
    bool LineMovesToNextPage(const LineRec& line, int y, const TRect& aRect) const;
    // The section belongs to an absolutely positioned block: its lines print where they stand.
    bool Positioned() const;
    // Draws the text and objects of one line whose text ends at y (document coordinates) and
    // gives the line's inline pieces their boxes; without paint only the boxes are found.
    void DrawTheLine(TCanvas& canvas, LineRec& line, IndentManager& iMgr, int x, int y, int selS, int selE,
                     bool paint);
    // The room an image, panel or form control at position i takes in its line, spaces included
    // (0 for any other character).
    int InlineObjectWidth(int i);
    // The width of a piece of text in the run's font, through the document's measure.
    int RunWidth(TCanvas& canvas, const TFontObj& run, int start, int n);
    // Removes the characters marked, moving the runs, images and controls after them.
    void RemoveChars(const std::vector<bool>& remove);
    void AppendSpace();
    bool FCollecting = true;

private:
    // The answer of the last FindCountThatFits: the same section, start, width, count and layout
    // pass give it again without measuring.
    struct TFitCache {
        int Start = -1;
        int Width = 0;
        int Max = 0;
        int Cycle = -1;
        int Result = 0;
    };
    TFitCache FFitCache;
    // Characters from i (before end) that are measured as one piece of text: up to the next
    // marker (image, control, hard break) or font change.
    int TextRunLength(int i, int end) const;
    // FindTextWidth and FindTextWidthA: each run's overhang added (sign 1) or taken off (-1).
    int MeasureText(TCanvas& canvas, int start, int n, int overhangSign);
    void SetScript(TFontObj& run, TProperties& prop);
    void MakeLinkFonts(TFontObj& run, TProperties& prop);
    TFontObj& RunAtEnd(TProperties& prop, bool copyLink);
};

class TPreFormated : public TSection {
public:
    using TSection::TSection;
    TPreFormated(TSectionList* aMasterList, const TPreFormated& t) : TSection(aMasterList, t) {}
    std::unique_ptr<TSectionBase> Clone(TSectionList* aMasterList) const override;
    void ProcessText() override;
    // One line, never broken.
    int DrawLogic(TCanvas& canvas, int x, int y, int xRef, int yRef, int aWidth, int aHeight, int blHt,
                  IndentManager& iMgr, int& maxWidth, int& curs) override;
    // Max: the text's width; min: the same up to 2000.
    void MinMaxWidth(TCanvas& canvas, int& min, int& max) override;
};

} // namespace kx
