// The editor control's paragraph style collection as the engine sees it: an abstract collection of
// named style items that an application may link to editor controls. The RTF writer asks it for the
// style sheet; the system itself assigns none.
//
// The collection keeps the list of the controls linked to it. A control links itself through
// TRteCustomRtfEditClass::SetStyleCollection; either side going away unlinks the pair, so neither
// keeps a pointer to the other once it is freed.
#pragma once

#include "richtext/model/store/RteTypes.h"

#include "platform/core/Component.h"

#include <string>
#include <vector>

namespace kx {

class TRteCustomRtfEditClass;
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

// One named style of a collection.
class TRteCustomStyleCollectionItem {
public:
    virtual ~TRteCustomStyleCollectionItem() = default;
    // Takes the style's values from a paragraph.
    virtual void ReadFromPar(TParagraph* par) = 0;
    virtual void Update() = 0;
    // Fills the values for the editor control; false skips the style.
    virtual bool Translate(TRteCustomRtfEditClass* editor, TRteStyleBinValues& values) = 0;
};

class TRteCustomStyleCollection : public TComponent {
    Q_OBJECT
public:
    explicit TRteCustomStyleCollection(TComponent* owner = nullptr);
    // Unlinks every control still linked.
    ~TRteCustomStyleCollection() override;

    // The item of a style name; nil when unknown.
    virtual TRteCustomStyleCollectionItem* _InternFind(const std::string& name) = 0;
    // Changes (or, with addName, adds) a style from the values an editor control gives.
    virtual void _InternModify(TRteCustomRtfEditClass* editor, const TRteStyleBinValues& values,
                               bool overwrite, bool addName) = 0;
    // Brackets the paragraph updates that follow for an editor control.
    virtual void _InternUpdateStart(TRteCustomRtfEditClass* editor) = 0;
    virtual void _InternUpdate(TParagraph* par, int n) = 0;
    // Sets up a new paragraph of an editor control.
    virtual void _InternNewParagraph(TRteCustomRtfEditClass* editor, TParagraph* par) = 0;
    // All style names of the collection.
    virtual void GetStyleList(TStrings& strings) = 0;

    // The editor controls linked to the collection, in the order they were linked.
    const std::vector<TRteCustomRtfEditClass*>& EditControls() const { return FControls; }

protected:
    // A linked control that goes leaves the list.
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TRteCustomRtfEditClass;
    std::vector<TRteCustomRtfEditClass*> FControls;
};

} // namespace kx
