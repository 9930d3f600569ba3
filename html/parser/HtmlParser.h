// The upper half of the HTML parser: a recursive-descent reader over the tokenizer's symbols that
// builds the document tree inside a document root. Block elements become blocks whose cells hold
// further blocks and text sections; inline elements change the style on a property stack and tell
// the open text section to change font; tables, head elements, style sheets, scripts, image maps and
// frame sets have handlers of their own. The builder never fails on bad nesting: every handler
// decides which symbols end it and skips what it does not understand.
//
// One parser object holds the state of one parse at a time; a callback of a parse cannot start
// another parse on it.
#pragma once

#include "html/document/ParseContext.h"
#include "html/parser/HtmlTokenizer.h"
#include "html/styles/AttributeList.h"
#include "html/styles/StyleProps.h"

#include <functional>
#include <memory>
#include <string>

namespace kx {

class TBlock;
class TCellBasic;
class TFormControlObj;
class TFrameViewerBase;
class TListBoxFormControlObj;
class TSection;
class TSectionList;
class TTextAreaFormControlObj;
class ThtmlTable;

// Background sound: the source, the loop count, and whether a sound playing is to stop.
using TSoundType = std::function<void(void* sender, const std::string& src, int loop, bool terminate)>;
using TMetaType = std::function<void(void* sender, const std::string& httpEq, const std::string& name,
                                     const std::string& content)>;
using TLinkType = std::function<void(void* sender, const std::string& rel, const std::string& rev,
                                     const std::string& href)>;

// A META refresh: for an http-equiv of "refresh" whose content starts with a delay of 0 or more
// seconds (0 is taken as 1), the delay and the URL after "url=" (empty when none); false otherwise.
bool ReadMetaRefresh(const std::string& httpEq, const std::string& content, int& delay, std::string& url);

// How the text of a frame-set document is given.
enum LoadStyleType { lsFile, lsString, lsInclude };

// The bounds of the recursive handlers: tables nest at most this deep (a deeper table tag is
// ignored and its content stays in the enclosing cell) ...
constexpr int MaxTableDepth = 10;
// ... other block containers (lists, divisions, block quotes, centres, forms) likewise, so that no
// document can exhaust the stack ...
constexpr int MaxBlockDepth = 200;
// ... and the property stack holds at most this many open elements; further inline elements add
// no style of their own.
constexpr int MaxPropStackDepth = 500;

class THtmlParser : public TParseContext {
public:
    THtmlParser();
    ~THtmlParser() override;
    THtmlParser(const THtmlParser&) = delete;
    THtmlParser& operator=(const THtmlParser&) = delete;

    // Builds an HTML document into the root. Parse errors end the parse and keep the document
    // built so far.
    void ParseHTMLString(const std::string& s, TSectionList& aSectionList, TIncludeType aIncludeEvent = {},
                         TSoundType aSoundEvent = {}, TMetaType aMetaEvent = {}, TLinkType aLinkEvent = {});
    // Builds a plain-text document: preformatted lines, every byte the character of that number.
    void ParseTextString(const std::string& s, TSectionList& aSectionList);
    // Reads a frame-set document for a frame viewer.
    void FrameParseString(TFrameViewerBase& frameViewer, void* frameSet, LoadStyleType aLoad,
                          const std::string& fName, const std::string& s, TMetaType aMetaEvent);
    // True when the document is a frame-set document.
    bool IsFrameString(LoadStyleType aLoad, const std::string& fName, const std::string& s,
                       TFrameViewerBase* frameViewer);

    // The property stack: an element opens with its style cascaded over its parent's ...
    bool PushNewProp(const std::string& tag, const std::string& aClass, const std::string& anID,
                     const std::string& aPseudo, const std::string& aTitle, TProperties* aProp);
    // ... and closes by its tag name (the topmost entry of that name; nothing when none).
    void PopAProp(const std::string& tag);
    TProperties& TopProp() const { return *PropStack.Last(); }
    TPropStack PropStack;
    // Text is added without break opportunities.
    bool NoBreak = false;
    // What a section that takes text asks of the parse.
    TProperties* OpenElementStyle() override { return PropStack.Count() > 0 ? &TopProp() : nullptr; }
    bool TextNoBreak() const override { return NoBreak; }
    void OpenElement(const std::string& tag) override { PushNewProp(tag, "", "", "", "", nullptr); }
    void CloseElement(const std::string& tag) override { PopAProp(tag); }

