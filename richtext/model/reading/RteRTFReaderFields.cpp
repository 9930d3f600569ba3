// How the RTF reader reads fields, bookmarks, footnotes and header and footer texts.
//
// A field's instruction decides what becomes of its result: a hyperlink keeps its visible text and
// stores the target after it as hidden text; a merge field becomes an insert point with its text as
// automatic text; a symbol is stored in its font; a picture field becomes a picture; any other
// field becomes a field object of the object classes (and, until they supply one, shows its result).
// Header and footer groups are read into paragraph chains of their own, which become the texts of
// their page ranges; footnote groups fill the store's footnotes.
#include "richtext/model/reading/RteRTFReader.h"

#include "richtext/model/reading/RteRTFReaderHelpers.h"
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteList.h"
#include "richtext/model/store/RteRTFText.h"
#include "richtext/model/store/SpecialText.h"
#include "richtext/model/store/TextHeader.h"

#include "platform/core/StringList.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>

namespace kx {

namespace {

constexpr std::size_t MaxFieldInstruction = 398;
// Insert points one load adds; the list numbers a new entry by scanning its entries.
constexpr int MaxInsertPoints = 10000;

bool StartsWithWord(const std::string& s, std::string_view word) {
    if (s.size() < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = s[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != word[i])
            return false;
    }
    return true;
}

std::size_t SkipBlanks(const std::string& s, std::size_t i) {
    while (i < s.size() && s[i] == ' ')
        ++i;
    return i;
}

// Blanks and control characters off both ends.
std::string TrimControls(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= 32)
        ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32)
        --b;
    return s.substr(a, b - a);
}

// The word at i: quoted up to the closing quote or a control character, else up to the first
// character of code 32 or below.
std::string WordAt(const std::string& s, std::size_t i) {
    std::string word;
    if (i < s.size() && s[i] == '"') {
        for (++i; i < s.size() && s[i] != '"' && static_cast<unsigned char>(s[i]) >= 32; ++i)
            word.push_back(s[i]);
    } else {
        for (; i < s.size() && static_cast<unsigned char>(s[i]) > 32; ++i)
            word.push_back(s[i]);
    }
    return word;
}

} // namespace

// ---- fields -------------------------------------------------------------------------------------------

void TRteRtfReader::FieldInstructionChar(int ch) {
    if (ch <= 0 || FieldInstruction.size() >= MaxFieldInstruction)
        return;
    if (FInstSwitch) {
        // A switch is dropped up to the next blank or control character.
        if (ch > 32)
            return;
        FInstSwitch = false;
    }
    if (ch == ' ' && FieldInstruction.empty())
        return;
    if (ch == '"') {
        FInstQuoted = !FInstQuoted;
    } else if (ch == '\\' && !FInstQuoted) {
        FInstSwitch = true;
        return;
    }
    if (FieldInstruction.empty()) {
        FFieldInstAttr = CurAttr;
        FFieldInstAttrTaken = true;
    }
    StoreNarrow(FieldInstruction, ch);
}

int TRteRtfReader::InsertPointNumber(const std::string& name) {
    const std::string key = rtfread::LowerName(name);
    auto it = FInsertPoints.find(key);
    if (it != FInsertPoints.end())
        return it->second;
    TRteList& list = *FMemo()->InsertPointList;
    if (int(FInsertPoints.size()) >= MaxInsertPoints)
        return 0;
    const std::array<std::uint8_t, 8> data{};
    const int number = list.Add(name, data.data());
    FInsertPoints.emplace(key, number);
    return number;
}

