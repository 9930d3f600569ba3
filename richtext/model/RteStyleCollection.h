// The editor control's paragraph style collection as the engine sees it: an abstract collection of
// named style items that an application may link to the control. The RTF writer asks it for the
// style sheet; the system itself assigns none.
#pragma once

#include "richtext/model/RteTypes.h"

#include <string>

namespace kx {

class TComponent;
class TStrings;

// The values of one paragraph style: which paragraph and character elements it sets, their values,
// and the names of the style it is based on and of the style that follows it.
struct TRteStyleBinValues {
    TRteStyleElementsPar ParElements;
    TRteStyleElementsChar CharElements;
    TParagraph Par;
    TAttr Attr;
    std::string BasedOn;
    std::string Next;
};

class TRteCustomStyleCollectionItem {
public:
    virtual ~TRteCustomStyleCollectionItem() = default;
    virtual void ReadFromPar(TParagraph* par) = 0;
    virtual void Update() = 0;
    // Fills the values for the editor control; false skips the style.
    virtual bool Translate(TComponent* editor, TRteStyleBinValues& values) = 0;
};

class TRteCustomStyleCollection {
public:
    virtual ~TRteCustomStyleCollection() = default;
    // The item of a style name; nil when unknown.
    virtual TRteCustomStyleCollectionItem* _InternFind(const std::string& name) = 0;
    // All style names of the collection.
    virtual void GetStyleList(TStrings& strings) = 0;
};

} // namespace kx
