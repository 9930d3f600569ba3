// The vertical layout: after the layout level has broken the paragraphs into lines and measured
// them, every line gets its Y and the text is cut into pages. Page breaks are marks on the lines
// that start a page (listAutoNewPage); the room of a page is its height without the margins and
// without the header and footer texts that take room on it. Table rows are as tall as their
// tallest cell and move to the next page whole; paragraphs that keep with the next one move
// together. For the whole text a second pass numbers pages and paragraphs and, in the page views,
// puts the page areas (margins, header and footer room, the gap between pages) above and below
// the lines that start and end a page. Finally the text of vertically aligned cells moves down.
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteRTFTextIo.h"
#include "richtext/model/store/SpecialText.h"

#include "platform/core/Arith.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kx {

namespace {

// The bits of the view mode that the pagination reads.
constexpr std::uint16_t ViewHeaderSpace = 0x0001;  // room for the header above each page
constexpr std::uint16_t ViewFooterSpace = 0x0002;  // room for the footer below each page
constexpr std::uint16_t ViewPageGap = 0x0040;      // a plain gap between pages
constexpr std::uint16_t ViewManualBreaks = 0x0100; // only manual page breaks count

std::uint16_t Clamp16(int v) {
    return std::uint16_t(std::clamp(v, 0, 0xFFFF));
}

// A header and a footer text and the room they take on a page, pixels.
struct THeaderFooterSet {
    TRteSpecialTextProperty* Header = nullptr;
    TRteSpecialTextProperty* Footer = nullptr;
    int HeaderHeight = 0;
    int FooterHeight = 0;
};

// One run of Set_TopOffset.
class TPageLayout {
public:
    TPageLayout(TRteRTFTextIo& e, TParagraph* from)
        : E(e), H(*e.Header()), From(from), Flags(e.LayoutMargins.Bits) {}

    int Run() {
        // Only a whole run of the body finds where sections begin their pages.
        SectionRun = !From && E.WorkOn == rteBody;
        if (SectionRun)
            E.PageSections.clear();
        LastPageScheme = FindsLastPages();
        BeginSection(0, 0, false);
        StartNotes();
        FirstPass();
        EndNotes();
        if (!From) {
            SecondPass();
            AlignCells();
            E.PageCountValid = false;
        }
        return Height;
    }

private:
    // ---- header and footer sets ----
    // Whether the document has texts for its last page: then the pages after the first take the
    // texts between the first and the last page.
    bool FindsLastPages() const {
        if (E.PrintHeaderFooter == rterNever || E.WorkOn != rteBody || From)
            return false;
        return E.FindSpecialTextRange(rteraOnLastPage, true) ||
               E.FindSpecialTextRange(rteraOnLastPage, false);
    }

    // The pages from page `first` on print the texts of the given section: the sets its first page,
    // its odd and its even pages take their room from.
    void BeginSection(int first, int section, bool titlePage) {
        TSectionSets& s = Sections.emplace_back();
        s.FirstPage = first;
        if (E.PrintHeaderFooter == rterNever || E.WorkOn != rteBody || From)
            return;
        auto find = [this](TRtePagePropertyRange r, bool header) {
            return E.FindSpecialTextRange(r, header);
        };
        // Where a text of the range exists, it takes the place of what the set held.
        auto take = [&find](THeaderFooterSet& set, TRtePagePropertyRange r) {
            if (TRteSpecialTextProperty* t = find(r, true))
                set.Header = t;
            if (TRteSpecialTextProperty* t = find(r, false))
                set.Footer = t;
        };
        if (LastPageScheme) {
            s.First.Header = s.Odd.Header = s.Even.Header = find(rteraOnAllPages, true);
            s.First.Footer = s.Odd.Footer = s.Even.Footer = find(rteraOnAllPages, false);
            take(s.First, rteraOnFirstPage);
            take(s.Odd, rteraNotOnFirstPage);
            take(s.Even, rteraNotOnFirstPage);
            take(s.Odd, rteraNotOnFirstAndLastPages);
            take(s.Even, rteraOnLastPage);
        } else {
            // The texts the pages print with, as the printing chooses them: the section's first
            // page, then a page of each side after it (index 1 is an even page, 2 an odd one).
            for (auto [set, k, start] : {std::tuple{&s.First, first, titlePage}, std::tuple{&s.Odd, 1, false},
                                         std::tuple{&s.Even, 2, false}}) {
                set->Header = E.FindSectionText(k, true, false, section, start);
                set->Footer = E.FindSectionText(k, false, false, section, start);
            }
        }
        if (E.PrintHeaderFooter == rterNotOnFirstPage && first == 0)
            s.First = {};
        if (E.PrintHeaderFooter == rterOnlyOnFirstPage)
            s.Odd = s.Even = {};
        for (THeaderFooterSet* set : {&s.First, &s.Odd, &s.Even}) {
            set->HeaderHeight = TextRoom(set->Header, H.MarginHeaderPixels, H.TopMarginPixels);
            set->FooterHeight = TextRoom(set->Footer, H.MarginFooterPixels, H.BottomMarginPixels);
        }
    }

