// The editor control's link to an application's style collection: linking and relinking keep the
// collection's list of controls true, either side being freed ends the link, and a linked
// collection is what the RTF writer's style sheet asks.
#include "richtext/view/control/RteCustomRichText.h"

#include "richtext/model/store/RteStyleCollection.h"
#include "richtext/model/store/TextHeader.h"

#include "platform/core/StringList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kx {
namespace {

// One style, "heading" (bold, 14 points); notes the editor control each translation is for.
class TOneStyle : public TRteCustomStyleCollection {
public:
    class TItem : public TRteCustomStyleCollectionItem {
    public:
        explicit TItem(TOneStyle& owner) : Owner(owner) {}
        void ReadFromPar(TParagraph*) override {}
        void Update() override {}
        bool Translate(TRteCustomRtfEditClass* editor, TRteStyleBinValues& values) override {
            Owner.TranslatedFor.push_back(editor);
            values.CharElements = {rteseFontBold, rteseFontSize};
            values.Attr.Style.Include(afsBold);
            values.Attr.Size = 14;
            return true;
        }
        TOneStyle& Owner;
    };
    using TRteCustomStyleCollection::TRteCustomStyleCollection;
    TRteCustomStyleCollectionItem* _InternFind(const std::string& name) override {
        return name == "heading" ? &Heading : nullptr;
    }
    void _InternModify(TRteCustomRtfEditClass*, const TRteStyleBinValues&, bool, bool) override {}
    void _InternUpdateStart(TRteCustomRtfEditClass*) override {}
    void _InternUpdate(TParagraph*, int) override {}
    void _InternNewParagraph(TRteCustomRtfEditClass*, TParagraph*) override {}
    void GetStyleList(TStrings& strings) override { strings.Add("heading"); }

    TItem Heading{*this};
    std::vector<TRteCustomRtfEditClass*> TranslatedFor;
};

using TControls = std::vector<TRteCustomRtfEditClass*>;

TEST(RteStyleCollection, LinkingKeepsTheCollectionsListOfControls) {
    TRteRichText a, b;
    TOneStyle first, second;
    a.SetStyleCollection(&first);
    b.SetStyleCollection(&first);
    EXPECT_EQ(first.EditControls(), (TControls{&a, &b}));

    a.SetStyleCollection(&second);
    EXPECT_EQ(a.RteStyleCollection(), &second);
    EXPECT_EQ(first.EditControls(), (TControls{&b}));
    EXPECT_EQ(second.EditControls(), (TControls{&a}));

    a.SetStyleCollection(&second); // linking again lists the control once
    EXPECT_EQ(second.EditControls(), (TControls{&a}));

    b.SetStyleCollection(nullptr);
    EXPECT_EQ(b.RteStyleCollection(), nullptr);
    EXPECT_TRUE(first.EditControls().empty());
}

// Components of one owner hear of each other through the owner, others through free notification:
// the link ends either way, whichever side is freed first.
TEST(RteStyleCollection, FreeingEitherSideEndsTheLink) {
    for (const bool oneOwner : {false, true}) {
        SCOPED_TRACE(oneOwner ? "one owner" : "no owner");
        TComponent form(nullptr);
        TComponent* owner = oneOwner ? &form : nullptr;

        auto* styles = new TOneStyle(owner);
        std::unique_ptr<TRteRichText> kept(new TRteRichText(nullptr));
        auto* edit = new TRteRichText(owner);
        edit->SetStyleCollection(styles);
        kept->SetStyleCollection(styles);
        delete edit;
        EXPECT_EQ(styles->EditControls(), (TControls{kept.get()}));

        kept->GetMemo()->ParStyleNames->Add("heading");
        delete styles;
        EXPECT_EQ(kept->RteStyleCollection(), nullptr);
        // The engine asks the control, and finds nothing to write.
        EXPECT_EQ(kept->GetMemo()->GetStyleCollection(), nullptr);
        kept->SetSaveFormat("RTF");
        EXPECT_EQ(kept->GetAsString().find("\\stylesheet"), std::string::npos);
    }
}

TEST(RteStyleCollection, ALinkedCollectionWritesTheStyleSheet) {
    TRteRichText e;
    TOneStyle styles;
    e.SetLoadFormat("RTF");
    e.SetAsString("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s1 Heading;}}\\pard\\s1 Title\\par}");
    e.SetSaveFormat("RTF");
    EXPECT_EQ(e.GetAsString().find("\\stylesheet"), std::string::npos) << "no collection, no style sheet";

    e.SetStyleCollection(&styles);
    const std::string rtf = e.GetAsString();
    EXPECT_NE(rtf.find("{\\stylesheet{\\s1\\b1\\fs28 heading;}}"), std::string::npos) << rtf;
    EXPECT_EQ(styles.TranslatedFor, (TControls{&e}));

    // An empty document is still written for the collection's styles when all of them are asked for.
    e.SetAsString("");
    e.GetHeader()->StoreOptions = TStoreOptions{soAllStylesInCollection};
    EXPECT_NE(e.GetAsString(), "");
    e.SetStyleCollection(nullptr);
    EXPECT_EQ(e.GetAsString(), "");
}

} // namespace
} // namespace kx
