// The profile editor: its field map, filling and writing, the dependent controls, the checks on
// OK, the printer boxes and the caption translation.
#include "forms/frmSetDet.h"

#include "FormsFixture.h"
#include "components/controls/ComboEdit.h"
#include "components/controls/FontColorCombo.h"
#include "components/controls/KxSpinEdit.h"
#include "forms/RadioGroup.h"
#include "forms/SetDetFields.h"
#include "platform/printing/Printer.h"
#include "server/LocaleInfo.h"
#include "server/PrinterSelect.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>
#include <set>

namespace kx {
namespace {

using test::FormsCups;

// Editors built here share the fixture's Dialogs, and the tests read the messages an editor raises
// from Messages.
class SetDetCups : public FormsCups {
protected:
    // Without a translator the editor keeps its designed English captions. With one, captions and
    // item texts are translated, as the caption test shows.
    std::unique_ptr<TfrmSetDet> NewEditor(const LocaleInfo* translator = nullptr) {
        auto editor = std::make_unique<TfrmSetDet>(translator);
        editor->Dialogs = Dialogs();
        return editor;
    }
};

TEST_F(SetDetCups, FieldMapHoldsEveryFieldOnceWithAControlOfItsKind) {
    auto editor = NewEditor();
    // written collects the field numbers of the field map, and filled collects those of the fill
    // order. Both must come out as the same set.
    std::set<int> written, filled(SetDetFillOrder.begin(), SetDetFillOrder.end());
    std::set<std::string> controls;
    for (const TSetDetField& f : SetDetFields) {
        written.insert(f.Field);
        controls.insert(f.Control);
        bool found = false;
        // Each field kind must have a control of one widget class under its name. A null from
        // Control, meaning no child of that name and class, fails the check.
        switch (f.Kind) {
        case fkText:
            found = editor->Control<QLineEdit>(f.Control) != nullptr;
            break;
        case fkFlag:
            found = editor->Control<QCheckBox>(f.Control) != nullptr;
            break;
        case fkIndex:
            found = editor->Control<TRadioGroup>(f.Control) != nullptr;
            break;
        case fkNumber:
            found = editor->Control<TKxSpinEdit>(f.Control) != nullptr;
            break;
        // Printer and skip-pages fields are both plain combo boxes.
        case fkPrinter:
        case fkSkipPages:
            found = editor->Control<QComboBox>(f.Control) != nullptr;
            break;
        case fkFont:
            found = editor->Control<TFontComboBox>(f.Control) != nullptr;
            break;
        // A mail-folder field is a single radio button, EmlUseSpecificDir.
        case fkMailFolder:
            found = editor->Control<QRadioButton>(f.Control) != nullptr;
            break;
        }
        EXPECT_TRUE(found) << f.Field << " " << f.Control;
    }
    std::set<int> expected;
    // The expected set is 2 to 150 without 33, which is 148 numbers, the same count the order test
    // asserts. Fields 1 and 33 lie outside the editor.
    for (int n = 2; n <= 150; ++n)
        if (n != 33)
            expected.insert(n);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(filled, expected);
    // No two fields share a control: one control name per field.
    EXPECT_EQ(controls.size(), SetDetFields.size());
    // The fields whose numbers do not follow the page's layout.
    const std::pair<int, const char*> irregular[] = {
        {61, "GifWidth"},           {85, "PngImgWidth"},        {87, "PngPrintMode"},
        {93, "GifPrintMode"},       {130, "GifFilenameFooter"}, {131, "JpgFilenameFooter"},
        {116, "EmlUseSpecificDir"}, {140, "HTMLLeaveImages"},   {11, "TxtResizing"},
        {12, "RtfResizing"},        {15, "TxtPrinter"},         {16, "RtfPrinter"}};
    // Each listed number must map to the named control even though its neighbours follow another
    // pattern.
    for (const auto& [field, control] : irregular)
        EXPECT_STREQ(FindSetDetField(field)->Control, control) << field;
    // A new profile's values are the server's defaults, but for the page-number text that prints.
    for (const TSetDetField& f : SetDetFields) {
        // Fields are skipped when they have no New value, when the server has no default for them,
        // or when they are the HTML page-number text.
        const auto serverDefault = SettingsFieldDefault(f.Field);
        if (!f.New || !serverDefault || f.Field == sfHtmlPageText)
            continue;
        // New is compared only after ExpandHome has been applied to it.
        EXPECT_EQ(ExpandHome(f.New), *serverDefault) << f.Field;
    }
}

// A value for each field that its control keeps: distinct texts and numbers, flags in a pattern.
std::map<int, std::string> Values(TfrmSetDet& editor, bool flagsOn) {
    // Values builds one distinct, storable value per field, so a mix-up between two controls shows
    // as a mismatch.
    std::map<int, std::string> values;
    for (const TSetDetField& f : SetDetFields) {
        std::string v;
        switch (f.Kind) {
        case fkText:
            // The field number makes each text unique, and the ä checks that non-ASCII text
            // survives the trip through the control.
            v = "text " + std::to_string(f.Field) + " ä";
            break;
        case fkFlag:
            // Even fields take flagsOn and odd fields the opposite. With flagsOn, field 6 gives
            // "1" and field 7 gives "0". The second run flips both, so every flag is tried on and
            // off.
            v = ((f.Field % 2 == 0) == flagsOn) ? "1" : "0";
            break;
        case fkIndex:
            // This gives an index from 1 to Count-1, never item 0. For example, with three items,
            // field 17 gives 1 + 17 % 2 = 2. It needs at least two items.
            v = std::to_string(1 + f.Field % (editor.Control<TRadioGroup>(f.Control)->Count() - 1));
            break;
        case fkNumber: {
            auto* spin = editor.Control<TKxSpinEdit>(f.Control);
            const int min = static_cast<int>(spin->MinValue()), max = static_cast<int>(spin->MaxValue());
            // The value falls between min+1 and max. For example, with bounds 0 and 100, field 44
            // gives 45. Equal bounds take Field*7 instead, which avoids a division by zero.
            v = std::to_string(min == max ? f.Field * 7 : min + 1 + f.Field % (max - min));
            break;
        }
        case fkPrinter:
            // Printers cycle by field % 3. For example, field 14 gives 2, so "printer-14", a name
            // that is not installed, which the box must still keep.
            v = f.Field % 3 == 0   ? "kx-pdf"
                : f.Field % 3 == 1 ? "NONE"
                                   : "printer-" + std::to_string(f.Field);
            break;
        case fkSkipPages:
            // These are stored keys for the skip-pages choice, not the visible texts.
            v = flagsOn ? "odd" : "short";
            break;
        case fkFont:
            // It takes font item 1 or 2, so the round-trip test first asserts the list has more
            // than two items.
            v = editor.TxtFontName->itemText(flagsOn ? 1 : 2).toStdString();
            break;
        case fkMailFolder:
            v = flagsOn ? "1" : "0";
            break;
        }
        values[f.Field] = v;
    }
    // The job-file and e-mail switches exclude each other; both on is its own test.
    values[sfJobFileMode] = flagsOn ? "0" : "1";
    // With job files on and e-mail off, or the reverse, the editor raises no explanation while
    // filling.
    values[sfMailEnabled] = flagsOn ? "1" : "0";
    return values;
}

// The test runs twice with the flag pattern inverted, so each flag and each two-way choice is seen
// in both states.
TEST_F(SetDetCups, EveryFieldRoundTripsThroughItsOwnControl) {
    for (bool flagsOn : {true, false}) {
        auto editor = NewEditor();
        ASSERT_GT(editor->TxtFontName->count(), 2);
        const auto values = Values(*editor, flagsOn);
        auto stored = Entry(values);
        // Fields 1 and 33 are not the editor's. Because the written entry must equal values
        // exactly, neither may appear in out.
        stored->SetField(1, "one");
        stored->SetField(33, "thirty-three");
        editor->FillFromEntry(*stored);
        SettingsLLEntry out;
        editor->WriteToEntry(out);
        // WriteToEntry into a fresh entry must give exactly the filled values, field for field.
        EXPECT_EQ(FieldsOf(out), values) << "flags " << flagsOn;
    }
}

TEST_F(SetDetCups, WritingGivesExactlyTheEditorsFieldsInItsOrder) {
    auto editor = NewEditor();
    // A profile whose fields were stored in another order is rewritten in the editor's order.
    std::map<int, std::string> none;
    auto entry = Entry(none);
    // Each editor field is stored empty in reverse order, so keeping the stored order would fail
    // the check below.
    for (auto it = SetDetFields.rbegin(); it != SetDetFields.rend(); ++it)
        entry->SetField(it->Field, "");
    editor->FillFromEntry(*entry);
    // Writing back into the same entry must rearrange its fields into the editor's order, not just
    // update them where they sit.
    editor->WriteToEntry(*entry);
    // The order of the stored profile format, as other programs that read the file expect it.
    const std::vector<int> order = {
        2,   13,  138, 14,  16,  15,  115, 35,  36,  37,  17,  18,  19,  20,  11,  12,  114, 125, 3,
        4,   5,   7,   38,  6,   34,  139, 8,   10,  9,   21,  22,  23,  24,  25,  26,  27,  28,  29,
        30,  31,  32,  39,  40,  41,  42,  43,  44,  45,  46,  104, 105, 106, 47,  48,  49,  50,  51,
        52,  53,  84,  83,  82,  107, 54,  55,  56,  57,  58,  59,  60,  90,  89,  88,  108, 61,  62,
        63,  64,  65,  66,  67,  93,  92,  91,  109, 68,  69,  70,  71,  72,  73,  74,  87,  86,  85,
        110, 94,  95,  96,  97,  98,  99,  100, 103, 102, 101, 111, 75,  76,  77,  140, 78,  79,  80,
        81,  112, 113, 116, 117, 119, 120, 121, 122, 118, 123, 124, 141, 142, 143, 144, 145, 146, 126,
        127, 128, 129, 131, 130, 132, 133, 134, 135, 136, 137, 147, 148, 149, 150};
    // The count is 148 fields, the numbers 2 to 150 without 33.
    ASSERT_EQ(order.size(), 148u);
    EXPECT_EQ(FieldOrder(*entry), order);
}

TEST_F(SetDetCups, AProfileWithoutFieldsOpensEmptyAndClampedToMinimums) {
    auto editor = NewEditor();
    // The own-folder button is checked first, so the missing field has to switch it back to the
    // collection folder.
    editor->Control<QRadioButton>("EmlUseSpecificDir")->setChecked(true);
    SettingsLLEntry empty;
    editor->FillFromEntry(empty);
    SettingsLLEntry out;
    editor->WriteToEntry(out);
    auto fields = FieldsOf(out);
    // Texts come back empty and numbers come back at their control's minimum, for example paper
    // width 10, text font size 8 and page limit 1.
    const std::map<int, std::string> expected = {{sfName, ""},
                                                 {sfFolder, ""},
                                                 {sfTifColor, "0"},
                                                 {sfTifPaperWidth, "10"},
                                                 {sfTxtFontSize, "8"},
                                                 {sfTxtResize, "1"},
                                                 {sfRtfMarginTop, "0"},
                                                 {sfHtmlMinLength, "0"},
                                                 {sfTifPageLimit, "1"},
                                                 {sfFaxWidth, "10"},
                                                 {sfTifOrientation, "0"},
                                                 {sfTifPrinter, ""},
                                                 {sfTifSkipPages, ""},
                                                 {sfMailUseOwnFolder, "0"},
                                                 {sfTxtFontName, ""},
                                                 {sfBmpImageWidth, "1"}};
    for (const auto& [field, value] : expected)
        EXPECT_EQ(fields[field], value) << field;
    // The e-mail folder choice: 0 and missing choose the collection folder, 1 the own folder, any
    // other value leaves the choice as it was.
    for (const auto& [stored, specific] : std::vector<std::pair<std::string, bool>>{
             {"1", true}, {"7", true}, {"0", false}, {"7", false}, {"1", true}}) {
        auto entry = Entry({{sfMailUseOwnFolder, stored}});
        editor->FillFromEntry(*entry);
        EXPECT_EQ(editor->EmlUseSpecificDir->isChecked(), specific) << stored;
        // isEnabledTo asks about the folder box relative to pgEml, which is disabled while e-mail
        // is off, so only the box's own state is compared.
        EXPECT_EQ(editor->EmlSpecificDir->isEnabledTo(editor->pgEml), specific);
    }
}

TEST_F(SetDetCups, DependentControlsFollowTheirSwitches) {
    auto editor = NewEditor();
    editor->show();
    struct Rule {
        const char* Switch;
        std::vector<const char*> Dependents;
        // DesignedOn is the switch's state as the form is designed, before any click.
        bool DesignedOn;
    };
    const Rule rules[] = {
        {"chkLimitPages", {"TifLimitPages"}, false},
        {"ScaleToFax", {"TifScaleAbsWidth", "TifScaleXdpi", "TifScaleYdpi"}, false},
        {"chkEMail", {"pgEml"}, false},
        {"TifPaperSize", {"TifWidth", "TifHeight"}, true},
        {"RtfPaperSize", {"RtfWidth", "RtfHeight"}, true},
        {"TxtPaperSize", {"TxtWidth", "TxtHeight"}, true},
        {"BmpPaperSize", {"BmpWidth", "BmpHeight"}, true},
        {"JpgPaperSize", {"JpgWidth", "JpgHeight"}, true},
        {"GifPaperSize", {"GifWidth", "GifHeight"}, true},
        {"PngPaperSize", {"PngWidth", "PngHeight"}, true},
        {"WmfPaperSize", {"WmfWidth", "WmfHeight"}, true},
        {"HTMLPaperSize", {"HTMLWidth", "HTMLHeight"}, true},
    };
    for (const Rule& rule : rules) {
        auto* box = editor->Control<QCheckBox>(rule.Switch);
        ASSERT_NE(box, nullptr) << rule.Switch;
        EXPECT_EQ(box->isChecked(), rule.DesignedOn) << rule.Switch;
        // The first click sets the opposite of the design and the second restores it. The
        // dependents must follow after each click.
        for (bool on : {!rule.DesignedOn, rule.DesignedOn}) {
            box->click();
            for (const char* name : rule.Dependents) {
                auto* dependent = editor->Control<QWidget>(name);
                EXPECT_EQ(dependent->isEnabled(), on) << rule.Switch << " " << name;
            }
        }
    }
    // Greyed-out values stay as they were.
    auto* width = editor->Control<TKxSpinEdit>("GifWidth");
    // With the GIF paper switch on by design, the click turns it off and disables the width, which
    // must still hold 150.
    width->SetValue(150);
    editor->Control<QCheckBox>("GifPaperSize")->click();
    EXPECT_FALSE(width->isEnabled());
    EXPECT_EQ(width->GetValue(), 150);

    // Both e-mail folder buttons run the rule.
    editor->SettingPages->setCurrentIndex(0);
    // E-mail is turned on first, because pgEml is disabled while it is off and the folder box
    // would read as disabled either way.
    editor->chkEMail->setChecked(true);
    test::FormsCups::Click(editor->EmlUseSpecificDir);
    EXPECT_TRUE(editor->EmlSpecificDir->isEnabled());
    test::FormsCups::Click(editor->EmlUseCollectionDir);
    EXPECT_FALSE(editor->EmlSpecificDir->isEnabled());
    // Neither folder button raises a message.
    EXPECT_TRUE(Messages.empty());
}

TEST_F(SetDetCups, JobFilesAndEMailExcludeEachOther) {
    auto editor = NewEditor();
    editor->show();
    editor->chkEMail->setChecked(true);
    // Turning job files on while e-mail is on turns e-mail off, disables its page and raises the
    // explanation once.
    test::FormsCups::Click(editor->UseJobs);
    EXPECT_TRUE(editor->UseJobs->isChecked());
    EXPECT_FALSE(editor->chkEMail->isChecked());
    EXPECT_FALSE(editor->pgEml->isEnabled());
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, TfrmSetDet::JobFileExplanation);
    EXPECT_NE(Messages[0].Text.find("\n\nabc.txt\ndef.tif\nghi.jpg\n\n"), std::string::npos);
    // Turning job files off says nothing; turning e-mail on turns job files off silently.
    editor->UseJobs->click();
    // Off raises nothing, and on again raises the explanation again even though e-mail is already
    // off, so the count reaches 2.
    editor->UseJobs->click();
    ASSERT_EQ(Messages.size(), 2u);
    // Turning e-mail on clears job files without a message: the count stays at 2.
    editor->chkEMail->click();
    EXPECT_FALSE(editor->UseJobs->isChecked());
    EXPECT_EQ(Messages.size(), 2u);

