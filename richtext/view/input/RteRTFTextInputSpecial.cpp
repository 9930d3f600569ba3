// Special characters typed at the cursor: the mark of a footnote, and the insert point of a merge
// field with the automatic text that follows it. While one is typed the current attribute keeps
// its reference and special style, and hidden text does not drop it.
#include "richtext/view/input/RteRTFTextInput.h"

#include "richtext/model/store/RteList.h"
#include "richtext/model/store/RteStrings.h"
#include "richtext/model/store/ValueScope.h"

#include "platform/core/Exception.h"

namespace kx {

TFootnote* TRteRTFTextInput::SetFootnote(char32_t ch, int value, const std::string& text) {
    TFootnote* footnote = FootnoteAdd(ch, value, text);
    if (!footnote)
        return nullptr;
    {
        TValueScope<bool> special(FInsertingSpecial, true);
        ActAttr.ObjectNo = footnote->Number;
        ActAttr.Style.Include(afsIsFootnote);
        ActAttr.Style.Exclude(afsIsInsertpoint);
        ActAttr.Style.Exclude(afsAutomatic);
        struct TReset {
            TAttr& A;
            ~TReset() {
                A.ObjectNo = 0;
                A.Style.Exclude(afsIsFootnote);
            }
        } reset{ActAttr};
        input(std::u32string(1, ch));
    }
    return footnote;
}

int TRteRTFTextInput::SetInsertPoint(char32_t ch, int tag, const std::u32string& text,
                                     const std::string& name, const std::string& command) {
    if (!CPPar || !CPLine || IsProtectedNoEvent(CPPar, CPLine, CPPos))
        return tag;
    TValueScope<bool> quiet(NoProtectedChangeEvent, true);
    if (tag == 0 && name.empty())
        throw Exception(RteString(56530));
    if (!name.empty()) {
        if (tag != 0) {
            InsertPointList->AddTagCom(tag, name, command, nullptr);
        } else {
            tag = InsertPointList->FindString(name);
            if (tag == 0)
                tag = InsertPointList->AddCom(name, command, nullptr);
        }
    }
    TValueScope<bool> special(FInsertingSpecial, true);
    struct TReset {
        TAttr& A;
        ~TReset() {
            A.ObjectNo = 0;
            A.Style.Exclude(afsIsInsertpoint);
            A.Style.Exclude(afsAutomatic);
        }
    } reset{ActAttr};
    ActAttr.ObjectNo = std::uint16_t(tag);
    ActAttr.Style.Include(afsIsInsertpoint);
    ActAttr.Style.Exclude(afsAutomatic);
    SetChar(std::u32string(1, ch));
    if (CPPar)
        CPPar->Props.Include(paprMustReformat);
    ActAttr.Style.Exclude(afsIsInsertpoint);
    if (!text.empty()) {
        // The field's automatic text follows its insert point.
        ActAttr.Style.Include(afsAutomatic);
        SetChar(text);
        if (CPLine)
            CPLine->Flags.Include(listMustPaint);
    }
    if (text.empty() ? !HideInsertpoints : !(HideInsertpoints && HideAutomatic))
        RePaint();
    return tag;
}

} // namespace kx
