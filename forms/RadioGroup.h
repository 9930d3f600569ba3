// A titled group of radio buttons whose value is the index of the chosen item (-1 for none), as
// the configuration windows store it. Refilling the items keeps the chosen index.
#pragma once

#include <QGroupBox>

#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QRadioButton;
class QVBoxLayout;

namespace kx {

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget* parent = nullptr);

    // Replaces the items; the chosen index stays when it is still an item, else none is chosen.
    void SetItems(const std::vector<std::string>& items);
    std::vector<std::string> Items() const;
    int Count() const { return static_cast<int>(FButtons.size()); }
    QRadioButton* Button(int index) const;

    int ItemIndex() const { return FIndex; }
    // An index outside the items chooses none. A change runs OnClick.
    void SetItemIndex(int index);

    std::function<void(TRadioGroup* sender)> OnClick;

private:
    void Chosen(int index);

    QVBoxLayout* FLayout;
    QButtonGroup* FGroup;
    std::vector<QRadioButton*> FButtons;
    int FIndex = -1;
};

} // namespace kx
