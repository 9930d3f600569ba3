// Mail merge: the engine walks its paragraphs, asks the application (OnMailMergeGetText) for the
// contents of every merge field that passes the field filter and replaces the field's old contents
// with plain text, RTF, HTML or an embedded object. A paragraph that holds a field is rebuilt: its
// old characters are read one by one and what stays, the insert points and the new contents are
// written into new lines, which replace the old ones only once the whole paragraph is read, so that
// a failing reader or handler leaves the paragraph as it was. RTF and HTML contents may add
// paragraphs after the field's paragraph; the rest of the field's paragraph then goes on in the last
// of them.
#include "richtext/model/store/RteRTFTextIo.h"

#include "richtext/model/store/RteMMInsertTextContents.h"
#include "richtext/model/store/RteMergeContents_p.h"
#include "richtext/model/store/RteObjectBase.h"

#include "platform/core/Stream.h"
#include "platform/core/TextCodec.h"

#include <QVariant>

#include <algorithm>
#include <vector>

namespace kx {

namespace {

bool IsInsertPoint(const TAttr& a) {
    return a.Style.Has(afsIsInsertpoint);
}

bool IsBlankOrLineEnd(char32_t c) {
    return c == U' ' || c == U'\r' || c == U'\n';
}

// Cursor and selection ends that stand on the line move to (par, to, pos).
void MoveMarksOff(TRteRTFText& e, TLine* line, TParagraph* par, TLine* to, int pos) {
    if (e.CPLine == line) {
        e.CPPar = par;
        e.CPLine = to;
        e.CPPos = pos;
    }
    if (e.SelLine1 == line) {
        e.SelPar1 = par;
        e.SelLine1 = to;
        e.SelPos1 = pos;
    }
    if (e.SelLine2 == line) {
        e.SelPar2 = par;
        e.SelLine2 = to;
        e.SelPos2 = pos;
    }
}

// Marks on a paragraph that goes move to the paragraph that takes its lines.
void MoveMarksToPar(TRteRTFText& e, TParagraph* from, TParagraph* to) {
    if (e.CPPar == from)
        e.CPPar = to;
    if (e.SelPar1 == from)
        e.SelPar1 = to;
    if (e.SelPar2 == from)
        e.SelPar2 = to;
}

// Frees a chain of lines that no paragraph holds any more, through the store.
void FreeLines(TRteRTFText& e, TLine* first) {
    if (!first)
        return;
    for (TLine* l = first; l; l = l->Next)
        MoveMarksOff(e, l, nullptr, nullptr, 0);
    TParagraph* holder = e.MakeNewPar();
    holder->FirstLine = first;
    first->Prev = nullptr;
    e.DestroyPar(holder);
}

// The paragraph format that passes between a field's paragraph and the paragraphs of its contents.
void CopyParFormat(TParagraph* d, const TParagraph* s) {
    d->Border = s->Border;
    d->IndentFirst = s->IndentFirst;
    d->IndentLeft = s->IndentLeft;
    d->IndentRight = s->IndentRight;
    d->SpaceBefore = s->SpaceBefore;
    d->SpaceAfter = s->SpaceAfter;
    d->SpaceBetween = s->SpaceBetween;
    d->Align = s->Align;
    d->Tabs = s->Tabs;
    d->NumberStyle = s->NumberStyle;
    d->Style = s->Style;
    d->Color = s->Color;
    d->Shading = s->Shading;
}

// The text a component other than an embedded object gives: its "Text" property.
std::string ComponentText(TComponent* obj) {
    QVariant v = obj->property("Text");
    if (!v.isValid())
        v = obj->property("text");
    return v.isValid() ? v.toString().toStdString() : std::string();
}

// The characters of a line joined with its neighbours: a run of lines held by no paragraph.
TLine* LastOf(TLine* l) {
    while (l && l->Next)
        l = l->Next;
    return l;
}

void LinkAfter(TLine*& first, TLine*& last, TLine* chain) {
    if (!chain)
        return;
    chain->Prev = last;
    if (last)
        last->Next = chain;
    else
        first = chain;
    last = LastOf(chain);
}

} // namespace

// ---- the field and its contents object ----------------------------------------------------------------

namespace {

bool FieldPasses(const TRteRTFTextIo& e, char32_t ch, const TAttr& a) {
    return IsInsertPoint(a) && (e.MergeFieldChar == 0 || ch == e.MergeFieldChar) &&
           (e.MergeFieldNumber == 0 || a.ObjectNo == e.MergeFieldNumber);
}

// Fills the contents object for the insert point (ch, a), whose contents begin at (par, line, pos).
void FillContents(TRteRTFTextIo& e, TRteMMInsertTextContents& c, TParagraph* par, TLine* line, int pos,
                  char32_t ch, const TAttr& a) {
    TRteObjectBase* object = nullptr;
    merge::WalkOldContents(par, line, pos, false, [&](char32_t, const TAttr* at, bool) {
        if (at && at->Style.Has(afsIsObject))
            if (TTextObj* entry = e.TxtObjGet(at->ObjectNo))
                object = entry->Obj;
        return object == nullptr;
    });
    e.MergeFieldAttr = a;
    c.Clear();
    c.FieldObject = object;
    c.FieldNumber = a.ObjectNo;
    c.FieldChar = ch;
    c.Command.clear();
    c.FieldName.clear();
    e.InsertPointList->Get(a.ObjectNo, c.FieldName, c.Command);
    c.Text = &e;
    c.Par = par;
    c.Line = line;
    c.Pos = pos;
}

// ---- rebuilding one paragraph
// --------------------------------------------------------------------------------

class TParagraphMerge {
public:
    TParagraphMerge(TRteRTFTextIo& e, TParagraph* par) : E(e), P(par) { FOut.push_back({par}); }
    TParagraphMerge(const TParagraphMerge&) = delete;
    TParagraphMerge& operator=(const TParagraphMerge&) = delete;
    ~TParagraphMerge() {
        if (FCommitted)
            return;
        // A failed merge leaves the paragraph as it was: what was built so far goes.
        FreeLines(E, FOut[0].First);
        for (std::size_t i = 1; i < FOut.size(); ++i) {
            FOut[i].Par->FirstLine = FOut[i].First;
            E.DestroyPar(FOut[i].Par);
        }
    }

