// Text runs: the font in effect from a character position of a text section to the next run, the
// link the text belongs to with its four link fonts and hover and visited states, the run's title,
// and the keyboard stop through which the Tab key reaches a link. TFontList holds the runs of one
// section in position order.
#pragma once

#include "html/styles/StyleProps.h"
#include "html/styles/StyleValues.h"
#include "html/text/HtmlUtil.h"
#include "platform/core/InputTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace kx {

class TSection;
class TSectionList;
class ThtTabcontrol;

class TFontObj {
public:
    // Takes the font.
    TFontObj(TSection* aSection, std::unique_ptr<TMyFont> f, int position);
    // A copy for a copied document: a plain unvisited link, without title, states or keyboard stop.
    TFontObj(TSection* aSection, const TFontObj& source);
    ~TFontObj();
    TFontObj(const TFontObj&) = delete;
    TFontObj& operator=(const TFontObj&) = delete;

    TSection* Section;
    bool Visited = false;
    bool Hover = false;
    std::string Title;
    int YValue = 0;
    bool Active = false;
    int Pos;
    std::unique_ptr<TMyFont> TheFont;
    std::unique_ptr<TFontInfoArray> FIArray; // link runs only
    int FontHeight = 0;
    int tmHeight = 0;
    int tmMaxCharWidth = 0;
    int Overhang = 0;
    int Descent = 0;
    AlignmentType SScript = ANone;
    TUrlTarget UrlTarget;
    std::unique_ptr<ThtTabcontrol> TabControl;

    void CreateFIArray();
    void ReplaceFont(std::unique_ptr<TMyFont> f);
    void ConvertFont(const ThtFontInfo& info);
    void FontChanged();
    void SetVisited(bool value);
    void SetHover(bool value);
    // Hovers every run of the same link in the list.
    void SetAllHovers(const std::vector<TFontObj*>& list, bool value);
    const std::string& GetURL() const { return UrlTarget.Url; }
    int GetOverhang() const { return Overhang; }
    int GetHeight(int& desc) const {
        desc = Descent;
        return FontHeight;
    }
    // Gives the link its keyboard stop (one per link); a tab index above 0 puts it in the
    // document's explicit tab order.
    void CreateTabControl(int tabIndex);
    // The y of the line that holds the run, kept on the run that owns the link's keyboard stop.
    void AssignY(int y);
    void EnterEvent();
    void ExitEvent();
    void AKeyDown(int key, TShiftState shift);

    TSectionList* Root() const;
    // Kept by the document root so that a run that goes leaves its lists.
    bool InLinkList = false;
    bool InTabOrder = false;

private:
    void ShowLinkFont();
    // This run and the runs of the same link after it in the document's link list.
    void SetLinkActive(bool value);
};

class TFontList : public TFreeList<TFontObj> {
public:
    TFontList() = default;
    // Copies every run for a copied section.
    TFontList(TSection* aSection, const TFontList& source);
    // The font in effect at a character position and its run's overhang.
    TMyFont* GetFontAt(int posn, int& oh) const;
    // How many characters from the position on use the same run.
    int GetFontCountAt(int posn, int leng) const;
    TFontObj* GetFontObjAt(int posn, int& index) const;
    TFontObj* GetFontObjAt(int posn) const {
        int i = 0;
        return GetFontObjAt(posn, i);
    }
    // Adjusts the runs after the character at the position was removed.
    void Decrement(int n, TSectionList* root);
};

} // namespace kx
