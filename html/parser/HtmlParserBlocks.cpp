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

bool IsListStart(Symb sy) {
    return sy == OLSy || sy == ULSy || sy == DirSy || sy == MenuSy || sy == DLSy;
}

} // namespace

void THtmlParser::DoHeading() {
    const int level = T.HeadingLevel;
    if (level < 1 || level > 6) {
        Next();
        return;
    }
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
    if (Sy() == Centersy) {
        TopProp().Assign(TPropValue("center"), TextAlign);
        Next();
    }
    NewSection(true);
    for (;;) {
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
    CurrentCell = raw->OwnerCell;
    if (Sy() == HeadingEndSy)
        Next();
}

void THtmlParser::DoP(const TSymbSet& termSet) {
    if (termSet.Contains(PSy))
        return;
    CloseSection();
    T.SkipBlanks();
    std::unique_ptr<TAttributeList> attrs = Attributes().Clone();
    std::string align = ReadAlign();
    Next();
    while (Sy() == PSy || Sy() == PEndSy) {
        if (Sy() == PSy) {
            attrs = Attributes().Clone();
            align = ReadAlign();
        }
        T.SkipBlanks();
        Next();
    }
    if (!CurrentCell)
        return;
    const bool pushed = PushElement("p", attrs.get());
    ApplyAlign(align);
    TBlock* raw = OpenBlock(attrs.get());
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

void THtmlParser::DoAddressOrBlockQuote(const TSymbSet& termSet) {
    CloseSection();
    if (!DoLists(Sy(), termSet + TSymbSet{AddressEndSy, BlockQuoteEndSy}))
        return;
    if (Sy() == AddressEndSy || Sy() == BlockQuoteEndSy)
        Next();
}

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
        DocRoot->CurrentForm = ThtmlForm::Create(DocRoot, &attrs);
        Next();
        DoBody(termSet + TSymbSet{FormSy, FormEndSy});
        CloseSection();
        if (pushed)
            PopAProp("form");
        CheckBottomMargin(*raw);
        CurrentCell = raw->OwnerCell;
        LeaveBlock();
        if (Sy() == FormEndSy) {
            DocRoot->CurrentForm = nullptr;
            Next();
        }
    }
}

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
        plain = attrs.Find(PlainSy) != nullptr || t == "none" || t == "plain";
    }
    const std::string tag = StartTagName(sy);
    const bool pushed = PushElement(tag, &attrs);
    TBlock* raw = OpenBlock(&attrs);
    raw->IsListBlock = sy != DLSy && sy != AddressSy && sy != BlockQuoteSy;
    Next();
    const Symb s0 = Sy();
    if (s0 == OLEndSy || s0 == ULEndSy || s0 == DirEndSy || s0 == MenuEndSy || s0 == DLEndSy ||
        s0 == BlockQuoteEndSy) {
        if (pushed)
            PopAProp(tag);
        CurrentCell = raw->OwnerCell;
        LeaveBlock();
        return true;
    }
    const bool counts = sy == OLSy || sy == ULSy || sy == DirSy || sy == MenuSy;
    if (counts)
        ++ListLevel;
    const TSymbSet containerTerm =
        TSymbSet{OLEndSy, LISy, ULEndSy, DirEndSy, MenuEndSy, DLEndSy, DDSy, DTSy, EofSy} + termSet;
    while (Sy() != endSym && Sy() != EofSy && !termSet.Contains(Sy())) {
        const long long before = T.SymbolsRead;
        const Symb s = Sy();
        if (s == PSy) {
            DoP(termSet);
        } else if (BodyInlineSymbols().Contains(s)) {
            DoCommonSy();
        } else if (IsListStart(s)) {
            if (DoLists(s, termSet) && !termSet.Contains(Sy()))
                Next();
        } else if (s == LISy || s == DDSy || s == DTSy) {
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
    CurrentCell->Add(std::move(block));
    CurrentCell = raw->MyCell.get();
    NewSection(true);
    T.SkipBlanks();
    Next();
    const bool realList = IsListStart(blockType);
    for (;;) {
        const long long before = T.SymbolsRead;
        const Symb s = Sy();
        if (ItemContentSymbols().Contains(s)) {
            DoCommonSy();
        } else if (s == TableSy) {
            DoTable();
        } else if (IsListStart(s)) {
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
    CurrentCell = raw->OwnerCell;
}

// ---------------------------------------------------------------------------------------------
// Preformatted text

void THtmlParser::DoPre() {
    CloseSection();
    if (!CurrentCell) {
        Next();
        return;
    }
    TokenObj token;
    TAttributeList& attrs = Attributes();
    const bool prePushed = PushElement("pre", &attrs);
    // The "pre" entry is at stackHeight - 1; everything from there up goes at the end.
    const int stackHeight = PropStack.Count() + (prePushed ? 0 : 1);
    TBlock* preBlock = OpenBlock(&attrs);
    auto openPre = [this](bool first) {
        OpenSection =
            std::make_unique<TPreFormated>(DocRoot, nullptr, TopProp(), &LinkTarget, CurrentCell, first);
    };
    openPre(true);
    auto flush = [&] {
        if (OpenSection)
            OpenSection->AddTokenObj(token);
        token.Clear();
    };
    auto endLine = [&] {
        flush();
        CloseSection();
        openPre(false);
    };
    auto skipCR = [this] {
        if (T.RawChar == '\r')
            T.NextCharSkippingComments();
    };
    TBlock* paraBlock = nullptr;
    TBlock* formBlock = nullptr;
    auto endPara = [&] {
        if (!paraBlock)
            return;
        flush();
        if (OpenSection && OpenSection->Len > 0)
            CloseSection();
        else
            DropSection();
        PopAProp("p");
        CurrentCell = paraBlock->OwnerCell;
        paraBlock = nullptr;
    };
    auto endForm = [&] {
        if (!formBlock)
            return;
        DocRoot->CurrentForm = nullptr;
        flush();
        CloseSection();
        PopAProp("form");
        CurrentCell = formBlock->OwnerCell;
        formBlock = nullptr;
    };

    bool done = false;
    while (!done) {
        const char c = T.RawChar;
        if (c == 0)
            break;
        if (c == '\r') {
            endLine();
            T.NextCharSkippingComments();
            continue;
        }
        if (c != '<') {
            if (!T.ReadPreText(token, TopProp().CodePage))
                T.NextCharSkippingComments(); // a byte 1 to 8
            continue;
        }
        const char after = T.PeekNextChar();
        const bool tag =
            after == '/' || after == '?' || (UpCaseAscii(after) >= 'A' && UpCaseAscii(after) <= 'Z');
        if (!tag) {
            token.AddUnicodeChar(u'<', T.SourceIndex);
            T.NextCharSkippingComments();
            continue;
        }
        Next();
        const Symb s = Sy();
        switch (s) {
        case PreEndSy:
        case TDEndSy:
        case THEndSy:
            done = true;
            break;
        case ImageSy:
        case PanelSy:
            flush();
            DoImageOrPanel();
            break;
        case BRSy:
            endLine();
            skipCR();
            break;
        case PSy: {
            if (paraBlock) {
                endPara();
                openPre(false);
            } else {
                flush();
                if (OpenSection && OpenSection->Len == 0)
                    DropSection();
                else
                    CloseSection();
                skipCR();
                TAttributeList& a = Attributes();
                PushElement("p", &a);
                paraBlock = OpenBlock(&a);
                openPre(true);
            }
            break;
        }
        case PEndSy:
            if (paraBlock) {
                endPara();
                openPre(false);
            }
            break;
        case ASy:
            flush();
            DoAnchor();
            break;
        case AEndSy:
            flush();
            CloseLink(false);
            break;
        case TextSy:
            token.Concat(T.TextToken());
            break;
        case FormSy: {
            endPara();
            endForm();
            flush();
            CloseSection();
            TAttributeList& a = Attributes();
            PushElement("form", &a);
            formBlock = OpenBlock(&a);
            DocRoot->CurrentForm = ThtmlForm::Create(DocRoot, &a);
            openPre(false);
            break;
        }
        case FormEndSy:
            endPara();
            endForm();
            if (!OpenSection)
                openPre(false);
            break;
        case TextAreaSy:
        case InputSy:
        case SelectSy:
            flush();
            DoFormControl(false);
            break;
        case FontSy:
        case BaseFontSy:
            flush();
            DoFont(s == BaseFontSy, true);
            ChangeOpenFont();
            break;
        case FontEndSy:
            if (PropStack.Count() > stackHeight) {
                PopAPropAbove("font", stackHeight);
                flush();
                ChangeOpenFont();
            }
            break;
        case MapSy:
            DoMap(false);
            break;
        case PageSy:
            flush();
            CloseSection();
            CurrentCell->Add(std::make_unique<TPage>(DocRoot));
            openPre(false);
            break;
        case ScriptSy:
            DoScript(DocRoot->ScriptEvent, false);
            break;
        default:
            if (FontTagStarts().Contains(s) || FontTagEnds().Contains(s)) {
                flush();
                DoFontTag(FontTagStarts().Contains(s));
            }
            break;
        }
        if (!OpenSection)
            openPre(false);
    }
    if (formBlock) {
        endPara();
        endForm();
    } else {
        flush();
        CloseSection();
    }
    DropSection();
    while (PropStack.Count() >= stackHeight && PropStack.Count() > 1)
        PropStack.Delete(PropStack.Count() - 1);
    CurrentCell = preBlock->OwnerCell;
    Next();
}

// ---------------------------------------------------------------------------------------------
// Form control content

void THtmlParser::DoTextArea(TTextAreaFormControlObj& ctl) {
    const int codePage = TopProp().CodePage;
    std::string line;
    for (;;) {
        const char c = T.RawChar;
        if (c == 0)
            break;
        if (c == '\r') {
            ctl.AddStr(line + "\r\n");
            line.clear();
            T.NextChar();
            continue;
        }
        if (c == '<') {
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
    addOption();
    ctl.ResetToValue();
    NoBreak = savedNoBreak;
}

} // namespace kx