    // Reads, asks and rebuilds; false when a handler aborted.
    bool Run(bool& becameEmpty) {
        E.MarkForReformat(P);
        TLine* line = P->FirstLine;
        int i = 0;
        CountPageStart(line);
        while (line) {
            if (i >= line->Len) {
                if (!line->Next && !(FPhase == TPhase::Contents && JoinNext(line)))
                    break;
                line = line->Next;
                i = 0;
                CountPageStart(line);
                continue;
            }
            const char32_t ch = line->Chars[std::size_t(i)];
            const TAttr a = line->Attrs[std::size_t(i)];
            ++i;
            Take(ch, a, line, i);
        }
        Commit();
        becameEmpty = FDeleteAsked && FProduced == 0;
        return !FAborted;
    }

    TParagraph* Last() const { return FOut.back().Par; }

private:
    enum class TPhase { Normal, Contents, Blanks, KeepOld, Aborted };
    // An output paragraph: the field's own (its new lines) or one that RTF or HTML contents added.
    struct TOut {
        TParagraph* Par;
        TLine* First = nullptr;
        TLine* Last = nullptr;
    };

    void CountPageStart(TLine* line) {
        if (line && line->Flags.Has(listAutoNewPage))
            ++E.MergePageStarts;
    }

    // One old character; (line, pos) stands after it.
    void Take(char32_t ch, const TAttr& a, TLine* line, int pos) {
        for (;;) {
            switch (FPhase) {
            case TPhase::Aborted:
                Emit(ch, a);
                return;
            case TPhase::Contents:
                if (FToFieldEnd ? ch != RteEditFieldEnd : a.Style.Has(afsAutomatic) && !IsInsertPoint(a))
                    return; // old contents go
                FPhase = FDropBlanks ? TPhase::Blanks : TPhase::Normal;
                continue;
            case TPhase::Blanks:
                if (ch == U' ' || ch == RteTabChar)
                    return;
                FPhase = TPhase::Normal;
                continue;
            case TPhase::KeepOld:
                if (FieldPasses(E, ch, a)) {
                    FPhase = TPhase::Normal;
                    continue;
                }
                Emit(ch, a);
                return;
            case TPhase::Normal:
                if (FieldPasses(E, ch, a))
                    Field(ch, a, line, pos);
                else if (E.MergeCopyCount <= 0)
                    Emit(ch, a);
                return;
            }
        }
    }

