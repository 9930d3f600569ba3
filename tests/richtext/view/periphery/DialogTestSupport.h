// What the tests of the rich-text control's dialogs share: answers given in place of a person, and
// a document's paragraphs as one string.
#pragma once

#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/periphery/RteCommonDialogs.h"

#include "platform/core/DialogResults.h"
#include "platform/core/TextCodec.h"

#include <string>
#include <vector>

namespace kx::test {

// Answers every dialog for the length of a test: message boxes with Answer (their texts are kept),
// the other dialogs through the handlers a test sets. The handlers of before come back at the end.
class TDialogAnswers {
public:
    TDialogAnswers() : FSaved(RteDialogs) {
        RteDialogs = TRteDialogHandlers{};
        RteDialogs.MessageBox = [this](const std::string& text, const std::string& caption,
                                       TRteMessageButtons buttons) {
            Messages.push_back(text);
            Captions.push_back(caption);
            Buttons.push_back(buttons);
            return Answer;
        };
    }
    ~TDialogAnswers() { RteDialogs = FSaved; }
    TDialogAnswers(const TDialogAnswers&) = delete;
    TDialogAnswers& operator=(const TDialogAnswers&) = delete;

    int Answer = IDOK;
    std::vector<std::string> Messages, Captions;
    std::vector<TRteMessageButtons> Buttons;

private:
    TRteDialogHandlers FSaved;
};

// The paragraphs' texts joined by "|".
inline std::string Pars(TRteCustomRtfEdit& e) {
    std::u32string s;
    for (TParagraph* p = e.Memo()->FirstPar; p; p = p->Next) {
        for (TLine* l = p->FirstLine; l; l = l->Next)
            s.append(l->Chars.data(), std::size_t(l->Len));
        if (p->Next)
            s += U'|';
    }
    return Utf32ToUtf8(s);
}

// Plain text (paragraphs at line ends) laid out in the control's window, not modified.
inline void LoadText(TRteCustomRtfEdit& e, const std::string& text) {
    e.SetLoadFormat("ANSI");
    e.SetAsString(text);
    e.Refresh();
    e.SetModified(false);
}

// The selection as position and length; (-1, -1) without one.
inline std::pair<int, int> Selection(TRteCustomRtfEdit& e) {
    int pos = 0, len = 0;
    if (!e.GetSelPosLen(pos, len) || len == 0)
        return {-1, -1};
    return {pos, len};
}

} // namespace kx::test