    // A paragraph that begins a section's pages: the pages from the one it begins on take the
    // section's texts.
    void SectionAt(const TParagraph* p, int page) {
        if (!SectionRun)
            return;
        if (const TParSectionObject* m = TRteRTFText::FindParSection(p)) {
            E.PageSections.push_back({page, m->Section, m->TitlePage});
            if (Sections.back().FirstPage == page)
                Sections.pop_back();
            BeginSection(page, m->Section, m->TitlePage);
        }
    }

    // The room a header or footer text takes beyond its margin, pixels.
    int TextRoom(TRteSpecialTextProperty* text, int distance, int margin) const {
        if (!text || text->GetEmpty())
            return 0;
        const int a = distance + text->CalcHeight();
        if (!H.PrintHeaderFooterInPageMargins)
            return a;
        return a > margin ? a - margin : 0;
    }

    // The set whose room page k loses.
    const THeaderFooterSet& SetOf(int k) const {
        const auto after =
            std::upper_bound(Sections.begin(), Sections.end(), k,
                             [](int page, const TSectionSets& s) { return page < s.FirstPage; });
        const TSectionSets& s = *std::prev(after);
        if (k == s.FirstPage)
            return s.First;
        if (LastPageScheme)
            return s.Odd;
        return k % 2 != 0 ? s.Odd : s.Even;
    }

    int Usable(int k) const {
        int height = H.LayoutHeight, top = H.TopMargin, bottom = H.BottomMargin;
        if (E.OnMeasurePage)
            E.OnMeasurePage(E.Owner(), k, height, top, bottom);
        const int r = H.Landscape ? H.XPixelsPerInch : H.YPixelsPerInch;
        const THeaderFooterSet& s = SetOf(k);
        return MulDiv(height - top - bottom, r, 1440) - s.HeaderHeight - s.FooterHeight;
    }

    // ---- first pass: Y of every line, page breaks, rows, keep chains ----
    void FirstPass() {
        TParagraph* start = From ? From : E.FirstPar;
        if (!From && start) {
            start->Props.Exclude(paprNewPage);
            SectionAt(start, 0);
        }
        E.HalfPageGap = (Flags & (ViewHeaderSpace | ViewFooterSpace)) != 0
                            ? MulDiv(H.PageGap / 2, H.YPixelsPerInch, 1440)
                            : 0;
        PageRoom = UsableHeight = Usable(0);
        for (TParagraph* p = start; p; p = p->Next) {
            if (p->Props.Has(paprNewPage) && p->Prev)
                NewPage(Height, Height, p);
            if (p->Props.Has(paprIsTable))
                RepairRowFlags(p);
            const bool cell = p->Props.Has(paprIsTable);
            if (cell) {
                if (p->Props.Has(paprIsLeftPar) && !p->Props.Has(paprIsRightPar)) {
                    Row = p;
                    RowHeight = 0;
                    if (p->Props.Has(paprKeepN) && !Keep)
                        Keep = p;
                }
                p->SpaceAfter = 0;
            } else if (p->Props.Has(paprKeepN) && (!p->Prev || !p->Prev->Props.Has(paprKeepN) || !Keep)) {
                Keep = p;
            }
            const int s = PlaceLines(p, cell);
            if (!cell)
                Height += s;
            else
                EndCell(p, s + SpaceBelowText(p));
            SetRectObjects(p, Height);
        }
    }

