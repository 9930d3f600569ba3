#include "richtext/view/editor/RteCompressRTFText.h"

#include "richtext/view/editor/RteCustomRtfEdit.h"

#include "richtext/model/store/ValueScope.h"
#include "richtext/model/writing/RteRTFWriter.h"

#include "platform/core/Stream.h"

namespace kx {

namespace {

bool IsBlank(char32_t c) {
    return c == 32 || c == 160;
}

// An empty paragraph before one that starts with three blanks (or no-break spaces) and goes on
// after them: together they mark a paragraph break that compressing keeps.
bool IsSpacer(TRteRTFText& text, TParagraph* par) {
    if (!par || !par->Next || text.GetParLength(par) != 0 || text.GetParLength(par->Next) <= 3)
        return false;
    int seen = 0;
    for (TLine* l = par->Next->FirstLine; l && seen < 3; l = l->Next)
        for (int i = 0; i < l->Len && seen < 3; ++i, ++seen)
            if (!IsBlank(l->Chars[std::size_t(i)]))
                return false;
    return seen == 3;
}

// The paragraph ends that stay are marked paprWasProcessed.
void MarkKeptEnds(TRteRTFText& text, int options) {
    for (TParagraph* p = text.FirstPar; p; p = p->Next) {
        p->Props.Exclude(paprWasProcessed);
        if (((options & 1) && p->Props.Has(paprNoRTF)) || IsSpacer(text, p->Next) || IsSpacer(text, p))
            p->Props.Include(paprWasProcessed);
    }
}

// While a source is saved, the writer asks here whether a paragraph flows on into the next one.
bool JoinsNextPar(TComponent* /*owner*/, TRteRTFWriter& /*writer*/, TParagraph* par) {
    if (par->Props.Has(paprWasProcessed))
        return false;
    // A table's first cell keeps its start: the paragraph before it is not joined in.
    return !par->Next || !par->Next->Props.Intersects(TParPropSet{paprNoRTF, paprIsTable});
}

// Of every run of blanks only the first stays; blanks at the text's start go. After a spacer's end
// its indent is passed over.
void MarkSurplusBlanks(TRteRTFText& text) {
    bool deleting = true;
    int pass = 0;
    for (TParagraph* p = text.FirstPar; p; p = p->Next) {
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            for (int i = 0; i < l->Len; ++i) {
                if (pass > 0) {
                    --pass;
                    continue;
                }
                if (l->Chars[std::size_t(i)] != 32)
                    deleting = false;
                else if (!deleting)
                    deleting = true;
                else if (l->HasAttrs())
                    l->Attrs[std::size_t(i)].Style.Include(afsDelete);
            }
        }
        if (!p->Next)
            break;
        if (pass > 0) {
            --pass;
            continue;
        }
        deleting = false; // the paragraph end is no blank
        if (IsSpacer(text, p))
            pass = 4;
    }
}

} // namespace

void RteCompressRTFText(TRteCustomRtfEdit* source, TRteCustomRtfEdit* destination, int /*unused1*/,
                        bool /*unused2*/, int options, int /*unused3*/) {
    if (!source || !destination)
        return;
    struct TOutputBack {
        TRteCustomRtfEdit& D;
        ~TOutputBack() { D.SetNoScreenOutput(false); }
    } outputBack{*destination};
    destination->SetNoScreenOutput(true);

    TRteRTFTextInput& from = *source->Memo();
    MarkKeptEnds(from, options);
    TMemoryStream stream;
    {
        // The writer's handler of before comes back afterwards.
        TValueScope<decltype(RteWriterCheckEndOfPar)> join(RteWriterCheckEndOfPar, JoinsNextPar);
        TValueScope<std::string> format(from.TextSaveFormat, std::string("RTF"));
        from.SaveToStream(stream);
    }

    destination->Clear();
    stream.SetPosition(0);
    {
        TValueScope<std::string> format(destination->Memo()->TextLoadFormat, std::string("RTF"));
        destination->LoadFromStream(stream);
    }
    MarkSurplusBlanks(*destination->Memo());
    destination->DeleteMarkedCharInAllPar();
}

} // namespace kx
