/*
 * Collects the text of one block of a document and prepares it for layout. While the section is
 * collecting, each text unit added goes into BuffS with its source index in SIndexList and a break
 * flag in Brk. Font runs in Fonts start at character positions. Images, panels and most form
 * controls take one placeholder character at their Pos. ProcessText then marks the spaces to drop
 * in a single mask, and RemoveChars compacts the text and moves every position. After that, Finish
 * turns the source indexes into PosIndex entries and numbers the section. Copies never collect, so
 * ProcessText and Finish do nothing on them.
 */
#include "html/document/Section.h"

#include "html/document/Cell.h"
#include "html/document/FormControls.h"
#include "html/document/PanelObj.h"
#include "html/document/ParseContext.h"
#include "html/document/SectionList.h"
#include "html/document/TabControl.h"

#include <algorithm>
#include <cstdlib>

namespace kx {

namespace {

// Spaces and digits neither open nor close a small-capitals run.
bool IsSpaceOrDigit(char16_t c) {
    return c == u' ' || (c >= u'0' && c <= u'9');
}

// Case changes one unit at a time, so that every character keeps its source index (a change that
// would make one character two keeps it as it is).
char16_t UpperUnit(char16_t c) {
    // ASCII letters change by 32, so 'a' (97) becomes 'A' (65).
    if (c < 128)
        return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    // Any other unit goes through the wide conversion. A result longer than one unit leaves c
    // unchanged.
    const std::u16string up = WideUpperCase1(std::u16string(1, c));
    return up.size() == 1 ? up[0] : c;
}

char16_t LowerUnit(char16_t c) {
    if (c < 128)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    const std::u16string low = WideLowerCase1(std::u16string(1, c));
    return low.size() == 1 ? low[0] : c;
}

} // namespace

TSection::TSection(TSectionList* aMasterList, TAttributeList* l, TProperties& prop, const TUrlTarget* anURL,
                   TCellBasic* /*aCell*/, bool firstItem)
    : TSectionBase(aMasterList) {
    // The first run starts at position 0 with the style's font.
    auto run = std::make_unique<TFontObj>(this, prop.GetFont(), 0);
    TFontObj* f = run.get();
    Fonts.Add(std::move(run));
    f->Title = prop.PropTitle;
    // A section that begins inside a link gets link fonts and joins the root's LinkList. It gets a
    // keyboard stop only while TooManyLinks is off.
    if (anURL && !anURL->Url.empty()) {
        MakeLinkFonts(*f, prop);
        if (prop.FIArray)
            f->ConvertFont(f->FIArray->Ar[LFont]);
        f->UrlTarget.Copy(*anURL);
        if (ParentSectionList) {
            ParentSectionList->LinkList.push_back(f);
            f->InLinkList = true;
            if (!ParentSectionList->TooManyLinks)
                f->CreateTabControl(anURL->TabIndex);
        }
    }
    // std::abs lets a font height given as a negative number still count by its size.
    LineHeight = prop.GetLineHeight(std::abs(f->TheFont->Height()));
    if (firstItem) {
        bool pc = false;
        FirstLineIndent = prop.GetTextIndent(pc);
        // A percentage indent is kept in FLPercent, capped at 90, and the pixel indent becomes 0.
        // For example, 120% gives 90.
        if (pc) {
            FLPercent = std::min(FirstLineIndent, 90);
            FirstLineIndent = 0;
        }
    }
    if (l) {
        for (int i = 0; i < l->Count(); ++i) {
            const TAttribute& a = *(*l)[i];
            if (a.Symbol == ClearSy) {
                const std::string v = LowerAscii(a.Text);
                // Any CLEAR value other than left or right gives clAll.
                ClearAttr = v == "left" ? clLeft : v == "right" ? clRight : clAll;
            } else if (a.Symbol == IDSy && ParentSectionList && !a.Text.empty()) {
                ParentSectionList->IDNameList.AddObject(a.Text, this);
            }
        }
    }
    ClearAttrType clr = clrNone;
    // A clear setting from the style overrides the attribute.
    if (prop.GetClear(clr))
        ClearAttr = clr;
    const std::string align = prop.Props[TextAlign].AsText();
    // A text-align value that is not recognised gives Left.
    Justify = align == "right"     ? JustifyType::Right
              : align == "center"  ? JustifyType::Centered
              : align == "justify" ? JustifyType::FullJustify
                                   : JustifyType::Left;
    BreakWord = prop.Props[WordWrap].AsText() == "break-word";
}

// Text, break flags, runs and objects are copied. FCollecting is false, so the copy never
// processes text again. Of SIndexList, only the capacity is copied.
TSection::TSection(TSectionList* aMasterList, const TSection& t)
    : TSectionBase(aMasterList, t), BreakWord(t.BreakWord), BuffS(t.BuffS), Brk(t.Brk), Fonts(this, t.Fonts),
      Images(aMasterList, t.Images), FormControls(t.FormControls), Justify(t.Justify), ClearAttr(t.ClearAttr),
      LineHeight(t.LineHeight), FirstLineIndent(t.FirstLineIndent), FLPercent(t.FLPercent) {
    Len = t.Len;
    FCollecting = false;
    SIndexList.reserve(t.SIndexList.capacity());
}

std::unique_ptr<TSectionBase> TSection::Clone(TSectionList* aMasterList) const {
    return std::make_unique<TSection>(aMasterList, *this);
}

std::unique_ptr<TSectionBase> TPreFormated::Clone(TSectionList* aMasterList) const {
    return std::make_unique<TPreFormated>(aMasterList, *this);
}

TSection::~TSection() {
    // The runs leave the root's lists as they go; the controls belong to their forms.
    Fonts.Clear();
}

// The font information array is filled only when the style carries one.
void TSection::MakeLinkFonts(TFontObj& run, TProperties& prop) {
    run.CreateFIArray();
    if (prop.FIArray)
        prop.GetFontInfo(*run.FIArray);
}

void TSection::SetScript(TFontObj& run, TProperties& prop) {
    AlignmentType align = ANone;
    // Only subscript and superscript are kept. Any other vertical alignment gives ANone.
    run.SScript = prop.GetVertAlign(align) && (align == ASub || align == ASuper) ? align : ANone;
}

TFontObj& TSection::RunAtEnd(TProperties& prop, bool copyLink) {
    TFontObj* last = Fonts.Last();
    // A run that starts at Len has no characters yet, so it takes the new font instead of leaving
    // an empty run behind.
    if (last && last->Pos == Len) {
        last->ReplaceFont(prop.GetFont());
        return *last;
    }
    auto run = std::make_unique<TFontObj>(this, prop.GetFont(), Len);
    // With copyLink, a style change inside a link keeps the new run pointing at the same target.
    if (copyLink && last)
        run->UrlTarget.Copy(last->UrlTarget);
    TFontObj* raw = run.get();
    Fonts.Add(std::move(run));
    return *raw;
}

void TSection::ChangeFont(TProperties& prop) {
    TFontObj& run = RunAtEnd(prop, true);
    run.Title = prop.PropTitle;
    if (!run.UrlTarget.Url.empty()) {
        MakeLinkFonts(run, prop);
        // InLinkList keeps a run from being added to the LinkList twice.
        if (ParentSectionList && !run.InLinkList) {
            ParentSectionList->LinkList.push_back(&run);
            run.InLinkList = true;
        }
    }
    SetScript(run, prop);
}

void TSection::HRef(Symb sy, TSectionList* list, const TUrlTarget* anURL, TAttributeList* /*attributes*/,
                    TProperties& prop) {
    TFontObj& run = RunAtEnd(prop, false);
    run.Title = prop.PropTitle;
    // HrefSy starts a link. Any other symbol drops the link fonts and takes the given target, or
    // none.
    if (sy == HrefSy) {
        MakeLinkFonts(run, prop);
        if (list && !run.InLinkList) {
            list->LinkList.push_back(&run);
            run.InLinkList = true;
        }
        run.UrlTarget.Clear();
        if (anURL)
            run.UrlTarget.Copy(*anURL);
        // A missing URL gives tab index 0.
        if (list && !list->TooManyLinks)
            run.CreateTabControl(anURL ? anURL->TabIndex : 0);
    } else {
        run.FIArray.reset();
        if (anURL)
            run.UrlTarget.Copy(*anURL);
        else
            run.UrlTarget.Clear();
    }
    // A run that no longer belongs to a link leaves the link list and gives up its keyboard stop.
    if (run.UrlTarget.Url.empty() && list) {
        if (run.InLinkList)
            list->RemoveLink(&run);
        if (run.InTabOrder)
            list->TabOrderList.Remove(&run);
        run.TabControl.reset();
    }
    SetScript(run, prop);
}

void TSection::Allocate(int n) {
    // Allocate only ever grows the capacity.
    if (static_cast<int>(SIndexList.capacity()) < n)
        SIndexList.reserve(static_cast<std::size_t>(n));
}

void TSection::AddTokenObj(TokenObj& t) {
    const int n = t.Count();
    if (n == 0)
        return;
    // The list grows with 500 units of headroom when fewer than 3 spare slots would remain. For
    // Len 1000, n 10 and capacity 1010, it reserves 1510.
    if (static_cast<int>(SIndexList.capacity()) < Len + n + 3)
        Allocate(Len + n + 500);
    TParseContext* parser = ParentSectionList ? ParentSectionList->Parser : nullptr;
    TProperties* top = parser ? parser->OpenElementStyle() : nullptr;
    // The case transform works on this copy. The source indexes come from the token unchanged.
    std::u16string text(t.Units(), static_cast<std::size_t>(n));
    if (top) {
        const TextTransformType tt = top->GetTextTransform();
        if (tt == txUpper)
            for (char16_t& c : text)
                c = UpperUnit(c);
        else if (tt == txLower)
            for (char16_t& c : text)
                c = LowerUnit(c);
    }
    for (int i = 0; i < n; ++i)
        SIndexList.push_back(t.Index(i));
    // Preformatted sections, and text that the parse marks as unbreakable, get 'n' for every unit.
    // Other text gets 'y'.
    const bool noBreak = (parser && parser->TextNoBreak()) || dynamic_cast<TPreFormated*>(this) != nullptr;
    Brk.append(static_cast<std::size_t>(n), noBreak ? 'n' : 'y');

    // In small capitals the buffer holds the upper-case text, and each stretch of lower-case
    // letters is wrapped in a "small" element. ChangeFont runs before ++Len, so the new run starts
    // at the letter that caused it. For "Ab c", the run opens at b, the space changes nothing, and
    // it closes after c.
    if (top && parser && top->GetFontVariant() == "small-caps") {
        for (char16_t c : text)
            BuffS.push_back(UpperUnit(c));
        bool small = false;
        for (char16_t c : text) {
            if (!IsSpaceOrDigit(c)) {
                const bool lower = c != UpperUnit(c);
                if (lower && !small) {
                    parser->OpenElement("small");
                    ChangeFont(*parser->OpenElementStyle());
                    small = true;
                } else if (!lower && small) {
                    parser->CloseElement("small");
                    ChangeFont(*parser->OpenElementStyle());
                    small = false;
                }
            }
            ++Len;
        }
        if (small) {
            parser->CloseElement("small");
            ChangeFont(*parser->OpenElementStyle());
        }
    } else {
        BuffS += text;
        Len += n;
    }
}

// A single character goes through the same path, so placeholders also get a source index and a
// break flag.
void TSection::AddChar(char16_t c, int index) {
    TokenObj t;
    t.AddUnicodeChar(c, index);
    AddTokenObj(t);
}

TImageObj* TSection::AddImage(TAttributeList& l, TCellBasic* aCell, int index) {
    // The image is created at Len before its placeholder is added, so its Pos is the placeholder's
    // position.
    auto image = std::make_unique<TImageObj>(ParentSectionList, Len, l);
    TImageObj* raw = image.get();
    raw->MyCell = aCell;
    Images.Add(std::move(image));
    AddChar(ImgPan, index);
    return raw;
}

TPanelObj* TSection::AddPanel(TSectionList* aMasterList, TAttributeList& l, TCellBasic* aCell, int index) {
    auto panel = std::make_unique<TPanelObj>(aMasterList, Len, l, aCell);
    TPanelObj* raw = panel.get();
    Images.Add(std::move(panel));
    AddChar(ImgPan, index);
    return raw;
}

TFormControlObj* TSection::AddFormControl(Symb which, TSectionList* aMasterList, TAttributeList& l,
                                          TCellBasic* aCell, int index, TProperties& prop) {
    TFormControlObj* result = nullptr;
    // The control's form takes ownership, and the section keeps only the raw pointer.
    auto insert = [](std::unique_ptr<TFormControlObj> ctl) {
        TFormControlObj* raw = ctl.get();
        raw->MyForm->InsertControl(std::move(ctl));
        return raw;
    };
    if (which == InputSy) {
        const TAttribute* typeAttr = l.Find(TypeSy);
        // The type is lower-cased and cut to 20 characters. A missing type gives the edit control
        // below.
        const std::string typ = LowerAscii(typeAttr ? typeAttr->Text.substr(0, 20) : std::string());
        // An image input's only placeholder is its image's. The control is not added to
        // FormControls.
        if (typ == "image") {
            auto* ctl = static_cast<TImageFormControlObj*>(
                insert(std::make_unique<TImageFormControlObj>(aMasterList, Len, l)));
            TImageObj* image = AddImage(l, aCell, index);
            image->MyFormControl = ctl;
            ctl->MyImage = image;
            result = ctl;
        } else if (typ == "hidden") {
            result = insert(std::make_unique<THiddenFormControlObj>(aMasterList, Len, l));
        } else if (typ == "submit" || typ == "reset" || typ == "button") {
            result = insert(std::make_unique<TButtonFormControlObj>(aMasterList, Len, l, typ, prop));
            FormControls.push_back(result);
            AddChar(FmCtl, index);
        } else if (typ == "radio") {
            result = insert(std::make_unique<TRadioButtonFormControlObj>(aMasterList, Len, l, aCell));
            FormControls.push_back(result);
            AddChar(FmCtl, index);
        } else if (typ == "checkbox") {
            result = insert(std::make_unique<TCheckBoxFormControlObj>(aMasterList, Len, l));
            FormControls.push_back(result);
            AddChar(FmCtl, index);
        } else if (typ == "file") {
            auto* edit = static_cast<TEditFormControlObj*>(
                insert(std::make_unique<TEditFormControlObj>(aMasterList, Len, l, typ, prop)));
            FormControls.push_back(edit);
            AddChar(FmCtl, index);
            // The button is made after the edit's placeholder is added, so its Pos is one past the
            // edit's. Each of the two gets a placeholder of its own.
            auto* button = static_cast<TButtonFormControlObj*>(
                insert(std::make_unique<TButtonFormControlObj>(aMasterList, Len, l, "file", prop)));
            button->MyEdit = edit;
            FormControls.push_back(button);
            if (!edit->FID.empty())
                aMasterList->IDNameList.AddObject(edit->FID, edit);
            edit->Value.clear();
            edit->SetText("");
            AddChar(FmCtl, index);
            result = edit;
        } else {
            result = insert(std::make_unique<TEditFormControlObj>(aMasterList, Len, l, typ, prop));
            FormControls.push_back(result);
            AddChar(FmCtl, index);
        }
    } else if (which == SelectSy) {
        const TAttribute* size = l.Find(SizeSy);
        // MULTIPLE, or SIZE above 1, makes a list box. Otherwise the control is a combo box.
        if (l.Find(MultipleSy) || (size && size->IntValue > 1))
            result = insert(std::make_unique<TListBoxFormControlObj>(aMasterList, Len, l, prop));
        else
            result = insert(std::make_unique<TComboFormControlObj>(aMasterList, Len, l, prop));
        FormControls.push_back(result);
        AddChar(FmCtl, index);
    } else {
        result = insert(std::make_unique<TTextAreaFormControlObj>(aMasterList, Len, l, prop));
        FormControls.push_back(result);
        AddChar(FmCtl, index);
    }
    if (prop.GetBorderStyle() != bssNone && aMasterList)
        aMasterList->ProcessInlines(index, prop, true);
    return result;
}

void TSection::CheckFree() {
    if (!ParentSectionList)
        return;
    // Every run's link entry and the section's own ID entries leave the root's lists.
    for (int i = 0; i < Fonts.Count(); ++i)
        ParentSectionList->RemoveLink(Fonts[i]);
    ParentSectionList->IDNameList.RemoveObject(this);
}

// remove needs one entry for each character of BuffS. SIndexList may be shorter, and only the
// indexes present are carried over.
void TSection::RemoveChars(const std::vector<bool>& remove) {
    const int n = static_cast<int>(BuffS.size());
    // newPos[p]: the number of characters kept before p.
    std::vector<int> newPos(static_cast<std::size_t>(n) + 1, 0);
    // For "a b" with position 1 removed, newPos is 0, 1, 1, 2, so a run at position 2 moves to 1.
    for (int p = 0; p < n; ++p)
        newPos[static_cast<std::size_t>(p) + 1] =
            newPos[static_cast<std::size_t>(p)] + (remove[static_cast<std::size_t>(p)] ? 0 : 1);
    std::u16string text;
    std::string brk;
    std::vector<int> indexes;
    text.reserve(BuffS.size());
    for (int p = 0; p < n; ++p) {
        if (remove[static_cast<std::size_t>(p)])
            continue;
        text.push_back(BuffS[static_cast<std::size_t>(p)]);
        brk.push_back(Brk[static_cast<std::size_t>(p)]);
        if (static_cast<std::size_t>(p) < SIndexList.size())
            indexes.push_back(SIndexList[static_cast<std::size_t>(p)]);
    }
    // Positions past the end are clamped to n, and the clamped value maps to the count of kept
    // characters.
    auto moved = [&newPos, n](int pos) { return newPos[static_cast<std::size_t>(std::clamp(pos, 0, n))]; };
    // Runs move back by the characters removed before them; of runs that then start at the same
    // place, the last one stays.
    for (int i = 0; i < Fonts.Count(); ++i)
        Fonts[i]->Pos = moved(Fonts[i]->Pos);
    // The loop goes backwards, so deleting a run does not shift the runs still to be checked. The
    // earlier of two runs at the same place has no characters left.
    for (int i = Fonts.Count() - 1; i > 0; --i) {
        if (Fonts[i - 1]->Pos == Fonts[i]->Pos) {
            if (ParentSectionList)
                ParentSectionList->RemoveLink(Fonts[i - 1]);
            Fonts.Delete(i - 1);
        }
    }
    for (int i = 0; i < Images.Count(); ++i)
        Images[i]->Pos = moved(Images[i]->Pos);
    for (TFormControlObj* c : FormControls)
        c->Pos = moved(c->Pos);
    BuffS = std::move(text);
    Brk = std::move(brk);
    SIndexList = std::move(indexes);
    Len = static_cast<int>(BuffS.size());
}

// The index is one past the last source index, so the added space continues the run of indexes and
// adds no PosIndex entry.
void TSection::AppendSpace() {
    const int index = SIndexList.empty() ? 0 : SIndexList.back() + 1;
    BuffS.push_back(u' ');
    Brk.push_back('y');
    SIndexList.push_back(index);
    ++Len;
}

// Every step below only marks characters in one mask, and a single RemoveChars call applies them
// all.
void TSection::ProcessText() {
    if (!FCollecting)
        return;
    const std::size_t n = BuffS.size();
    std::vector<bool> remove(n, false);
    // Leading spaces.
    std::size_t i = 0;
    while (i < n && BuffS[i] == u' ')
        remove[i++] = true;
    // Runs of spaces keep one: the first that allows a break, else the last.
    while (i < n) {
        if (BuffS[i] != u' ') {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && BuffS[j] == u' ')
            ++j;
        // Take spaces at 4, 5 and 6 with breaks n, y, y: position 5 is kept. If all three are n,
        // the last one, 6, is kept.
        std::size_t keep = j - 1;
        for (std::size_t k = i; k + 1 < j; ++k)
            if (Brk[k] != 'n') {
                keep = k;
                break;
            }
        for (std::size_t k = i; k < j; ++k)
            remove[k] = k != keep;
        i = j;
    }
    // A space right after a floating image.
    auto prevKept = [&](std::size_t p) -> std::ptrdiff_t {
        std::ptrdiff_t q = static_cast<std::ptrdiff_t>(p) - 1;
        while (q >= 0 && remove[static_cast<std::size_t>(q)])
            --q;
        return q;
    };
    // prevKept skips characters already marked, so a space is dropped even when removed spaces lie
    // between it and the floating image.
    for (std::size_t p = n; p-- > 0;) {
        if (remove[p] || BuffS[p] != u' ')
            continue;
        const std::ptrdiff_t q = prevKept(p);
        if (q >= 0 && BuffS[static_cast<std::size_t>(q)] == ImgPan) {
            const TFloatingObj* obj = Images.FindImage(static_cast<int>(q));
            if (obj && obj->Floats())
                remove[p] = true;
        }
    }
    // Spaces before a hard break, then spaces after one.
    {
        // Spaces that are still kept and come just before a BrkCh are dropped.
        std::ptrdiff_t lastKept = -1;
        std::vector<std::size_t> pending; // kept spaces since the last non-space
        for (std::size_t p = 0; p < n; ++p) {
            if (remove[p])
                continue;
            if (BuffS[p] == u' ') {
                pending.push_back(p);
                continue;
            }
            if (BuffS[p] == BrkCh)
                for (std::size_t s : pending)
                    remove[s] = true;
            pending.clear();
            lastKept = static_cast<std::ptrdiff_t>(p);
        }
        (void)lastKept;
        // After a BrkCh, kept spaces are dropped until the next character that is not a space.
        bool afterBreak = false;
        for (std::size_t p = 0; p < n; ++p) {
            if (remove[p])
                continue;
            if (BuffS[p] == u' ') {
                if (afterBreak)
                    remove[p] = true;
                continue;
            }
            afterBreak = BuffS[p] == BrkCh;
        }
    }
    RemoveChars(remove);
    // A hard break at the end of a longer text.
    if (Len > 1 && BuffS.back() == BrkCh) {
        std::vector<bool> last(BuffS.size(), false);
        last.back() = true;
        RemoveChars(last);
    }
    // Non-empty text that is not a lone break always ends in a space.
    if (Len > 0 && !(Len == 1 && BuffS[0] == BrkCh) && BuffS.back() != u' ')
        AppendSpace();
    Finish();
}

// Preformatted text keeps all its spaces and only gets a trailing one.
void TPreFormated::ProcessText() {
    if (!FCollecting)
        return;
    AppendSpace();
    Finish();
}

void TSection::Finish() {
    if (!FCollecting)
        return;
    FCollecting = false;
    Len = static_cast<int>(BuffS.size());
    // Brk keeps one more flag than there are characters, for the place after the end.
    Brk.push_back('y');
    if (Len > 0 && !SIndexList.empty()) {
        for (int p = 0; p < Len && static_cast<std::size_t>(p) < SIndexList.size(); ++p) {
            const int index = SIndexList[static_cast<std::size_t>(p)];
            // An entry is added wherever the source indexes jump. Indexes 10, 11, 12, 20, 21 give
            // (0, 10) and (3, 20).
            if (p == 0 || index != SIndexList[static_cast<std::size_t>(p) - 1] + 1)
                PosIndex.Add(std::make_unique<IndexObj>(IndexObj{p, index}));
        }
    }
    SIndexList.clear();
    SIndexList.shrink_to_fit();
    // Only non-empty sections are numbered, in the order they finish.
    if (Len > 0 && ParentSectionList) {
        ++ParentSectionList->SectionCount;
        SectionNumber = ParentSectionList->SectionCount;
    }
}

} // namespace kx