    // A profile stored with both on opens with job files off, after the explanation.
    Messages.clear();
    auto fresh = NewEditor();
    // Filling from a profile with both switches on raises one explanation, keeps e-mail and writes
    // job files back as "0".
    auto both = Entry({{sfJobFileMode, "1"}, {sfMailEnabled, "1"}});
    fresh->FillFromEntry(*both);
    EXPECT_EQ(Messages.size(), 1u);
    EXPECT_FALSE(fresh->UseJobs->isChecked());
    EXPECT_TRUE(fresh->chkEMail->isChecked());
    SettingsLLEntry out;
    fresh->WriteToEntry(out);
    EXPECT_EQ(FieldsOf(out)[sfJobFileMode], "0");
}

TEST_F(SetDetCups, OkChecksNameUniquenessAndEMailFolder) {
    SettingsLL profiles;
    for (const char* name : {"Alpha", "Beta"})
        profiles.Append(Entry({{sfName, name}}).release());
    // beta is the second of the two entries. The static_cast narrows NextEntry's result to a
    // profile entry.
    SettingsLLEntry* beta = static_cast<SettingsLLEntry*>(profiles.First()->NextEntry());
    const std::string filled = "Name must be filled in!", unique = "Name must be unique!",
                      folders = "Collection folder and email source must be different!";
    struct Case {
        const char* Name;
        bool EditingBeta;
        bool SpecificDir;
        const char* MailDir;
        const char* Path;
        std::vector<std::string> Expected;
    };
    // The cases show the rules. The name comparison respects letter case, and a profile may keep
    // its own name. Folders are compared ignoring case and a trailing slash, and only when the own
    // folder is chosen. Every failed check is reported, in the order name then folders.
    const Case cases[] = {
        {"", false, false, "", "/in", {filled}},
        {"Alpha", false, false, "", "/in", {unique}},
        {"Beta", true, false, "", "/in", {}},        // its own name
        {"alpha", false, false, "", "/in", {}},      // names differ in letter case
        {"Alpha", true, false, "", "/in", {unique}}, // renaming onto another profile
        {"New", false, true, "/IN/", "/in", {folders}},
        {"New", false, false, "/IN", "/in", {}}, // the collection folder option ignores the other folder
        {"New", false, true, "/mail", "/in", {}},
        {"", false, true, "/in", "/in", {filled, folders}},
    };
    for (const Case& c : cases) {
        Messages.clear();
        auto editor = NewEditor();
        editor->Profiles = &profiles;
        editor->Editing = c.EditingBeta ? beta : nullptr;
        editor->edtName->setText(c.Name);
        editor->Path->setText(c.Path);
        editor->EmlSpecificDir->setText(c.MailDir);
        (c.SpecificDir ? editor->EmlUseSpecificDir : editor->EmlUseCollectionDir)->setChecked(true);
        editor->btnOk->click();
        std::vector<std::string> texts;
        for (const auto& m : Messages)
            texts.push_back(m.Text);
        EXPECT_EQ(texts, c.Expected) << c.Name << " " << c.MailDir;
        // OK closes with mrOk only when no check raised a message. Otherwise the result stays
        // mrNone and the editor stays open.
        EXPECT_EQ(editor->result(), c.Expected.empty() ? mrOk : mrNone) << c.Name;
    }
    // Cancel closes with Cancel, also by the window's own reject (Escape).
    auto editor = NewEditor();
    editor->btnCan->click();
    EXPECT_EQ(editor->result(), mrCancel);
    auto other = NewEditor();
    // reject, as raised by Escape, also gives mrCancel.
    other->reject();
    EXPECT_EQ(other->result(), mrCancel);
}

TEST_F(SetDetCups, PrinterBoxesListDefaultNoneAndTheInstalledPrinters) {
    auto editor = NewEditor();
    // Every printer box must list "default", then "NONE", then the installed printers in the order
    // Printer reports them.
    std::vector<std::string> expected = {"default", "NONE"};
    TStrings& printers = Printer().Printers();
    for (int i = 0; i < printers.Count(); ++i)
        expected.push_back(printers[i]);
    // The test's print setup must provide both kx-pdf and kx-ps.
    ASSERT_NE(std::find(expected.begin(), expected.end(), "kx-pdf"), expected.end());
    ASSERT_NE(std::find(expected.begin(), expected.end(), "kx-ps"), expected.end());
    int boxes = 0;
    for (const TSetDetField& f : SetDetFields) {
        if (f.Kind != fkPrinter)
            continue;
        ++boxes;
        auto* box = editor->Control<QComboBox>(f.Control);
        std::vector<std::string> items;
        for (int i = 0; i < box->count(); ++i)
            items.push_back(box->itemText(i).toStdString());
        EXPECT_EQ(items, expected) << f.Control;
        EXPECT_EQ(box->currentText().toStdString(), "default");
    }
    // There are 11 boxes: TIFF, RTF and text, the five image pages, HTML, PDF and DOC.
    EXPECT_EQ(boxes, 11);
    // Choosing the text printer makes it the current printer; filling from a profile does not.
    const std::string before = Printer().PrinterName();
    auto entry = Entry({{sfTxtPrinter, "kx-ps"}});
    editor->FillFromEntry(*entry);
    // Filling the text printer box from a stored profile leaves the current printer alone.
    EXPECT_EQ(Printer().PrinterName(), before);
    const int ps = editor->TxtPrinter->findText("kx-ps");
    // The box is first put on another entry (3 when kx-ps sits at 2, else 2) and activated, then
    // put on kx-ps and activated again. After that the current printer must be kx-ps.
    editor->TxtPrinter->setCurrentIndex(ps == 2 ? 3 : 2);
    emit editor->TxtPrinter->activated(ps);
    editor->TxtPrinter->setCurrentIndex(ps);
    emit editor->TxtPrinter->activated(ps);
    EXPECT_EQ(Printer().PrinterName(), "kx-ps");
    // The default printer is restored so later tests start from it.
    SelectPrinterByName("default");
}

TEST_F(SetDetCups, TranslatedCaptionsAndItemsKeepStoredValuesLanguageFree) {
    // A caption is keyed by control name in the form's section. An item is keyed as control name,
    // a dot, and the item's designed word. Messages come from the frmMain section.
    test::WriteFileBytes(World->Home() + "/kestrelixpro_Test.ini", "[frmSetDet]\n"
                                                                   "lblName=Profilname\n"
                                                                   "tsTifCropping=Beschnitt\n"
                                                                   "grpTifOrientation=Ausrichtung\n"
                                                                   "grpTifOrientation.Landscape=Quer\n"
                                                                   "TifSkipPages.odd=ungerade\n"
                                                                   "BmpPrintMode.Stretche=Strecken\n"
                                                                   "lblCropText=Pixel\n"
                                                                   "[frmMain]\n"
                                                                   "txtNameMustBeFilledIn=Name fehlt!\n");
    // The translation file is found from the language name and the base path, as the file written
    // above shows.
    LocaleInfo german("Test", World->Home() + "/kestrelixpro");
    ASSERT_TRUE(german.Loaded());
    auto editor = NewEditor(&german);
    EXPECT_EQ(editor->Control<QLabel>("lblName")->text().toStdString(), "Profilname");
    EXPECT_EQ(editor->Control<QLabel>("lblCropText")->text().toStdString(), "Pixel");
    auto* tifTabs = editor->Control<QTabWidget>("pgTif");
    EXPECT_EQ(tifTabs->tabText(1).toStdString(), "Beschnitt");
    auto* orientation = editor->Control<TRadioGroup>("grpTifOrientation");
    EXPECT_EQ(orientation->title().toStdString(), "Ausrichtung");
    // Only the translated item changes. Portrait has no key and keeps its designed text.
    EXPECT_EQ(orientation->Items(), (std::vector<std::string>{"Portrait", "Quer"}));
    EXPECT_EQ(editor->Control<TRadioGroup>("BmpPrintMode")->Items()[5], "Strecken");
    // Item 6 has no key and stays as designed.
    EXPECT_EQ(editor->Control<TRadioGroup>("BmpPrintMode")->Items()[6], "Scale using width & height as %");
    // Texts that are not translated stay as designed.
    EXPECT_EQ(editor->SettingPages->tabText(1).toStdString(), "Tiff/Fax/SFF");
    EXPECT_EQ(editor->windowTitle().toStdString(), "Setting Details");
    // An empty name fails the check on OK, and the message comes out in the translated text.
    editor->btnOk->click();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, "Name fehlt!");

