// The profile editor's field map: which control of the editor keeps which numbered field of a
// profile, how its value is stored, and what a new profile starts with. One table serves filling
// the editor, writing it back and the defaults of a new profile, so no field can be forgotten.
#pragma once

#include <array>

namespace kx {

enum TSetDetKind {
    fkText,       // an edit or directory edit: its text
    fkFlag,       // a check box: "1" or "0"; read back on when the text starts with 1, t or y
    fkIndex,      // a radio group: the chosen item's index in decimal
    fkNumber,     // a spin edit: its value cut to a whole number, in decimal
    fkPrinter,    // a printer box: its text, also a printer that is no longer installed
    fkSkipPages,  // the skip-pages box: the untranslated key of the chosen item
    fkFont,       // the font box: the family name
    fkMailFolder, // the two e-mail folder radio buttons: "1" for the specific folder, else "0"
};

struct TSetDetField {
    int Field;
    const char* Control; // the control's object name
    TSetDetKind Kind;
    // The value of a new profile; "~/" stands for the user's home folder. nullptr for the font,
    // which is the first font of the font box.
    const char* New;
};

constexpr int SetDetFieldCount = 148;

// In the order the editor is written into a profile; an updated profile ends with exactly these
// fields in this order.
extern const std::array<TSetDetField, SetDetFieldCount> SetDetFields;
// The order in which the controls are filled from a profile. It matters where filling a control
// changes others: the job-file switch comes before the e-mail switch, which turns it off.
extern const std::array<int, SetDetFieldCount> SetDetFillOrder;

// The table entry of a field, nullptr for a field the editor does not keep (1 and 33).
const TSetDetField* FindSetDetField(int field);

// A switch as a profile stores it.
inline const char* SetFlagText(bool value) {
    return value ? "1" : "0";
}

} // namespace kx
