/*
 * Works out the text and size of field objects. TRteObjectField::GetFieldText first offers the
 * engine's OnTextFieldGetText handler the field, then falls back to the built-in page, date, time
 * and paragraph fields of RteFieldGetText. Last it shows the name in angle brackets. The Measuring
 * flag is set only for the length of one GetFieldText call, so page fields can answer with a
 * widest-case text while the layout measures. Tag fields show their own padded text, and numbering
 * fields ask the engine for the paragraph's number text and take their width from the number
 * style's indent.
 */
#include "richtext/model/objects/RteObjectField.h"

#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteList.h"
#include "richtext/model/store/RteNumberText.h"
#include "richtext/model/store/RteRTFTextIo.h"

#include "platform/core/Convert.h"
#include "platform/core/Stream.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <iterator>

namespace kx {

namespace {

// Sets the flag when made and clears it to false when the call ends, on every return path; it does
// not restore an earlier value.
struct TMeasuring {
    bool& Flag;
    explicit TMeasuring(bool& flag, bool value) : Flag(flag) { Flag = value; }
    ~TMeasuring() { Flag = false; }
};

// As many nines as the number has digits: the widest page number the layout must make room for.
std::string Nines(int count) {
    // The sign is dropped before counting digits: 120 gives "999" and -5 gives "9".
    return std::string(std::to_string(count < 0 ? -count : count).size(), '9');
}

} // namespace

// ---- field ----------------------------------------------------------------------------------------------

TRteObjectField::TRteObjectField(TComponent* owner) : TRteObject(owner) {}

std::string TRteObjectField::GetFieldText(bool measuring) {
    TMeasuring flag(Measuring, measuring);
    if (TRteRTFTextIo* io = Io(); io && io->OnTextFieldGetText) {
        bool done = false;
        // The handler's text is used only when it sets done; otherwise the built-in text is used
        // even if the handler returned something.
        std::string text = io->OnTextFieldGetText(io->Owner(), this, done);
        if (done)
            return text;
    }
    std::string text = RteFieldGetText(*this);
    // A field named Foo with no handler and no built-in text shows "<Foo>".
    if (text.empty())
        text = "<" + FFieldName + ">";
    return text;
}

void TRteObjectField::CallBounds() {
    // Each value stays -1 when no bounds handler exists or the handler leaves it alone, so
    // ContentsWidth and ContentsHeight can return -1.
    LastWidth = LastHeight = LastBase = -1;
    if (TRteRTFTextIo* io = Io(); io && io->OnTextFieldGetBounds)
        io->OnTextFieldGetBounds(io->Owner(), this, LastWidth, LastHeight, LastBase);
}

int TRteObjectField::ContentsWidth() {
    CallBounds();
    return LastWidth;
}

int TRteObjectField::ContentsHeight() {
    CallBounds();
    return LastHeight;
}

std::string RteFieldGetText(TRteObjectField& field) {
    const TRteRTFTextIo* e = field.Io();
    // While printing, the printed page is used, else the current one; with CurrentPageNumber 3 and
    // PageNumberOffset 10 this gives 13, and 1 without an engine.
    const int p =
        (e ? (e->PrintingPage ? e->PrintedPageNumber : e->CurrentPageNumber) + e->PageNumberOffset : 1);
    const int c = e ? e->GetPageCount() : 1;
    const int cp = e && e->PrintingPage ? e->PrintedPageCount : c;
    const std::string name = UpperCase(field.GetFieldName());
    if (name == "PAGE" || name == "NEXTPAGE") {
        field.PageDependent = true;
        // While measuring with 120 pages this gives "999"; otherwise NEXTPAGE on page 13 gives
        // "14".
        return field.Measuring ? Nines(c) : std::to_string(name == "PAGE" ? p : p + 1);
    }
    if (name == "PRIORPAGE") {
        field.PageDependent = true;
        if (field.Measuring)
            return Nines(c);
        // On the first page the field shows a single blank instead of 0.
        return p <= 1 ? std::string(" ") : std::to_string(p - 1);
    }
    // The document is paged as one section: the pages of a section are the document's pages.
    if (name == "NUMPAGES" || name == "SECTIONPAGES") {
        field.PageDependent = true;
        return std::to_string(cp);
    }
    if (name == "TIME")
        return QLocale::system().toString(QTime::currentTime(), QLocale::ShortFormat).toStdString();
    if (name == "DATE")
        return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
    if (name == "PARNUM")
        return std::to_string(field.ParNumber + 1);
    return {};
}

bool RteFieldHasOwnText(const std::string& fieldName) {
    // The same names RteFieldGetText answers, compared without case.
    static const char* const names[] = {"PAGE",         "NEXTPAGE", "PRIORPAGE", "NUMPAGES",
                                        "SECTIONPAGES", "TIME",     "DATE",      "PARNUM"};
    const std::string name = UpperCase(fieldName);
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return name == n; });
}

// ---- tag field ------------------------------------------------------------------------------------------

TRteTagField::TRteTagField(TComponent* owner)
    : TRteObjectField(owner), BackColor(clBtnFace), FrameColor(rteClWindowText),
      FBoxOpt(rtefoCornersLeft | rtefoCornersRight | rtefoBackColor | rtefoFrameColor) {
    EmbedAsObjectData = true;
}

std::string TRteTagField::GetFieldText(bool) {
    // Tag text "abc" shows as " abc "; empty tag text shows "<>".
    return FTagText.empty() ? std::string("<>") : " " + FTagText + " ";
}

void TRteTagField::WriteHTMLCode(TStream& stream, const std::string&) {
    if (!FCode.empty())
        stream.WriteBuffer(FCode.data(), std::int64_t(FCode.size()));
}

// ---- numbering field --------------------------------------------------------------------------------------

std::string TRteNumberingField::GetFieldText(bool measuring) {
    TMeasuring flag(Measuring, measuring);
    return NumberPar && RTFEngine ? RTFEngine->GetNumberText(NumberPar) : std::string();
}

int TRteNumberingField::ContentsWidth() {
    // Zero when there is no paragraph, engine or style list, or when the paragraph has style 0.
    if (!NumberPar || !RTFEngine || !RTFEngine->NumberStyles || NumberPar->NumberStyle == 0)
        return 0;
    std::string name;
    TRteNumberStyleRec rec{};
    if (!RTFEngine->NumberStyles->Get(name, &rec, NumberPar->NumberStyle))
        return 0;
    return rec.Indent;
}

} // namespace kx
