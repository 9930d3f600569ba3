/*
 * Each Execute first hands its dialog object to the matching handler in RteDialogs; with none set
 * and a person able to answer, it fills a Qt dialog from the object's fields, runs it modally and
 * writes the answers back. Headless, dialogs return false and message boxes go to standard error.
 * RteQtFilters converts Windows filter texts for the file dialog, and the two print dialogs share
 * RunPrintDialog, which hands the printer chosen on to the process's printer.
 */
#include "richtext/view/periphery/RteCommonDialogs.h"

#include "platform/core/Application.h"
#include "platform/core/DialogResults.h"
#include "platform/printing/Printer.h"

#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <iostream>

namespace kx {

// Handlers are empty by default, so the Qt dialogs are used.
TRteDialogHandlers RteDialogs;

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Only a widgets application can show a dialog to a person.
bool PersonCanAnswer() {
    return !Headless();
}

// "RTF files (*.rtf)" without its pattern list: "RTF files".
QString Description(const QString& text) {
    // lastIndexOf keeps earlier parentheses in the description; open > 0 keeps a text that starts
    // with "(" whole.
    const qsizetype open = text.lastIndexOf('(');
    if (open > 0 && text.trimmed().endsWith(')'))
        return text.left(open).trimmed();
    return text.trimmed();
}

} // namespace

QStringList RteQtFilters(const std::string& filter) {
    const QStringList parts = Q(filter).split('|');
    QStringList result;
    // Parts come in description and pattern pairs; an unpaired trailing part is ignored.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& raw : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
            const QString p = raw.trimmed();
            // A match-all pattern replaces any patterns gathered and ends the list.
            if (p == "*.*" || p == "*") {
                patterns = QStringList{"*"};
                break;
            }
            // Each pattern as given, upper and lower case, without duplicates: "*.RTF" gives
            // "*.RTF *.rtf".
            for (const QString& variant : {p, p.toUpper(), p.toLower()})
                if (!variant.isEmpty() && !patterns.contains(variant))
                    patterns << variant;
        }
        // A description with no patterns is dropped, so FilterIndex counts only the filters kept.
        if (!patterns.isEmpty())
            result << Description(parts[i]) + " (" + patterns.join(' ') + ")";
    }
    return result;
}

bool TRteFileDialog::Execute() {
    if (RteDialogs.FileDialog)
        return RteDialogs.FileDialog(*this);
    if (!PersonCanAnswer())
        return false;
    QFileDialog dialog(Parent, QString(), Q(InitialDir));
    const QStringList filters = RteQtFilters(Filter);
    dialog.setNameFilters(filters);
    // An out-of-range FilterIndex leaves Qt's default filter selected.
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[FilterIndex - 1]);
    if (Kind == fdSave) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        // fdOpen and fdOpenPicture both ask for an existing file.
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (!FileName.empty())
        dialog.selectFile(Q(FileName));
    // On cancel, FileName and FilterIndex keep their values.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().constFirst().toStdString();
    // If the selected filter is not found in the list, FilterIndex keeps its value.
    const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
    if (chosen >= 0)
        FilterIndex = int(chosen) + 1;
    return true;
}

bool TRteFontDialog::Execute() {
    if (RteDialogs.FontDialog)
        return RteDialogs.FontDialog(*this);
    if (!PersonCanAnswer())
        return false;
    const TWrtStyles style = Font.GetStyle();
    // fdNoFaceSel starts the dialog with an empty family, fdNoSizeSel without a size.
    QFont initial(Options.Has(fdNoFaceSel) ? QString() : Q(Font.GetName()));
    if (!Options.Has(fdNoSizeSel) && Font.GetSize() > 0)
        initial.setPointSize(Font.GetSize());
    initial.setBold(style.Has(afsBold));
    initial.setItalic(style.Has(afsItalic));
    initial.setUnderline(style.Has(afsUnderline));
    initial.setStrikeOut(style.Has(afsStrikeOut));
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, Parent);
    if (!ok)
        return false;
    Font.SetName(chosen.family().toStdString());
    // A non-positive point size leaves the font's size as it was.
    if (chosen.pointSize() > 0)
        Font.SetSize(chosen.pointSize());
    // The style is rebuilt from these four flags alone.
    TWrtStyles s;
    if (chosen.bold())
        s.Include(afsBold);
    if (chosen.italic())
        s.Include(afsItalic);
    if (chosen.underline())
        s.Include(afsUnderline);
    if (chosen.strikeOut())
        s.Include(afsStrikeOut);
    Font.SetStyle(s);
    return true;
}