    // Stored values do not depend on the language: an English profile reopens as it was.
    auto english = NewEditor();
    // In the English editor, orientation 1 and skip-pages item 1 are stored as "1" and "odd".
    english->Control<TRadioGroup>("grpTifOrientation")->SetItemIndex(1);
    english->TifSkipPages->setCurrentIndex(1);
    SettingsLLEntry stored;
    english->WriteToEntry(stored);
    EXPECT_EQ(FieldsOf(stored)[sfTifSkipPages], "odd");
    // The translated editor shows the stored key "odd" as "ungerade" but writes "odd" back.
    editor->FillFromEntry(stored);
    EXPECT_EQ(orientation->ItemIndex(), 1);
    EXPECT_EQ(editor->TifSkipPages->currentText().toStdString(), "ungerade");
    SettingsLLEntry again;
    editor->WriteToEntry(again);
    EXPECT_EQ(FieldsOf(again)[sfTifSkipPages], "odd");
    EXPECT_EQ(FieldsOf(again)[sfTifOrientation], "1");

    // A word that is no key (an older profile saved in another language) is shown and kept as stored.
    auto old = Entry({{sfTifSkipPages, "impair"}});
    // A stored word that is no key is added to the list as it stands and written back unchanged.
    editor->FillFromEntry(*old);
    EXPECT_EQ(editor->TifSkipPages->currentText().toStdString(), "impair");
    editor->WriteToEntry(again);
    EXPECT_EQ(FieldsOf(again)[sfTifSkipPages], "impair");
    // Filling again with a key leaves no trace of it in the list.
    auto even = Entry({{sfTifSkipPages, "even"}});
    editor->FillFromEntry(*even);
    // Filling with a known key drops the added word again, leaving the four designed entries.
    EXPECT_EQ(editor->TifSkipPages->count(), 4);
    EXPECT_EQ(editor->TifSkipPages->currentText().toStdString(), "even");
}

