// The block handlers of the builder: headings, paragraphs, block containers, lists and their items,
// preformatted text and the content of form controls.
#include "html/document/Block.h"
#include "html/document/FormControls.h"
#include "html/document/HorzLine.h"
#include "html/document/Section.h"
#include "html/document/SectionList.h"
#include "html/parser/HtmlParser.h"
#include "html/parser/HtmlParserSets.h"
#include "html/styles/StyleList.h"

namespace kx {

namespace {

// True for the five symbols that open a list container (OL, UL, DIR, MENU, DL); ADDRESS and
// BLOCKQUOTE also reach DoLists, but through DoAddressOrBlockQuote.
bool IsListStart(Symb sy) {
    return sy == OLSy || sy == ULSy || sy == DirSy || sy == MenuSy || sy == DLSy;
}

} // namespace

// A level outside 1 to 6 skips the tag; otherwise the heading is an "hN" element with its own
// block, filled until a symbol it does not accept appears, which is left current for the caller.
void THtmlParser::DoHeading() {
    const int level = T.HeadingLevel;
    if (level < 1 || level > 6) {
        Next();
        return;
    }
    // Pending text is closed off before the check, so it stays in the block before the heading
    // even when the heading itself is skipped.
    CloseSection();
    if (!CurrentCell) {
        Next();
        return;
    }
    const std::string tag = "h" + std::to_string(level);
    TAttributeList& attrs = Attributes();
    const bool pushed = PushElement(tag, &attrs);
    ApplyAlign(ReadAlign());
    TBlock* raw = OpenBlock(&attrs);
    T.SkipBlanks();
    Next();
    // A CENTER right after the start tag sets center alignment on the heading's own property; no
    // separate centered block is opened.
    if (Sy() == Centersy) {
        TopProp().Assign(TPropValue("center"), TextAlign);
        Next();
    }
    NewSection(true);
    for (;;) {
        // Progress guard: if a handler read no symbol and input is not at its end, Next is forced
        // so the loop cannot stop on one symbol forever.
        const long long before = T.SymbolsRead;
        if (HeadingContentSymbols().Contains(Sy()))
            DoCommonSy();
        else if (Sy() == PSy)
            DoP(TSymbSet{});
        else if (Sy() == DivSy)
            DoDivision(TSymbSet{HeadingEndSy});
        else if (Sy() == CommandSy)
            Next();
        else
            break;
        if (T.SymbolsRead == before && Sy() != EofSy)
            Next();
    }
    CloseSection();
    if (pushed)
        PopAProp(tag);
    // Returns to the cell that owns the heading's block, so what follows goes after the heading
    // instead of into it.
    CurrentCell = raw->OwnerCell;
    if (Sy() == HeadingEndSy)
        Next();
}

// When the caller lists P as a terminator, the P is left current for the caller to end its own
// content; nothing is consumed.
void THtmlParser::DoP(const TSymbSet& termSet) {
    if (termSet.Contains(PSy))
        return;
    CloseSection();
    T.SkipBlanks();
    // A copy is kept because Next is called before the attributes are used.
    std::unique_ptr<TAttributeList> attrs = Attributes().Clone();
    std::string align = ReadAlign();
    Next();
    // Runs of P and /P collapse into one paragraph: for "<p><p align=right>x", the last P's
    // attributes and alignment win, and stray /P tags are dropped.
    while (Sy() == PSy || Sy() == PEndSy) {
        if (Sy() == PSy) {
            attrs = Attributes().Clone();
            align = ReadAlign();
        }
        T.SkipBlanks();
        Next();
    }
    // Without a current cell the tags are consumed but no paragraph is built.
    if (!CurrentCell)
        return;
    const bool pushed = PushElement("p", attrs.get());
    ApplyAlign(align);
    TBlock* raw = OpenBlock(attrs.get());
    // Ends at a caller's terminator or at the first symbol a paragraph does not accept, such as a
    // list or table start, which stays current.
    while (!termSet.Contains(Sy()) && ParagraphContentSymbols().Contains(Sy())) {
        const long long before = T.SymbolsRead;
        if (Sy() == CommandSy)
            Next();
        else
            DoCommonSy();
        if (T.SymbolsRead == before && Sy() != EofSy)
            Next();
    }
    CloseSection();
    if (pushed)
        PopAProp("p");
    CurrentCell = raw->OwnerCell;
    if (Sy() == PEndSy)
        Next();
}

// DoLists does the work, with both end tags added to the terminators; it returns false when it
// could not open a block, having already consumed the tag.
void THtmlParser::DoAddressOrBlockQuote(const TSymbSet& termSet) {
    CloseSection();
    if (!DoLists(Sy(), termSet + TSymbSet{AddressEndSy, BlockQuoteEndSy}))
        return;
    // DoLists leaves the element's end tag current, so it is consumed here.
    if (Sy() == AddressEndSy || Sy() == BlockQuoteEndSy)
        Next();
}

// Opens no block of its own: CENTER only pushes a "center" property between EnterBlock and
// LeaveBlock and parses the body inside it until /CENTER or a caller's terminator.
void THtmlParser::DoCenter(const TSymbSet& termSet) {
    CloseSection();
    if (!EnterBlock()) {
        Next();
        return;
    }
    const bool pushed = PushNewProp("center", "", "", "", "", nullptr);
    Next();
    DoBody(termSet + TSymbSet{CenterEndSy});
    CloseSection();
    if (pushed)
        PopAProp("center");
    LeaveBlock();
    if (Sy() == CenterEndSy)
        Next();
}

// Loops over consecutive forms: FORM is a terminator of the form's body, so a FORM inside a form
// ends the previous one and the next pass opens a new block and a new current form.
void THtmlParser::DoForm(const TSymbSet& termSet) {
    while (Sy() == FormSy) {
        CloseSection();
        if (!CurrentCell || !EnterBlock()) {
            Next();
            return;
        }
        TAttributeList& attrs = Attributes();
        const bool pushed = PushElement("form", &attrs);
        TBlock* raw = OpenBlock(&attrs);
        // The new form becomes the document's current form for the controls parsed in its body.
        DocRoot->CurrentForm = ThtmlForm::Create(DocRoot, &attrs);
        Next();
        DoBody(termSet + TSymbSet{FormSy, FormEndSy});
        CloseSection();
        if (pushed)
            PopAProp("form");
        CheckBottomMargin(*raw);
        CurrentCell = raw->OwnerCell;
        LeaveBlock();
        // Only an explicit /FORM clears the current form; a form ended by another terminator stays
        // current for later controls.
        if (Sy() == FormEndSy) {
            DocRoot->CurrentForm = nullptr;
            Next();
        }
    }
}

// DIV gets its own block; a fresh section is started both inside it and after it, so its content
// and the content that follows never share a section with text around it.
void THtmlParser::DoDivision(const TSymbSet& termSet) {
    CloseSection();
    if (!CurrentCell || !EnterBlock()) {
        Next();
        return;
    }
    TAttributeList& attrs = Attributes();
    const bool pushed = PushElement("div", &attrs);
    ApplyAlign(ReadAlign());
    TBlock* raw = OpenBlock(&attrs);
    NewSection(true);
    Next();
    DoBody(termSet + TSymbSet{DivEndSy});
    CloseSection();
    if (pushed)
        PopAProp("div");
    CheckBottomMargin(*raw);
    CurrentCell = raw->OwnerCell;
    LeaveBlock();
    NewSection(true);
    if (Sy() == DivEndSy)
        Next();
}

// Returns false only when no block could be opened (the tag is consumed then). OL reads START and
// TYPE, UL reads PLAIN and TYPE, and every list gets a block; ADDRESS and BLOCKQUOTE go through
// here too with their own end symbols.
bool THtmlParser::DoLists(Symb sy, const TSymbSet& termSet) {
    CloseSection();
    if (!CurrentCell || !EnterBlock()) {
        Next();
        return false;
    }
    int lineCount = 1;
    char index = '1';
    bool plain = false;
    const Symb endSym = EndSymbolOf(sy);
    TAttributeList& attrs = Attributes();
    if (sy == OLSy) {
        // Later attributes override earlier ones; "<ol start=5 type=a>" gives numbering from 5
        // with index 'a', and a negative START is ignored.
        for (int i = 0; i < attrs.Count(); ++i) {
            const TAttribute& a = *attrs[i];
            if (a.Symbol == StartSy && a.IntValue >= 0)
                lineCount = a.IntValue;
            else if (a.Symbol == TypeSy && !a.Text.empty())
                index = a.Text[0];
        }
    } else if (sy == ULSy) {
        const TAttribute* type = attrs.Find(TypeSy);
        const std::string t = type ? LowerAscii(type->Text) : std::string();
        // A UL is unmarked when PLAIN is present or TYPE is "none" or "plain" in any letter case.
        plain = attrs.Find(PlainSy) != nullptr || t == "none" || t == "plain";
    }
    const std::string tag = StartTagName(sy);
    const bool pushed = PushElement(tag, &attrs);
    TBlock* raw = OpenBlock(&attrs);
    // DL, ADDRESS and BLOCKQUOTE blocks are not list blocks, though they are parsed the same way.
    raw->IsListBlock = sy != DLSy && sy != AddressSy && sy != BlockQuoteSy;
    Next();
    const Symb s0 = Sy();
    // An immediately closed container ("<ul></ul>") is finished at once; its end tag is left
    // current for the caller.
    if (s0 == OLEndSy || s0 == ULEndSy || s0 == DirEndSy || s0 == MenuEndSy || s0 == DLEndSy ||
        s0 == BlockQuoteEndSy) {
        if (pushed)
            PopAProp(tag);
        CurrentCell = raw->OwnerCell;
        LeaveBlock();
        return true;
    }
    // Only OL, UL, DIR and MENU raise ListLevel, which list items receive as their nesting depth.
    const bool counts = sy == OLSy || sy == ULSy || sy == DirSy || sy == MenuSy;
    if (counts)
        ++ListLevel;
    // CENTER, FORM and DIV inside a list also stop at item starts and list ends, so the next item
    // is handled by this loop.
    const TSymbSet containerTerm =
        TSymbSet{OLEndSy, LISy, ULEndSy, DirEndSy, MenuEndSy, DLEndSy, DDSy, DTSy, EofSy} + termSet;
    // The list's own end symbol ends the loop and is left current; nested calls and
    // DoAddressOrBlockQuote consume it.
    while (Sy() != endSym && Sy() != EofSy && !termSet.Contains(Sy())) {
        const long long before = T.SymbolsRead;
        const Symb s = Sy();
        if (s == PSy) {
            DoP(termSet);
        } else if (BodyInlineSymbols().Contains(s)) {
            DoCommonSy();
        } else if (IsListStart(s)) {
            // A nested list leaves its end tag current; it is consumed here unless a caller's
            // terminator claims it.
            if (DoLists(s, termSet) && !termSet.Contains(Sy()))
                Next();
        } else if (s == LISy || s == DDSy || s == DTSy) {
            // A nonzero VALUE on LI resets the counter: "<li value=10>" numbers that item 10 and
            // the next 11. DD and DT also advance the counter.
            if (s == LISy)
                if (const TAttribute* v = Attributes().Find(ValueSy); v && v->IntValue != 0)
                    lineCount = v->IntValue;
            DoListItem(sy, s, lineCount, index, plain, termSet);
            ++lineCount;
        } else if (s == AddressSy || s == BlockQuoteSy) {
            DoAddressOrBlockQuote(termSet);
        } else if (s == Centersy) {
            DoCenter(containerTerm);
        } else if (s == FormSy) {
            DoForm(containerTerm);
        } else if (s == DivSy) {
            DoDivision(containerTerm);
        } else {
            Next();
        }
        // Unlike the other guards, this one also stops at the list's end symbol and the caller's
        // terminators, so those are never swallowed.
        if (T.SymbolsRead == before && Sy() != EofSy && Sy() != endSym && !termSet.Contains(Sy()))
            Next();
    }
    if (counts)
        --ListLevel;
    CloseSection();
    CheckBottomMargin(*raw);
    if (pushed)
        PopAProp(tag);
    CurrentCell = raw->OwnerCell;
    LeaveBlock();
    return true;
}

// Adds a list item block to the current cell and parses into the item's own cell until a symbol it
// does not accept, such as the next LI, DD, DT or the list's end, which is left for DoLists.
void THtmlParser::DoListItem(Symb blockType, Symb sym, int lineCount, char index, bool plain,
                             const TSymbSet& termSet) {
    CloseSection();
    if (!CurrentCell) {
        Next();
        return;
    }
    const std::string tag = StartTagName(sym);
    TAttributeList& attrs = Attributes();
    const bool pushed = PushElement(tag, &attrs);
    auto block = std::make_unique<TBlockLI>(DocRoot, TopProp(), CurrentCell, blockType, plain, index,
                                            lineCount, ListLevel, &attrs);
    TBlockLI* raw = block.get();
    // The cell takes ownership; the raw pointer stays usable for the item's cell and owner.
    CurrentCell->Add(std::move(block));
    CurrentCell = raw->MyCell.get();
    NewSection(true);
    T.SkipBlanks();
    Next();
    // Only items of OL, UL, DIR, MENU or DL accept a paragraph; in ADDRESS or BLOCKQUOTE a P ends
    // the item.
    const bool realList = IsListStart(blockType);
    for (;;) {
        const long long before = T.SymbolsRead;
        const Symb s = Sy();
        if (ItemContentSymbols().Contains(s)) {
            DoCommonSy();
        } else if (s == TableSy) {
            DoTable();
        } else if (IsListStart(s)) {
            // As in DoLists, a nested list's end tag is consumed here unless a terminator claims
            // it; the item's cell first adjusts its last bottom margin.
            if (DoLists(s, termSet)) {
                raw->MyCell->CheckLastBottomMargin();
                if (!termSet.Contains(Sy()))
                    Next();
            }
        } else if (s == AddressSy || s == BlockQuoteSy) {
            DoAddressOrBlockQuote(termSet);
        } else if (s == Centersy) {
            DoCenter(termSet);
        } else if (s == FormSy) {
            DoForm(termSet);
        } else if (s == DivSy) {
            DoDivision(termSet);
        } else if (s == CommandSy) {
            Next();
        } else if (s == PSy && realList && !termSet.Contains(PSy)) {
            DoP(termSet);
        } else {
            break;
        }
        if (T.SymbolsRead == before && Sy() != EofSy)
            Next();
    }
    CloseSection();
    raw->MyCell->CheckLastBottomMargin();
    if (pushed)
        PopAProp(tag);
    // Back to the list's cell, so the next item is added beside this one.
    CurrentCell = raw->OwnerCell;
}

// ---------------------------------------------------------------------------------------------
// Preformatted text

// PRE reads characters, not symbols: each line of the source is a section of its own, and the few
// tags that may stand inside (images, links, fonts, paragraphs, forms and their controls) are
// handled where they stand.
class THtmlParser::TPreBuilder {
public:
    explicit TPreBuilder(THtmlParser& parser);
    // Reads up to the end of the element and reads the symbol after it.
    void Run();

private:
    // Makes a new preformatted line section the open section; first is true for the first line of
    // the element or of a paragraph inside it.
    void OpenPre(bool first);
    // The text collected so far goes into the open line.
    void Flush();
    void EndLine();
    // Used after BR and P: in "a<br>\r\nb" the BR already ended the line, so without this the CR
    // would end a second, empty line.
    void SkipCR();
    // Nothing happens without an open paragraph. An empty last line is dropped, not closed, so the
    // paragraph gets no trailing empty section.
    void EndPara();
    void EndForm();
    // A tag inside the text; true when it ends the element.
    bool DoTag(Symb s);
    void DoParagraph();
    void DoForm();
    void Finish();