namespace {

// Runs Qt's print dialog on a printer that starts on the process's printer; the destination chosen
// becomes the process's printer.
bool RunPrintDialog(QWidget* parent, QPrinter& printer, QPrintDialog::PrintDialogOptions options, int minPage,
                    int maxPage) {
    // With no process printer name, the QPrinter default is used.
    const std::string current = Printer().PrinterName();
    if (!current.empty())
        printer.setPrinterName(Q(current));
    QPrintDialog dialog(&printer, parent);
    dialog.setOptions(options);
    // A page range is offered only when MaxPage is positive.
    if (maxPage > 0)
        dialog.setMinMax(minPage, maxPage);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Printer().SetPrinterName(printer.printerName().toStdString());
    return true;
}

} // namespace

bool TRtePrintDialog::Execute() {
    if (RteDialogs.PrintDialog)
        return RteDialogs.PrintDialog(*this);
    if (!PersonCanAnswer())
        return false;
    QPrinter printer;
    // Copies below 1 are shown and read back as 1.
    printer.setCopyCount(std::max(Copies, 1));
    printer.setCollateCopies(Collate);
    printer.setFromTo(FromPage, ToPage);
    printer.setPrintRange(PrintRange == prPageNums    ? QPrinter::PageRange
                          : PrintRange == prSelection ? QPrinter::Selection
                                                      : QPrinter::AllPages);
    // Collation is always offered; page ranges only with poPageNums.
    QPrintDialog::PrintDialogOptions options = QPrintDialog::PrintCollateCopies;
    if (Options.Has(poPageNums))
        options |= QPrintDialog::PrintPageRange;
    if (!RunPrintDialog(Parent, printer, options, MinPage, MaxPage))
        return false;
    Copies = std::max(printer.copyCount(), 1);
    Collate = printer.collateCopies();
    // FromPage and ToPage are updated only for a page range.
    switch (printer.printRange()) {
    case QPrinter::PageRange:
        PrintRange = prPageNums;
        FromPage = printer.fromPage();
        ToPage = printer.toPage();
        break;
    case QPrinter::Selection:
        PrintRange = prSelection;
        break;
    default:
        PrintRange = prAllPages;
        break;
    }
    return true;
}

bool TRtePrinterSetupDialog::Execute() {
    if (RteDialogs.PrinterSetupDialog)
        return RteDialogs.PrinterSetupDialog(*this);
    if (!PersonCanAnswer())
        return false;
    // A fresh printer with no options or page range; only the printer name is carried back.
    QPrinter printer;
    return RunPrintDialog(Parent, printer, QPrintDialog::PrintDialogOptions(), 0, 0);
}

int RteMessageBox(QWidget* parent, const std::string& text, const std::string& caption,
                  TRteMessageButtons buttons) {
    if (RteDialogs.MessageBox)
        return RteDialogs.MessageBox(text, caption, buttons);
    if (!PersonCanAnswer()) {
        std::cerr << caption << ": " << text << '\n';
        // Headless, an OK box answers IDOK and a question IDCANCEL, so nothing waits.
        return buttons == rtembOK ? IDOK : IDCANCEL;
    }
    QMessageBox box(
        buttons == rtembOK ? QMessageBox::Information : QMessageBox::Question, Q(caption), Q(text),
        buttons == rtembOK ? QMessageBox::Ok : QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
        parent);
    box.setWindowModality(Qt::ApplicationModal);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Ok:
        return IDOK;
    // Any other way of closing the box counts as Cancel.
    default:
        return IDCANCEL;
    }
}

} // namespace kx
