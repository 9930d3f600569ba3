/*
 * Builds a document tree inside a section list from an HTML page or from plain text.
 * ParseHTMLString and ParseTextString guard the parse with TParseScope, reset the per-parse state
 * in InitParse, create a body block whose cell becomes the current cell, and always finish with
 * EndParse. DoBody then dispatches each symbol to a handler. Inline handlers push and pop entries
 * on PropStack and tell the one open section to change font. Finished sections move into
 * CurrentCell, and block handlers swap CurrentCell to a block's own cell.
 */
#include "html/parser/HtmlParser.h"

#include "html/document/Block.h"
#include "html/document/FormControls.h"
#include "html/document/HorzLine.h"
#include "html/document/PanelObj.h"
#include "html/document/Section.h"
#include "html/document/SectionList.h"
#include "html/parser/HtmlParserSets.h"
#include "html/styles/StyleList.h"
#include "html/styles/StyleValues.h"
#include "html/text/HtmlCharsets.h"

#include <algorithm>

namespace kx {

namespace {

// Marks a parse as running on its parser and its document for the parse's duration, so that a
// callback cannot start another parse on either.
class TParseScope {
public:
    // Throws when this parser is already parsing or the root already has a parser. The throw comes
    // before anything is set, and the destructor of an object that was never built does not run,
    // so the running parse keeps its flags.
    TParseScope(bool& parsing, TSectionList* root, THtmlParser* parser) : FParsing(parsing), FRoot(root) {
        if (FParsing || (root && root->Parser))
            throw EParseError("A parse cannot start inside a callback of the parse");
        FParsing = true;
        if (FRoot)
            FRoot->Parser = parser;
    }
    // Runs on a normal return and on stack unwinding, so both flags are reset even when a parse
    // rethrows.
    ~TParseScope() {
        FParsing = false;
        if (FRoot)
            FRoot->Parser = nullptr;
    }
    // A copy would reset the flags a second time when it is destroyed.
    TParseScope(const TParseScope&) = delete;
    TParseScope& operator=(const TParseScope&) = delete;

private:
    // Refers to the parser's own flag, so the parser sees the change directly.
    bool& FParsing;
    TSectionList* FRoot;
};

} // namespace

THtmlParser::THtmlParser() = default;

THtmlParser::~THtmlParser() = default;

// ---------------------------------------------------------------------------------------------
// The property stack

bool THtmlParser::PushNewProp(const std::string& tag, const std::string& aClass, const std::string& anID,
                              const std::string& aPseudo, const std::string& aTitle, TProperties* aProp) {
    // When the stack is full this returns false and pushes nothing; callers pop only after a true
    // result, so they never remove another element of the same name.
    if (PropStack.Count() >= MaxPropStackDepth)
        return false;
    auto prop = std::make_unique<TProperties>(&PropStack);
    TProperties* raw = prop.get();
    // The copy lives as long as the stack entry, whatever later happens to the attribute list.
    if (aProp) {
        // The element keeps its own copy of its style attribute: the attribute list reuses its own.
        raw->OwnedStyle = std::make_unique<TProperties>();
        raw->OwnedStyle->Copy(*aProp);
    }
    PropStack.Add(std::move(prop));
    // The new entry sits at Count()-1, so its parent is at Count()-2; the base entry at index 0
    // inherits from nothing.
    if (PropStack.Count() > 1)
        raw->Inherit(*PropStack.GetProp(PropStack.Count() - 2));
    // Without a style sheet only the tag name is set, which is still enough for PopAProp to find
    // the entry by name.
    if (DocRoot && DocRoot->Styles)
        raw->Combine(*DocRoot->Styles, tag, aClass, anID, aPseudo, aTitle, raw->OwnedStyle.get());
    else
        raw->PropTag = tag;
    return true;
}

void THtmlParser::PopAProp(const std::string& tag) {
    PopAPropAbove(tag, 1);
}

// Searches down from the top for the topmost entry of that name and never looks below index
// max(minIndex, 1), so the base entry 0 is never removed. For example, on [default, body, font,
// b], popping "font" finds index 2 and deletes it, and b then sits at index 2.
void THtmlParser::PopAPropAbove(const std::string& tag, int minIndex) {
    int i = PropStack.Count() - 1;
    while (i >= std::max(minIndex, 1) && PropStack.GetProp(i)->PropTag != tag)
        --i;
    if (i < std::max(minIndex, 1))
        return;
    // An inline border opened by StartInlineBorder is ended at the current source position before
    // its entry goes.
    if (PropStack.GetProp(i)->GetBorderStyle() != bssNone && DocRoot)
        DocRoot->ProcessInlines(T.SourceIndex, *PropStack.GetProp(i), false);
    PropStack.Delete(i);
    // Entries above the removed one shift down by one; each is re-derived from its new parent,
    // bottom up, so a change reaches every entry above.
    if (i > 1 && DocRoot && DocRoot->Styles)
        for (int j = i; j < PropStack.Count(); ++j)
            PropStack.GetProp(j)->Update(*PropStack.GetProp(j - 1), *DocRoot->Styles, j);
}

// ---------------------------------------------------------------------------------------------
// Sections and links

void THtmlParser::DropSection() {
    // The section's content is discarded, not added to any cell.
    if (OpenSection) {
        OpenSection->CheckFree();
        OpenSection.reset();
    }
}

void THtmlParser::CloseSection() {
    // With a current cell the section is handed to it; without one it is dropped.
    if (!OpenSection)
        return;
    if (CurrentCell)
        CurrentCell->Add(std::move(OpenSection));
    else
        DropSection();
}

void THtmlParser::NewSection(bool firstInCell, TAttributeList* attrs) {
    // Closing first keeps at most one section open; the new section takes the top style and the
    // current link target.
    CloseSection();
    OpenSection =
        std::make_unique<TSection>(DocRoot, attrs, TopProp(), &LinkTarget, CurrentCell, firstInCell);
}

void THtmlParser::ChangeOpenFont() {
    if (OpenSection)
        OpenSection->ChangeFont(TopProp());
}

void THtmlParser::StartInlineBorder(TProperties& prop) {
    // Marks where a border begins; PopAPropAbove ends it when the entry is popped.
    if (prop.GetBorderStyle() != bssNone && DocRoot)
        DocRoot->ProcessInlines(T.SourceIndex, prop, true);
}

bool THtmlParser::PushElement(const std::string& tag, TAttributeList* attrs, const std::string& pseudo) {
    // With attrs null, the tokenizer's attributes for the current tag are used.
    TAttributeList& a = attrs ? *attrs : Attributes();
    return PushNewProp(tag, a.GetClass(), a.GetID(), pseudo, a.GetTitle(), a.GetStyle());
}

std::string THtmlParser::ReadAlign() {
    // Matching ignores letter case; "middle" becomes "center" and any other value gives an empty
    // result. For example, ALIGN="Middle" gives "center".
    const TAttribute* a = Attributes().Find(AlignSy);
    if (!a)
        return {};
    const std::string s = LowerAscii(a->Text);
    if (s == "left" || s == "center" || s == "right" || s == "justify")
        return s;
    if (s == "middle")
        return "center";
    return {};
}

void THtmlParser::ApplyAlign(const std::string& align) {
    // An empty value leaves the inherited alignment in place.
    if (!align.empty())
        TopProp().Assign(TPropValue(align), TextAlign);
}

void THtmlParser::CloseLink(bool readNext) {
    // The target is cleared only inside a link, but "a" is always popped; if no "a" is open, the
    // pop does nothing.
    if (InLink) {
        LinkTarget.Clear();
        InLink = false;
    }
    PopAProp("a");
    // The open section gets the link's end together with the already cleared target.
    if (OpenSection)
        OpenSection->HRef(AEndSy, DocRoot, &LinkTarget, nullptr, TopProp());
    // DoAnchor passes false when a new link opens inside an old one, so the current A tag is not
    // read past.
    if (readNext)
        Next();
}

TBlock* THtmlParser::OpenBlock(TAttributeList* attrs) {
    // The block goes into the current cell, and its own cell becomes current; a caller must
    // restore CurrentCell when the block ends.
    auto block = std::make_unique<TBlock>(DocRoot, TopProp(), CurrentCell, attrs);
    TBlock* raw = block.get();
    CurrentCell->Add(std::move(block));
    CurrentCell = raw->MyCell.get();
    return raw;
}

void THtmlParser::CheckBottomMargin(TBlock& block) {
    // When the block's cell reports true, the bottom margin is set to 14 and flagged as automatic.
    if (block.MyCell->CheckLastBottomMargin()) {
        block.MargArray[MI(MarginBottom)] = 14;
        block.BottomAuto = true;
    }
}

bool THtmlParser::EnterBlock() {
    // Bounds nesting at MaxBlockDepth; every true result must be paired with LeaveBlock, or the
    // count drifts and later blocks are refused.
    if (FBlockDepth >= MaxBlockDepth)
        return false;
    ++FBlockDepth;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Entry points

void THtmlParser::InitParse(TSectionList& root) {
    // Resets every per-parse field, so nothing from an earlier parse on this parser survives into
    // the next.
    DocRoot = &root;
    CurrentCell = &root;
    FSender = root.EventSender();
    T.EventSender = FSender;
    T.OnInclude = nullptr;
    T.OnProgress = nullptr;
    if (root.TheOwner) {
        THtmlHost* host = root.TheOwner;
        // The lambda keeps the host pointer, so progress reports go to the root's owner.
        T.OnProgress = [host](int percent) { host->htProgress(percent); };
    }
    T.ProgressStart = root.ProgressStart;
    PropStack.Clear();
    // The base entry, at index 0, comes from the style sheet's defaults or is named "default";
    // pops never remove it.
    auto base = std::make_unique<TProperties>(&PropStack);
    if (root.Styles && root.Styles->DefProp)
        base->CopyDefault(*root.Styles->DefProp);
    else
        base->PropTag = "default";
    PropStack.Add(std::move(base));
    CodePage = PropStack.GetProp(0)->CodePage;
    T.PropStack = &PropStack;
    T.IDNames = &root.IDNameList;
    // Font sizes are set up only once per root, when entry 3 is not positive; 12 points is used
    // without a style sheet.
    if (root.FontSizes.FontSizePoints[3] <= 0)
        root.FontSizes.InitializeFontSizes(root.Styles ? root.Styles->DefPointSize : 12.0);
    LinkTarget.Clear();
    InLink = false;
    // FONT sizes written with a sign are taken relative to this value.
    BaseFontSize = 3;
    Title.clear();
    UnknownCharset.clear();
    Base.clear();
    BaseTarget.clear();
    CurrentStyle = 0;
    root.CurrentForm = nullptr;
    NoBreak = false;
    ListLevel = 0;
    TableDepth = 0;
    FBlockDepth = 0;
    SoundEvent = nullptr;
    MetaEvent = nullptr;
    LinkEvent = nullptr;
}

void THtmlParser::EndParse() {
    // EndParse first moves any open section into its cell, then detaches the tokenizer and clears
    // the stacks.
    T.TagAttributes.Clear();
    CloseSection();
    OpenSection.reset();
    PropStack.Clear();
    LinkTarget.Clear();
    // Resets the tokenizer to empty text, so after the call it no longer reads from the caller's
    // string.
    T.BeginText(std::string());
    T.PropStack = nullptr;
    T.IDNames = nullptr;
    T.OnInclude = nullptr;
    T.OnProgress = nullptr;
    CurrentCell = nullptr;
    if (DocRoot)
        DocRoot->CurrentForm = nullptr;
}

void THtmlParser::ParseHTMLString(const std::string& s, TSectionList& aSectionList,
                                  TIncludeType aIncludeEvent, TSoundType aSoundEvent, TMetaType aMetaEvent,
                                  TLinkType aLinkEvent) {
    // The scope is built before InitParse, so a parse started from a callback throws before any
    // state of the running parse changes.
    TParseScope scope(FParsing, &aSectionList, this);
    InitParse(aSectionList);
    // An Exception ends the parse, and EndParse runs after the try; for any other exception,
    // EndParse runs before the rethrow, and the scope then resets the flags.
    try {
        // The page is read where the caller keeps it (a copy only where its character set needs one).
        T.BeginHtmlInPlace(s);
        CodePage = PropStack.GetProp(0)->CodePage;
        // Text before BODY needs a home, so a body block and an open section exist from the start;
        // DoBodyElement later replaces both.
        auto body = std::make_unique<TBodyBlock>(DocRoot, *PropStack.GetProp(0), DocRoot, nullptr);
        BodyBlock = body.get();
        DocRoot->Add(std::move(body));
        CurrentCell = BodyBlock->MyCell.get();
        OpenSection = std::make_unique<TSection>(DocRoot, nullptr, TopProp(), nullptr, CurrentCell, true);

        // Pre-pass: a document with very many links gets no keyboard stops for them.
        int links = 0;
        // Counts A tags with HREF and stops once past 400. An error during this pass keeps the
        // count reached so far. With 401 links TooManyLinks is true; with 400 it is false.
        T.PrePassMode = true;
        try {
            T.NextCharSkippingComments();
            for (T.NextSymbol(); T.CurrentSymbol != EofSy && links <= 400; T.NextSymbol())
                if (T.CurrentSymbol == ASy && T.TagAttributes.Find(HrefSy))
                    ++links;
        } catch (const Exception&) {
        }
        DocRoot->TooManyLinks = links > 400;
        // The events are assigned only after the rewind; InitParse left them empty, so no sound,
        // meta, link or include callback fires during counting.
        T.Restart();
        UnknownCharset = T.UnknownCharset;
        T.PrePassMode = false;
        SoundEvent = std::move(aSoundEvent);
        MetaEvent = std::move(aMetaEvent);
        LinkEvent = std::move(aLinkEvent);
        T.OnInclude = std::move(aIncludeEvent);

        T.NextCharSkippingComments();
        Next();
        // An empty end set makes DoBody read to the end of the page.
        DoBody(TSymbSet{});
    } catch (const Exception&) {
        // A parse error ends the parse; the document built so far stays.
    } catch (...) {
        EndParse();
        throw;
    }
    EndParse();
}

void THtmlParser::ParseTextString(const std::string& s, TSectionList& aSectionList) {
    TParseScope scope(FParsing, &aSectionList, this);
    InitParse(aSectionList);
    try {
        // Plain text: comments are not recognised, and every byte becomes the character of that
        // number.
        T.BeginText(s);
        T.CommentsOff = true;
        auto body = std::make_unique<TBodyBlock>(DocRoot, *PropStack.GetProp(0), DocRoot, nullptr);
        BodyBlock = body.get();
        DocRoot->Add(std::move(body));
        CurrentCell = BodyBlock->MyCell.get();
        OpenSection = std::make_unique<TSection>(DocRoot, nullptr, TopProp(), nullptr, CurrentCell, true);

        T.NextChar();
        CloseSection();
        // The "pre" entry gives every line preformatted style; it is popped after the last line.
        PushNewProp("pre", "", "", "", "", nullptr);
        OpenSection =
            std::make_unique<TPreFormated>(DocRoot, nullptr, TopProp(), nullptr, CurrentCell, false);
        TokenObj token;
        while (T.RawChar != 0) {
            // A carriage return ends a line: the pending text is flushed and a fresh preformatted
            // section is opened.
            if (T.RawChar == '\r') {
                OpenSection->AddTokenObj(token);
                token.Clear();
                CloseSection();
                OpenSection =
                    std::make_unique<TPreFormated>(DocRoot, nullptr, TopProp(), nullptr, CurrentCell, false);
            } else {
                // Converting through unsigned char maps bytes 128 to 255 to U+0080 to U+00FF
                // rather than to negative values.
                token.AddUnicodeChar(static_cast<char16_t>(static_cast<unsigned char>(T.RawChar)),
                                     T.SourceIndex);
                // Long lines are flushed in pieces of 201 units, so a token never grows without
                // bound.
                if (token.Count() > 200) {
                    OpenSection->AddTokenObj(token);
                    token.Clear();
                }
            }
            T.NextChar();
        }
        OpenSection->AddTokenObj(token);
        CloseSection();
        PopAProp("pre");
    } catch (const Exception&) {
    } catch (...) {
        EndParse();
        throw;
    }
    EndParse();
}

// ---------------------------------------------------------------------------------------------
// The body

void THtmlParser::DoBody(const TSymbSet& termSet) {
    // Runs until a symbol in termSet, which is left for the caller, or the end of the page.
    while (!termSet.Contains(Sy()) && Sy() != EofSy) {
        const long long before = T.SymbolsRead;
        switch (Sy()) {
        case TitleSy:
            DoTitle();
            break;
        case BodySy:
            DoBodyElement();
            break;
        case PSy:
            DoP(termSet);
            break;
        case BaseSy:
            DoBase();
            break;
        case OLSy:
        case ULSy:
        case DirSy:
        case MenuSy:
        case DLSy:
            // When DoLists returns false only the start tag was read, so there is no end tag to
            // skip; a symbol in termSet is also left for the caller.
            if (DoLists(Sy(), termSet) && !termSet.Contains(Sy()))
                Next(); // the list's end tag
            break;
        case LISy:
            // An LI outside any list is read with the liAloneSy block type.
            DoListItem(liAloneSy, LISy, 1, '1', false, termSet);
            break;
        case DDSy:
        case DTSy:
            DoListItem(DLSy, Sy(), 1, '1', false, termSet);
            break;
        case AddressSy:
        case BlockQuoteSy:
            DoAddressOrBlockQuote(termSet);
            break;
        case Centersy:
            DoCenter(termSet);
            break;
        case FormSy:
            DoForm(termSet);
            break;
        case DivSy:
            DoDivision(termSet);
            break;
        case LinkSy:
            DoLink();
            break;
        case FormEndSy:
            // A form end tag only clears the current form.
            DocRoot->CurrentForm = nullptr;
            Next();
            break;
        case BgSoundSy:
            DoSound();
            break;
        case MetaSy:
            DoMeta(FSender, true);
            break;
        case StyleSy:
            DoStyle();
            break;
        default:
            // Inline symbols go to DoCommonSy; every other unhandled symbol is skipped.
            if (BodyInlineSymbols().Contains(Sy()))
                DoCommonSy();
            else
                Next();
            break;
        }
        // The symbol count shows whether the handler read anything; without this step, a handler
        // that read nothing would leave the loop running forever on the same symbol.
        if (T.SymbolsRead == before && Sy() != EofSy && !termSet.Contains(Sy()))
            Next(); // a handler that read nothing must not stop the parse
    }
    if (Sy() == EofSy)
        Next();
}

void THtmlParser::DoBodyElement() {
    // BODY is honoured only while the body block's cell is empty and no table is open; otherwise
    // the tag is skipped, so a BODY after content changes nothing.
    if (!BodyBlock || BodyBlock->MyCell->Count() != 0 || TableDepth != 0) {
        Next();
        return;
    }
    DocRoot->ClearLists();
    DropSection(); // loose text before the body is not kept
    PushElement("body", nullptr);

    // Margins default to the host's values, or to 10 and 5 without a host. Attributes are clamped
    // to 0..200, so LEFTMARGIN=500 gives 200.
    int horz = DocRoot->TheOwner ? DocRoot->TheOwner->MarginWidth() : 10;
    int vert = DocRoot->TheOwner ? DocRoot->TheOwner->MarginHeight() : 5;
    TProperties& top = TopProp();
    TAttributeList& attrs = Attributes();
    for (int i = 0; i < attrs.Count(); ++i) {
        const TAttribute& a = *attrs[i];
        TColor c = 0;
        switch (a.Symbol) {
        case MarginWidthSy:
        case LeftMarginSy:
            horz = std::clamp(a.IntValue, 0, 200);
            break;
        case MarginHeightSy:
        case TopMarginSy:
            vert = std::clamp(a.IntValue, 0, 200);
            break;
        case TextSy:
            if (ColorFromString(a.Text, false, c))
                top.Assign(TPropValue(int(c | PaletteRelative)), PropIndices::Color);
            break;
        case BGColorSy:
            if (ColorFromString(a.Text, false, c))
                top.Assign(TPropValue(int(c | PaletteRelative)), BackgroundColor);
            break;
        case LinkSy:
            if (ColorFromString(a.Text, false, c))
                DocRoot->Styles->ModifyLinkColor("link", c);
            break;
        case VLinkSy:
            if (ColorFromString(a.Text, false, c))
                DocRoot->Styles->ModifyLinkColor("visited", c);
            break;
        case OLinkSy:
            if (ColorFromString(a.Text, false, c)) {
                DocRoot->Styles->ModifyLinkColor("hover", c);
                DocRoot->LinksActive = true;
            }
            break;
        case BackgroundSy:
            top.Assign(TPropValue("url(" + a.Text + ")"), BackgroundImage);
            break;
        case BGPropertiesSy:
            if (LowerAscii(a.Text) == "fixed")
                top.Assign(TPropValue("fixed"), BackgroundAttachment);
            break;
        default:
            break;
        }
    }
    // The horizontal margin is applied to both sides, and the vertical one to top and bottom.
    top.Assign(TPropValue(horz), MarginLeft);
    top.Assign(TPropValue(horz), MarginRight);
    top.Assign(TPropValue(vert), MarginTop);
    top.Assign(TPropValue(vert), MarginBottom);

    // The provisional body block is removed from its owner and replaced by one built from BODY's
    // style and attributes; BodyBlock then points to the new one.
    TCellBasic* owner = BodyBlock->OwnerCell ? BodyBlock->OwnerCell : DocRoot;
    CurrentCell = owner;
    const int index = owner->IndexOf(BodyBlock);
    if (index >= 0)
        owner->Delete(index);
    auto body = std::make_unique<TBodyBlock>(DocRoot, top, owner, &attrs);
    BodyBlock = body.get();
    owner->Add(std::move(body));
    CurrentCell = BodyBlock->MyCell.get();
    NewSection(true);
    Next();
}

// ---------------------------------------------------------------------------------------------
// The inline handler

void THtmlParser::DoCommonSy() {
    const Symb s = Sy();
    if (FontTagStarts().Contains(s) || TeletypeStarts().Contains(s) || FontTagEnds().Contains(s) ||
        TeletypeEnds().Contains(s)) {
        // Start tags push the tag's style; end tags pop the matching name.
        DoFontTag(FontTagStarts().Contains(s) || TeletypeStarts().Contains(s));
        Next();
        return;
    }
    switch (s) {
    case TextSy: {
        TokenObj& token = T.TextToken();
        // With no open section, an empty token or a single space is skipped, so whitespace after a
        // block opens no empty section.
        if (!OpenSection) {
            if (token.Count() == 0 || (token.Count() == 1 && token.Unit(0) == u' ')) {
                Next();
                return;
            }
            NewSection(true);
        }
        OpenSection->AddTokenObj(token);
        Next();
        return;
    }
    case FontSy:
    case BaseFontSy:
        DoFont(Sy() == BaseFontSy, false);
        ChangeOpenFont();
        Next();
        return;
    case FontEndSy:
        PopAProp("font");
        ChangeOpenFont();
        Next();
        return;
    case ASy:
        DoAnchor();
        Next();
        return;
    case AEndSy:
        CloseLink(true);
        return;
    case ImageSy:
    case PanelSy:
        DoImageOrPanel();
        Next();
        return;
    case InputSy:
    case SelectSy:
    case TextAreaSy:
        // Form controls read the symbol that follows them, so Next is not called here.
        DoFormControl(true);
        return;
    case BRSy:
        DoBR();
        Next();
        return;
    case HRSy:
        DoHR();
        Next();
        return;
    case PageSy:
        DoPage();
        Next();
        return;
    case NoBrSy:
    case NoBrEndSy:
        // Text gathered before the tag is flushed first, so it keeps the NoBreak setting that was
        // in force when it was read.
        if (OpenSection)
            OpenSection->AddTokenObj(T.TextToken());
        NoBreak = Sy() == NoBrSy;
        Next();
        return;
    case WbrSy:
        // Inside NOBR, the space is added with NoBreak briefly off, so WBR gives exactly one break
        // opportunity.
        if (OpenSection && NoBreak) {
            NoBreak = false;
            OpenSection->AddChar(u' ', T.TagStart);
            NoBreak = true;
        }
        Next();
        return;
    case HeadingSy:
        // These handlers read their own symbols through to their end.
        DoHeading();
        return;
    case PreSy:
        DoPre();
        return;
    case TableSy:
        DoTable();
        return;
    case MapSy:
        DoMap(true);
        return;
    case ScriptSy:
        DoScript(DocRoot->ScriptEvent, true);
        return;
    default:
        Next();
        return;
    }
}

void THtmlParser::DoFontTag(bool start) {
    const Symb sy = Sy();
    if (start) {
        // SUB, SUP, BIG and SMALL open a section if none is open; the other tags only change the
        // style.
        if ((sy == SubSy || sy == SupSy || sy == BigSy || sy == SmallSy) && !OpenSection)
            NewSection(true);
        TAttributeList& a = Attributes();
        if (PushElement(StartTagName(sy), &a)) {
            TopProp().SetFontBG();
            StartInlineBorder(TopProp());
        }
    } else {
        // End tags pop by their end-tag name, the topmost entry of that name.
        PopAProp(EndTagName(sy));
    }
    ChangeOpenFont();
}

// Reads all attributes before pushing, and applies them only when the push succeeds.
void THtmlParser::DoFont(bool baseFont, bool pre) {
    int size = 0;
    bool sizeGiven = false;
    TColor color = 0;
    bool colorGiven = false;
    std::string face;
    int charSet = 0;
    bool charSetGiven = false;
    TAttributeList& attrs = Attributes();
    for (int i = 0; i < attrs.Count(); ++i) {
        const TAttribute& a = *attrs[i];
        switch (a.Symbol) {
        case SizeSy: {
            long long v = a.IntValue;
            // A sign before digits makes the size relative to BaseFontSize. Taking IntValue as the
            // signed number, "+2" with a base of 3 gives 5, and "-5" gives -2, clamped to 1; a
            // lone "+" stays absolute.
            if (a.Text.size() > 1 && (a.Text[0] == '+' || a.Text[0] == '-'))
                v += BaseFontSize;
            size = static_cast<int>(std::clamp<long long>(v, 1, 7));
            sizeGiven = true;
            if (baseFont)
                BaseFontSize = size;
            break;
        }
        case ColorSy:
            // An unreadable colour does not undo an earlier valid one.
            colorGiven = ColorFromString(a.Text, false, color) || colorGiven;
            break;
        case FaceSy:
            if (!baseFont && !a.Text.empty())
                face = a.Text;
            break;
        case CharSetSy: {
            int cs = 0;
            if (T.TranslateCharset(a.Text, cs)) {
                charSet = cs;
                charSetGiven = true;
            }
            break;
        }
        default:
            break;
        }
    }
    if (!PushElement("font", &attrs))
        return;
    TProperties& top = TopProp();
    top.SetFontBG();
    StartInlineBorder(top);
    if (colorGiven)
        top.Assign(TPropValue(int(color | PaletteRelative)), PropIndices::Color);
    if (sizeGiven) {
        const TFontSizeTables& sizes = DocRoot->FontSizes;
        // The size 1..7 indexes the point tables; inside PRE the preformatted table is used.
        top.Assign(TPropValue(pre ? sizes.PreFontSizePoints[size] : sizes.FontSizePoints[size]), FontSize);
    }
    if (!face.empty()) {
        const std::string name = ReadFontName(face);
        if (!name.empty())
            top.Assign(TPropValue(name), FontFamily);
    }
    if (charSetGiven)
        top.AssignCharSet(charSet);
}

void THtmlParser::DoAnchor() {
    TAttributeList& attrs = Attributes();
    const TAttribute* href = attrs.Find(HrefSy);
    if (href) {
        // A new link inside an open one closes the old one first, without reading past the current
        // tag.
        if (InLink)
            CloseLink(false);
        InLink = true;
        const TAttribute* target = attrs.Find(TargetSy);
        LinkTarget.Assign(href->Text, target ? target->Text : std::string());
        if (const TAttribute* tab = attrs.Find(TabIndexSy))
            LinkTarget.TabIndex = tab->IntValue;
    }
    // Only anchors with HREF get the "link" pseudo-class, so link styles do not reach plain name
    // anchors.
    if (PushElement("a", &attrs, href ? "link" : "")) {
        TopProp().SetFontBG();
        StartInlineBorder(TopProp());
    }
    if (!OpenSection)
        NewSection(true);
    else
        OpenSection->ChangeFont(TopProp());
    if (const TAttribute* name = attrs.Find(NameSy)) {
        // Names are stored upper-cased, with a leading '#' removed, at the current source
        // position; for example, "#Top" is stored as "TOP".
        std::string n = UpperAscii(name->Text);
        if (!n.empty() && n[0] == '#')
            n.erase(0, 1);
        DocRoot->IDNameList.AddChPosObject(n, T.SourceIndex);
        OpenSection->AnchorName = true;
    }
    if (href)
        OpenSection->HRef(HrefSy, DocRoot, &LinkTarget, &attrs, TopProp());
}

bool THtmlParser::PushInlineElement(const std::string& tag) {
    if (!OpenSection)
        NewSection(true);
    return PushElement(tag, nullptr);
}

// An image or panel has no content, so its element is popped right after the object is added; it
// is popped only when it was pushed, because a full stack pushes nothing.
void THtmlParser::DoImageOrPanel() {
    const Symb sy = Sy();
    TAttributeList& attrs = Attributes();
    const std::string tag = StartTagName(sy);
    const bool pushed = PushInlineElement(tag);
    if (pushed)
        StartInlineBorder(TopProp());
    if (sy == ImageSy)
        OpenSection->AddImage(attrs, CurrentCell, T.TagStart)->ProcessProperties(TopProp());
    else
        OpenSection->AddPanel(DocRoot, attrs, CurrentCell, T.TagStart);
    if (pushed)
        PopAProp(tag);
}

void THtmlParser::DoFormControl(bool readNext) {
    const Symb sy = Sy();
    TAttributeList& attrs = Attributes();
    const std::string tag = StartTagName(sy);
    const bool pushed = PushInlineElement(tag);
    TFormControlObj* ctl =
        OpenSection->AddFormControl(sy, DocRoot, attrs, CurrentCell, T.TagStart, TopProp());
    // SELECT and TEXTAREA read their own content before their properties are applied.
    if (auto* list = dynamic_cast<TListBoxFormControlObj*>(ctl); list && sy == SelectSy)
        DoSelect(*list); // reads symbols up to the list's end
    else if (auto* area = dynamic_cast<TTextAreaFormControlObj*>(ctl))
        DoTextArea(*area); // reads the characters up to and past the end tag
    ctl->ProcessProperties(TopProp());
    if (pushed)
        PopAProp(tag);
    // The end tag of a list is read past; a symbol that ended an unclosed list is kept.
    if (readNext && (sy != SelectSy || Sy() == SelectEndSy))
        Next();
}

void THtmlParser::DoBR() {
    TAttributeList& attrs = Attributes();
    // With CLEAR the line ends without a break character, and the new section takes the
    // attributes.
    if (attrs.Find(ClearSy)) {
        CloseSection();
        NewSection(false, &attrs);
        return;
    }
    if (!OpenSection)
        NewSection(false);
    // Without CLEAR the break character goes into the section, which is then closed, and the next
    // section takes the attributes.
    OpenSection->AddChar(BrkCh, T.TagStart);
    CloseSection();
    NewSection(false, &attrs);
}

void THtmlParser::DoHR() {
    CloseSection();
    if (!CurrentCell)
        return;
    TAttributeList& attrs = Attributes();
    const bool pushed = PushElement("hr", &attrs);
    // The rule goes into the block's own cell, and the block copies the rule's alignment.
    auto rule = std::make_unique<THorzLine>(DocRoot, attrs, TopProp());
    auto block = std::make_unique<THRBlock>(DocRoot, TopProp(), CurrentCell, &attrs);
    block->Align = rule->Align;
    block->MyHRule = rule.get();
    THRBlock* raw = block.get();
    CurrentCell->Add(std::move(block));
    raw->MyCell->Add(std::move(rule));
    if (pushed)
        PopAProp("hr");
}

void THtmlParser::DoPage() {
    // The page break goes into the current cell after the open section is closed, and only when a
    // cell exists.
    CloseSection();
    if (CurrentCell)
        CurrentCell->Add(std::make_unique<TPage>(DocRoot));
}

} // namespace kx