    THtmlParser& P;
    // Text of the current line that is not yet in the open section; Flush moves it.
    TokenObj FToken;
    // Property stack size at which Finish starts deleting entries.
    int FStackHeight = 0;
    TBlock* FPreBlock = nullptr;
    // Non-null while a P opened inside the element is open; FFormBlock likewise for a FORM.
    TBlock* FParaBlock = nullptr;
    TBlock* FFormBlock = nullptr;
};

THtmlParser::TPreBuilder::TPreBuilder(THtmlParser& parser) : P(parser) {
    TAttributeList& attrs = P.Attributes();
    const bool prePushed = P.PushElement("pre", &attrs);
    // The "pre" entry is at FStackHeight - 1; everything from there up goes at the end.
    FStackHeight = P.PropStack.Count() + (prePushed ? 0 : 1);
    FPreBlock = P.OpenBlock(&attrs);
    OpenPre(true);
}

void THtmlParser::TPreBuilder::OpenPre(bool first) {
    P.OpenSection =
        std::make_unique<TPreFormated>(P.DocRoot, nullptr, P.TopProp(), &P.LinkTarget, P.CurrentCell, first);
}

// Without an open section the collected text is discarded, but the token is cleared either way.
void THtmlParser::TPreBuilder::Flush() {
    if (P.OpenSection)
        P.OpenSection->AddTokenObj(FToken);
    FToken.Clear();
}

void THtmlParser::TPreBuilder::EndLine() {
    Flush();
    P.CloseSection();
    OpenPre(false);
}

void THtmlParser::TPreBuilder::SkipCR() {
    if (P.T.RawChar == '\r')
        P.T.NextCharSkippingComments();
}

void THtmlParser::TPreBuilder::EndPara() {
    if (!FParaBlock)
        return;
    Flush();
    if (P.OpenSection && P.OpenSection->Len > 0)
        P.CloseSection();
    else
        P.DropSection();
    P.PopAProp("p");
    P.CurrentCell = FParaBlock->OwnerCell;
    FParaBlock = nullptr;
}

void THtmlParser::TPreBuilder::EndForm() {
    if (!FFormBlock)
        return;
    P.DocRoot->CurrentForm = nullptr;
    Flush();
    P.CloseSection();
    P.PopAProp("form");
    P.CurrentCell = FFormBlock->OwnerCell;
    FFormBlock = nullptr;
}

// Reads raw characters until PRE's end, or the end of a table cell, ends it; a zero character also
// stops the loop, and Finish runs in both cases.
void THtmlParser::TPreBuilder::Run() {
    bool done = false;
    while (!done) {
        const char c = P.T.RawChar;
        if (c == 0)
            break;
        // Each CR ends one line section.
        if (c == '\r') {
            EndLine();
            P.T.NextCharSkippingComments();
            continue;
        }
        if (c != '<') {
            // When ReadPreText takes nothing, one character is skipped so the loop always
            // advances.
            if (!P.T.ReadPreText(FToken, P.TopProp().CodePage))
                P.T.NextCharSkippingComments(); // a byte 1 to 8
            continue;
        }
        // '<' starts a tag only before '/', '?' or a letter; in "a < b" it stays as text, with its
        // source index.
        const char after = P.T.PeekNextChar();
        const bool tag =
            after == '/' || after == '?' || (UpCaseAscii(after) >= 'A' && UpCaseAscii(after) <= 'Z');
        if (!tag) {
            FToken.AddUnicodeChar(u'<', P.T.SourceIndex);
            P.T.NextCharSkippingComments();
            continue;
        }
        // The tag is read as a symbol; if its handler closed the open section, a new line section
        // is opened so later text has a place.
        P.Next();
        done = DoTag(P.Sy());
        if (!P.OpenSection)
            OpenPre(false);
    }
    Finish();
}

bool THtmlParser::TPreBuilder::DoTag(Symb s) {
    switch (s) {
    // /TD and /TH end the element too, so an unclosed PRE inside a table cell stops at the cell's
    // end.
    case PreEndSy:
    case TDEndSy:
    case THEndSy:
        return true;
    case ImageSy:
    case PanelSy:
        // Collected text is flushed before any handler that adds to the section, so text and
        // objects keep their source order.
        Flush();
        P.DoImageOrPanel();
        break;
    case BRSy:
        EndLine();
        SkipCR();
        break;
    case PSy:
        DoParagraph();
        break;
    // A /P without an open paragraph is ignored.
    case PEndSy:
        if (FParaBlock) {
            EndPara();
            OpenPre(false);
        }
        break;
    case ASy:
        Flush();
        P.DoAnchor();
        break;
    case AEndSy:
        Flush();
        P.CloseLink(false);
        break;
    case TextSy:
        FToken.Concat(P.T.TextToken());
        break;
    case FormSy:
        DoForm();
        break;
    case FormEndSy:
        // The paragraph is closed before the form because it was opened inside it.
        EndPara();
        EndForm();
        if (!P.OpenSection)
            OpenPre(false);
        break;
    case TextAreaSy:
    case InputSy:
    case SelectSy:
        Flush();
        P.DoFormControl(false);
        break;
    case FontSy:
    case BaseFontSy:
        Flush();
        P.DoFont(s == BaseFontSy, true);
        P.ChangeOpenFont();
        break;
    case FontEndSy:
        // Only fonts pushed inside the element (above FStackHeight) can be closed, so a /FONT here
        // never closes a font opened before PRE.
        if (P.PropStack.Count() > FStackHeight) {
            P.PopAPropAbove("font", FStackHeight);
            Flush();
            P.ChangeOpenFont();
        }
        break;
    case MapSy:
        P.DoMap(false);
        break;
    case PageSy:
        Flush();
        P.CloseSection();
        // A page object goes between two line sections.
        P.CurrentCell->Add(std::make_unique<TPage>(P.DocRoot));
        OpenPre(false);
        break;
    case ScriptSy:
        P.DoScript(P.DocRoot->ScriptEvent, false);
        break;
    default:
        // Font tags such as B or I; the teletype tags are not in these sets.
        if (FontTagStarts().Contains(s) || FontTagEnds().Contains(s)) {
            Flush();
            P.DoFontTag(FontTagStarts().Contains(s));
        }
        break;
    }
    return false;
}

// A P while a paragraph is open only closes it: in "<p>a<p>b", the second P ends the first
// paragraph and "b" goes into the element's own lines. Otherwise an empty current line is dropped
// before the paragraph opens.
void THtmlParser::TPreBuilder::DoParagraph() {
    if (FParaBlock) {
        EndPara();
        OpenPre(false);
        return;
    }
    Flush();
    if (P.OpenSection && P.OpenSection->Len == 0)
        P.DropSection();
    else
        P.CloseSection();
    SkipCR();
    TAttributeList& a = P.Attributes();
    P.PushElement("p", &a);
    FParaBlock = P.OpenBlock(&a);
    OpenPre(true);
}

// Ends any open paragraph and form first, so forms never nest inside PRE.
void THtmlParser::TPreBuilder::DoForm() {
    EndPara();
    EndForm();
    Flush();
    P.CloseSection();
    TAttributeList& a = P.Attributes();
    P.PushElement("form", &a);
    FFormBlock = P.OpenBlock(&a);
    P.DocRoot->CurrentForm = ThtmlForm::Create(P.DocRoot, &a);
    OpenPre(false);
}

void THtmlParser::TPreBuilder::Finish() {
    if (FFormBlock) {
        EndPara();
        EndForm();
    } else {
        Flush();
        P.CloseSection();
    }
    P.DropSection();
    // Deletes entries from index FStackHeight - 1 up, but never the last remaining one.
    while (P.PropStack.Count() >= FStackHeight && P.PropStack.Count() > 1)
        P.PropStack.Delete(P.PropStack.Count() - 1);
    P.CurrentCell = FPreBlock->OwnerCell;
    // Consumes the symbol that ended the element and reads the next.
    P.Next();
}

void THtmlParser::DoPre() {
    CloseSection();
    if (!CurrentCell) {
        Next();
        return;
    }
    TPreBuilder(*this).Run();
}

// ---------------------------------------------------------------------------------------------
// Form control content

void THtmlParser::DoTextArea(TTextAreaFormControlObj& ctl) {
    // The code page of the enclosing property decodes entities in the text.
    const int codePage = TopProp().CodePage;
    std::string line;
    for (;;) {
        const char c = T.RawChar;
        if (c == 0)
            break;
        // Each line is stored with "\r\n" appended; the last line, if not empty, is stored without
        // it.
        if (c == '\r') {
            ctl.AddStr(line + "\r\n");
            line.clear();
            T.NextChar();
            continue;
        }
        if (c == '<') {
            // Collects '<' and what follows up to a space, CR, '>' or the end; only "</textarea"
            // in any case ends the control. For "<b>x", "<b" is added and the '>' is then read as
            // plain text.
            std::string run = "<";
            T.NextChar();
            while (T.RawChar != 0 && T.RawChar != ' ' && T.RawChar != '\r' && T.RawChar != '>') {
                run += T.RawChar;
                T.NextChar();
            }
            if (LowerAscii(run) == "</textarea") {
                while (T.RawChar != '>' && T.RawChar != 0)
                    T.NextChar();
                if (T.RawChar == '>')
                    T.NextCharSkippingComments();
                break;
            }
            line += run;
            continue;
        }
        if (c == '&') {
            T.ReadEntityToString(codePage, line);
            continue;
        }
        // Plain text is copied at most 100 characters per pass; the outer loop continues with the
        // rest.
        for (int k = 0;
             k < 100 && T.RawChar != 0 && T.RawChar != '\r' && T.RawChar != '<' && T.RawChar != '&'; ++k) {
            line += T.RawChar;
            T.NextChar();
        }
    }
    if (!line.empty())
        ctl.AddStr(line);
    ctl.ResetToValue();
}

// Collects OPTION texts, trimmed, until a symbol in selectTerm, which stays current. "<option
// selected>A<option>B</select>" adds A as selected, then B. NoBreak is off while options are read
// and restored afterwards.
void THtmlParser::DoSelect(TListBoxFormControlObj& ctl) {
    const bool savedNoBreak = NoBreak;
    NoBreak = false;
    const int codePage = TopProp().CodePage;
    static const TSymbSet selectTerm{PSy,          EofSy,   TableEndSy,  TDSy,    TDEndSy,
                                     TRSy,         TREndSy, THSy,        THEndSy, CaptionSy,
                                     CaptionEndSy, InputSy, SelectEndSy, ColSy,   ColGroupSy};
    bool inOption = false;
    bool selected = false;
    std::u16string text;
    std::unique_ptr<TStringList> optionAttrs;
    auto addOption = [&] {
        // Stores an option only while one is open, so a stray /OPTION adds nothing; its attribute
        // list is moved into the control.
        if (inOption)
            ctl.AddStr(WideTrim(text), selected, std::move(optionAttrs), codePage);
        inOption = false;
    };
    Next();
    while (!selectTerm.Contains(Sy())) {
        if (Sy() == OptionSy || Sy() == OptionEndSy) {
            addOption();
            if (Sy() == OptionSy) {
                inOption = true;
                selected = Attributes().Find(SelectedSy) != nullptr;
                optionAttrs = Attributes().CreateStringList();
                text.clear();
            }
        } else if (Sy() == TextSy && inOption) {
            text += T.TextToken().GetString();
        }
        Next();
    }
    // The option still open at the terminator is stored.
    addOption();
    ctl.ResetToValue();
    NoBreak = savedNoBreak;
}

} // namespace kx