    // A page starts at y, at paragraph `at` when a paragraph begins it; the lines placed so far
    // end at bottom.
    void NewPage(int y, int bottom, const TParagraph* at = nullptr) {
        // The footnotes of marks that move to the new page go with them.
        std::vector<TRteFootnoteLine> moved = TakeNotesFrom(y);
        FinishNotes();
        Top = y;
        ++Page;
        if (at)
            SectionAt(at, Page);
        PageRoom = UsableHeight = Usable(Page);
        Keep = nullptr;
        // Footnotes continued from the page before come first, on at most half the page.
        std::vector<TRteFootnoteLine> carried;
        carried.swap(Carry);
        PlaceNotes(carried, PageRoom / 2);
        PlaceNotes(moved, PageRoom - (bottom - Top));
    }

    // Marks a line as the first of a new page; the lines placed so far end at bottom.
    void BreakBefore(TLine* line, int bottom) {
        if (!E.KeepPageFlags)
            line->Flags.Include(listAutoNewPage);
        NewPage(line->Y, std::max(bottom, line->Y));
    }

    // Cells that lost their neighbours are plain paragraphs again.
    void RepairRowFlags(TParagraph* p) {
        auto plain = [p](std::initializer_list<TOneParProp> flags) {
            for (TOneParProp f : flags)
                p->Props.Exclude(f);
            p->SpaceAfter = 0;
        };
        if (p->Props.Has(paprIsLeftPar) && (!p->Next || !p->Next->Props.Has(paprIsRightPar)))
            plain({paprIsLeftPar, paprIsTable});
        if (p->Props.Has(paprIsRightPar) && (!p->Prev || !p->Prev->Props.Has(paprIsLeftPar)))
            p->Props.Exclude(paprIsRightPar);
        if ((p->Props.Has(paprIsLeftPar) || p->Props.Has(paprIsRightPar)) && !p->Props.Has(paprIsTable))
            plain({paprIsLeftPar, paprIsRightPar});
        if (p->Props.Has(paprIsTable) && !p->Props.Has(paprIsLeftPar) && !p->Props.Has(paprIsRightPar))
            plain({paprIsTable});
    }

    // Gives the paragraph's lines their Y and breaks pages between them; answers their height.
    int PlaceLines(TParagraph* p, bool cell) {
        int s = 0;
        const bool aligned = p->Props.Has(paprVertAlCenter) || p->Props.Has(paprVertAlBottom);
        if (cell && aligned) {
            // The cell's text starts at its top again; the alignment below moves it anew. Its first
            // line loses what an earlier alignment gave it, so that layouts can be repeated.
            p->SpaceBefore = 0;
            if (p->FirstLine && p->FirstLine->Next)
                E.LineHeight(p, p->FirstLine);
        }
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            l->Y = Height + s;
            l->SpaceAbove = l->SpaceBelow = 0;
            if (l->Flags.Has(listHasObjects))
                PlaceObjects(p, l);
            if (!E.KeepPageFlags)
                l->Flags.Exclude(listAutoNewPage);
            std::vector<TRteFootnoteLine> notes = NotesOf(p, l);
            if (cell) {
                if (!l->Next)
                    E.LineHeight(p, l);
            } else {
                // The line's footnotes go on its page with it, or with it on to the next; footnotes
                // taller than half a page start below it and go on on the next page.
                if (!notes.empty() && Carry.empty()) {
                    const int height = NotesHeight(notes);
                    UsableHeight -= (height > PageRoom / 2 ? notes.front().Height : height) +
                                    (Area().Lines.empty() ? E.FootnoteRuleHeight(notes.front()) : 0);
                }
                // A paragraph's space after may fall below the page's foot, as in word processors:
                // only its last line has to fit.
                const int after = l->Next ? 0 : std::max(MulDiv(p->SpaceAfter, H.YPixelsPerInch, 1440), 0);
                if (UsableHeight < l->Y + l->Height - after - Top && !EmptyEnd(p, l))
                    BreakInParagraph(p, l);
                UsableHeight = PageRoom - NoteRoom();
            }
            if (!notes.empty())
                PlaceNotes(notes, PageRoom - (l->Y + l->Height - Top));
            s += l->Height;
        }
        return s;
    }

