// The live widgets of the embedded controls in an editor window, made by the view's control host:
// they show the control's state at the object's place, and what the user does in them comes back
// into the control.
#include "richtext/view/editor/RteControlWidgets.h"

#include "richtext/model/objects/RteOControls.h"

#include "../../model/objects/ObjectTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace kx;
using kx::test::FilledImage;

namespace {

// An engine with an editor window that gives objects a place on it.
class TEditorEngine : public kx::test::TObjectEngine {
public:
    TEditorEngine() { RteInstallControlWidgets(); }
    QWidget* EditorWindow() const override { return Window.get(); }
    int UpdateObjectBoundScreen(TRteObjectBase* o) override {
        o->ScreenBounds = Rect(10, 20, 110, 41);
        return 1;
    }
    int UpdateObjectBoundCanvas(TRteObjectBase*) override { return 1; }
    std::unique_ptr<QWidget> Window = std::make_unique<QWidget>();
};

template <class T> T* Placed(TEditorEngine& engine, T* object) {
    object->TextObj = engine.TxtObjAdd(object);
    object->RTFEngine = &engine;
    return object;
}

} // namespace

TEST(RteControlWidgets, LiveControlsInTheEditorWindow) {
    TEditorEngine engine;
    auto* combo = Placed(engine, new TRteOComboBox(nullptr));
    combo->GetCombo()->SetItems({"a", "b"});
    int changes = 0;
    combo->OnChange = [&](QObject*) { ++changes; };
    combo->PaintObject(); // on screen: the live control at the object's place
    auto* widget = qobject_cast<QComboBox*>(combo->GetCombo()->Widget());
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget(), engine.Window.get());
    EXPECT_EQ(widget->geometry().left(), 10);
    EXPECT_EQ(combo->GetCombo()->Top(), 20);
    EXPECT_EQ(widget->count(), 2);
    widget->setCurrentIndex(1); // the user picks an item
    EXPECT_EQ(combo->GetItemIndex(), 1);
    EXPECT_EQ(combo->GetText(), "b");
    EXPECT_EQ(changes, 1);
    combo->HideWindow();
    EXPECT_FALSE(widget->isVisibleTo(engine.Window.get()));

    // Painted as a picture, the control stays hidden.
    QImage image = FilledImage(100, 21);
    TCanvas canvas(&image);
    combo->PaintTo(canvas, Rect(0, 0, 100, 21));
    EXPECT_FALSE(widget->isVisibleTo(engine.Window.get()));

    auto* edit = new TRteOEdit(nullptr);
    engine.TxtObjAdd(edit)->Obj = edit;
    edit->RTFEngine = &engine;
    edit->SetText("typed");
    edit->PaintWindow();
    auto* line = qobject_cast<QLineEdit*>(edit->GetEdit()->Widget());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "typed");
    EXPECT_EQ(line->geometry(), QRect(10, 20, 100, 21));
}

TEST(RteControlWidgets, WhatTheUserDoesComesBackIntoTheControl) {
    TEditorEngine engine;
    auto* box = Placed(engine, new TRteOCheckBox(nullptr));
    int clicks = 0;
    box->OnClick = [&](QObject*) { ++clicks; };
    box->PaintWindow();
    auto* check = qobject_cast<QCheckBox*>(box->GetCheckbox()->Widget());
    ASSERT_NE(check, nullptr);
    check->click();
    EXPECT_TRUE(box->GetCheckbox()->Checked());
    EXPECT_EQ(clicks, 1);

    auto* memo = Placed(engine, new TRteOMemo(nullptr));
    memo->PaintWindow();
    auto* text = qobject_cast<QPlainTextEdit*>(memo->GetMemo()->Widget());
    ASSERT_NE(text, nullptr);
    text->setPlainText("one\ntwo");
    EXPECT_EQ(memo->GetMemo()->Lines(), (std::vector<std::string>{"one", "two"}));

    // A widget that went with its window is made anew in the next one.
    engine.Window = std::make_unique<QWidget>();
    EXPECT_EQ(memo->GetMemo()->Widget(), nullptr);
    memo->PaintWindow();
    ASSERT_NE(memo->GetMemo()->Widget(), nullptr);
    EXPECT_EQ(qobject_cast<QWidget*>(memo->GetMemo()->Widget())->parentWidget(), engine.Window.get());
}