    // What the parse found for the viewer: the title, the base and its target, and the code page of
    // the outermost property set, and the character set the page declares that no converter knows.
    std::string Title;
    std::string Base;
    std::string BaseTarget;
    int CodePage = 0;
    std::string UnknownCharset;

private:
    // Reading. A style element is read as a style sheet wherever it stands (a list item, a table
    // cell, preformatted text as well as the head), so that no handler ever takes its rules for text.
    void Next() {
        T.NextSymbol();
        while (T.CurrentSymbol == StyleSy)
            DoStyle();
    }
    Symb Sy() const { return T.CurrentSymbol; }
    TAttributeList& Attributes() { return T.TagAttributes; }
    void InitParse(TSectionList& root);
    void EndParse();

    // Sections and links.
    void NewSection(bool firstInCell = true, TAttributeList* attrs = nullptr);
    void CloseSection();
    void DropSection();
    void CloseLink(bool readNext);
    void ChangeOpenFont();
    void StartInlineBorder(TProperties& prop);
    // Pushes an element with the class, id, title and style of its tag's attributes (the current
    // tag's when attrs is nullptr); false when the stack is full.
    bool PushElement(const std::string& tag, TAttributeList* attrs, const std::string& pseudo = {});
    std::string ReadAlign();
    void ApplyAlign(const std::string& align);

    // The body and the block handlers.
    void DoBody(const TSymbSet& termSet);
    void DoBodyElement();
    void DoCommonSy();
    void DoFontTag(bool start);
    void PopAPropAbove(const std::string& tag, int minIndex);
    void DoFont(bool baseFont, bool pre);
    void DoAnchor();
    // Pushes the current tag's element for an object in the text, opening a section when none is.
    bool PushInlineElement(const std::string& tag);
    void DoImageOrPanel();
    // INPUT, SELECT and TEXTAREA; readNext: read the symbol after the element (not inside PRE).
    void DoFormControl(bool readNext);
    void DoBR();
    void DoHR();
    void DoPage();
    void DoHeading();
    void DoP(const TSymbSet& termSet);
    void DoAddressOrBlockQuote(const TSymbSet& termSet);
    void DoCenter(const TSymbSet& termSet);
    void DoForm(const TSymbSet& termSet);
    void DoDivision(const TSymbSet& termSet);
    // False when the list was too deeply nested and only its start tag was read.
    bool DoLists(Symb sy, const TSymbSet& termSet);
    void DoListItem(Symb blockType, Symb sym, int lineCount, char index, bool plain, const TSymbSet& termSet);
    void DoPre();
    void DoTextArea(TTextAreaFormControlObj& ctl);
    void DoSelect(TListBoxFormControlObj& ctl);
    // A block for the element on top of the stack, added to the current cell, whose own cell then
    // becomes the current one.
    TBlock* OpenBlock(TAttributeList* attrs);
    void CheckBottomMargin(TBlock& block);
    bool EnterBlock();
    void LeaveBlock() { --FBlockDepth; }

    // Head elements, style sheets, scripts, maps.
    void DoTitle();
    void DoBase();
    void DoMeta(void* sender, bool isViewer);
    void DoLink();
    void DoStyle();
    void DoSound();
    // readNext: read the symbol after the element (not inside PRE, which reads characters).
    void DoScript(
        const std::function<void(void*, const std::string&, const std::string&, const std::string&)>& event,
        bool readNext);
    void DoMap(bool readNext);
    void DoFrameSet(TFrameViewerBase& frameViewer, void* frameSet, const std::string& fName);
    void BeginFrameParse(TFrameViewerBase* frameViewer, std::string text, bool convertJis);
    void EndFrameParse();

    // Tables.
    void DoTable();
    void DoColumns(ThtmlTable& table, bool noCellYet);
    // The table being read by DoTable: its rows, cells, caption and columns.
    class TTableBuilder;
    // Preformatted text being read by DoPre: its lines, paragraphs and forms.
    class TPreBuilder;

    THtmlTokenizer T;
    TSectionList* DocRoot = nullptr;
    TCellBasic* CurrentCell = nullptr;
    std::unique_ptr<TSection> OpenSection;
    TBlock* BodyBlock = nullptr;
    TUrlTarget LinkTarget;
    bool InLink = false;
    int BaseFontSize = 3;
    int ListLevel = 0;
    int TableDepth = 0;
    TFontStyles CurrentStyle = 0;
    TSoundType SoundEvent;
    TMetaType MetaEvent;
    TLinkType LinkEvent;
    void* FSender = nullptr;
    bool FParsing = false;
    int FBlockDepth = 0;
};

} // namespace kx