void TRteRtfReader::CreateField() {
    FFieldReplace.clear();
    FFieldReplacePos = 0;
    FFieldTarget.clear();
    FFieldKind = fkText;
    FFieldFirst = true;
    FFieldObjectLine = nullptr;
    std::string inst = FieldInstruction;
    // A field object shows its value in the look of the instruction, as written, until its result
    // gives one of its own.
    const TAttr look = FFieldInstAttrTaken ? FFieldInstAttr : CurAttr;
    FFieldInstAttrTaken = false;

    if (RteDetectMergeField) {
        std::string text = TrimControls(inst);
        char marker = '%';
        bool accepted = false;
        RteDetectMergeField(text, marker, accepted);
        if (accepted) {
            TAttr a = CurAttr;
            a.Style.Include(afsIsInsertpoint);
            a.ObjectNo = std::uint16_t(InsertPointNumber(text));
            StoreText(char32_t(static_cast<unsigned char>(marker)), a);
            FFieldKind = fkDrop;
            return;
        }
    }

    bool reference = false;
    if (StartsWithWord(inst, "REF ")) {
        // A reference shows the name it refers to, as a merge field without insert point.
        const std::size_t at = SkipBlanks(inst, 4);
        const std::string name = inst.substr(
            at, inst.find(' ', at) == std::string::npos ? std::string::npos : inst.find(' ', at) - at);
        FFieldReplace = Utf8ToUtf32(name + ">");
        inst = "MERGEFIELD " + name;
        reference = true;
    }
    if (StartsWithWord(inst, "PRIVATE")) {
        FFieldKind = fkPrivate;
        return;
    }
    if (StartsWithWord(inst, "HYPERLINK ")) {
        const std::size_t at = SkipBlanks(inst, 10);
        if (at < inst.size() && inst[at] == '"') {
            const std::size_t end = inst.find('"', at + 1);
            FFieldTarget =
                Utf8ToUtf32(inst.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
        }
        FFieldKind = fkHyperlink;
        return;
    }
    if (StartsWithWord(inst, "SYMBOL ")) {
        SymbolField(inst);
        return;
    }
    if (StartsWithWord(inst, "MERGEFIELD ")) {
        const std::string name = WordAt(inst, SkipBlanks(inst, 11));
        FMergeNumber = reference ? 0 : InsertPointNumber(name);
        FFieldKind = fkMerge;
        return;
    }
    if (StartsWithWord(inst, "INCLUDEPICTURE ") || StartsWithWord(inst, "IMPORT ")) {
        IncludePictureField(inst);
        return;
    }

    ObjectField(inst, look);
    if (FFieldKind == fkDrop && CurLine && CurLine->Len > 0) {
        FFieldObjectLine = CurLine;
        FFieldObjectIndex = CurLine->Len - 1;
    }
}

// A symbol field: the character of its code in its font.
void TRteRtfReader::SymbolField(const std::string& inst) {
    std::size_t at = SkipBlanks(inst, 7);
    long long code = 0;
    for (; at < inst.size() && inst[at] >= '0' && inst[at] <= '9'; ++at)
        code = std::min(code * 10 + (inst[at] - '0'), 0x10FFFFLL);
    while (at < inst.size() && (inst[at] == ' ' || inst[at] == '"'))
        ++at;
    const std::size_t end = inst.find('"', at);
    const std::string font = inst.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (code > 0) {
        TAttr a = CurAttr;
        if (!font.empty()) {
            const int slot = Header->AddFontNameCharset(TrimControls(font), -1);
            if (slot < RteUsableFonts)
                a.Font = std::uint8_t(slot);
        }
        StoreText(char32_t(code), a);
    }
    FFieldKind = fkDrop;
}

// A picture field: the picture of the file it names, unless its picture was just read.
void TRteRtfReader::IncludePictureField(const std::string& inst) {
    if (!FObjectJustRead) {
        // The file name after the first word; doubled backslashes of a path become single ones.
        std::size_t at = SkipBlanks(inst, inst.find(' '));
        const bool quoted = at < inst.size() && inst[at] == '"';
        if (quoted)
            ++at;
        std::string name;
        while (at < inst.size() && (quoted ? inst[at] != '"' : inst[at] != ' ')) {
            name.push_back(inst[at]);
            if (inst[at] == '\\') {
                ++at; // the character right after it
                for (int i = 0; i < 3 && at + 1 < inst.size() && inst[at + 1] == '\\'; ++i)
                    ++at;
            }
            ++at;
        }
        const int w = Picture.PicWGoal, h = Picture.PicHGoal;
        Picture.PicWGoal = Picture.PicHGoal = 0;
        if (!name.empty())
            MakePicture(name, w, h);
    }
    FObjectJustRead = false;
    FFieldKind = fkDrop;
}

// Any other field: its first word is the field type and the next its mask. The object classes make
// one field object per type, which every field of that type shows.
void TRteRtfReader::ObjectField(const std::string& inst, const TAttr& attr) {
    TRteRTFText* memo = FMemo();
    const std::string type = WordAt(inst, 0);
    if (type.empty() || !RteRtfObjectHooks.CreateField || !memo->IsRich())
        return;
    const std::size_t afterType = inst.find(' ');
    const std::string mask =
        afterType == std::string::npos ? std::string() : WordAt(inst, SkipBlanks(inst, afterType));
    const std::string objectName = "#" + type + "FIELD";
    TTextObj* e = memo->TxtObjFind(objectName);
    if (!e) {
        if (FObjectsAdded >= RtfMaxObjects)
            return;
        std::unique_ptr<TRteObjectBase> obj(RteRtfObjectHooks.CreateField(*this, type, mask, objectName));
        if (!obj)
            return;
        if (obj->ObjName.empty())
            obj->ObjName = objectName;
        obj->RTFEngine = memo;
        e = memo->TxtObjAdd(obj.get());
        obj.release();
        ++FObjectsAdded;
    }
    TAttr a = attr;
    a.ObjectNo = e->Number;
    StoreText(RteObjectChar, a);
    FFieldKind = fkDrop;
}

void TRteRtfReader::GiveFieldObjectResultLook() {
    TLine* l = std::exchange(FFieldObjectLine, nullptr);
    if (!l || !l->HasAttrs() || FFieldObjectIndex >= l->Len)
        return;
    TAttr& o = l->Attrs[std::size_t(FFieldObjectIndex)];
    const TAttr& r = CurAttr;
    if (!Header->LoadOptions.Has(loIgnoreFonts))
        o.Font = r.Font;
    if (!Header->LoadOptions.Has(loIgnoreFontSize))
        o.Size = r.Size;
    o.TextColorNo = r.TextColorNo;
    o.BKColorNo = r.BKColorNo;
    for (TOneWrtStyle s : {afsBold, afsItalic, afsUnderline, afsStrikeOut, afsSuper, afsSub}) {
        if (r.Style.Has(s))
            o.Style.Include(s);
        else
            o.Style.Exclude(s);
    }
}

ecErrCode TRteRtfReader::FieldResultChar(char32_t ch) {
    TAttr a = CurAttr;
    switch (FFieldKind) {
    case fkDrop:
        // The result's first character gives a field object the look its value was written in.
        GiveFieldObjectResultLook();
        return ecOK;
    case fkHyperlink:
        a.Style.Include(afsHyperLink);
        break;
    case fkMerge:
        if (FFieldFirst) {
            FFieldFirst = false;
            if (!FFieldReplace.empty()) {
                ch = U'<';
            } else {
                a.Style.Include(afsIsInsertpoint);
                a.ObjectNo = std::uint16_t(FMergeNumber);
            }
        } else if (!FFieldReplace.empty()) {
            if (FFieldReplacePos >= FFieldReplace.size())
                return ecOK;
            ch = FFieldReplace[FFieldReplacePos++];
        } else {
            a.Style.Include(afsAutomatic);
            a.ObjectNo = std::uint16_t(FMergeNumber);
        }
        break;
    case fkPrivate:
        // The result of a field that follows a merge field belongs to that field's text.
        if (FMergeNumber > 0) {
            a.Style.Include(afsAutomatic);
            a.ObjectNo = std::uint16_t(FMergeNumber);
        }
        break;
    case fkText:
        break;
    }
    StoreText(ch, a);
    return ecOK;
}

void TRteRtfReader::EndField() {
    if (FFieldKind == fkHyperlink && !FFieldTarget.empty()) {
        TAttr a = CurAttr;
        a.Style.Include(afsHidden);
        a.Style.Exclude(afsHyperLink);
        for (char32_t ch : FFieldTarget)
            StoreText(ch, a);
    }
    FFieldKind = fkText;
    FFieldTarget.clear();
    FFieldReplace.clear();
    FFieldReplacePos = 0;
    FFieldObjectLine = nullptr;
}

// ---- bookmarks ----------------------------------------------------------------------------------------

void TRteRtfReader::BookmarkRegister() {
    const std::string name = TrimControls(Utf32ToUtf8(FBookmarkName));
    FBookmarkName.clear();
    if (name.empty())
        return;
    const std::string key = rtfread::LowerName(name);
    auto it = FBookmarks.find(key);
    int index;
    if (it != FBookmarks.end()) {
        index = it->second;
    } else {
        TStringList& labels = *FMemo()->BookmarkLabels;
        // A bookmark's number is 16 bits wide.
        if (labels.Count() > 0xFFFF)
            return;
        index = labels.Add(name);
        FBookmarks.emplace(key, index);
    }
    FBookmarkOpen = true;
    FBookmarkNumber = index;
    // The group of the name ends now: the mark goes on the text after it.
    for (TAttr* a : {&CurAttr, FStack.empty() ? nullptr : &FStack.back().CurAttr})
        if (a) {
            a->Style.Include(afsBookmark);
            a->ObjectNo = std::uint16_t(index);
        }
}

void TRteRtfReader::BookmarkEnd() {
    FBookmarkOpen = false;
    // The mark ends for the text after the group too.
    for (TAttr* a : {&CurAttr, FStack.empty() ? nullptr : &FStack.back().CurAttr})
        if (a && a->Style.Has(afsBookmark)) {
            a->Style.Exclude(afsBookmark);
            a->ObjectNo = 0;
        }
}

// ---- footnotes ----------------------------------------------------------------------------------------

bool TRteRtfReader::FootnoteStart() {
    FFootnote = nullptr;
    if (!CurLine)
        return false;
    if (CurLine->Len == 0) {
        // A footnote with nothing before it (at a paragraph's start) gets its running number as its
        // mark, as word processors number a footnote that brings none: its text prints at its anchor.
        TAttr raised = CurAttr;
        raised.Style.Include(afsSuper);
        for (const char digit : std::to_string(std::max(FFootnoteCount, 1)))
            StoreText(char32_t(digit), raised);
    }
    // The character before the footnote is its reference mark and becomes its anchor.
    char32_t mark = U'?';
    TAttr* anchor = nullptr;
    if (CurLine->Len > 0) {
        mark = CurLine->Chars[std::size_t(CurLine->Len - 1)];
        if (CurLine->HasAttrs())
            anchor = &CurLine->Attrs[std::size_t(CurLine->Len - 1)];
    }
    FFootnote = FMemo()->FootnoteAdd(mark, 0, std::string());
    // A raised mark of several characters ("12") is the footnote's label as a whole.
    if (anchor && anchor->Style.Has(afsSuper)) {
        int from = CurLine->Len - 1;
        while (from > 0 && CurLine->Len - from < 8 &&
               CurLine->Attrs[std::size_t(from - 1)].Style.Has(afsSuper) &&
               !CurLine->Attrs[std::size_t(from - 1)].Style.Has(afsIsFootnote))
            --from;
        FFootnote->Label.assign(CurLine->Chars.begin() + from, CurLine->Chars.begin() + CurLine->Len);
    }
    if (anchor) {
        anchor->Style.Include(afsIsFootnote);
        anchor->Style.Exclude(afsSuper);
        anchor->ObjectNo = FFootnote->Number;
    }
    FFootnoteSkipped = 0;
    return true;
}

void TRteRtfReader::FootnoteChar(int ch) {
    if (!FFootnote || ch <= 0 || SuppressText)
        return;
    if (ch == RtfLineBreakCode || ch == 10 || ch == 13)
        ch = ' ';
    std::u32string& text = FFootnote->Buffer;
    if (text.empty()) {
        // Before the text: blanks (the non-breaking one that writers put after the mark too), tabs and
        // the reference mark that writers repeat there.
        if (ch == ' ' || ch == 0xA0 || ch == 9 ||
            (char32_t(ch) == FFootnote->Mark && FFootnoteSkipped != 1)) {
            ++FFootnoteSkipped;
            return;
        }
    } else if (ch == ' ' && text.back() == U' ') {
        return;
    }
    if (text.empty()) {
        // The footnote prints in the look of its first character, without what raises or hides it.
        FFootnote->Attr = CurAttr;
        for (TOneWrtStyle s : {afsSuper, afsSub, afsIsFootnote, afsHidden, afsIsObject, afsBookmark})
            FFootnote->Attr.Style.Exclude(s);
        FFootnote->Attr.ObjectNo = 0;
        FFootnote->HasAttr = true;
    }
    // The footnote's text counts against the store's allocation limit as it grows.
    FMemo()->ChargeFootnoteText(sizeof(char32_t));
    text.push_back(char32_t(ch));
}

void TRteRtfReader::FootnoteEnd() {
    if (!FFootnote)
        return;
    std::u32string& text = FFootnote->Buffer;
    while (!text.empty() && (text.back() == U' ' || text.back() == U'\t'))
        text.pop_back();
    FFootnote->Text = Utf32ToUtf8(text);
    FMemo()->ChargeFootnoteText(FFootnote->Text.size());
    FFootnote = nullptr;
}

// ---- header and footer texts --------------------------------------------------------------------------

void TRteRtfReader::SpecialTextStart(bool isHeader, int kind) {
    const bool inFootnote = Rds == rdsFootnote || ecInRDSState(rdsFootnote);
    if (FSpecialOpen || InsertMode || FieldContent || inFootnote ||
        Header->LoadOptions.Has(loIgnoreHeaderFooter)) {
        Rds = rdsSkip;
        return;
    }
    TRteRTFText* memo = FMemo();
    TParagraph* p = nullptr;
    memo->NewParagraph(p, LineCapacity);
    TParagraph copy = ParTemplate;
    copy.FirstLine = p->FirstLine;
    copy.Next = copy.Prev = nullptr;
    copy.ParObjects = nullptr;
    *p = copy;
    p->ParNumber = 0;
    for (TOneParProp flag : {paprIgnoreParagraphLines, parIsProtected, paprIsMergeCommandStart,
                             paprIsMergeCommandEnd, paprNoWordWrap, paprNewPage})
        p->Props.Exclude(flag);
    p->Props.Include(paprMustReformat);

    FSectionBreak = nullptr;
    FSpecialOpen = true;
    FSpecialIsHeader = isHeader;
    FSpecialKind = kind == 'f' || kind == 'l' || kind == 'r' ? char(kind) : 0;
    FSpecialFirst = p;
    // The body's place is kept aside while the text goes to the new paragraph chain.
    FBody = TBodyPlace{};
    FBody.CurPar = p;
    FBody.CurLine = p->FirstLine;
    SwapBodyPlace();
    Rds = isHeader ? rdsHeader : rdsFooter;
}

void TRteRtfReader::SpecialTextEnd() {
    if (PendingParProps && !TextPrinted)
        GivePendingProps(CurPar);
    CloseRow();
    ReallocParagraph();
    TParagraph* first = FSpecialFirst;
    // The text's last paragraph mark ends its last paragraph: the empty paragraph the reader opened
    // after it is no part of the text (it would make a footer a line taller).
    if (TParagraph* last = CurPar; last && last != first && last->Prev && last->FirstLine &&
                                   !last->FirstLine->Next && last->FirstLine->Len == 0 &&
                                   !last->Props.Has(paprIsTable) && !last->ParObjects) {
        CurPar = last->Prev;
        CurLine = FMemo()->Get_LastLine(CurPar);
        FMemo()->FreeParagraph(last);
    }
    MarkForLayout(first);
    SwapBodyPlace();
    FSectionBreak = nullptr;
    FSpecialOpen = false;
    FSpecialFirst = nullptr;

    KeepSpecialRead({first, FSpecialIsHeader, FSpecialKind, FSection > 0 && FSectionContinuous});
}

void TRteRtfReader::KeepSpecialRead(TSpecialRead read) {
    // Of two texts of one kind of the same section the later takes the earlier's place; one of a
    // section that goes on on the page of the one before takes no text's place (the page keeps the
    // texts it began with), and a first-page text of such a section begins no page: they go at
    // once. The texts of the sections before stay for those sections' pages.
    read.Group = FGroups.back().Section;
    const std::pair<bool, char> kind{read.IsHeader, read.Kind};
    if (read.Continuous && (read.Kind == 'f' || FKindsRead.count(kind))) {
        FMemo()->DestroyPar(read.First);
        return;
    }
    for (auto it = FSpecialReads.rbegin(); it != FSpecialReads.rend() && it->Group == read.Group; ++it)
        if (it->IsHeader == read.IsHeader && it->Kind == read.Kind) {
            FMemo()->DestroyPar(std::exchange(it->First, read.First));
            *it = read;
            return;
        }
    FKindsRead.insert(kind);
    FSpecialReads.push_back(read);
}

void TRteRtfReader::HandOverSpecialTexts() {
    // The texts stay the reader's until the store has each (a failure leaves DropSpecialTexts the
    // rest).
    std::vector<TSpecialRead>& reads = FSpecialReads;
    TRteRTFText* memo = FMemo();
    const bool facing = PageLayout.FacingPages;
    using TKey = std::pair<TRtePagePropertyRange, bool>;
    // Each section that begins pages prints the texts it gives and, of the kinds it does not give,
    // those of the sections before it, as word processors print them. A text goes to the store
    // once, for the first section whose pages show it, and serves the pages from there on until
    // a later section's text for the same pages takes over.
    std::map<std::pair<bool, char>, TSpecialRead*> latest; // by kind, the last read up to the section
    std::map<TKey, const TSpecialRead*> shown;             // what the pages of the sections so far show
    std::size_t next = 0;
    for (std::size_t g = 0; g < FGroups.size(); ++g) {
        TPageGroup& group = FGroups[g];
        const bool titlePage = FTitlePages.count(group.Section) > 0;
        if (group.Mark)
            group.Mark->TitlePage = titlePage;
        for (; next < reads.size() && (g + 1 == FGroups.size() || reads[next].Group < FGroups[g + 1].Section);
             ++next)
            latest[{reads[next].IsHeader, reads[next].Kind}] = &reads[next];
        // In the order they were read, so that of two texts for the same pages the later counts.
        std::vector<TSpecialRead*> texts;
        for (const auto& [kind, r] : latest)
            texts.push_back(r);
        std::sort(texts.begin(), texts.end());
        // How firmly a text holds its pages: one of a section that goes on on the page of the one
        // before never takes the place of another; a left-page text of a document without facing
        // pages stands for all pages only where no other text does; otherwise a later text for the
        // same pages replaces an earlier one.
        struct TChoice {
            TSpecialRead* Read = nullptr;
            int Rank = 0;
        };
        std::map<TKey, TChoice> chosen;
        for (TSpecialRead* r : texts) {
            TRtePagePropertyRange range = rteraOnAllPages;
            int rank = 2;
            switch (r->Kind) {
            case 'f':
                // The first page's own texts belong to a section with a title page only.
                range = titlePage && !r->Continuous ? rteraOnFirstPage : rteraIgnored;
                break;
            case 'l':
                range = FSpecialHF ? rteraNotOnFirstAndLastPages
                        : facing   ? rteraOnEvenPages
                                   : rteraOnAllPages;
                rank = FSpecialHF || facing ? 2 : 1;
                break;
            case 'r':
                range = FSpecialHF ? rteraOnLastPage : facing ? rteraOnOddPages : rteraOnAllPages;
                break;
            default:
                break;
            }
            if (r->Continuous)
                rank = 0;
            if (range == rteraIgnored)
                continue;
            TChoice& c = chosen[{range, r->IsHeader}];
            if (!c.Read || rank > c.Rank || (rank == c.Rank && rank > 0))
                c = {r, rank};
        }
        // With a title page the document's first page has only what its own texts give it: the
        // running texts of a kind without a first-page text leave it out. (A later section's first
        // page takes only first-page texts by its mark.)
        std::vector<TKey> running;
        if (g == 0 && titlePage) {
            for (const bool header : {true, false}) {
                if (chosen.count({rteraOnFirstPage, header}))
                    continue;
                if (auto all = chosen.find({rteraOnAllPages, header}); all != chosen.end()) {
                    chosen[{rteraNotOnFirstPage, header}] = all->second;
                    running.push_back(all->first);
                    chosen.erase(all);
                }
                if (chosen.count({rteraOnOddPages, header})) {
                    // The first page is an odd page too: an empty text of its own keeps it blank.
                    TRteSpecialTextProperty* blank =
                        memo->CreateSpecialText(rteraOnFirstPage, header, group.Section);
                    TParagraph* p = nullptr;
                    memo->NewParagraph(p, LineCapacity);
                    p->Props.Include(paprMustReformat);
                    blank->SetFirstPar(p);
                    FSpecialChains.push_back(p);
                }
            }
        }
        for (const auto& [key, choice] : chosen) {
            const TSpecialRead*& was = shown[key];
            if (was == choice.Read)
                continue;
            was = choice.Read;
            TParagraph* first = std::exchange(choice.Read->First, nullptr);
            if (!first)
                continue; // in the store for other pages already
            TRteSpecialTextProperty* text = memo->CreateSpecialText(key.first, key.second, group.Section);
            text->SetFirstPar(first);
            FSpecialChains.push_back(first);
        }
        // The running text that leaves the first page out serves the later pages as the text of all.
        for (const TKey& key : running)
            shown[key] = chosen.at({rteraNotOnFirstPage, key.second}).Read;
    }
    // The texts no page shows go with their paragraphs.
    DropSpecialTexts();
}

void TRteRtfReader::DropSpecialTexts() {
    std::vector<TSpecialRead> reads;
    reads.swap(FSpecialReads);
    for (TSpecialRead& r : reads)
        if (r.First)
            FMemo()->DestroyPar(r.First);
}

void TRteRtfReader::SwapBodyPlace() {
    std::swap(FBody.CurPar, CurPar);
    std::swap(FBody.CurLine, CurLine);
    std::swap(FBody.LineCount, LineCount);
    std::swap(FBody.ParCount, ParCount);
    std::swap(FBody.ParCounter, ParCounter);
    std::swap(FBody.PendingChar, PendingChar);
    std::swap(FBody.TextPrinted, TextPrinted);
    std::swap(FBody.PendingParProps, PendingParProps);
    std::swap(FBody.PendingCopy, FPendingCopy);
    std::swap(FBody.Row, FRow);
    std::swap(FBody.EarlyEdges, FEarlyEdges);
    std::swap(FBody.InTable, FInTable);
}

void TRteRtfReader::GivePendingProps(TParagraph* last) {
    if (!last)
        return;
    const TParagraph& c = FPendingCopy;
    last->Border = c.Border;
    last->Color = c.Color;
    last->Shading = c.Shading;
    last->IndentFirst = c.IndentFirst;
    last->IndentLeft = c.IndentLeft;
    last->IndentRight = c.IndentRight;
    last->SpaceBefore = c.SpaceBefore;
    last->SpaceAfter = c.SpaceAfter;
    last->SpaceBetween = c.SpaceBetween;
    last->ParID = c.ParID;
}

} // namespace kx