// What a new profile starts with, field by field (the numbers profiles keep), as the editor's
// design gives it; the collection folder lies in the user's home folder.
TEST_F(SetDetCups, NewProfileDefaults) {
    auto editor = NewEditor();
    // SetNewProfileDefaults must succeed before the written fields are compared with the defaults
    // below.
    ASSERT_TRUE(editor->SetNewProfileDefaults());
    SettingsLLEntry out;
    editor->WriteToEntry(out);
    // The keys are the stored field numbers and the values are what a new profile must write for
    // each.
    std::map<int, std::string> expected = {
        // name, folder, job files, print log
        {2, ""},
        {13, QDir::homePath().toStdString() + "/kestrelix"},
        {138, "0"},
        {149, "0"},
        // e-mail: switch, pattern, own folder and it, move folders, title, text around plain text
        {113, "0"},
        {115, "*.eml"},
        {116, "0"},
        {117, ""},
        {114, ""},
        {125, ""},
        {148, "0"},
        {123, "<FONT face=Arial><FONT size=2>"},
        {124, "</FONT></FONT>"},
        // TIFF: printer, pattern, orientation, move folder, reverse, skip pages, colour, page limit
        // and its switch, deskew, paper switch and size, footer, SFF, crop mode and margins,
        // original size, scale to fax, fax width and resolution, fix resolution, no upscaling
        {14, "default"},
        {35, "*.tif"},
        {17, "0"},
        {3, ""},
        {6, "0"},
        {8, "none"},
        {27, "1"},
        {10, "0"},
        {9, "5"},
        {20, "0"},
        {104, "1"},
        {21, "210"},
        {22, "297"},
        {126, "0"},
        {150, "0"},
        {39, "0"},
        {40, "0"},
        {41, "0"},
        {42, "0"},
        {43, "0"},
        {34, "0"},
        {38, "0"},
        {44, "1728"},
        {45, "204"},
        {46, "196"},
        {7, "0"},
        {139, "0"},
        // RTF: printer, pattern, orientation, move folder, resizing, colour, paper, footer, margins
        {16, "default"},
        {36, "*.rtf"},
        {18, "0"},
        {4, ""},
        {12, "100"},
        {28, "1"},
        {105, "1"},
        {23, "210"},
        {24, "297"},
        {127, "0"},
        {143, "50"},
        {144, "45"},
        {145, "45"},
        {146, "50"},
        // text: printer, pattern, orientation, move folder, resizing, paper, footer, font
        {15, "default"},
        {37, "*.txt"},
        {19, "0"},
        {5, ""},
        {11, "100"},
        {106, "1"},
        {25, "210"},
        {26, "297"},
        {128, "0"},
        {29, editor->TxtFontName->itemText(0).toStdString()},
        {30, "10"},
        {31, "0"},
        {32, "0"},
        // HTML: printer, pattern, orientation, move folder, colour, paper, margins, page-number and
        // file-name texts, clean file name, leave images, minimum length
        {80, "default"},
        {81, "*.htm?"},
        {79, "0"},
        {78, ""},
        {77, "1"},
        {112, "1"},
        {75, "210"},
        {76, "297"},
        {119, "10"},
        {120, "10"},
        {121, "10"},
        {122, "10"},
        {118, "HPage:"},
        {141, "HFile:"},
        {142, "0"},
        {140, "0"},
        {147, "-1"},
        // PDF and DOC: printers and move folders
        {134, "default"},
        {136, ""},
        {135, "default"},
        {137, ""},
    };
    // The five image pages (BMP, JPEG, GIF, PNG, WMF): printer, pattern, orientation, move folder,
    // colour, paper switch and size, print mode, image width and height, footer.
    const struct {
        // Each member holds the field number of that setting on one image page.
        const char* Pattern;
        int Printer, Extn, Orientation, MoveDir, Color, PaperSize, Width, Height, PrintMode, ImgWidth,
            ImgHeight, Footer;
    } images[] = {
        {"*.bmp", 52, 53, 51, 50, 49, 107, 47, 48, 84, 82, 83, 129},
        {"*.jpg", 59, 60, 58, 57, 56, 108, 54, 55, 90, 88, 89, 131},
        {"*.gif", 66, 67, 65, 64, 63, 109, 61, 62, 93, 91, 92, 130},
        {"*.png", 73, 74, 72, 71, 70, 110, 68, 69, 87, 85, 86, 132},
        {"*.wmf", 99, 100, 98, 97, 96, 111, 94, 95, 103, 101, 102, 133},
    };
    // The loop adds twelve fields for each of the five image pages, 60 entries in all, to the
    // expected map.
    for (const auto& i : images) {
        for (const auto& [field, value] :
             std::initializer_list<std::pair<int, std::string>>{{i.Printer, "default"},
                                                                {i.Extn, i.Pattern},
                                                                {i.Orientation, "0"},
                                                                {i.MoveDir, ""},
                                                                {i.Color, "1"},
                                                                {i.PaperSize, "1"},
                                                                {i.Width, "210"},
                                                                {i.Height, "297"},
                                                                {i.PrintMode, "0"},
                                                                {i.ImgWidth, "100"},
                                                                {i.ImgHeight, "100"},
                                                                {i.Footer, "0"}})
            expected[field] = value;
    }
    // The written entry must match the expected map exactly, with no extra or missing fields.
    EXPECT_EQ(FieldsOf(out), expected);
    // The designed form differs where a new profile does not take the design.
    auto designed = NewEditor();
    // The designed folder, WMF pattern and text font size differ from what SetNewProfileDefaults
    // writes (home/kestrelix, "*.wmf", 10), so a new profile does not simply take the design.
    EXPECT_EQ(designed->Path->text(), QDir::homePath() + "/testprint");
    EXPECT_EQ(designed->Control<QLineEdit>("WmfExtn")->text(), "*.png");
    EXPECT_EQ(designed->Control<TKxSpinEdit>("TxtFontSize")->GetValue(), 8);
}

} // namespace
} // namespace kx
