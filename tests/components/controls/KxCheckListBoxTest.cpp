#include "components/controls/KxCheckListBox.h"

#include "platform/core/IniFile.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace kx;

namespace {

void Type(QWidget* w, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
}

void Fill(TKxCheckListBox& box, std::initializer_list<const char*> items) {
    for (const char* s : items)
        box.Items().Add(s);
}

} // namespace

TEST(KxCheckListBox, RadioButtonRules) {
    TKxCheckListBox box;
    Fill(box, {"a", "b", "c"});
    box.SetCheckKind(ckRadioButtons);
    EXPECT_EQ(box.CheckedIndex(), 0); // none was checked: the first is
    box.ToggleClickCheck(0);          // the checked one stays checked
    EXPECT_TRUE(box.Checked(0));
    box.SetChecked(2, true);
    EXPECT_FALSE(box.Checked(0));
    EXPECT_EQ(box.CheckedIndex(), 2);
    box.SetCheckedIndex(-5);
    EXPECT_EQ(box.CheckedIndex(), 0);
    box.SetCheckKind(ckCheckBoxes);
    EXPECT_EQ(box.CheckedIndex(), -1);
}

TEST(KxCheckListBox, GrayedCycleAndKeys) {
    TKxCheckListBox box;
    Fill(box, {"a", "b", "c"});
    box.SetAllowGrayed(true);
    std::vector<int> changes;
    int clicks = 0;
    box.OnStateChange = [&](QObject*, int index) { changes.push_back(index); };
    box.OnClickCheck = [&](QObject*) { ++clicks; };
    const TCheckBoxState expected[] = {cbGrayed, cbChecked, cbUnchecked};
    for (TCheckBoxState s : expected) {
        box.ToggleClickCheck(1);
        EXPECT_EQ(box.State(1), s);
    }
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(changes.size(), 3u);
    // A disabled item neither toggles nor takes "+".
    box.SetItemEnabled(2, false);
    box.ToggleClickCheck(2);
    EXPECT_EQ(box.State(2), cbUnchecked);
    Type(&box, "+");
    EXPECT_TRUE(box.Checked(0));
    EXPECT_TRUE(box.Checked(1));
    EXPECT_FALSE(box.Checked(2));
    Type(&box, "-");
    EXPECT_FALSE(box.Checked(0));
    box.SetItemIndex(0);
    Type(&box, " ");
    EXPECT_EQ(box.State(0), cbGrayed);
    EXPECT_THROW(box.SetState(7, cbChecked), EStringListError);
}

TEST(KxCheckListBox, StatesSurviveWindowRecreation) {
    TKxCheckListBox box;
    int objects[3];
    Fill(box, {"charlie", "alpha", "bravo"});
    for (int i = 0; i < 3; ++i)
        box.Items().PutObject(i, &objects[i]);
    box.SetState(0, cbGrayed);
    box.SetChecked(1, true);
    box.SetItemEnabled(2, false);
    box.SetSorted(true); // re-creates the window; the items come back sorted
    ASSERT_EQ(box.Items().Count(), 3);
    EXPECT_EQ(box.Items()[0], "alpha");
    EXPECT_TRUE(box.Checked(0));
    EXPECT_EQ(box.Items().Objects(0), &objects[1]);
    EXPECT_EQ(box.Items()[1], "bravo");
    EXPECT_FALSE(box.GetItemEnabled(1));
    EXPECT_EQ(box.Items()[2], "charlie");
    EXPECT_EQ(box.State(2), cbGrayed);
    // Exchanging and moving items carries their checks along.
    box.Items().Exchange(0, 2);
    EXPECT_EQ(box.State(0), cbGrayed);
    EXPECT_TRUE(box.Checked(2));
    box.Items().Move(2, 0); // alpha, charlie, bravo
    EXPECT_EQ(box.Items()[0], "alpha");
    EXPECT_TRUE(box.Checked(0));
    EXPECT_EQ(box.State(1), cbGrayed);
    EXPECT_FALSE(box.GetItemEnabled(2));
    EXPECT_TRUE(box.GetItemEnabled(0));
}