    // The empty paragraph after the text's last paragraph mark, with nothing to paint: it begins no
    // page of its own when the page before is full (a word processor ends the text at that mark).
    static bool EmptyEnd(const TParagraph* p, const TLine* l) {
        return !p->Next && p->Prev && l == p->FirstLine && !l->Next && l->Len == 0 &&
               !p->Border.Kind.Has(BlEnabled) && p->Shading == 0;
    }

    // The objects of a line's object characters take the line's place.
    void PlaceObjects(TParagraph* p, TLine* l) {
        if (!l->HasAttrs())
            return;
        int y = l->Y;
        if (l == p->FirstLine && p->SpaceBefore > 0)
            y += MulDiv(p->SpaceBefore, H.YPixelsPerInch, 1440);
        for (int i = 0; i < l->Len; ++i) {
            const TAttr& a = l->Attrs[std::size_t(i)];
            if (l->Chars[std::size_t(i)] != RteObjectChar || !a.Style.Has(afsIsObject))
                continue;
            if (TTextObj* e = E.TxtObjGet(a.ObjectNo)) {
                e->PaintY = y;
                e->Placed = true;
                e->Part = E.WorkOn;
            }
        }
    }

    // Line l of an ordinary paragraph passes the page's bottom.
    void BreakInParagraph(TParagraph* p, TLine* l) {
        // The extra room of line spacing may hang below the page.
        int g = 0;
        if (p->SpaceBetween != 0 && l->HasAttrs()) {
            int tallest = 0, spacing = 0, base = 0;
            for (int i = 0; i < l->Len; ++i)
                tallest = std::max<int>(tallest, l->Attrs[std::size_t(i)].Height);
            g = E.CalcSpaceBetween(p, tallest, spacing, base);
        }
        if (UsableHeight >= l->Y + l->Height - Top - g)
            return;
        // A break at the page's top would leave that page empty: a text that does not fit on
        // one page is broken further down instead.
        TLine* first = p->FirstLine;
        if (p->Prev && p->Prev->Props.Has(paprKeepN) && Keep && Keep->FirstLine->Y > Top) {
            BreakBefore(Keep->FirstLine, l->Y);
        } else if (!(p->Props.Has(paprKeep) || p->Props.Has(paprKeepN)) ||
                   first->Flags.Has(listAutoNewPage) || Top >= first->Y) {
            if (l->Y > Top)
                BreakBefore(l, l->Y);
        } else {
            BreakBefore(first, l->Y);
        }
    }

