/*
 * Builds the profile editor in code: a name and folder row, a tab widget with a page for each file
 * type, and a row of switches and buttons. Every control that matters gets an object name, and
 * code looks controls up by that name. Values move between the controls and a profile through the
 * SetDetFields table: FieldValue and SetFieldValue convert by kind. FillFromEntry follows
 * SetDetFillOrder, while WriteToEntry and SetNewProfileDefaults follow the table order. Toggle
 * signals connected while building keep dependent controls enabled or switched off, whether a
 * change comes from the user or from filling. btnOkClick checks the name, its uniqueness and the
 * e-mail folder before closing with mrOk.
 */
#include "forms/frmSetDet.h"

#include "components/controls/ComboEdit.h"
#include "components/controls/FontColorCombo.h"
#include "components/controls/KxSpinEdit.h"
#include "components/services/FormPlacement.h"
#include "forms/RadioGroup.h"
#include "forms/SetDetFields.h"
#include "platform/core/Application.h"
#include "platform/core/Arith.h"
#include "platform/core/Component.h"
#include "platform/printing/Printer.h"
#include "server/DynString.h"
#include "server/LocaleInfo.h"
#include "server/PrinterSelect.h"
#include "server/SettingsLL.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cctype>
#include <utility>
#include <vector>

namespace kx {

namespace {

// The translator section for this dialog's captions and item texts.
constexpr const char* Section = "frmSetDet";

// The controls whose captions are translated, in this order.
const char* const TranslatedCaptions[] = {
    "lblName",
    "UseJobs",
    "lblPath",
    "chkEMail",
    "lblEmailsConv",
    "tsEmlBasic",
    "tsEmlAdvanced",
    "lblEmlExtn",
    "EmlUseCollectionDir",
    "EmlUseSpecificDir",
    "lblEmlSourceDir",
    "lblEmlDestDir",
    "lblAtDestDir",
    "btnHelp",
    "btnOk",
    "btnCan",
    "lblPlainToHTML",
    "lblInsPlainTextBefore",
    "lblInsPlainTextAfter",
    "tsTifBasic",
    "tsTifCropping",
    "tsTifScale",
    "lblTifPrinter",
    "lblTifExtn",
    "grpTifOrientation",
    "lblTifDestDir",
    "TifInReverse",
    "TifColor",
    "lblTifSkipPages",
    "chkLimitPages",
    "lblTifMaxDeskew",
    "TifPaperSize",
    "lblTifWidth",
    "lblTifHeight",
    "TifFilenameFooter",
    "grpTifCropMode",
    "lblCropText",
    "TifPrintOriginalSize",
    "FixFaxRes",
    "ScaleToFax",
    "lblWhenAbsTifWidth",
    "lblTifMake",
    "lblTifScaleX",
    "lblTifScaleY",
    "lblRtfPrinter",
    "lblRtfExtn",
    "grpRtfOrientation",
    "lblRtfDestDir",
    "lblRtfResizing",
    "RtfColor",
    "RtfPaperSize",
    "lblRtfWidth",
    "lblRtfHeight",
    "RtfFilenameFooter",
    "lblTxtPrinter",
    "lblTxtExtn",
    "grpTxtOrientation",
    "lblTxtDestDir",
    "lblTxtResizing",
    "TxtPaperSize",
    "lblTxtWidth",
    "lblTxtHeight",
    "TxtFilenameFooter",
    "lblTxtFont",
    "lblTxtSize",
    "TxtFontBold",
    "TxtFontItalic",
    "lblBmpPrinter",
    "lblBmpExtn",
    "grpBmpOrientation",
    "lblBmpDestDir",
    "BmpPaperSize",
    "lblBmpWidth",
    "lblBmpHeight",
    "BmpFilenameFooter",
    "BmpPrintMode",
    "lblJpgPrinter",
    "lblJpgExtn",
    "grpJpgOrientation",
    "lblJpgDestDir",
    "JpgPaperSize",
    "lblJpgWidth",
    "lblJpgHeight",
    "JpgFilenameFooter",
    "JpgPrintMode",
    "lblPngPrinter",
    "lblPngExtn",
    "grpPngOrientation",
    "lblPngDestDir",
    "PngPaperSize",
    "lblPngWidth",
    "lblPngHeight",
    "PngFilenameFooter",
    "PngPrintMode",
    "lblGifPrinter",
    "lblGifExtn",
    "grpGifOrientation",
    "lblGifDestDir",
    "GifPaperSize",
    "lblGifWidth",
    "lblGifHeight",
    "GifFilenameFooter",
    "GifPrintMode",
    "lblWmfPrinter",
    "lblWmfExtn",
    "grpWmfOrientation",
    "lblWmfDestDir",
    "WmfPaperSize",
    "lblWmfWidth",
    "lblWmfHeight",
    "WmfFilenameFooter",
    "WmfPrintMode",
    "lblHTMLPrinter",
    "lblHTMLExtn",
    "grpHTMLOrientation",
    "lblHTMLDestDir",
    "HTMLColor",
    "HTMLPaperSize",
    "lblHTMLPageNumTxt",
    "lblHTMLMarginsTop",
    "lblHTMLMarginsBottom",
    "lblHTMLWidth",
    "lblHTMLHeight",
};

// Key is untranslated: it is the suffix of the translation key and, for the skip-pages box, the
// value a profile stores. Text is the default caption.
struct TItem {
    const char* Key;
    const char* Text;
};
// The item order is the value of the radio group: a profile stores the chosen position, so
// Landscape is stored as "1".
const TItem OrientationItems[] = {{"Portrait", "Portrait"}, {"Landscape", "Landscape"}};
// The skip-pages keys are what a profile stores, whatever the translated text shown.
const TItem SkipPagesItems[] = {{"none", "none"}, {"odd", "odd"}, {"even", "even"}, {"short", "short"}};
const TItem CropModeItems[] = {{"Remove", "Remove borders"}, {"Exact", "Exact rectangle"}};
// Seven items, matching the seven buttons each image page's print-mode group is built with.
const TItem PrintModeItems[] = {{"Orig", "Original Size"},
                                {"Full", "Full Page (keep aspect ratio)"},
                                {"SpecificWidth", "Specific width in mm, (keep A.R.)"},
                                {"SpecificHeight", "Specific height in mm, (keep A.R.)"},
                                {"SpecificWidthHeight", "Specific Width and Height (mm)"},
                                {"Stretche", "Stretch to Page"},
                                {"Scale", "Scale using width & height as %"}};

// Each prefix names a "grp<prefix>Orientation" group built by TypeHeader, whose items
// TranslateCaptions fills.
const char* const PaperPrefixes[] = {"Tif", "Rtf", "Txt", "Bmp", "Jpg", "Gif", "Png", "Wmf", "HTML"};
const char* const ImagePrefixes[] = {"Bmp", "Jpg", "Gif", "Png", "Wmf"};
// Every box listed here was built with the same name, either by TypeHeader or on the Other page,
// and FillPrinterBoxes fills each one.
const char* const PrinterBoxes[] = {"TifPrinter",  "TxtPrinter", "RtfPrinter", "BmpPrinter",
                                    "GifPrinter",  "JpgPrinter", "PngPrinter", "WmfPrinter",
                                    "HTMLPrinter", "PDFPrinter", "DOCPrinter"};

// Plain messages carry the program's title.
std::string MessageTitle() {
    return Application()->GetTitle();
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The tab widget that shows the page, or null.
QTabWidget* TabsOf(QWidget* page) {
    // A tab widget keeps its pages in an inner stack widget, so the tab widget is the page's
    // grandparent.
    QWidget* stack = page->parentWidget();
    return stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

// The order of checks matters. Check boxes, radio buttons and push buttons are all
// QAbstractButton, and TRadioGroup is a QGroupBox. A plain widget has a caption only as a tab
// page; any other control gives an empty string.
std::string CaptionOf(QObject* control) {
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text().toStdString();
    if (auto* group = qobject_cast<QGroupBox*>(control))
        return group->title().toStdString();
    if (auto* page = qobject_cast<QWidget*>(control))
        if (QTabWidget* tabs = TabsOf(page))
            return tabs->tabText(tabs->indexOf(page)).toStdString();
    return {};
}

// Mirrors CaptionOf case by case, so a caption read there is written back to the same place.
void SetCaptionOf(QObject* control, const std::string& text) {
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(Q(text));
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(Q(text));
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        group->setTitle(Q(text));
    else if (auto* page = qobject_cast<QWidget*>(control))
        if (QTabWidget* tabs = TabsOf(page))
            tabs->setTabText(tabs->indexOf(page), Q(text));
}

// Lays out one page in rows of a grid; every control gets its object name.
class PageBuilder {
public:
    // Builds one page's grid. FRow is the next free row, and every method that adds a row moves it
    // on.
    explicit PageBuilder(QWidget* page) : FPage(page), FGrid(new QGridLayout(page)) {
        FGrid->setVerticalSpacing(3);
    }
    QWidget* Page() const { return FPage; }
    QGridLayout* Grid() const { return FGrid; }

    template <class T> T* Make(const char* name) {
        auto* w = new T(FPage);
        // A null name leaves the widget without an object name, so lookups by name cannot find it.
        if (name)
            w->setObjectName(QString::fromLatin1(name));
        return w;
    }
    QLabel* Label(const char* name, const char* caption) {
        auto* l = Make<QLabel>(name);
        l->setText(QString::fromUtf8(caption));
        return l;
    }
    // A label in the first column and the control beside it, spanning the rest of the row.
    template <class T> T* Row(const char* labelName, const char* caption, const char* name, int span = 3) {
        FGrid->addWidget(Label(labelName, caption), FRow, 0);
        auto* w = Make<T>(name);
        FGrid->addWidget(w, FRow++, 1, 1, span);
        return w;
    }
    TKxSpinEdit* Spin(const char* labelName, const char* caption, const char* name, double min, double max,
                      double value) {
        // A span of 1 leaves columns 2 and 3 free for a note beside the spin edit, such as Paper's
        // A4 hint.
        auto* s = Row<TKxSpinEdit>(labelName, caption, name, 1);
        SetupSpin(s, min, max, value);
        return s;
    }
    static void SetupSpin(TKxSpinEdit* s, double min, double max, double value) {
        s->SetMinValue(min);
        s->SetMaxValue(max);
        s->SetValue(value);
    }
    QCheckBox* Check(const char* name, const char* caption) {
        auto* c = Make<QCheckBox>(name);
        c->setText(QString::fromUtf8(caption));
        FGrid->addWidget(c, FRow++, 0, 1, 4);
        return c;
    }
    QComboBox* Printer(const char* labelName, const char* name) {
        auto* c = Row<QComboBox>(labelName, "Printer", name);
        // Editable, so a printer name that is not in the list can be shown and kept. "default" is
        // item 0, and FillPrinterBoxes adds "NONE" and the installed printers after it.
        c->setEditable(true);
        c->addItem(QStringLiteral("default"));
        return c;
    }
    TDirectoryEdit* MoveDir(const char* labelName, const char* name) {
        auto* d = Row<TDirectoryEdit>(labelName, "Destination dir after printing", name);
        FGrid->addWidget(Label(nullptr, "(leave blank to delete file)"), FRow++, 1, 1, 3);
        return d;
    }
    TRadioGroup* Radio(const char* name, const char* title, int items) {
        auto* g = Make<TRadioGroup>(name);
        g->setTitle(QString::fromUtf8(title));
        // Creates a fixed number of items with empty texts and chooses item 0. TranslateCaptions
        // later sets the texts; since the count does not change, SetItems keeps index 0.
        g->SetItems(std::vector<std::string>(static_cast<size_t>(items)));
        g->SetItemIndex(0);
        FGrid->addWidget(g, FRow++, 0, 1, 4);
        return g;
    }
    void Note(const char* name, const char* text) {
        QLabel* l = Label(name, text);
        l->setWordWrap(true);
        FGrid->addWidget(l, FRow++, 0, 1, 4);
    }
    // Paper size box, then width and height (mm) with the A4 note.
    void Paper(const std::string& prefix, bool namedLabels) {
        // Paper size starts on, and its spin edits start enabled to match. The toggle handlers are
        // connected only after building.
        Check((prefix + "PaperSize").c_str(), "Paper Size")->setChecked(true);
        const std::string w = "lbl" + prefix + "Width", h = "lbl" + prefix + "Height";
        // Image pages pass false: their "lbl<p>Width" and "lbl<p>Height" names go to the labels of
        // the image width and height spin edits, and two controls with one name would make a
        // lookup ambiguous.
        Spin(namedLabels ? w.c_str() : nullptr, "Width (mm)", (prefix + "Width").c_str(), 10, 2100, 210);
        // FRow - 1 is the width row just added, so the A4 hint sits in its free columns 2 and 3.
        FGrid->addWidget(Label(nullptr, "(A4 = 210 x 297)"), FRow - 1, 2, 1, 2);
        Spin(namedLabels ? h.c_str() : nullptr, "Height (mm)", (prefix + "Height").c_str(), 10, 2970, 297);
    }
    // Four spin edits around a middle widget: top above, left and right beside, bottom below.
    void Around(const char* top, const char* left, const char* right, const char* bottom, QWidget* middle,
                double min, double max, double value) {
        auto* box = new QWidget(FPage);
        auto* g = new QGridLayout(box);
        g->setContentsMargins(0, 0, 0, 0);
        const char* names[] = {top, left, right, bottom};
        // Grid cells for top, left, right and bottom, in the order of names; the middle widget
        // takes the centre cell (1, 1).
        const int pos[][2] = {{0, 1}, {1, 0}, {1, 2}, {2, 1}};
        for (int i = 0; i < 4; ++i) {
            auto* s = new TKxSpinEdit(box);
            s->setObjectName(QString::fromLatin1(names[i]));
            SetupSpin(s, min, max, value);
            g->addWidget(s, pos[i][0], pos[i][1]);
        }
        // The middle widget may have no parent or a different one, so it is moved into the box
        // first.
        middle->setParent(box);
        g->addWidget(middle, 1, 1);
        FGrid->addWidget(box, FRow++, 0, 1, 4);
    }
    // The stretch row takes the spare height, which keeps the rows above it packed at the top.
    void Stretch() { FGrid->setRowStretch(FRow++, 1); }
    // A reference, so callers that place their own widgets can claim a row with RowIndex()++.
    int& RowIndex() { return FRow; }

private:
    QWidget* FPage;
    QGridLayout* FGrid;
    int FRow = 0;
};

QWidget* NewPage(QTabWidget* tabs, const char* name, const char* caption) {
    auto* page = new QWidget(tabs);
    page->setObjectName(QString::fromLatin1(name));
    tabs->addTab(page, QString::fromUtf8(caption));
    return page;
}

// The block of controls every type page starts with.
void TypeHeader(PageBuilder& b, const std::string& p, const char* pattern, bool color) {
    b.Printer(("lbl" + p + "Printer").c_str(), (p + "Printer").c_str());
    b.Row<QLineEdit>(("lbl" + p + "Extn").c_str(), "File Extension", (p + "Extn").c_str())->setText(pattern);
    b.Radio(("grp" + p + "Orientation").c_str(), "Orientation", 2);
    b.MoveDir(("lbl" + p + "DestDir").c_str(), (p + "MoveDir").c_str());
    if (color)
        b.Check((p + "Color").c_str(), "Color")->setChecked(true);
}

} // namespace

std::string ExpandHome(const std::string& path) {
    // Only a leading "~/" is expanded. substr(1) keeps the slash, so "~/testprint" becomes the
    // home folder followed by "/testprint". "~" on its own and "~name" stay unchanged.
    if (path.rfind("~/", 0) == 0)
        return QDir::homePath().toStdString() + path.substr(1);
    return path;
}

TfrmSetDet::TfrmSetDet(const LocaleInfo* translator, QWidget* parent)
    : QDialog(parent), FTranslator(translator), FComponents(std::make_unique<TComponent>(nullptr)) {
    // Building must come first: translating and filling printers find their controls by object
    // name.
    BuildControls();
    TranslateCaptions();
    SettingPages->setCurrentIndex(0);
    FillPrinterBoxes();
    // The storage belongs to FComponents, which the destructor frees before the window's controls.
    FFormStorage = new TFormStorage(FComponents.get());
    FFormStorage->SetUseRegistry(true);
    FFormStorage->SetIniFileName("kestrelix");
    FFormStorage->SetForm(this);
}

TfrmSetDet::~TfrmSetDet() {
    // The storage lets go of the window before the window's controls go.
    FComponents.reset();
}

void TfrmSetDet::BuildControls() {
    setObjectName(QStringLiteral("frmSetDet"));
    // The server runs on with its main window hidden: closing this dialog must not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Setting Details"));
    auto* outer = new QVBoxLayout(this);
    // The dialog takes its layout's size hint as a fixed size, so the user cannot resize it.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // Name and collection folder above the pages.
    auto* top = new QWidget(this);
    PageBuilder head(top);
    edtName = head.Row<QLineEdit>("lblName", "Setting Name", "edtName");
    QFont bold = edtName->font();
    bold.setBold(true);
    edtName->setFont(bold);
    QPalette navy = edtName->palette();
    navy.setColor(QPalette::Text, QColor(0, 0, 0x80));
    edtName->setPalette(navy);
    Path = head.Row<TDirectoryEdit>("lblPath", "Collection Folder", "Path");
    // The collection folder a new dialog shows before any profile is filled in.
    Path->setText(Q(ExpandHome("~/testprint")));
    outer->addWidget(top);

    SettingPages = new QTabWidget(this);
    SettingPages->setObjectName(QStringLiteral("SettingPages"));
    outer->addWidget(SettingPages);

    // E-mail.
    {
        PageBuilder b(NewPage(SettingPages, "tsEMail", "EMail"));
        chkEMail = b.Check("chkEMail", "Print incoming emails");
        b.Note("lblEmailsConv",
               "EMails are converted to HTML, then printed complete with attachments if possible.\n"
               "After making the settings below, ensure that your HTML settings are appropriate.");
        pgEml = b.Make<QTabWidget>("pgEml");
        b.Grid()->addWidget(pgEml, b.RowIndex()++, 0, 1, 4);
        PageBuilder basic(NewPage(pgEml, "tsEmlBasic", "Basic"));
        basic.Row<QLineEdit>("lblEmlExtn", "File Extension", "EmlExtn")->setText(QStringLiteral("*.eml"));
        // The two e-mail radio buttons share a parent page, so Qt makes them exclusive without a
        // button group.
        EmlUseCollectionDir = basic.Make<QRadioButton>("EmlUseCollectionDir");
        EmlUseCollectionDir->setText(QStringLiteral("Look for emails in the 'Collection Folder'"));
        EmlUseCollectionDir->setChecked(true);
        basic.Grid()->addWidget(EmlUseCollectionDir, basic.RowIndex()++, 0, 1, 4);
        EmlUseSpecificDir = basic.Make<QRadioButton>("EmlUseSpecificDir");
        EmlUseSpecificDir->setText(
            QStringLiteral("Look for emails in this folder and move them to the 'Collection Folder'"));
        basic.Grid()->addWidget(EmlUseSpecificDir, basic.RowIndex()++, 0, 1, 4);
        EmlSpecificDir = basic.Row<TDirectoryEdit>("lblEmlSourceDir", "Email source dir", "EmlSpecificDir");
        // Disabled to match the collection folder choice; EmlUseSpecificDirClick enables it when
        // the specific folder is chosen.
        EmlSpecificDir->setEnabled(false);
        basic.Row<TDirectoryEdit>("lblEmlDestDir",
                                  "EMail destination dir after printing (leave blank to delete file)",
                                  "EmlMoveDir");
        basic.Row<TDirectoryEdit>("lblAtDestDir",
                                  "Attachment destination dir after printing (leave blank to delete file)",
                                  "AttMoveDir");
        basic.Check("EMailPrintTitle", "Print Title");
        basic.Stretch();
        PageBuilder adv(NewPage(pgEml, "tsEmlAdvanced", "Advanced"));
        adv.Note("lblPlainToHTML", "When converting plain text messages to HTML:");
        adv.Note("lblInsPlainTextBefore", "Insert before plain text part (opening tags)");
        auto* before = adv.Make<QLineEdit>("HTMLBeforePlainText");
        adv.Grid()->addWidget(before, adv.RowIndex()++, 0, 1, 4);
        adv.Note("lblInsPlainTextAfter", "Insert after plain text part (closing tags)");
        auto* after = adv.Make<QLineEdit>("HTMLAfterPlainText");
        adv.Grid()->addWidget(after, adv.RowIndex()++, 0, 1, 4);
        adv.Stretch();
        // The e-mail sub-pages start disabled to match the unchecked chkEMail; chkEMailClick
        // enables them.
        pgEml->setEnabled(false);
        b.Stretch();
    }

    // TIFF, fax and SFF: three pages of their own.
    {
        QWidget* page = NewPage(SettingPages, "tsTif", "Tiff/Fax/SFF");
        auto* lay = new QVBoxLayout(page);
        auto* tabs = new QTabWidget(page);
        tabs->setObjectName(QStringLiteral("pgTif"));
        lay->addWidget(tabs);
        PageBuilder b(NewPage(tabs, "tsTifBasic", "Basic"));
        TypeHeader(b, "Tif", "*.tif", false);
        b.Check("TifInReverse", "Print pages in reverse order");
        b.Check("TifColor", "Color")->setChecked(true);
        TifSkipPages = b.Row<QComboBox>("lblTifSkipPages", "Skip pages", "TifSkipPages", 1);
        for (const TItem& item : SkipPagesItems)
            TifSkipPages->addItem(QString::fromLatin1(item.Text), QString::fromLatin1(item.Key));
        // The item data holds the key and the text is what the user sees; FieldValue stores the
        // data.
        TifSkipPages->setCurrentIndex(0);
        chkLimitPages = b.Check("chkLimitPages", "Limit pages");
        TifLimitPages = b.Spin(nullptr, "", "TifLimitPages", 1, 10000, 5);
        // Disabled to match the unchecked chkLimitPages until chkLimitPagesClick runs.
        TifLimitPages->setEnabled(false);
        b.Spin("lblTifMaxDeskew", "BW max deskew angle", "MaxDeskew", 0, 15, 0);
        b.Paper("Tif", true);
        b.Check("TifFilenameFooter", "Print filename in footer");
        b.Check("IsSFF", "Is Structured Fax File (SFF)");
        b.Stretch();

        PageBuilder crop(NewPage(tabs, "tsTifCropping", "Cropping"));
        crop.Radio("grpTifCropMode", "Cropping mode", 2);
        auto* cropText = new QLabel(QStringLiteral(
            "Cropping values are in pixels.\nA typical fax is 1728 pixels wide.\nYou may need to "
            "crop it if you printer will not print exactly to scale. Use in conjunction with the "
            "'Scale 'X' & 'Y' to high res. fax standard.' option.\nYou will need to experiment."));
        cropText->setObjectName(QStringLiteral("lblCropText"));
        cropText->setWordWrap(true);
        crop.Around("TifCropTop", "TifCropLeft", "TifCropRight", "TifCropBottom", cropText, 0, 10000, 0);
        crop.Stretch();

        PageBuilder scale(NewPage(tabs, "tsTifScale", "Scale"));
        scale.Check("TifPrintOriginalSize", "Print original size");
        // In a button caption "&&" shows one ampersand instead of marking a shortcut key.
        ScaleToFax = scale.Check("ScaleToFax", "Scale 'X' && 'Y' to high res. fax standard");
        TifScaleAbsWidth = scale.Spin(
            "lblWhenAbsTifWidth", "when Absolute width (fax = 1728) =", "TifScaleAbsWidth", 10, 10000, 1728);
        scale.Note("lblTifMake", "..make:");
        TifScaleXdpi = scale.Spin("lblTifScaleX", "X dpi (fax = 204)", "TifScaleXdpi", 1, 1000, 204);
        TifScaleYdpi = scale.Spin("lblTifScaleY", "Y dpi (fax = 196)", "TifScaleYdpi", 1, 1000, 196);
        // These stay disabled until ScaleToFax is checked.
        for (TKxSpinEdit* s : {TifScaleAbsWidth, TifScaleXdpi, TifScaleYdpi})
            s->setEnabled(false);
        scale.Check("FixFaxRes", "Fix fax 'Y' resolution (if Y < 196 dpi)");
        scale.Check("TifNoScaleUp", "Don't scale small images up");
        scale.Stretch();
    }

    // RTF.
    {
        PageBuilder b(NewPage(SettingPages, "tsRtf", "Rtf"));
        TypeHeader(b, "Rtf", "*.rtf", true);
        b.Spin("lblRtfResizing", "Resizing %", "RtfResizing", 1, 500, 100);
        b.Paper("Rtf", true);
        b.Check("RtfFilenameFooter", "Print filename in footer");
        auto* note = new QLabel(QStringLiteral("Margins\nare in mm"));
        note->setAlignment(Qt::AlignCenter);
        b.Around("RTFTopMargin", "RTFLeftMargin", "RTFRightMargin", "RTFBottomMargin", note, -1, 80, 10);
        b.Stretch();
    }

    // Plain text.
    {
        PageBuilder b(NewPage(SettingPages, "tsTxt", "Txt"));
        TypeHeader(b, "Txt", "*.txt", false);
        b.Spin("lblTxtResizing", "Resizing %", "TxtResizing", 1, 500, 100);
        b.Paper("Txt", true);
        b.Check("TxtFilenameFooter", "Print filename in footer");
        // TxtFontName is kept as a member because the fkFont field and SetNewProfileDefaults use
        // it directly.
        TxtFontName = b.Row<TFontComboBox>("lblTxtFont", "Font", "TxtFontName");
        // A stored font that the printer does not list is kept as it is.
        TxtFontName->SetStyle(csDropDown);
        // The box lists the printer's fonts, so it can be empty; SetNewProfileDefaults reports
        // that case.
        TxtFontName->SetDevice(fdPrinter);
        b.Spin("lblTxtSize", "Font Size", "TxtFontSize", 8, 72, 8);
        b.Check("TxtFontBold", "Bold");
        b.Check("TxtFontItalic", "Italic");
        b.Stretch();
    }

    // The image types share one layout.
    const std::pair<const char*, const char*> images[] = {
        {"Bmp", "*.bmp"}, {"Jpg", "*.jpg"}, {"Gif", "*.gif"}, {"Png", "*.png"}, {"Wmf", "*.png"}};
    const char* captions[] = {"Bmp", "Jpeg", "Gif", "Png", "Wmf"};
    for (size_t i = 0; i < std::size(images); ++i) {
        const std::string p = images[i].first;
        PageBuilder b(NewPage(SettingPages, ("ts" + p).c_str(), captions[i]));
        TypeHeader(b, p, images[i].second, true);
        b.Paper(p, false);
        // Seven buttons, one for each entry of PrintModeItems, whose texts TranslateCaptions sets.
        b.Radio((p + "PrintMode").c_str(), "Print Mode", 7);
        // The "lbl<p>Width" and "lbl<p>Height" names are used here, which is why Paper was given
        // false for these pages.
        b.Spin(("lbl" + p + "Width").c_str(), "Width", (p + "ImgWidth").c_str(), 1, 1000, 100);
        b.Spin(("lbl" + p + "Height").c_str(), "Height", (p + "ImgHeight").c_str(), 1, 1000, 100);
        b.Check((p + "FilenameFooter").c_str(), "Print filename in footer");
        b.Stretch();
    }

    // HTML.
    {
        PageBuilder b(NewPage(SettingPages, "tsHTML", "Html"));
        TypeHeader(b, "HTML", "*.htm?", true);
        b.Paper("HTML", true);
        // Created without a parent; Around moves it into the box it builds.
        auto* margins = new QWidget;
        auto* ml = new QVBoxLayout(margins);
        auto* mTop = new QLabel(QStringLiteral("Margins"), margins);
        mTop->setObjectName(QStringLiteral("lblHTMLMarginsTop"));
        auto* mBottom = new QLabel(QStringLiteral("are in mm"), margins);
        mBottom->setObjectName(QStringLiteral("lblHTMLMarginsBottom"));
        ml->addWidget(mTop, 0, Qt::AlignCenter);
        ml->addWidget(mBottom, 0, Qt::AlignCenter);
        b.Around("HTMLMarginTop", "HTMLMarginLeft", "HTMLMarginRight", "HTMLMarginBottom", margins, 0, 80,
                 10);
        b.Row<QLineEdit>("lblHTMLPageNumTxt", "Page # text:", "HTMLPageText")
            ->setText(QStringLiteral("HPage:"));
        b.Row<QLineEdit>(nullptr, "Filename text:", "HTMLPrintFilename")->setText(QStringLiteral("HFile: "));
        b.Spin(nullptr, "Only process files over", "HTMLMinLen", 0, 0, 0);
        b.Grid()->addWidget(b.Label(nullptr, "'n' bytes long"), b.RowIndex() - 1, 2, 1, 2);
        b.Check("HTMLLeaveImages", "Leave Images after printing");
        b.Check("HTMLCleanFilename", "'Clean' Filename");
        b.Note(nullptr, "N.B. You shoud set the printers for gif, jpg & png to 'NONE' in this setting group, "
                        "otherwise these images may not print as part of the HTML file.");
        b.Stretch();
    }

    // PDF and DOC leave the system.
    {
        PageBuilder b(NewPage(SettingPages, "tsOther", "Other"));
        b.Note(nullptr, "These file types are printed by calling other software:\n"
                        "the PDF viewer's print command and the word processor.");
        for (const char* type : {"PDF", "DOC"}) {
            // A PageBuilder on the group box gives it a grid of its own, and the group box takes
            // one row of the page.
            auto* group = new QGroupBox(QString::fromLatin1(type), b.Page());
            PageBuilder g(group);
            g.Printer(nullptr, (std::string(type) + "Printer").c_str());
            g.Row<TDirectoryEdit>(nullptr, "Destination dir after printing",
                                  (std::string(type) + "MoveDir").c_str());
            b.Grid()->addWidget(group, b.RowIndex()++, 0, 1, 4);
        }
        b.Stretch();
    }

    // Below the pages: switches and buttons.
    auto* bottom = new QWidget(this);
    auto* bl = new QHBoxLayout(bottom);
    UseJobs = new QCheckBox(QStringLiteral("Use a 'Job' File"), bottom);
    UseJobs->setObjectName(QStringLiteral("UseJobs"));
    WriteLogEntry = new QCheckBox(QStringLiteral("Write Log Entry"), bottom);
    WriteLogEntry->setObjectName(QStringLiteral("WriteLogEntry"));
    bl->addWidget(UseJobs);
    bl->addWidget(WriteLogEntry);
    bl->addStretch();
    // autoDefault is off on every button, so Enter presses only btnOk, which is the default.
    auto makeButton = [&](QPushButton*& button, const char* name, const char* caption) {
        button = new QPushButton(QString::fromUtf8(caption), bottom);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        bl->addWidget(button);
    };
    makeButton(btnHelp, "btnHelp", "&Help");
    makeButton(btnOk, "btnOk", "&Ok");
    makeButton(btnCan, "btnCan", "&Cancel");
    btnOk->setDefault(true);
    outer->addWidget(bottom);

    // The dependent rules run on every change of state, by the user or from code.
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    // Cancel closes with mrCancel without any checks.
    connect(btnCan, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(chkLimitPages, &QCheckBox::toggled, this, [this] { chkLimitPagesClick(); });
    connect(ScaleToFax, &QCheckBox::toggled, this, [this] { ScaleToFaxClick(); });
    connect(chkEMail, &QCheckBox::toggled, this, [this] { chkEMailClick(); });
    connect(UseJobs, &QCheckBox::toggled, this, [this] { UseJobsClick(); });
    // Both buttons are connected, since choosing either one toggles both. The handler reads the
    // specific-folder button's state.
    connect(EmlUseCollectionDir, &QRadioButton::toggled, this, [this] { EmlUseSpecificDirClick(); });
    connect(EmlUseSpecificDir, &QRadioButton::toggled, this, [this] { EmlUseSpecificDirClick(); });
    using TPaperSizeHandler = void (TfrmSetDet::*)();
    // Each paper-size check box maps to a member handler. The boxes are found by the names Paper
    // gave them.
    const std::pair<const char*, TPaperSizeHandler> paperSizeHandlers[] = {
        {"TifPaperSize", &TfrmSetDet::TifPaperSizeClick},   {"RtfPaperSize", &TfrmSetDet::RtfPaperSizeClick},
        {"TxtPaperSize", &TfrmSetDet::TxtPaperSizeClick},   {"BmpPaperSize", &TfrmSetDet::BmpPaperSizeClick},
        {"JpgPaperSize", &TfrmSetDet::JpgPaperSizeClick},   {"GifPaperSize", &TfrmSetDet::GifPaperSizeClick},
        {"PngPaperSize", &TfrmSetDet::PngPaperSizeClick},   {"WmfPaperSize", &TfrmSetDet::WmfPaperSizeClick},
        {"HTMLPaperSize", &TfrmSetDet::HTMLPaperSizeClick},
    };
    for (const auto& [box, handler] : paperSizeHandlers)
        connect(Control<QCheckBox>(box), &QCheckBox::toggled, this, handler);
    // Found by the name TypeHeader gave it, since the box was never kept in a member while
    // building.
    TxtPrinter = Control<QComboBox>("TxtPrinter");
    // Only the user's choice changes the current printer, not filling the box from a profile.
    connect(TxtPrinter, &QComboBox::activated, this, [this] { TxtPrinterChange(); });
    // textEdited comes only from typing, so a name entered by hand selects that printer too.
    connect(TxtPrinter->lineEdit(), &QLineEdit::textEdited, this, [this] { TxtPrinterChange(); });
}

std::string TfrmSetDet::Tr(const char* section, const std::string& key,
                           const std::string& defaultText) const {
    // Without a translator every text stays its built-in default.
    return FTranslator ? FTranslator->Translate(section, key, defaultText) : defaultText;
}

void TfrmSetDet::TranslateCaptions() {
    for (const char* name : TranslatedCaptions) {
        QObject* control = findChild<QObject*>(QString::fromLatin1(name));
        // A name with no control is skipped.
        if (control)
            SetCaptionOf(control, Tr(Section, name, CaptionOf(control)));
    }
    // Item texts are looked up under "<control>.<key>", for example "grpTifCropMode.Remove".
    auto translateItems = [this](const std::string& name, const auto& items) {
        std::vector<std::string> texts;
        for (const TItem& item : items)
            texts.push_back(Tr(Section, name + "." + item.Key, item.Text));
        return texts;
    };
    for (const char* prefix : PaperPrefixes) {
        const std::string name = std::string("grp") + prefix + "Orientation";
        // The item count does not change, so SetItems keeps the chosen orientation.
        Control<TRadioGroup>(name.c_str())->SetItems(translateItems(name, OrientationItems));
    }
    Control<TRadioGroup>("grpTifCropMode")->SetItems(translateItems("grpTifCropMode", CropModeItems));
    for (const char* prefix : ImagePrefixes) {
        const std::string name = std::string(prefix) + "PrintMode";
        Control<TRadioGroup>(name.c_str())->SetItems(translateItems(name, PrintModeItems));
    }
    // The skip-pages box shows the translation and keeps the key as the item's value.
    const std::vector<std::string> skip = translateItems("TifSkipPages", SkipPagesItems);
    // The choice is taken before clearing and restored afterwards, since the first addItem would
    // otherwise choose item 0.
    const int chosen = TifSkipPages->currentIndex();
    TifSkipPages->clear();
    for (size_t i = 0; i < skip.size(); ++i)
        TifSkipPages->addItem(Q(skip[i]), QString::fromLatin1(SkipPagesItems[i].Key));
    TifSkipPages->setCurrentIndex(chosen);
}

void TfrmSetDet::FillPrinterBoxes() {
    // "NONE" is added after the "default" item each box already has, and the installed printers
    // follow.
    std::vector<QString> names{QStringLiteral("NONE")};
    try {
        TStrings& printers = Printer().Printers();
        for (int i = 0; i < printers.Count(); ++i)
            names.push_back(Q(printers[i]));
    } catch (const std::exception&) {
        // Without a print system the boxes offer "default" and "NONE" only.
    }
    for (const char* name : PrinterBoxes) {
        auto* box = Control<QComboBox>(name);
        // Signals are held back while filling, so no handler runs for these changes.
        const QSignalBlocker block(box);
        for (const QString& n : names)
            box->addItem(n);
        // Index 0 is "default" for every box.
        box->setCurrentIndex(0);
    }
}

// ---- the field map ---------------------------------------------------------------------------

std::string TfrmSetDet::FieldValue(const TSetDetField& f) const {
    switch (f.Kind) {
    case fkText:
        return Control<QLineEdit>(f.Control)->text().toStdString();
    case fkFlag:
        return SetFlagText(Control<QCheckBox>(f.Control)->isChecked());
    case fkIndex:
        return std::to_string(Control<TRadioGroup>(f.Control)->ItemIndex());
    case fkNumber:
        // The spin value is cut toward zero, so 12.7 is stored as "12".
        return std::to_string(static_cast<long long>(Trunc(Control<TKxSpinEdit>(f.Control)->GetValue())));
    case fkPrinter:
        return Control<QComboBox>(f.Control)->currentText().toStdString();
    case fkSkipPages:
        // The item's data, not its shown text, is stored, so a translated "odd" is still stored as
        // "odd".
        return TifSkipPages->currentData().toString().toStdString();
    case fkFont:
        return TxtFontName->FontName();
    case fkMailFolder:
        return SetFlagText(EmlUseSpecificDir->isChecked());
    }
    // Reached only for a value outside the listed kinds; the field is then stored empty.
    return {};
}

void TfrmSetDet::SetFieldValue(const TSetDetField& f, const std::string& value) {
    const DynString text(value.c_str());
    switch (f.Kind) {
    case fkText:
        Control<QLineEdit>(f.Control)->setText(Q(value));
        break;
    case fkFlag:
        Control<QCheckBox>(f.Control)->setChecked(text.ToBool());
        break;
    case fkIndex:
        // An index outside the items chooses none (-1), as TRadioGroup::SetItemIndex does.
        Control<TRadioGroup>(f.Control)->SetItemIndex(static_cast<int>(text.ToInt()));
        break;
    case fkNumber:
        Control<TKxSpinEdit>(f.Control)->SetValue(static_cast<double>(text.ToInt()));
        break;
    case fkPrinter:
        // A printer that is no longer installed is shown (and stored) as it is.
        Control<QComboBox>(f.Control)->setCurrentText(Q(value));
        break;
    case fkSkipPages: {
        // A stored word that is no key is shown as stored and written back unchanged.
        const int extra = TifSkipPages->findData(QStringLiteral("\x01"), Qt::UserRole + 1);
        if (extra >= 0)
            TifSkipPages->removeItem(extra);
        int index = TifSkipPages->findData(Q(value));
        // "odd" finds index 1. An unknown "weekly" is added with itself as data, becomes index 4
        // and is marked. An empty value leaves index -1, which shows no item.
        if (index < 0 && !value.empty()) {
            TifSkipPages->addItem(Q(value), Q(value));
            index = TifSkipPages->count() - 1;
            TifSkipPages->setItemData(index, QStringLiteral("\x01"), Qt::UserRole + 1);
        }
        TifSkipPages->setCurrentIndex(index);
        break;
    }
    case fkFont:
        TxtFontName->SetFontName(value);
        break;
    case fkMailFolder: {
        // Values other than 0 and 1 leave both radio buttons as they were.
        const long choice = text.ToInt();
        if (choice == 0)
            EmlUseCollectionDir->setChecked(true);
        else if (choice == 1)
            EmlUseSpecificDir->setChecked(true);
        break;
    }
    }
}

void TfrmSetDet::FillFromEntry(SettingsLLEntry& entry) {
    // One buffer is reused for every field that GetField reads.
    DynString value;
    for (int field : SetDetFillOrder)
        SetFieldValue(*FindSetDetField(field), entry.GetField(field, value));
}

void TfrmSetDet::WriteToEntry(SettingsLLEntry& entry) const {
    // Every field in the table is written, in table order, on every write.
    for (const TSetDetField& f : SetDetFields)
        entry.SetField(f.Field, FieldValue(f).c_str());
}

bool TfrmSetDet::SetNewProfileDefaults() {
    for (const TSetDetField& f : SetDetFields)
        if (f.New)
            SetFieldValue(f, ExpandHome(f.New));
    // With no fonts to choose the caller learns of it, but the other defaults are already in
    // place.
    if (TxtFontName->count() == 0)
        return false;
    TxtFontName->setCurrentIndex(0);
    return true;
}

// ---- event handlers --------------------------------------------------------------------------

void TfrmSetDet::btnHelpClick() {
    Dialogs.Help(200);
}

void TfrmSetDet::btnOkClick() {
    // All checks run even after one fails, so the user may see several messages. The dialog closes
    // only when every check passes.
    bool ok = true;
    const std::string name = edtName->text().toStdString();
    if (name.empty()) {
        ok = false;
        Dialogs.Message(Tr("frmMain", "txtNameMustBeFilledIn", "Name must be filled in!"), MessageTitle());
    }
    if (Profiles) {
        DynString other;
        // The profile being edited is skipped, so keeping its own name passes. The comparison is
        // exact and case-sensitive; with no Editing, every profile is compared.
        for (QLinkEntry* e = Profiles->First(); e; e = e->NextEntry()) {
            auto* profile = static_cast<SettingsLLEntry*>(e);
            if (profile == Editing)
                continue;
            if (name == profile->GetField(sfName, other)) {
                ok = false;
                Dialogs.Message(Tr("frmMain", "txtNameMustBeUnique", "Name must be unique!"), MessageTitle());
                break;
            }
        }
    }
    if (EmlUseSpecificDir->isChecked()) {
        // One folder written with and without a closing '/' is still one folder.
        auto folder = [](QString s) {
            // Closing slashes are removed, but a lone "/" is kept. For example, "/Data/Mail/" and
            // "/data/mail" then compare equal without regard to case.
            while (s.size() > 1 && s.endsWith(QLatin1Char('/')))
                s.chop(1);
            return s;
        };
        if (folder(EmlSpecificDir->text()).compare(folder(Path->text()), Qt::CaseInsensitive) == 0) {
            ok = false;
            Dialogs.Message(Tr("frmMain", "txtCollectionFolderEMailSource",
                               "Collection folder and email source must be different!"),
                            MessageTitle());
        }
    }
    if (ok)
        done(mrOk);
}

void TfrmSetDet::reject() {
    // Escape and the window's close button end here, closing with mrCancel just as the Cancel
    // button does.
    done(mrCancel);
}

void TfrmSetDet::chkLimitPagesClick() {
    // Runs on every toggle, including toggles from filling a profile, so the spin edit's state
    // always follows the check box.
    TifLimitPages->setEnabled(chkLimitPages->isChecked());
}

void TfrmSetDet::ScaleToFaxClick() {
    for (TKxSpinEdit* s : {TifScaleAbsWidth, TifScaleXdpi, TifScaleYdpi})
        s->setEnabled(ScaleToFax->isChecked());
}

void TfrmSetDet::chkEMailClick() {
    pgEml->setEnabled(chkEMail->isChecked());
    // Turning e-mail on turns the job file off, whose handler then does nothing. Turning it off
    // leaves UseJobs as it is.
    if (chkEMail->isChecked())
        UseJobs->setChecked(false);
}

void TfrmSetDet::EmlUseSpecificDirClick() {
    EmlSpecificDir->setEnabled(EmlUseSpecificDir->isChecked());
}

// Shared by the nine paper-size handlers. The prefix picks "<prefix>PaperSize" and its
// "<prefix>Width" and "<prefix>Height" spin edits.
void TfrmSetDet::PaperSizeClick(const std::string& prefix) {
    const bool on = Control<QCheckBox>((prefix + "PaperSize").c_str())->isChecked();
    Control<TKxSpinEdit>((prefix + "Width").c_str())->setEnabled(on);
    Control<TKxSpinEdit>((prefix + "Height").c_str())->setEnabled(on);
}

void TfrmSetDet::UseJobsClick() {
    // Only turning the job file on acts; turning it off is silent.
    if (!UseJobs->isChecked())
        return;
    chkEMail->setChecked(false);
    // The explanation appears on any change to on, including one made while filling a profile.
    Dialogs.Message(JobFileExplanation, MessageTitle());
}

void TfrmSetDet::TxtPrinterChange() {
    try {
        // The typed or chosen text is used as it is, so "default", "NONE" or a name that is not
        // installed is also passed here.
        SelectPrinterByName(TxtPrinter->currentText().toStdString());
    } catch (const std::exception&) {
        // A printer that cannot be selected leaves the current one.
    }
}

} // namespace kx