    void Field(char32_t ch, const TAttr& a, TLine* line, int pos) {
        FillContents(E, FContents, P, line, pos, ch, a);
        E.OnMailMergeGetText(E.Owner(), FContents.FieldName, FContents);
        const std::uint16_t flags = FContents.Flags;
        if (flags & rtemmAbort) {
            Emit(ch, a);
            FPhase = TPhase::Aborted;
            FAborted = true;
            return;
        }
        if (flags & rtemmDeleteEmpty)
            FDeleteAsked = true;
        if (flags & rtemmKeepOld) {
            Emit(ch, a);
            FPhase = TPhase::KeepOld;
            return;
        }
        // The counter is looked at after the handler: the field that starts copying is dropped, the
        // one that ends it is merged.
        if (E.MergeCopyCount > 0)
            return;
        Emit(ch, a);
        Insert(flags);
        FPhase = TPhase::Contents;
        FToFieldEnd = flags & rtemmToFieldEnd;
        FDropBlanks = flags & rtemmDropBlanks;
    }

    void Emit(char32_t ch, const TAttr& a) {
        FText.push_back(ch);
        FAttrs.push_back(a);
        if (!IsInsertPoint(a))
            ++FProduced;
    }

    // ---- contents ----

    void Insert(std::uint16_t flags) {
        if (flags & rtemmObject) {
            if (auto* object = dynamic_cast<TRteObjectBase*>(FContents.Obj)) {
                InsertObject(object);
            } else if (FContents.ObjEngine) {
                TStringStream s;
                FContents.ObjEngine->SaveToStream(s);
                InsertContents(s.DataString(), flags);
            } else if (FContents.Obj) {
                InsertContents(ComponentText(FContents.Obj), flags);
            }
            return;
        }
        if (const char* text = FContents.Contents())
            InsertContents(text, flags);
    }

    void InsertContents(std::string text, std::uint16_t flags) {
        // The contents are NUL-terminated, as what a writer saves may be.
        if (const std::size_t nul = text.find('\0'); nul != std::string::npos)
            text.resize(nul);
        bool rtf = flags & rtemmRTF;
        bool html = flags & rtemmHTML;
        if (!rtf && !html) {
            rtf = text.starts_with("{\\rtf");
            html = text.starts_with("<html>");
        }
        if (rtf || html)
            InsertParsed(text, rtf, flags);
        else
            InsertText(text, flags & rtemmTrim);
    }

    void InsertText(const std::string& text, bool trim) {
        std::u32string s = Utf8ToUtf32(text);
        if (trim) {
            const auto first = std::find_if_not(s.begin(), s.end(), IsBlankOrLineEnd);
            const auto last = std::find_if_not(s.rbegin(), s.rend(), IsBlankOrLineEnd).base();
            s = first < last ? std::u32string(first, last) : std::u32string();
        }
        TAttr a = E.MergeFieldAttr;
        a.Style.Exclude(afsIsInsertpoint);
        a.Style.Include(afsAutomatic);
        for (std::size_t k = 0; k < s.size(); ++k) {
            char32_t ch = s[k];
            if (ch == U'\n')
                continue;
            if (ch == U'\r') {
                if (k + 1 == s.size())
                    continue;
                ch = RteLineBreakChar;
            }
            Emit(ch, a);
        }
    }

    void InsertObject(TRteObjectBase* object) {
        object->RTFEngine = &E;
        TTextObj* entry = E.TxtObjAdd(object);
        entry->WidthTW = object->WidthTW;
        entry->HeightTW = object->HeightTW;
        E.TxtObjBounds(entry);
        TAttr a = E.MergeFieldAttr;
        a.Style = TWrtStyles{afsAutomatic, afsIsObject};
        a.ObjectNo = entry->Number;
        Emit(RteObjectChar, a);
    }

