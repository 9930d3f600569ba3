// Footnote text at the foot of a page: the font it prints in, its lines broken to the width of
// the text, and the room of the short rule above a page's footnotes.
#include "richtext/model/store/RteRTFTextIo.h"

#include "platform/core/Arith.h"
#include "platform/core/TextCodec.h"

#include <algorithm>

namespace kx {

TAttr TRteRTFTextIo::FootnoteAttr(const TFootnote& note, const TParagraph* par) const {
    if (note.HasAttr)
        return note.Attr;
    TAttr a = par ? par->Attr : TAttr{};
    // The paragraph's font as it is, without what marks characters of the text.
    for (TOneWrtStyle s : {afsSuper, afsSub, afsIsFootnote, afsHidden})
        a.Style.Exclude(s);
    a.ObjectNo = 0;
    return a;
}

std::vector<TRteFootnoteLine> TRteRTFTextIo::FootnoteLines(const TFootnote& note, const TAttr& attr,
                                                           int width) {
    try {
        SetGlobalVar(attr);
    } catch (...) {
        // a font that cannot be made leaves the current one
    }
    TRteFootnoteLine proto;
    proto.Attr = attr;
    proto.Height = FontCacheEntry().LineHeight;
    proto.Base = FontCacheEntry().Base;
    if (proto.Height <= 0) {
        // Nothing measured: a line of 12 points.
        proto.Height = std::max(MulDiv(14, std::max(Header()->YPixelsPerInch, 1), 72), 1);
        proto.Base = proto.Height * 4 / 5;
    }
    std::u32string text = note.Label.empty() ? std::u32string(1, note.Mark ? note.Mark : U'*') : note.Label;
    text += U' ';
    text += Utf8ToUtf32(note.Text);

    // Lines break after a blank; a word wider than the line breaks where the line is full.
    std::vector<TRteFootnoteLine> lines;
    const int room = std::max(width, 1);
    std::size_t start = 0;
    while (start < text.size()) {
        int used = 0;
        std::size_t end = start, lastBreak = std::u32string::npos;
        while (end < text.size()) {
            const int w = std::max(FontCharWidth(text[end]), 0);
            if (used + w > room && end > start)
                break;
            used += w;
            if (text[end] == U' ')
                lastBreak = end + 1;
            ++end;
        }
        if (end < text.size() && lastBreak != std::u32string::npos && lastBreak > start)
            end = lastBreak;
        TRteFootnoteLine line = proto;
        line.Text = text.substr(start, end - start);
        while (!line.Text.empty() && line.Text.back() == U' ')
            line.Text.pop_back();
        lines.push_back(std::move(line));
        start = end;
        while (start < text.size() && text[start] == U' ')
            ++start;
    }
    return lines;
}

int TRteRTFTextIo::FootnoteRuleHeight(const TRteFootnoteLine& first) const {
    // The rule's room is three fifths of the first footnote line: about a point and a half for the
    // rule itself and a small gap on either side, as word processors set the separator (a 10 pt
    // note gets about 7 pt, close to the 0.1 cm above and below a thin rule they use).
    return std::max(first.Height * 3 / 5, 2);
}

} // namespace kx
