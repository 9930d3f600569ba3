// How the RTF reader reads style sheets and numbering definitions. Each style sheet entry becomes a
// style definition with the values and elements its keywords set; the definitions are then
// resolved over the styles they are based on. A paragraph that names a style takes its values;
// after reading, the characters and values that differ from their paragraph's style are marked, and
// each style number becomes the position of the style's name in the text's style-name list.
#include "richtext/model/reading/RteRTFReader.h"

#include "richtext/model/reading/RteRTFReaderHelpers.h"
#include "richtext/model/store/RteList.h"
#include "richtext/model/store/RteRTFText.h"
#include "richtext/model/store/TextHeader.h"

#include "platform/core/StringList.h"

#include <algorithm>

namespace kx {

namespace {

constexpr std::size_t MaxStyleName = 60;

std::u32string TrimBlanks(const std::u32string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && s[a] <= 32)
        ++a;
    while (b > a && s[b - 1] <= 32)
        --b;
    return s.substr(a, b - a);
}

} // namespace

// ---- style sheet -------------------------------------------------------------------------------------

void TRteRtfReader::StyleSheetEntryEnd() {
    if (!FPendingStyle)
        return;
    std::unique_ptr<TRteReadStyleDef> def = std::move(FPendingStyle);
    FPendingStyle = std::make_unique<TRteReadStyleDef>();
    def->Par = ParTemplate;
    def->Par.FirstLine = nullptr;
    def->Par.Next = def->Par.Prev = nullptr;
    def->Par.ParObjects = nullptr;
    def->Attr = CurAttr;
    std::u32string name = FStyleName.substr(0, FStyleName.find(U';'));
    name = TrimBlanks(name).substr(0, MaxStyleName);
    def->Name = Utf32ToUtf8(name);
    FStyleName.clear();
    if (ParagraphReached())
        CurPar->Border.Kind = TBorderTypes{};
    if (int(ReadStyles.size()) >= RtfMaxStyleDefinitions)
        return;
    const bool given = def->Style >= 0;
    if (!given)
        def->Style = int(ReadStyles.size());
    // A style that names its number is found by it before one that was only counted.
    auto it = FStyleIndex.find(def->Style);
    if (it == FStyleIndex.end())
        FStyleIndex.emplace(def->Style, ReadStyles.size());
    else if (given && !FStyleGiven[it->second])
        it->second = ReadStyles.size();
    FStyleGiven.push_back(given);
    ReadStyles.push_back(std::move(def));
}

const TRteReadStyleDef* TRteRtfReader::FindStyle(int number) const {
    auto it = FStyleIndex.find(number);
    return it == FStyleIndex.end() ? nullptr : ReadStyles[it->second].get();
}

void TRteRtfReader::FixupStyleReferences() {
    auto base = [this](const TRteReadStyleDef* d) -> TRteReadStyleDef* {
        auto it = d->BasedOn >= 0 ? FStyleIndex.find(d->BasedOn) : FStyleIndex.end();
        return it == FStyleIndex.end() ? nullptr : ReadStyles[it->second].get();
    };
    std::vector<TRteReadStyleDef*> chain;
    for (const auto& fixed : ReadStyles) {
        TRteReadStyleDef& f = *fixed;
        f.ResolvedPar = TParagraph{};
        f.ResolvedAttr = TAttr{};
        f.ResolvedParElements = TRteStyleElementsPar{};
        f.ResolvedCharElements = TRteStyleElementsChar{};
        for (const auto& d : ReadStyles)
            d->Visited = false;
        // The style, then what it is based on, up to a style without base or one met before (a
        // cycle); the base's values go first so that the style's own come last.
        chain.clear();
        for (TRteReadStyleDef* d = &f; d && !d->Visited; d = base(d)) {
            d->Visited = true;
            chain.push_back(d);
        }
        for (auto d = chain.rbegin(); d != chain.rend(); ++d) {
            RteAssignStyleParValues(f.ResolvedPar, TRteStyleElementsPar{}, (*d)->Par, (*d)->ParElements,
                                    false);
            RteAssignStyleAttrValues(f.ResolvedAttr, TRteStyleElementsChar{}, (*d)->Attr, (*d)->CharElements,
                                     false);
            f.ResolvedParElements = f.ResolvedParElements | (*d)->ParElements;
            f.ResolvedCharElements = f.ResolvedCharElements | (*d)->CharElements;
        }
    }
}