    // The end of a cell: the row grows to its tallest cell, and at the row's end the row moves to
    // the next page when it does not fit, and every cell gets its free space below the text.
    void EndCell(TParagraph* p, int s) {
        RowHeight = std::max(RowHeight, s);
        if (p->Props.Has(paprIsLeftPar)) {
            if (Row)
                p->SpaceAfter = std::int16_t(std::min(s, 0x7FFF)); // its content height until the row ends
            return;
        }
        // The cell's space before is part of its first line already.
        if (p->Props.Has(paprVertAlCenter) || p->Props.Has(paprVertAlBottom))
            p->SpaceBefore = 0;
        p->SpaceAfter = std::int16_t(std::min(s, 0x7FFF));
        if (const TParObjectTable* t = TRteRTFText::FindParObjectTable(Row ? Row : p);
            t && t->RowHeight != 0) {
            // The row's own height: at least so tall, or exactly.
            const int given = MulDiv(std::abs(t->RowHeight), H.YPixelsPerInch, 1440);
            RowHeight = t->RowHeight > 0 ? std::max(RowHeight, given) : given;
        }
        Height += RowHeight;
        if (Row) {
            if (Row->FirstLine->Y + RowHeight - Top > UsableHeight || RowNotesWait(Row->FirstLine->Y)) {
                TLine* at = Keep && Keep->FirstLine->Y > Top ? Keep->FirstLine : Row->FirstLine;
                if (at->Y > Top)
                    BreakBefore(at, Height);
            }
            if (H.YPixelsPerInch == 0)
                H.YPixelsPerInch = 96;
            for (TParagraph* c = Row;; c = c->Next) {
                // Below the text: the room the row leaves and the cell's own space.
                const int free = std::max(RowHeight - c->SpaceAfter, 0) + SpaceBelowText(c);
                c->SpaceAfter = std::int16_t(std::min(MulDiv(free, 1440, H.YPixelsPerInch), 0x7FFF));
                E.LineHeight(c, E.Get_LastLine(c));
                if (c == p)
                    break;
                SetRectObjects(c, Height);
            }
        }
        Row = nullptr;
        RowHeight = 0;
    }

    // Whether footnotes of the row that starts at y wait for the next page while none of earlier
    // marks do: the row then goes on to the next page with them.
    bool RowNotesWait(int y) const {
        bool row = false;
        for (const TRteFootnoteLine& n : Carry) {
            if (n.MarkY < y)
                return false;
            row = true;
        }
        return row;
    }

    // The room below a cell's text that its paragraph asks for, pixels.
    int SpaceBelowText(const TParagraph* p) const {
        const TParObjectTable* t = TRteRTFText::FindParObjectTable(p);
        return t && t->SpaceBelowText > 0 ? MulDiv(t->SpaceBelowText, H.YPixelsPerInch, 1440) : 0;
    }

    static void SetRectObjects(TParagraph* p, int height) {
        for (TParObject* o = p->ParObjects; o; o = o->Next)
            if (auto* r = dynamic_cast<TParRectObject*>(o)) {
                r->Area[TParRectObject::AreaTop] = p->FirstLine ? p->FirstLine->Y : 0;
                r->Area[TParRectObject::AreaBottom] = height;
            }
    }

    // ---- footnotes ----
    void StartNotes() {
        Record = !From;
        if (Record) {
            E.FootnoteAreas.clear();
            E.TrailingNotePages = 0;
        }
        if (E.FootnoteList.empty())
            return;
        bool repeats = false;
        for (const TFootnote& f : E.FootnoteList) {
            std::vector<const TFootnote*>& same = Notes[f.Number];
            same.push_back(&f);
            repeats = repeats || same.size() > 1;
        }
        // Numbers that repeat (more than 65535 footnotes) go by the order of their marks: a run
        // that starts further down counts the marks above it first.
        if (repeats && From)
            for (TParagraph* p = E.FirstPar; p && p != From; p = p->Next)
                for (TLine* l = p->FirstLine; l; l = l->Next)
                    for (int i = 0; l->HasAttrs() && i < l->Len; ++i)
                        if (const TAttr& a = l->Attrs[std::size_t(i)]; a.Style.Has(afsIsFootnote))
                            ++MarksSeen[a.ObjectNo];
    }

    // The footnote the mark of this number stands for, counting it as seen.
    const TFootnote* NoteOfMark(int number) {
        const auto it = Notes.find(number);
        if (it == Notes.end())
            return nullptr;
        const std::vector<const TFootnote*>& same = it->second;
        if (same.size() == 1)
            return same.front();
        const std::size_t n = MarksSeen[number]++;
        return same[std::min(n, same.size() - 1)];
    }

