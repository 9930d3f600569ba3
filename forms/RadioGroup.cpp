/*
 * A group box that shows one radio button per item and keeps the chosen item's index in FIndex, -1
 * for none. Each button's id in the button group equals its item index. Any check, whether by the
 * user or by code, reaches Chosen through idToggled. Chosen stores the index and runs OnClick only
 * when the index changes. SetItems rebuilds the buttons and restores the old index without running
 * OnClick. SetItemIndex with an index outside the items unchecks every button.
 */
#include "forms/RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kx {

TRadioGroup::TRadioGroup(QWidget* parent)
    : QGroupBox(parent), FLayout(new QVBoxLayout(this)), FGroup(new QButtonGroup(this)) {
    FLayout->setSpacing(2);
    // Only the toggle to on is acted on. The previous button's toggle to off also arrives here and
    // is ignored, so one choice runs Chosen once.
    connect(FGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            Chosen(id);
    });
}

void TRadioGroup::SetItems(const std::vector<std::string>& items) {
    // Taken before FIndex is reset, since the rebuild below forgets the choice.
    const int keep = FIndex;
    for (QRadioButton* b : FButtons) {
        FGroup->removeButton(b);
        delete b;
    }
    FButtons.clear();
    FIndex = -1;
    for (size_t i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(QString::fromStdString(items[i]), this);
        FLayout->addWidget(b);
        FGroup->addButton(b, static_cast<int>(i));
        FButtons.push_back(b);
    }
    // For example, if item 2 was chosen, a new list of three items checks button 2 again. A list
    // of two leaves FIndex at -1, and OnClick does not run in either case.
    if (keep >= 0 && keep < Count()) {
        // The group's signals are held back so restoring the choice does not run OnClick; FIndex
        // is set by hand instead.
        const QSignalBlocker block(FGroup);
        FButtons[static_cast<size_t>(keep)]->setChecked(true);
        FIndex = keep;
    }
}

std::vector<std::string> TRadioGroup::Items() const {
    std::vector<std::string> items;
    for (QRadioButton* b : FButtons)
        items.push_back(b->text().toStdString());
    return items;
}

QRadioButton* TRadioGroup::Button(int index) const {
    return index >= 0 && index < Count() ? FButtons[static_cast<size_t>(index)] : nullptr;
}

void TRadioGroup::SetItemIndex(int index) {
    // An index outside the items clears the choice. Nothing happens when none is chosen already,
    // so OnClick runs only on a real change.
    if (index < 0 || index >= Count()) {
        if (FIndex < 0)
            return;
        // No button of an exclusive group can be unchecked on its own.
        FGroup->setExclusive(false);
        for (QRadioButton* b : FButtons) {
            const QSignalBlocker block(b);
            b->setChecked(false);
        }
        FGroup->setExclusive(true);
        // The buttons' own signals were blocked, so the change to none is reported here once.
        Chosen(-1);
        return;
    }
    // A button that is already checked emits no toggle, so choosing the current index runs no
    // OnClick.
    FButtons[static_cast<size_t>(index)]->setChecked(true);
}

void TRadioGroup::Chosen(int index) {
    if (index == FIndex)
        return;
    FIndex = index;
    if (OnClick)
        OnClick(this);
}

} // namespace kx