void TRteRtfReader::ApplyStyle(int n) {
    const TRteReadStyleDef* d = FindStyle(n);
    if (!d) {
        // Without a style sheet a style number marks an outline paragraph.
        SetParFlag(paprIsOutline, n != 0, true);
        return;
    }
    CurAttr = d->ResolvedAttr;
    if (FBookmarkOpen) {
        CurAttr.Style.Include(afsBookmark);
        CurAttr.ObjectNo = std::uint16_t(FBookmarkNumber);
    }
    RteAssignStyleParValues(ParTemplate, ParTemplate.LocalProps, d->ResolvedPar, d->ResolvedParElements,
                            false);
    // The style number is a paragraph value like the others: a \pard in a group of its own (as
    // in the list texts word processors write) does not take it from the paragraph.
    ParTemplate.Style = n;
    if (!ParagraphReached())
        return;
    // The paragraph end gives the paragraph the template's values; a last paragraph that no
    // paragraph end follows takes them now.
    GiveTemplate(CurPar, ParTemplate);
    CurPar->Style = n;
}

void TRteRtfReader::LockAttrDifferentToStyle(TParagraph* firstPar) {
    for (TParagraph* p = firstPar; p; p = p->Next) {
        const TRteReadStyleDef* d = p->Style != 0 ? FindStyle(p->Style) : nullptr;
        if (!d)
            continue;
        const TAttr& ra = d->ResolvedAttr;
        const TRteStyleElementsChar ce = d->ResolvedCharElements;
        if (!ce.Empty())
            for (TLine* l = p->FirstLine; l; l = l->Next) {
                if (!l->HasAttrs())
                    continue;
                for (int i = 0; i < l->Len; ++i) {
                    TAttr& a = l->Attrs[std::size_t(i)];
                    auto lock = [&](TRteStyleElementChar e, bool differs) {
                        if (ce.Has(e) && differs)
                            a.Style.Include(RteStyleAttrElementLocking[e]);
                    };
                    lock(rteseFontBold, a.Style.Has(afsBold) != ra.Style.Has(afsBold));
                    lock(rteseFontItalic, a.Style.Has(afsItalic) != ra.Style.Has(afsItalic));
                    lock(rteseFontUnderline, a.Style.Has(afsUnderline) != ra.Style.Has(afsUnderline));
                    lock(rteseFontFont, a.Font != ra.Font);
                    lock(rteseFontSize, a.Size != ra.Size);
                    lock(rteseFontColor, a.TextColorNo != ra.TextColorNo);
                    lock(rteseFontBGColor, a.BKColorNo != ra.BKColorNo);
                }
            }
        const TParagraph& rp = d->ResolvedPar;
        const TRteStyleElementsPar pe = d->ResolvedParElements;
        auto local = [&](TRteStyleElementPar e, bool differs) {
            if (pe.Has(e) && differs)
                p->LocalProps.Include(e);
        };
        const std::uint8_t brd = rp.Border.ColorLeft;
        local(rteseIndentLeft, p->IndentLeft != rp.IndentLeft);
        local(rteseIndentRight, p->IndentRight != rp.IndentRight);
        local(rteseIndentFirst, p->IndentFirst != rp.IndentFirst);
        local(rteseSpaceBefore, p->SpaceBefore != rp.SpaceBefore);
        local(rteseMultSpaceBetween, p->Props.Has(paprMultSpacing) != rp.Props.Has(paprMultSpacing));
        local(rteseSpaceBetween, p->SpaceBetween != rp.SpaceBetween);
        local(rteseSpaceAfter, p->SpaceAfter != rp.SpaceAfter);
        local(rteseBrdLines, !(p->Border.Kind == rp.Border.Kind));
        local(rteseBrdWidth, p->Border.Width != rp.Border.Width);
        local(rteseBrdColor, p->Border.ColorLeft != brd || p->Border.ColorTop != brd ||
                                 p->Border.ColorRight != brd || p->Border.ColorBottom != brd);
        local(rteseAlign, p->Align != rp.Align);
        local(rteseColor, p->Color != rp.Color);
        local(rteseShading, p->Shading != rp.Shading);
        local(rteseTabs, ((p->Tabs ^ rp.Tabs) & 0xFFFF) != 0);
        local(rteseNumber, p->NumberStyle != rp.NumberStyle);
        local(rteseNumberLevel, p->NumberLevel != rp.NumberLevel);
        local(rteseIsOutline, p->Props.Has(paprIsOutline) != rp.Props.Has(paprIsOutline));
    }
}