    // The lines of the footnotes whose marks the line holds.
    std::vector<TRteFootnoteLine> NotesOf(TParagraph* p, TLine* l) {
        std::vector<TRteFootnoteLine> lines;
        if (Notes.empty() || !l->HasAttrs())
            return lines;
        for (int i = 0; i < l->Len; ++i) {
            const TAttr& a = l->Attrs[std::size_t(i)];
            if (!a.Style.Has(afsIsFootnote))
                continue;
            const TFootnote* note = NoteOfMark(a.ObjectNo);
            if (!note)
                continue;
            std::vector<TRteFootnoteLine> more =
                E.FootnoteLines(*note, E.FootnoteAttr(*note, p), E.TextWidth);
            for (TRteFootnoteLine& m : more)
                m.MarkY = l->Y;
            lines.insert(lines.end(), std::make_move_iterator(more.begin()),
                         std::make_move_iterator(more.end()));
        }
        return lines;
    }

    // Takes the footnote lines whose marks stand at y or below off the current page and out of
    // those waiting, in their order.
    std::vector<TRteFootnoteLine> TakeNotesFrom(int y) {
        std::vector<TRteFootnoteLine> taken;
        auto take = [&taken, y](std::vector<TRteFootnoteLine>& from) {
            const auto moves = [y](const TRteFootnoteLine& n) { return n.MarkY >= y; };
            const auto at =
                std::stable_partition(from.begin(), from.end(), [&](const auto& n) { return !moves(n); });
            taken.insert(taken.end(), std::make_move_iterator(at), std::make_move_iterator(from.end()));
            from.erase(at, from.end());
        };
        take(Area().Lines);
        NoteHeight -= NotesHeight(taken);
        take(Carry);
        UsableHeight = PageRoom - NoteRoom();
        return taken;
    }

    static int NotesHeight(const std::vector<TRteFootnoteLine>& lines) {
        int h = 0;
        for (const TRteFootnoteLine& l : lines)
            h += l.Height;
        return h;
    }

    // The current page's footnote area (a scratch one when the pagination records none).
    TRteFootnoteArea& Area() {
        if (!Record)
            return Scratch;
        if (E.FootnoteAreas.size() <= std::size_t(Page))
            E.FootnoteAreas.resize(std::size_t(Page) + 1);
        return E.FootnoteAreas[std::size_t(Page)];
    }

    // The room the current page's footnotes take, with their rule.
    int NoteRoom() { return Area().Lines.empty() ? 0 : NoteHeight + Area().Rule; }

    // Puts footnote lines on the current page while they fit in room (with the rule when they are
    // the page's first); the rest, and everything while earlier ones wait, goes on to the next page.
    void PlaceNotes(std::vector<TRteFootnoteLine>& lines, int room) {
        std::size_t i = 0;
        if (Carry.empty()) {
            TRteFootnoteArea& area = Area();
            for (; i < lines.size(); ++i) {
                const int rule = area.Lines.empty() ? E.FootnoteRuleHeight(lines[i]) : area.Rule;
                if (NoteHeight + rule + lines[i].Height > room)
                    break;
                area.Rule = rule;
                NoteHeight += lines[i].Height;
                area.Lines.push_back(std::move(lines[i]));
            }
        }
        for (; i < lines.size(); ++i)
            Carry.push_back(std::move(lines[i]));
        UsableHeight = PageRoom - NoteRoom();
    }

    void FinishNotes() {
        TRteFootnoteArea& area = Area();
        area.Top = std::max(PageRoom - NoteRoom(), 0);
        NoteHeight = 0;
        Scratch = {};
    }

    // Footnotes still waiting at the text's end go on over pages of footnotes only after the text's
    // last page; a line taller than a page stands on a page of its own.
    void EndNotes() {
        if (!Carry.empty() && Record) {
            std::vector<TRteFootnoteLine> rest;
            rest.swap(Carry);
            for (std::size_t i = 0; i < rest.size();) {
                FinishNotes();
                ++Page;
                ++E.TrailingNotePages;
                PageRoom = Usable(Page);
                TRteFootnoteArea& area = Area();
                area.Rule = E.FootnoteRuleHeight(rest[i]);
                do {
                    NoteHeight += rest[i].Height;
                    area.Lines.push_back(std::move(rest[i]));
                    ++i;
                } while (i < rest.size() && NoteHeight + area.Rule + rest[i].Height <= PageRoom);
            }
        }
        FinishNotes();
    }