    void InsertParsed(const std::string& text, bool rtf, std::uint16_t flags) {
        std::unique_ptr<TRteCustomTextReader> reader =
            RteMakeReader(rtf ? DefaultReaderWriter.RTFReader : DefaultReaderWriter.HTMLReader);
        TParagraph* field = FOut.back().Par;
        reader->Header = E.Header();
        reader->SetMemo(&E);
        reader->CurAttr = E.ActAttr;
        reader->DefaultFont = E.ActAttr.Font;
        reader->DefaultSize = E.ActAttr.Size;
        reader->HTMLFilePath = E.HTMLFilePath;
        reader->HTMLStoreComment = E.HTMLStoreComment;
        reader->ParTemplate = *field;
        reader->CurPar = nullptr;
        reader->ParCounter = field->ParNumber;
        reader->InsertMode = true;
        reader->FieldContent = true;
        TStringStream s(text);
        TParagraph* chain = nullptr;
        try {
            reader->Parse(s, chain);
        } catch (...) {
            E.DestroyPar(chain);
            throw;
        }
        if (!chain)
            return;
        // Empty paragraphs at the end (the contents' closing paragraph mark) go, also before the
        // paragraphs of a table cell's contents become one, where they would leave a line break.
        DropEmptyTail(chain);
        const bool fieldIsCell = field->Props.Has(paprIsTable);
        if (fieldIsCell)
            JoinChain(chain);

        const bool firstLine = FOut.back().First == nullptr || FText.size() <= 1;
        if ((!fieldIsCell && chain->Props.Has(paprIsTable)) || (!(flags & rtemmKeepParProps) && firstLine)) {
            CopyParFormat(field, chain);
            field->Props = field->Props | chain->Props;
        } else if (flags & rtemmGiveParProps) {
            for (TParagraph* p = chain; p; p = p->Next)
                CopyParFormat(p, field);
        }
        if (!field->ParObjects) {
            field->ParObjects = chain->ParObjects;
            chain->ParObjects = nullptr;
        }
        for (TParagraph* p = chain; p; p = p->Next) {
            E.MarkForReformat(p);
            p->Attr.Style.Include(afsAutomatic);
            for (TLine* l = p->FirstLine; l; l = l->Next) {
                if (l->HasAttrs())
                    for (int k = 0; k <= l->Len; ++k)
                        l->Attrs[std::size_t(k)].Style.Include(afsAutomatic);
                FProduced += l->Len;
            }
        }

        // The first parsed paragraph continues the field's paragraph; the others follow it.
        Flush();
        TOut& out = FOut.back();
        LinkAfter(out.First, out.Last, chain->FirstLine);
        chain->FirstLine = nullptr;
        TParagraph* rest = chain->Next;
        chain->Next = nullptr;
        E.FreeParagraphData(chain);
        while (rest) {
            TParagraph* next = rest->Next;
            rest->Next = nullptr;
            rest->Prev = nullptr;
            FOut.push_back({rest, rest->FirstLine, LastOf(rest->FirstLine)});
            rest->FirstLine = nullptr;
            rest = next;
        }
    }

    // In a table cell all contents stay in the cell: the parsed paragraphs become one, a line feed
    // between the former paragraphs.
    void JoinChain(TParagraph* chain) {
        while (TParagraph* next = chain->Next) {
            TLine* last = E.Get_LastLine(chain);
            const TAttr a = last->HasAttrs() ? last->Attrs[last->Len > 0 ? last->Len - 1 : 0] : next->Attr;
            E.AppendToLine(chain, last, std::u32string_view(&RteLineBreakChar, 1), a);
            TLine* lines = next->FirstLine;
            next->FirstLine = nullptr;
            TLine* tail = E.Get_LastLine(chain);
            tail->Next = lines;
            if (lines)
                lines->Prev = tail;
            chain->Next = next->Next;
            if (next->Next)
                next->Next->Prev = chain;
            E.FreeParagraphData(next);
        }
    }

    void DropEmptyTail(TParagraph* chain) {
        TParagraph* last = chain;
        while (last->Next)
            last = last->Next;
        while (last != chain && !last->Props.Has(paprIsTable) && !last->Props.Has(paprNewPage) &&
               E.GetParLength(last) == 0) {
            TParagraph* prev = last->Prev;
            prev->Next = nullptr;
            last->Prev = nullptr;
            E.DestroyPar(last);
            last = prev;
        }
    }

    // ---- output ----

