// The rich-text engine's messages and captions by string id. The English texts are compiled in; a
// language adds 200 times its index to the id (1 German, 2 French, ... 8 Czech). The loader shows a
// text that the chosen language lacks in English; an id without any text gives the empty string.
#pragma once

#include "richtext/model/store/RteTypes.h"

#include <functional>
#include <string>

namespace kx {

// Offset added to every string id: 200 times the language index; 0 (English) until an application
// calls RteAutoLocalize.
extern int GlobalLanguage;

// The engine's string table: the text of a resource id, empty when there is none.
std::string RteLoadResourceString(int id);

// The replaceable loader through which every engine message is fetched; initially it loads
// id + GlobalLanguage from the string table, and the English id when that has no text.
using TRteLoadStr = std::function<void(int id, std::string& text)>;
extern TRteLoadStr RteLoadStr;
// The text of an id through RteLoadStr.
std::string RteString(int id);

// The name of an undo kind (string 56540 + kind, in English when the language lacks it), empty for
// kinds without a name.
std::string RteUndoString(TRteUndoKind kind);

} // namespace kx