    // ---- second pass: page numbers, paragraph numbers, page areas ----
    void SecondPass() {
        Page = 0;
        UsableHeight = Usable(0);
        int index = 0;
        if (Flags == 0) {
            // The normal view: the pages are counted, nothing moves.
            for (TParagraph* p = E.FirstPar; p; p = p->Next) {
                if (p->Props.Has(paprNewPage))
                    ++Page;
                for (TLine* l = p->FirstLine; l; l = l->Next) {
                    if (l->Flags.Has(listAutoNewPage))
                        ++Page;
                    l->PageNo = Clamp16(Page);
                    Height = l->Y + l->Height;
                }
                p->ParNumber = index++;
            }
            E.PageCount = 1;
            return;
        }
        const bool body = E.WorkOn == rteBody;
        if ((Flags & ViewPageGap) != 0 || !body)
            E.PageGapPixels = MulDiv(H.PageGap, H.YPixelsPerInch, 1440);
        int shift = 0, count = 0;
        if ((Flags & ViewHeaderSpace) != 0 && body && E.FirstPar->FirstLine) {
            const int above = E.HalfPageGap + H.TopMarginPixels + SetOf(0).HeaderHeight;
            E.FirstPar->FirstLine->SpaceAbove = Clamp16(above);
            shift += above;
        }
        for (TParagraph* p = E.FirstPar; p; p = p->Next) {
            if (p->Props.Has(paprNewPage) && !body)
                p->Props.Exclude(paprNewPage);
            for (TLine* l = p->FirstLine; l; l = l->Next) {
                const bool starts = (l == p->FirstLine && p->Props.Has(paprNewPage)) ||
                                    (l->Flags.Has(listAutoNewPage) && (Flags & ViewManualBreaks) == 0);
                if (starts && PageEnd) {
                    shift += FinishPage();
                    ++Page;
                    UsableHeight = Usable(Page);
                    if ((Flags & ViewHeaderSpace) != 0) {
                        const int above = E.HalfPageGap + H.TopMarginPixels + HeaderRoom(Page);
                        l->SpaceAbove = Clamp16(above);
                        shift += above;
                    }
                    PageLines = 0;
                    ++count;
                }
                l->PageNo = Clamp16(count);
                l->Y += shift;
                if (!p->Props.Has(paprIsRightPar)) {
                    PageLines += l->Height;
                    PageEnd = l;
                    PageEndPar = p;
                }
            }
            p->ParNumber = index++;
        }
        if (PageEnd)
            FinishPage();
        // The text ends below the last page's bottom area.
        const TParagraph* last = E.FirstPar;
        while (last->Next)
            last = last->Next;
        const TLine* l = E.Get_LastLine(const_cast<TParagraph*>(last));
        Height = l->Y + l->Height + l->SpaceBelow;
        E.PageCount = count + 1;
    }

    // The header room above page k in the page views. In the last-page scheme every page after
    // the first keeps the room its usable height was computed with.
    int HeaderRoom(int k) const { return SetOf(k).HeaderHeight; }

    // The area below the page's last line: the rest of the page, footer room, bottom margin and
    // half the gap; or the plain gap. Answers how far the following lines move.
    int FinishPage() {
        int a;
        if ((Flags & ViewFooterSpace) != 0)
            a = MulDiv(H.BottomMargin, H.YPixelsPerInch, 1440) + UsableHeight + E.HalfPageGap +
                SetOf(Page).FooterHeight - PageLines;
        else if ((Flags & ViewPageGap) != 0)
            a = E.PageGapPixels;
        else
            return 0;
        a = std::max(a, 0);
        PageEnd->SpaceBelow = Clamp16(a);
        // The other cells of a row that ends the page end it too.
        if (PageEndPar->Props.Has(paprIsTable))
            for (TParagraph* c = PageEndPar; c->Props.Has(paprIsLeftPar) && c->Next; c = c->Next)
                E.Get_LastLine(c->Next)->SpaceBelow = Clamp16(a);
        return a;
    }