    // The characters written so far go into lines of the current output paragraph.
    void Flush() {
        TOut& out = FOut.back();
        std::size_t done = 0;
        while (done < FText.size()) {
            const int n = int(std::min<std::size_t>(FText.size() - done, std::size_t(RteMaxLineLength)));
            TLine* l = nullptr;
            E.NewLine(l, n);
            std::copy_n(FText.begin() + std::ptrdiff_t(done), n, l->Chars.begin());
            l->Len = std::uint16_t(n);
            l->Chars[std::size_t(n)] = 0;
            if (l->HasAttrs()) {
                std::copy_n(FAttrs.begin() + std::ptrdiff_t(done), n, l->Attrs.begin());
                l->Attrs[std::size_t(n)] = FAttrs[done + std::size_t(n) - 1];
            }
            LinkAfter(out.First, out.Last, l);
            done += std::size_t(n);
        }
        FText.clear();
        FAttrs.clear();
    }

    // At the paragraph's end while old contents are being dropped: the next paragraph joins this
    // one when the contents go on there.
    bool JoinNext(TLine* lastLine) {
        TParagraph* next = P->Next;
        if (!next || P->Props.Has(paprIsTable) || next->Props.Has(paprIsTable))
            return false;
        bool goesOn = FToFieldEnd;
        if (!goesOn) {
            const TLine* l = next->FirstLine;
            while (l && l->Len == 0)
                l = l->Next;
            if (l)
                goesOn = l->HasAttrs() && l->Attrs[0].Style.Has(afsAutomatic) && !IsInsertPoint(l->Attrs[0]);
            else
                goesOn = next->Attr.Style.Has(afsAutomatic);
        }
        if (!goesOn)
            return false;
        if (next->Props.Has(paprNewPage))
            ++E.MergePageStarts;
        TLine* lines = next->FirstLine;
        next->FirstLine = nullptr;
        lastLine->Next = lines;
        if (lines)
            lines->Prev = lastLine;
        P->Next = next->Next;
        if (next->Next)
            next->Next->Prev = P;
        MoveMarksToPar(E, next, P);
        E.FreeParagraphData(next);
        E.PageCountValid = false;
        return lines != nullptr;
    }

    void Commit() {
        Flush();
        for (TOut& out : FOut)
            if (!out.First) {
                TLine* l = nullptr;
                E.NewLine(l, 0);
                out.First = out.Last = l;
            }
        TLine* old = P->FirstLine;
        P->FirstLine = FOut[0].First;
        for (TLine* l = old; l; l = l->Next)
            MoveMarksOff(E, l, P, P->FirstLine, 0);
        FreeLines(E, old);
        TParagraph* last = P;
        for (std::size_t i = 1; i < FOut.size(); ++i) {
            TParagraph* p = FOut[i].Par;
            p->FirstLine = FOut[i].First;
            p->Prev = last;
            p->Next = last->Next;
            if (last->Next)
                last->Next->Prev = p;
            last->Next = p;
            last = p;
        }
        E.PageCountValid = false;
        FCommitted = true;
    }

