/*
 * Turns a built document tree into indented text, one line per item, so tests can compare it with
 * the expected structure. DumpTree starts Dump at the top cell with no indent. Dump passes each of
 * a cell's items to DumpItem. DumpItem tests the item's dynamic type, writes its line into the one
 * shared output string, and recurses through Dump into block cells and table cells with a deeper
 * indent. Text sections are written by SectionText, with markers for links, images, controls and
 * breaks.
 */
#include "TreeDump.h"

#include "html/document/Block.h"
#include "html/document/FormControls.h"
#include "html/document/HorzLine.h"
#include "html/document/HtmlTable.h"
#include "html/document/PanelObj.h"
#include "html/document/Section.h"
#include "html/document/SectionList.h"
#include "html/document/TableBlock.h"

#include <QString>

namespace kx::test {

namespace {

std::string Utf8(const std::u16string& s) {
    return QString::fromStdU16String(s).toStdString();
}

std::string ListWord(ListTypeType t) {
    switch (t) {
    case ListTypeType::Ordered:
        return "ol";
    case ListTypeType::Unordered:
        return "ul";
    case ListTypeType::Definition:
        return "dl";
    case ListTypeType::liAlone:
        return "alone";
    default:
        return "none";
    }
}

// The word is picked by the bullet type's numeric value, so the words must stay in the same order
// as the enum.
std::string BulletWord(ListBulletType b) {
    static const char* const words[] = {"blank",       "circle", "decimal", "disc",        "lower-alpha",
                                        "lower-roman", "none",   "square",  "upper-alpha", "upper-roman"};
    return words[b];
}

// The first type that matches gives the word, so the order of these checks decides the word for
// any control that is more than one of these types.
std::string ControlWord(const TFormControlObj* c) {
    if (dynamic_cast<const TComboFormControlObj*>(c))
        return "combo";
    if (dynamic_cast<const TListBoxFormControlObj*>(c))
        return "listbox";
    if (dynamic_cast<const TTextAreaFormControlObj*>(c))
        return "textarea";
    if (dynamic_cast<const TEditFormControlObj*>(c))
        return "edit";
    if (dynamic_cast<const TButtonFormControlObj*>(c))
        return "button";
    if (dynamic_cast<const TCheckBoxFormControlObj*>(c))
        return "checkbox";
    if (dynamic_cast<const TRadioButtonFormControlObj*>(c))
        return "radio";
    return "control";
}

// Walks the buffer one UTF-16 unit at a time and keeps the current link's url. When the url
// changes, the open link is closed with "}" and a new "{url:" is opened. For example, a plain "a"
// followed by "bc" linked to u gives "a{u:bc}". A position with no font run counts as unlinked.
std::string SectionText(const TSection& s) {
    std::string out;
    std::string url;
    for (int i = 0; i < static_cast<int>(s.BuffS.size()); ++i) {
        const TFontObj* run = s.Fonts.GetFontObjAt(i);
        const std::string runUrl = run ? run->UrlTarget.Url : std::string();
        if (runUrl != url) {
            if (!url.empty())
                out += "}";
            if (!runUrl.empty())
                out += "{" + runUrl + ":";
            url = runUrl;
        }
        const char16_t c = s.BuffS[static_cast<std::size_t>(i)];
        // Marker characters in the buffer stand for a break, an image or panel, or a form control;
        // the object is found by its buffer position.
        if (c == BrkCh) {
            out += "<br>";
        } else if (c == ImgPan) {
            const TFloatingObj* obj = s.Images.FindImage(i);
            if (const auto* img = dynamic_cast<const TImageObj*>(obj))
                out += "[img " + img->Source + "]";
            else
                out += "[panel]";
        } else if (c == FmCtl) {
            out += "[ctl " + ControlWord(s.FormControls.FindControl(i)) + "]";
        } else {
            out += Utf8(std::u16string(1, c));
        }
    }
    // A link that runs to the end of the text is closed here.
    if (!url.empty())
        out += "}";
    return out;
}

// Declared ahead because DumpItem and Dump call each other.
void Dump(const TCellBasic& cell, const std::string& indent, std::string& out);

void DumpItem(const TSectionBase* item, const std::string& indent, std::string& out) {
    if (const auto* t = dynamic_cast<const ThtmlTable*>(item)) {
        out += indent + "table\n";
        for (int r = 0; r < t->Rows.Count(); ++r) {
            out += indent + "  row\n";
            const TCellList& row = *t->Rows[r];
            for (int c = 0; c < row.Count(); ++c) {
                const TCellObj* cell = row[c];
                // Null grid entries are skipped and print nothing.
                if (!cell)
                    continue;
                out += indent + "    cell";
                // A span is printed only when it differs from 1, which keeps ordinary cells to a
                // bare "cell".
                if (cell->ColSpan != 1)
                    out += " colspan=" + std::to_string(cell->ColSpan);
                if (cell->RowSpan != 1)
                    out += " rowspan=" + std::to_string(cell->RowSpan);
                out += "\n";
                Dump(*cell->Cell, indent + "      ", out);
            }
        }
        return;
    }
    // The first class that matches gives the head word. Any other block prints its TagClass
    // without a trailing dot, so "p." becomes "p".
    if (const auto* b = dynamic_cast<const TBlock*>(item)) {
        std::string head;
        if (dynamic_cast<const TBodyBlock*>(b))
            head = "body";
        else if (const auto* li = dynamic_cast<const TBlockLI*>(b))
            head = "li " + ListWord(li->ListType) + " " + std::to_string(li->ListNumb) + " " +
                   BulletWord(li->ListStyleType);
        else if (dynamic_cast<const THRBlock*>(b))
            head = "hr";
        else if (const auto* tc = dynamic_cast<const TTableAndCaptionBlock*>(b))
            head = std::string("caption-table ") + (tc->TopCaption ? "top" : "bottom");
        else if (dynamic_cast<const TTableBlock*>(b))
            head = "table-block";
        else {
            head = b->TagClass;
            if (!head.empty() && head.back() == '.')
                head.pop_back();
        }
        out += indent + head + "\n";
        // The block's children live in its own cell and are indented two more blanks.
        Dump(*b->MyCell, indent + "  ", out);
        return;
    }
    if (const auto* s = dynamic_cast<const TSection*>(item)) {
        // Preformatted sections print "pre", other sections "text"; left alignment adds no marker.
        std::string word = dynamic_cast<const TPreFormated*>(s) ? "pre" : "text";
        switch (s->Justify) {
        case JustifyType::Centered:
            word += "[center]";
            break;
        case JustifyType::Right:
            word += "[right]";
            break;
        case JustifyType::FullJustify:
            word += "[justify]";
            break;
        default:
            break;
        }
        out += indent + word + " \"" + SectionText(*s) + "\"\n";
        return;
    }
    if (dynamic_cast<const THorzLine*>(item)) {
        out += indent + "rule\n";
        return;
    }
    if (dynamic_cast<const TPage*>(item)) {
        out += indent + "page\n";
        return;
    }
    // Any other kind of item prints a line of dashes.
    out += indent + "----\n";
}

void Dump(const TCellBasic& cell, const std::string& indent, std::string& out) {
    for (int i = 0; i < cell.Count(); ++i)
        DumpItem(cell[i], indent, out);
}

} // namespace

std::string DumpTree(const TCellBasic& cell) {
    std::string out;
    Dump(cell, "", out);
    return out;
}

} // namespace kx::test