    // ---- vertical alignment in table cells ----
    void AlignCells() {
        for (TParagraph* p = E.FirstPar; p; p = p->Next) {
            if (!p->Props.Has(paprIsTable) || p->SpaceAfter == 0 || !p->FirstLine)
                continue;
            int extra = MulDiv(p->SpaceAfter, H.YPixelsPerInch, 1440);
            if (p->Props.Has(paprVertAlCenter))
                extra /= 2;
            else if (!p->Props.Has(paprVertAlBottom))
                extra = 0;
            if (extra == 0)
                continue;
            int total = 0;
            for (TLine* l = p->FirstLine; l; l = l->Next)
                total += l->Height;
            TLine* first = p->FirstLine;
            E.LineHeight(p, first);
            if (first->Next)
                first->Height = Clamp16(first->Height + extra);
            first->Base = Clamp16(first->Base + extra);
            // The following lines stand below the first; the last one keeps the rest of the cell.
            int y = first->Y + first->Height, above = first->Height;
            for (TLine* l = first->Next; l; l = l->Next) {
                l->Y = y;
                if (!l->Next)
                    l->Height = Clamp16(total - above);
                y += l->Height;
                above += l->Height;
            }
            const int sum = p->SpaceAfter + p->SpaceBefore;
            if (p->Props.Has(paprVertAlCenter)) {
                p->SpaceAfter = std::int16_t(sum / 2);
                p->SpaceBefore = std::int16_t(sum - sum / 2);
            } else {
                p->SpaceAfter = std::int16_t(std::clamp(sum, -0x8000, 0x7FFF));
                p->SpaceBefore = 0;
            }
        }
    }

    TRteRTFTextIo& E;
    TTextHeader& H;
    TParagraph* From;
    std::uint16_t Flags;
    // The sets of each section that begins pages, by the page it begins on (page 0's first).
    struct TSectionSets {
        int FirstPage = 0;
        THeaderFooterSet First, Odd, Even;
    };
    std::vector<TSectionSets> Sections;
    bool SectionRun = false;
    bool LastPageScheme = false;
    // Running values of the passes: the text's height so far, the current page's top, index and
    // usable height, the keep chain, the row being placed and its height.
    int Height = 0;
    int Top = 0;
    int Page = 0;
    int UsableHeight = 0;
    TParagraph* Keep = nullptr;
    TParagraph* Row = nullptr;
    int RowHeight = 0;
    // The footnotes: by number, the page's room without them, the height of the current page's
    // lines, the lines waiting for the next page; recorded in the store by whole runs only.
    std::unordered_map<int, std::vector<const TFootnote*>> Notes;
    std::unordered_map<int, std::size_t> MarksSeen;
    int PageRoom = 0;
    int NoteHeight = 0;
    std::vector<TRteFootnoteLine> Carry;
    bool Record = false;
    TRteFootnoteArea Scratch;
    // The page being finished in the second pass: its lines' height and its last line.
    int PageLines = 0;
    TLine* PageEnd = nullptr;
    TParagraph* PageEndPar = nullptr;
};

} // namespace

int TRteRTFTextIo::Set_TopOffset(TParagraph* from) {
    if (FPlacing) // a nested run: the outer one tells the hook
        return Reformatting || !FirstPar ? 0 : TPageLayout(*this, from).Run();
    // The run counts as running before the hook hears of it, so that a hook that lays out again
    // does not start another run of hooks.
    FPlacing = true;
    // The hook hears the end also when an exception passes; its own failure then stays unheard.
    struct TEnd {
        TRteRTFTextIo& E;
        bool Armed = true;
        ~TEnd() {
            E.FPlacing = false;
            if (Armed && E.PageBreakHook) {
                try {
                    E.PageBreakHook(&E, false);
                } catch (...) {
                }
            }
        }
    } end{*this};
    if (PageBreakHook)
        PageBreakHook(this, true);
    const int height = Reformatting || !FirstPar ? 0 : TPageLayout(*this, from).Run();
    end.Armed = false;
    FPlacing = false;
    if (PageBreakHook)
        PageBreakHook(this, false);
    return height;
}

} // namespace kx