void TRteRtfReader::TranslateStyles(TParagraph* firstPar) {
    TStringList& names = *FMemo()->ParStyleNames;
    const bool add = !Header->LoadOptions.Has(loDontAddReadParagraphStyleNames);
    std::unordered_map<int, int> translated; // style number -> Style
    for (TParagraph* p = firstPar; p; p = p->Next) {
        if (p->Style == 0)
            continue;
        auto known = translated.find(p->Style);
        if (known != translated.end()) {
            p->Style = known->second;
            continue;
        }
        int style = 0;
        if (const TRteReadStyleDef* d = FindStyle(p->Style)) {
            const std::string name = rtfread::LowerName(d->Name);
            int at = names.IndexOf(name);
            if (at < 0 && add)
                at = names.Add(name);
            style = at + 1;
        }
        translated.emplace(p->Style, style);
        p->Style = style;
    }
}

// ---- numbering ---------------------------------------------------------------------------------------

void TRteRtfReader::StartNumbering(int level, bool outline) {
    FNumbering = TNumbering{};
    FNumbering.Pending = true;
    FNumbering.Outline = outline;
    FNumbering.Level = level;
}

void TRteRtfReader::NumberingProp(int prop, int param) {
    if (!FNumbering.Pending)
        return;
    TRteNumberStyleRec& r = FNumbering.Rec;
    switch (prop) {
    case ipropPnLevel:
        FNumbering.Level = param;
        break;
    case ipropPnType: {
        static const TRteNumberStyle types[] = {rte_1, rte_bullet, rte_1, rte_lg_a, rte_a, rte_lg_i, rte_i};
        r.Style = types[param >= 1 && param <= 6 ? param : 0];
        break;
    }
    case ipropPnIndent:
        r.Indent = rtfread::Clamp16(param);
        break;
    case ipropPnFont:
        // Font numbers beyond the font table are ignored.
        if (param >= 0 && param < 99)
            r.Font = std::uint8_t(FontMap[std::size_t(param)]);
        break;
    default:
        break;
    }
}

void TRteRtfReader::EndNumbering() {
    TNumbering n = std::move(FNumbering);
    FNumbering = TNumbering{};
    RteSetNumberText(n.Rec.TextA, n.TextA.c_str());
    RteSetNumberText(n.Rec.TextB, n.TextB.c_str());
    TRteRTFText* memo = FMemo();
    const bool level = n.Level >= 1 && n.Level <= 9;
    if (!n.Outline) {
        if (!level) {
            // Numbers are bytes: a list of 255 styles takes no more.
            const TRteNumberStyleList& list = *memo->NumberStyles;
            ParTemplate.NumberStyle = list.LastNumber() < 255 ? memo->NumberStyles->AddStyle(n.Rec) : 0;
            ParTemplate.NumberLevel = 0;
        } else {
            ParTemplate.NumberLevel = std::uint8_t(n.Level);
            ParTemplate.NumberStyle = 0;
        }
        MarkPar(rteseNumber);
        MarkPar(rteseNumberLevel);
    } else if (level && !FieldContent && !Header->LoadOptions.Has(loIgnoreOutlineStyles)) {
        memo->OutlineStyles[std::size_t(n.Level)] = n.Rec;
    }
    if (ParagraphReached()) {
        CurPar->NumberStyle = ParTemplate.NumberStyle;
        CurPar->NumberLevel = ParTemplate.NumberLevel;
    }
}

} // namespace kx