    TRteRTFTextIo& E;
    TParagraph* P;
    std::vector<TOut> FOut;
    std::u32string FText;
    std::vector<TAttr> FAttrs;
    TRteMMInsertTextContents FContents;
    TPhase FPhase = TPhase::Normal;
    bool FToFieldEnd = false;
    bool FDropBlanks = false;
    bool FDeleteAsked = false;
    bool FAborted = false;
    bool FCommitted = false;
    int FProduced = 0; // characters kept or inserted, insert points not counted
};

} // namespace

// ---- the merge
// ----------------------------------------------------------------------------------------------

bool TRteRTFTextIo::MergeParagraph(TParagraph*& par, bool& becameEmpty) {
    becameEmpty = false;
    if (!par)
        return true;
    if (par->Props.Has(paprNewPage))
        ++MergePageStarts;
    if (!par->FirstLine || !par->FirstLine->HasAttrs())
        return false;
    bool rebuild = MergeCopyCount > 0;
    const bool everyField = MergeFieldChar == 0 && MergeFieldNumber == 0;
    for (TLine* l = par->FirstLine; l; l = l->Next) {
        l->Flags.Exclude(listIsSelected);
        l->Flags.Exclude(listIsInverted);
        if (!l->HasAttrs())
            continue;
        for (int i = 0; i < l->Len && !rebuild; ++i) {
            const TAttr& a = l->Attrs[std::size_t(i)];
            rebuild =
                FieldPasses(*this, l->Chars[std::size_t(i)], a) || (everyField && a.Style.Has(afsAutomatic));
        }
    }
    if (!rebuild)
        return true;
    TParagraphMerge merge(*this, par);
    const bool goOn = merge.Run(becameEmpty);
    par = merge.Last();
    return goOn;
}

void TRteRTFTextIo::MergeText() {
    if (Busy)
        return;
    Busy = true;
    MergePageStarts = 0;
    MergeCopyCount = 0;
    try {
        if (OnMailMergeGetText) {
            for (TParagraph* p = FirstPar; p;) {
                const bool copying = MergeCopyCount > 0;
                TParagraph* last = p;
                bool empty = false;
                const bool goOn = MergeParagraph(last, empty);
                TParagraph* next = last->Next;
                if (empty && last == p && p->Next && !p->Props.Has(paprIsTable)) {
                    FreeParagraph(p);
                } else if (copying && p->Prev) {
                    // Copied text joins the paragraph before it.
                    TParagraph* prev = p->Prev;
                    TLine* tail = Get_LastLine(prev);
                    tail->Next = p->FirstLine;
                    p->FirstLine->Prev = tail;
                    p->FirstLine = nullptr;
                    prev->Next = p->Next;
                    if (p->Next)
                        p->Next->Prev = prev;
                    MoveMarksToPar(*this, p, prev);
                    FreeParagraphData(p);
                    MarkForReformat(prev);
                    PageCountValid = false;
                }
                if (!goOn)
                    break;
                p = next;
            }
            // Every line's length from its characters; empty lines go, each paragraph keeps one.
            for (TParagraph* p = FirstPar; p; p = p->Next)
                for (TLine* l = p->FirstLine; l;) {
                    TLine* next = l->Next;
                    int n = 0;
                    while (n < l->Capacity - 1 && l->Chars[std::size_t(n)] != 0)
                        ++n;
                    l->Len = std::uint16_t(n);
                    l->Chars[std::size_t(n)] = 0;
                    if (n == 0 && (l->Prev || l->Next)) {
                        if (l->Prev)
                            l->Prev->Next = l->Next;
                        else
                            p->FirstLine = l->Next;
                        if (l->Next)
                            l->Next->Prev = l->Prev;
                        if (l->Next)
                            MoveMarksOff(*this, l, p, l->Next, 0);
                        else
                            MoveMarksOff(*this, l, p, l->Prev, l->Prev->Len);
                        l->Next = l->Prev = nullptr;
                        FreeLines(*this, l);
                    }
                    l = next;
                }
        }
    } catch (...) {
        Busy = false;
        if (!CPPar || !CPLine) {
            CPPar = FirstPar;
            CPLine = FirstPar->FirstLine;
            CPPos = 0;
        }
        Set_TopOffset(nullptr);
        throw;
    }
    Busy = false;
    if (!CPPar || !CPLine) {
        CPPar = FirstPar;
        CPLine = FirstPar->FirstLine;
        CPPos = 0;
    }
    Set_TopOffset(nullptr);
}

bool TRteRTFTextIo::MergeParagraphNoChange(TParagraph* par, int fieldNumber) {
    if (!par || !OnMailMergeGetText)
        return true;
    TRteMMInsertTextContents contents;
    for (TLine* l = par->FirstLine; l; l = l->Next) {
        if (!l->HasAttrs())
            continue;
        for (int i = 0; i < l->Len; ++i) {
            const char32_t ch = l->Chars[std::size_t(i)];
            const TAttr a = l->Attrs[std::size_t(i)];
            if (!FieldPasses(*this, ch, a) || (fieldNumber >= 0 && a.ObjectNo != fieldNumber))
                continue;
            FillContents(*this, contents, par, l, i + 1, ch, a);
            OnMailMergeGetText(Owner(), contents.FieldName, contents);
            if (contents.Flags & rtemmAbort)
                return false;
        }
    }
    return true;
}

void TRteRTFTextIo::MergeTextNoChange(const std::string& fieldName) {
    if (!OnMailMergeGetText)
        return;
    int number = -1;
    if (!fieldName.empty()) {
        number = InsertPointList->FindString(fieldName);
        if (number == 0)
            return;
    }
    for (TParagraph* p = FirstPar; p; p = p->Next)
        if (!MergeParagraphNoChange(p, number))
            return;
}

void TRteRTFTextIo::MergeCopyText(bool copy) {
    if (!copy)
        ++MergeCopyCount;
    else if (MergeCopyCount > 0)
        --MergeCopyCount;
}

} // namespace kx