TEST(KxCheckListBox, StoredStatesInIniFile) {
    test::TempDir dir;
    QWidget form;
    auto* box = new TKxCheckListBox(&form);
    box->setObjectName("clbTypes");
    Fill(*box, {"a", "b", "c"});
    box->SetChecked(1, true);
    box->SetState(2, cbGrayed);
    const std::string file = (dir.Path() / "states.ini").string();
    {
        TIniFile ini(file);
        box->SaveStates(ini);
        EXPECT_EQ(ini.ReadInteger("QWidgetclbTypes", "Count", -1), 3);
        EXPECT_EQ(ini.ReadInteger("QWidgetclbTypes", "Item2", -1), 2);
        // A section for two items restores only the first two of a longer list.
        ini.WriteInteger("QWidgetclbTypes", "Count", 2);
        ini.WriteInteger("QWidgetclbTypes", "Item0", 1);
        ini.WriteInteger("QWidgetclbTypes", "Item2", 0);
    }
    TIniFile ini(file);
    box->RestoreStates(ini);
    EXPECT_TRUE(box->Checked(0));
    EXPECT_TRUE(box->Checked(1));
    EXPECT_EQ(box->State(2), cbGrayed);
}

TEST(KxCheckListBox, StringsInBothFormVersions) {
    // Written now: version 202, then text, state and enabled flag per item.
    TKxCheckListBox source;
    Fill(source, {"one", "two"});
    source.SetState(0, cbGrayed);
    source.SetItemEnabled(1, false);
    TFormValueWriter writer;
    source.WriteProperties(writer, nullptr);
    TKxCheckListBox copy;
    TFormValueReader reader(writer.Data());
    while (!reader.AtEnd())
        ASSERT_TRUE(copy.ReadProperty(reader.ReadPropName(), reader));
    ASSERT_EQ(copy.Items().Count(), 2);
    EXPECT_EQ(copy.State(0), cbGrayed);
    EXPECT_FALSE(copy.GetItemEnabled(1));

    // An ancestor with the same items: nothing but the version is written (none with an ancestor).
    TFormValueWriter same;
    source.WriteProperties(same, &copy);
    EXPECT_TRUE(same.Data().empty());

    // The older layout: checked flag and enabled flag, plus the state from version 1 on; a
    // description without a version is version 0. Radio buttons are normalised afterwards.
    for (int version : {0, 1}) {
        TFormValueWriter old;
        old.WriteListBegin();
        old.WriteString("x");
        old.WriteBoolean(false);
        old.WriteBoolean(true);
        if (version > 0)
            old.WriteInteger(cbGrayed);
        old.WriteString("y");
        old.WriteBoolean(true);
        old.WriteBoolean(false);
        if (version > 0)
            old.WriteInteger(cbChecked);
        old.WriteListEnd();
        TKxCheckListBox box;
        if (version > 0) {
            TFormValueWriter v;
            v.WriteInteger(version);
            TFormValueReader vr(v.Data());
            box.ReadProperty("InternalVersion", vr);
        }
        TFormValueReader r(old.Data());
        ASSERT_TRUE(box.ReadProperty("Strings", r));
        ASSERT_EQ(box.Items().Count(), 2);
        EXPECT_EQ(box.State(0), version > 0 ? cbGrayed : cbUnchecked);
        EXPECT_TRUE(box.Checked(1));
        EXPECT_FALSE(box.GetItemEnabled(1));
    }

    // Damaged data raises a read error and never reads past its end.
    std::string cut = writer.Data().substr(0, writer.Data().size() - 3);
    TKxCheckListBox broken;
    TFormValueReader bad(cut);
    EXPECT_THROW(
        {
            while (!bad.AtEnd())
                broken.ReadProperty(bad.ReadPropName(), bad);
        },
        EReadError);
}
