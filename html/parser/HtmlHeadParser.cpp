// The builder's handlers of head elements (TITLE, BASE, META, LINK), style sheets, background sound,
// scripts and image maps, and the frame-set parse.
#include "html/document/ImageMap.h"
#include "html/document/SectionList.h"
#include "html/parser/FrameViewerBase.h"
#include "html/parser/HtmlParser.h"
#include "html/styles/CssParser.h"
#include "html/styles/StyleList.h"
#include "html/text/HtmlCharsets.h"
#include "html/text/UrlSubs.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Convert.h"
#include "platform/core/Finally.h"
#include "platform/core/Stream.h"

#include <filesystem>
#include <fstream>

namespace kx {

namespace {

// Reads the file in binary. It returns false for a missing or non-regular file, an unknown size,
// or a size over the allocation limit. A file that shrinks meanwhile gives only the bytes actually
// read.
bool ReadWholeFile(const std::string& name, std::string& data) {
    std::error_code ec;
    const std::filesystem::path path(name);
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || !FitsAllocationLimit(size))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data.assign(static_cast<std::size_t>(size), '\0');
    in.read(data.data(), static_cast<std::streamsize>(size));
    data.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

// Everything up to and including the last '/', which DoLink passes on as the sheet's base path. A
// name with no '/' gives an empty folder.
std::string FolderOf(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// The text of a linked sheet with its line breaks as CR LF.
std::string NormaliseLineBreaks(const std::string& data) {
    std::string out;
    out.reserve(data.size() + data.size() / 16);
    // CR LF, a lone CR and a lone LF each become one CR LF. Example: "a\rb\nc\r\n" gives
    // "a\r\nb\r\nc\r\n".
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < data.size() && data[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// Symbols that mark a normal body document; both frame-set loops stop at the first of them.
const TSymbSet& FrameStopSet() {
    static const TSymbSet set{BodySy, PSy,       HeadingSy,    HRSy,  OLSy,    ULSy,    DirSy, MenuSy,
                              DLSy,   AddressSy, BlockQuoteSy, PreSy, ImageSy, TableSy, FormSy};
    return set;
}

} // namespace

// Example: content "5; URL=next.html" gives delay 5 and url "next.html". A delay of 0 becomes 1. A
// missing, non-numeric or negative delay, or any http-equiv other than refresh, returns false and
// leaves delay and url untouched. The url is cut from the original content, so its case and any
// spaces after "url=" are kept.
bool ReadMetaRefresh(const std::string& httpEq, const std::string& content, int& delay, std::string& url) {
    if (!SameText(httpEq, "refresh"))
        return false;
    const std::size_t semi = content.find(';');
    const int d = StrToIntDef(Trim(content.substr(0, semi)), -1);
    if (d < 0)
        return false;
    delay = d == 0 ? 1 : d;
    const std::size_t u = LowerAscii(content).find("url=");
    url = u == std::string::npos ? std::string() : content.substr(u + 4);
    return true;
}

// Joins every consecutive text token, each converted to the ANSI code page. The parser is left on
// the first symbol that is not text.
void THtmlParser::DoTitle() {
    Title.clear();
    Next();
    while (Sy() == TextSy) {
        Title += WideStringToMultibyte(CP_ACP, T.TextToken().GetString());
        Next();
    }
}

// A later HREF or TARGET in the same tag overwrites an earlier one.
void THtmlParser::DoBase() {
    TAttributeList& attrs = Attributes();
    for (int i = 0; i < attrs.Count(); ++i) {
        if (attrs[i]->Symbol == HrefSy)
            Base = attrs[i]->Text;
        else if (attrs[i]->Symbol == TargetSy)
            BaseTarget = attrs[i]->Text;
    }
    Next();
}

void THtmlParser::DoMeta(void* sender, bool isViewer) {
    TAttributeList& attrs = Attributes();
    const TAttribute* a = attrs.Find(HttpEqSy);
    const std::string httpEq = a ? a->Text : std::string();
    a = attrs.Find(NameSy);
    const std::string name = a ? a->Text : std::string();
    a = attrs.Find(ContentSy);
    const std::string content = a ? a->Text : std::string();
    // The charset is applied only for the viewer and only when a property set exists to take it. A
    // charset name is tried first, then any "utf-8" in the content. In either case CodePage then
    // follows the top properties.
    if (isViewer && SameText(httpEq, "content-type") && PropStack.Count() > 0) {
        int cs = 0;
        if (T.TranslateCharset(content, cs))
            TopProp().AssignCharSet(cs);
        else if (LowerAscii(content).find("utf-8") != std::string::npos)
            TopProp().AssignUTF8();
        CodePage = TopProp().CodePage;
    }
    if (MetaEvent)
        MetaEvent(sender, httpEq, name, content);
    Next();
}

void THtmlParser::DoLink() {
    std::string href, rel, rev;
    TAttributeList& attrs = Attributes();
    for (int i = 0; i < attrs.Count(); ++i) {
        const TAttribute& a = *attrs[i];
        if (a.Symbol == HrefSy)
            href = a.Text;
        else if (a.Symbol == RelSy)
            rel = a.Text;
        else if (a.Symbol == RevSy)
            rev = a.Text;
    }
    // A sheet is loaded only for REL=stylesheet with an HREF and a style list to fill. With a
    // stream handler, the sheet comes from that handler, after OnExpandName may have rewritten the
    // name. Otherwise it is read from the file the host expands the HREF to.
    if (SameText(rel, "stylesheet") && !href.empty() && DocRoot && DocRoot->Styles) {
        try {
            THtmlHost* host = DocRoot->TheOwner;
            std::string data, basePath;
            bool loaded = false;
            auto fromFile = [&] {
                const std::string name = host ? host->HTMLExpandFilename(href) : href;
                basePath = FolderOf(name);
                loaded = ReadWholeFile(name, data);
            };
            if (host && host->OnhtStreamRequest) {
                std::string ref = href;
                if (host->OnExpandName) {
                    host->OnExpandName(FSender, href, ref);
                    basePath = GetBase(ref);
                }
                TMemoryStream* stream = nullptr;
                host->OnhtStreamRequest(FSender, ref, stream);
                if (stream) {
                    const auto size = static_cast<std::size_t>(stream->Size());
                    // A stream over the allocation limit leaves the sheet unloaded.
                    if (FitsAllocationLimit(size)) {
                        data.assign(static_cast<const char*>(stream->Memory()), size);
                        loaded = true;
                    }
                } else if (!host->OnExpandName) {
                    fromFile();
                }
            } else {
                fromFile();
            }
            if (loaded) {
                const std::string text = NormaliseLineBreaks(data);
                std::size_t pos = 0;
                // Hands the style parser one character per call. LF is dropped, so each normalised
                // line break arrives as a lone CR; tabs become spaces, and 0 marks the end.
                auto getChar = [&text, &pos]() -> char {
                    while (pos < text.size()) {
                        const char c = text[pos++];
                        if (c == '\n')
                            continue;
                        return c == '\t' ? ' ' : c;
                    }
                    return 0;
                };
                char ch = getChar();
                ::kx::DoStyle(*DocRoot->Styles, ch, getChar, basePath, true);
            }
        } catch (const std::exception&) {
            // A linked sheet that cannot be fetched or read is ignored.
        }
    }
    // LinkEvent is told of every LINK, whether or not a sheet was loaded.
    if (LinkEvent)
        LinkEvent(FSender, rel, rev, href);
    Next();
}

void THtmlParser::DoStyle() {
    // The style text is read straight from the tokenizer, starting with the character already in
    // hand. The character the style parser ends on is handed back through ResumeAfterStyle.
    char ch = T.RawChar;
    if (DocRoot && DocRoot->Styles)
        ::kx::DoStyle(
            *DocRoot->Styles, ch, [this] { return T.StyleGetChar(); }, "", false);
    T.ResumeAfterStyle(ch);
    T.NextSymbol(); // the reader's loop goes on with a style element that follows
}

// A missing LOOP counts as 1. Without SRC or a handler nothing is reported, but the tag is
// consumed either way.
void THtmlParser::DoSound() {
    TAttributeList& attrs = Attributes();
    if (SoundEvent)
        if (const TAttribute* src = attrs.Find(SrcSy)) {
            const TAttribute* loop = attrs.Find(LoopSy);
            SoundEvent(FSender, src->Text, loop ? loop->IntValue : 1, false);
        }
    Next();
}

void THtmlParser::DoScript(const TScriptEvent& event, bool readNext) {
    TAttributeList& attrs = Attributes();
    const TAttribute* a = attrs.Find(LanguageSy);
    const std::string language = a ? a->Text : std::string();
    a = attrs.Find(NameSy);
    const std::string name = a ? a->Text : std::string();
    // With a handler the script is read as it stands; without one, a script wrapped in a comment is
    // skipped as a comment.
    T.CommentsOff = static_cast<bool>(event);
    std::string script;
    auto next = [this] { T.NextCharSkippingComments(); };
    {
        TFinally commentsOn([this] { T.CommentsOff = false; });
        // Collects the raw text up to "</script", keeping everything else as written, with each CR
        // emitted as CR LF.
        next(); // past the ">" of the start tag
        bool ended = false;
        while (!ended && T.RawChar != 0) {
            const char c = T.RawChar;
            if (c == '\r') {
                script += "\r\n";
                next();
            } else if (c == '<') {
                const char after = T.PeekNextChar();
                // Only a '<' followed by '/' or a letter can begin the end tag. Any other '<' is
                // copied by itself.
                if (after == '/' || (UpCaseAscii(after) >= 'A' && UpCaseAscii(after) <= 'Z')) {
                    std::string run = "<";
                    next();
                    // Letters and slashes are matched through UpperChar, so case does not matter,
                    // while the raw characters are kept in the run.
                    while (T.UpperChar == '/' || (T.UpperChar >= 'A' && T.UpperChar <= 'Z')) {
                        run += T.RawChar;
                        next();
                    }
                    // Example: "</SCRIPT>" ends the script, while "</b>" does not and is copied as
                    // it stands.
                    if (LowerAscii(run) == "</script") {
                        ended = true;
                        break;
                    }
                    // A tag that is not the end tag has at most six more characters copied (CR as
                    // a space), plus its '>' if one follows, before the main loop takes over
                    // again.
                    for (int k = 0; k < 6 && T.RawChar != 0 && T.RawChar != '>'; ++k) {
                        run += T.RawChar == '\r' ? ' ' : T.RawChar;
                        next();
                    }
                    if (T.RawChar == '>') {
                        run += '>';
                        next();
                    }
                    script += run;
                } else {
                    script += '<';
                    next();
                }
            } else {
                while (T.RawChar != 0 && T.RawChar != '\r' && T.RawChar != '<') {
                    script += T.RawChar;
                    next();
                }
            }
        }
        // The rest of the end tag is skipped. Comment skipping is switched back on before the step
        // past '>', so the text after the script is read with it.
        if (ended) {
            while (T.RawChar != '>' && T.RawChar != 0)
                next();
            T.CommentsOff = false;
            if (T.RawChar == '>')
                next();
        }
    }
    // The handler receives the script only after the end tag, or the end of the text, has been
    // reached.
    if (event)
        event(FSender, name, language, script);
    if (readNext)
        Next();
}

// The map name is upper-cased. Reading stops at </MAP>, at the end of the text, or at the third
// symbol that is neither AREA nor text. Only a map closed by </MAP> is added to the list; any
// other is discarded.
void THtmlParser::DoMap(bool readNext) {
    auto item = std::make_unique<TMapItem>();
    if (const TAttribute* name = Attributes().Find(NameSy))
        item->MapName = UpperAscii(name->Text);
    Next();
    int foreign = 0;
    while (Sy() != MapEndSy && Sy() != EofSy && foreign < 3) {
        if (Sy() == AreaSy)
            item->AddArea(Attributes());
        else if (Sy() != TextSy)
            ++foreign;
        Next();
    }
    if (Sy() == MapEndSy && DocRoot)
        DocRoot->MapList.Add(std::move(item));
    if (readNext)
        Next();
}

// ---------------------------------------------------------------------------------------------
// Frame sets

void THtmlParser::DoFrameSet(TFrameViewerBase& frameViewer, void* frameSet, const std::string& fName) {
    // When EnterBlock refuses, only the FRAMESET tag itself is consumed, and its contents are read
    // by the caller's loop.
    if (!EnterBlock()) {
        Next();
        return;
    }
    frameViewer.DoAttributes(frameSet, Attributes());
    Next();
    // Each branch leaves the parser on the last symbol it handled. The Next at the bottom steps
    // past it, including the closing tag of a nested frame set or of NOFRAMES.
    while (Sy() != FrameSetEndSy && Sy() != EofSy) {
        switch (Sy()) {
        case FrameSetSy:
            DoFrameSet(frameViewer, frameViewer.CreateSubFrameSet(frameSet), fName);
            break;
        case FrameSy:
            frameViewer.AddFrame(frameSet, Attributes(), fName);
            break;
        case NoFramesSy:
            do
                Next();
            while (Sy() != NoFramesEndSy && Sy() != EofSy);
            break;
        case ScriptSy:
            DoScript(frameViewer.FOnScript, false);
            break;
        default:
            break;
        }
        Next();
    }
    // EndFrameSet is called even when EofSy ended the set early.
    frameViewer.EndFrameSet(frameSet);
    LeaveBlock();
}

namespace {

// For lsFile the text comes from the file named fName, and any other kind takes s. The result is
// false when the file cannot be read or s is empty.
bool FrameText(LoadStyleType aLoad, const std::string& fName, const std::string& s, std::string& text) {
    if (aLoad != lsFile) {
        text = s;
        return !s.empty();
    }
    std::string data;
    if (!ReadWholeFile(fName, data))
        return false;
    text = data;
    return true;
}

} // namespace

// A parse in progress refuses another, so a callback cannot restart the parser under itself. Every
// per-document field is reset, and DocRoot is cleared, so LINK sheets and maps are not collected
// here. ISO-2022-JP is converted to Shift-JIS only when asked for and present. The property stack
// starts with one entry for META charset changes.
void THtmlParser::BeginFrameParse(TFrameViewerBase* frameViewer, std::string text, bool convertJis) {
    if (FParsing)
        throw EParseError("A parse cannot start inside a callback of the parse");
    FParsing = true;
    DocRoot = nullptr;
    FSender = frameViewer;
    T.EventSender = FSender;
    T.OnInclude = frameViewer ? frameViewer->FOnInclude : TIncludeType{};
    Title.clear();
    Base.clear();
    BaseTarget.clear();
    NoBreak = false;
    ListLevel = 0;
    FBlockDepth = 0;
    const bool jis = convertJis && HasJisEscape(text);
    if (jis)
        text = Iso2022JpToShiftJis(text);
    T.BeginText(std::move(text));
    T.JisConverted = jis;
    T.IDNames = nullptr;
    PropStack.Clear();
    PropStack.Add(std::make_unique<TProperties>(&PropStack));
    T.PropStack = &PropStack;
}

// Undoes BeginFrameParse and drops the sound, meta and link handlers, so each parse must set them
// again. FParsing is cleared last.
void THtmlParser::EndFrameParse() {
    PropStack.Clear();
    T.TagAttributes.Clear();
    T.BeginText(std::string());
    T.PropStack = nullptr;
    T.OnInclude = nullptr;
    SoundEvent = nullptr;
    MetaEvent = nullptr;
    LinkEvent = nullptr;
    FParsing = false;
}

void THtmlParser::FrameParseString(TFrameViewerBase& frameViewer, void* frameSet, LoadStyleType aLoad,
                                   const std::string& fName, const std::string& s, TMetaType aMetaEvent) {
    std::string text;
    // Only an empty s stops here. An unreadable file goes on as an empty text.
    if (!FrameText(aLoad, fName, s, text) && aLoad != lsFile)
        return;
    BeginFrameParse(&frameViewer, std::move(text), true);
    SoundEvent = frameViewer.FOnSoundRequest;
    LinkEvent = frameViewer.FOnLink;
    MetaEvent = std::move(aMetaEvent);
    try {
        // The first character is read before the first symbol.
        T.NextCharSkippingComments();
        Next();
        // Stops at the end of the text or at the first body-like symbol. Each branch consumes the
        // symbol it handles.
        while (Sy() != EofSy && !FrameStopSet().Contains(Sy())) {
            switch (Sy()) {
            case TitleSy:
                DoTitle();
                break;
            case BaseSy:
                DoBase();
                break;
            case FrameSetSy:
                // DoFrameSet leaves the parser on </FRAMESET>, which the following Next steps
                // past.
                DoFrameSet(frameViewer, frameSet, fName);
                Next();
                break;
            case NoFramesSy:
                do
                    Next();
                while (Sy() != NoFramesEndSy && Sy() != EofSy);
                Next();
                break;
            case ScriptSy:
                DoScript(frameViewer.FOnScript, true);
                break;
            case BgSoundSy:
                DoSound();
                break;
            case MetaSy:
                DoMeta(&frameViewer, false);
                break;
            default:
                Next();
                break;
            }
        }
    } catch (const Exception&) {
    }
    // Parse errors of type Exception are caught above, so those too end here with the parser
    // reset.
    EndFrameParse();
}

// Tells whether a FRAMESET comes before any body-like symbol. Scripts are skipped with no handler,
// no other callback is set, and no JIS conversion is done.
bool THtmlParser::IsFrameString(LoadStyleType aLoad, const std::string& fName, const std::string& s,
                                TFrameViewerBase* frameViewer) {
    std::string text;
    if (!FrameText(aLoad, fName, s, text) && aLoad != lsFile)
        return false;
    BeginFrameParse(frameViewer, std::move(text), false);
    bool result = false;
    try {
        T.NextCharSkippingComments();
        Next();
        while (Sy() != EofSy && !FrameStopSet().Contains(Sy())) {
            if (Sy() == FrameSetSy) {
                result = true;
                break;
            }
            if (Sy() == ScriptSy)
                DoScript(TScriptEvent{}, true);
            else
                Next();
        }
    } catch (const Exception&) {
        // A parse error counts as not a frame set.
        result = false;
    }
    EndFrameParse();
    return result;
}

} // namespace kx
