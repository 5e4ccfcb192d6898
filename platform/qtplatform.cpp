/*
 * Answers the program's questions to the desktop with modal Qt dialogs and reduces each result to
 * a plain value; closing a question box counts as its No, Cancel or last button. Both file dialogs
 * take one path: DialogStartFolder picks a folder from the document's and the profile's,
 * DialogFolder stands for it while the dialog is open, and Chosen runs the dialog, recovers the
 * real name and stores its folder for the next time. The settings methods hand straight on to the
 * profile functions, so each call reads or writes the store.
 */
#include "platform/qtplatform.h"

#include "document/filename.h"

#include "platform/caption.h"
#include "platform/dialogfolder.h"
#include "platform/openwith.h"
#include "platform/infodialog.h"
#include "platform/passworddialog.h"
#include "platform/profile.h"
#include "platform/uifont.h"
#include "writer/textmeasure.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTreeView>

namespace {

const QString kPdfFilter = QStringLiteral("PDFファイル (*.pdf)");

// Qt's own file dialog opens too narrow for a Japanese UI font: its type and date columns come
// out cut. Wide enough for them, within the screen.
void FitColumns(QFileDialog& dialog)
{
    // Sizes count in text lines, so the dialog grows with the UI font: a 20 pixel line asks for at
    // least 1040 by 520. The screen bound is applied last and wins: with 1000 by 700 available,
    // the limit is 900 by 630 and the result 900 by 520.
    const int line = dialog.fontMetrics().height();
    QSize size = dialog.sizeHint().expandedTo(QSize(52 * line, 26 * line));
    if (const QScreen* screen = dialog.screen())
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    dialog.resize(size);
    // Size, type and date as wide as what they show; the name takes the rest.
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        // The view is found by the object name Qt gives it in its own dialog. Where there is no
        // such child, only the size above is set.
        QHeaderView* header = view->header();
        // Goes off before the modes are set: a stretching last section ignores its own resize
        // mode.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

// The chosen file's folder is where the next dialog starts when no document is open.
QString Chosen(QFileDialog& dialog, const DialogFolder& start)
{
    FitColumns(dialog);
    // Cancelling returns an empty string and leaves the stored folder as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // A name that is not UTF-8 comes back with its stray bytes lost; the folder has the real one.
    const QString path = ResolveFileName(start.RealName(dialog.selectedFiles().first()));
    // Taken from the resolved name, so that DialogStartFolder can find the folder on disk the next
    // time.
    WriteProfileLastFolder(QFileInfo(path).absolutePath());
    return path;
}

}  // namespace

QtPlatform::QtPlatform()
{
    QApplication::setFont(JapaneseUiFont(QApplication::font()));
}

void QtPlatform::ShowWarning(QWidget* owner, const QString& text)
{
    QMessageBox::warning(owner, ProgramCaption(), text, QMessageBox::Ok);
}

Platform::Answer QtPlatform::AskYesNoCancel(QWidget* owner, const QString& text)
{
    // Escape and closing the box give Cancel, which the default case takes.
    switch (QMessageBox::question(owner, ProgramCaption(), text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

Platform::Answer QtPlatform::AskYesNo(QWidget* owner, const QString& text)
{
    // Enter answers Yes, but closing the box gives No, as everything other than Yes does.
    const auto answer = QMessageBox::question(owner, ProgramCaption(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return answer == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

int QtPlatform::AskChoice(QWidget* owner, const QString& text, const QStringList& buttons, int defaultButton)
{
    QMessageBox box(QMessageBox::Question, ProgramCaption(), text, QMessageBox::NoButton, owner);
    // Holds the buttons in the order of the list, so the index found at the end is the caller's
    // index however the style arranges them on screen.
    QList<QAbstractButton*> added;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // The last button is the way out: it gets the reject role here and the Escape key below.
        // Of three buttons, 0 and 1 accept and 2 rejects.
        const bool last = i == buttons.size() - 1;
        added.append(box.addButton(buttons.at(i), last ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
    }
    // Without buttons there is nothing to ask, and added.last() below needs at least one.
    if (added.isEmpty())
        return -1;
    // An index outside the list falls back to the last button: with three buttons, both -1 and 5
    // make button 2 the default.
    box.setDefaultButton(qobject_cast<QPushButton*>(added.value(defaultButton, added.last())));
    box.setEscapeButton(added.last());
    box.exec();
    // If the clicked button is not in the list, the answer is the last one, the same as backing
    // out.
    const qsizetype chosen = added.indexOf(box.clickedButton());
    return chosen >= 0 ? int(chosen) : int(added.size() - 1);
}

Platform::Answer QtPlatform::AskYesNoDefaultNo(QWidget* owner, const QString& text)
{
    // Unlike in AskYesNo, Enter answers No here, so Yes takes a deliberate choice.
    const auto answer = QMessageBox::question(owner, ProgramCaption(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

QString QtPlatform::GetOpenPdfPath(QWidget* owner, const QString& documentFolder)
{
    // Made before the dialog and so destroyed after it: the dialog stands in its path, and Chosen
    // asks it for the real name once the dialog has closed.
    const DialogFolder start(DialogStartFolder(documentFolder, ReadProfileLastFolder()));
    QFileDialog dialog(owner);
    dialog.setDirectory(start.Path());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(kPdfFilter);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    return Chosen(dialog, start);
}

QString QtPlatform::GetSavePdfPath(QWidget* owner, const QString& title, const QString& documentFolder,
                                   const QString& suggestedName)
{
    const DialogFolder start(DialogStartFolder(documentFolder, ReadProfileLastFolder()));
    QFileDialog dialog(owner, title);
    dialog.setDirectory(start.Path());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile lets the user give a name that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(kPdfFilter);
    // Added to a name typed without a suffix: "report" becomes "report.pdf".
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // Comes after setDirectory, because a bare name is looked up in the folder the dialog shows.
    dialog.selectFile(suggestedName);
    return Chosen(dialog, start);
}

bool QtPlatform::AskPassword(QWidget* owner, const QString& text, QString& password)
{
    return AskPasswordDialog(owner, text, password);
}

// The pages the document has are offered; the dialog sets the printer, the range and the copies.
bool QtPlatform::AskPrint(QWidget* owner, QPrinter& printer, int pageCount)
{
    QPrintDialog dialog(&printer, owner);
    dialog.setWindowTitle(QStringLiteral("印刷"));
    // Keeps the range valid for an empty document: 0 pages offer 1 to 1, 12 pages offer 1 to 12.
    dialog.setMinMax(1, qMax(1, pageCount));
    // This replaces the whole option set, so choices not named here, such as printing a selection,
    // are off.
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintShowPageSize);
    return dialog.exec() == QDialog::Accepted;
}

// Worded as the dialog's own question is in Japanese, with its icon and its default answer.
bool QtPlatform::AskOverwrite(QWidget* owner, const QString& path)
{
    // Shows the file name without its folder.
    const QString text = QStringLiteral("%1 は既に存在します。\n置き換えますか?").arg(QFileInfo(path).fileName());
    return QMessageBox::warning(owner, ProgramCaption(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

QByteArray QtPlatform::ReadPlacement()
{
    return ReadProfilePlacement();
}

void QtPlatform::WritePlacement(const QByteArray& bytes)
{
    WriteProfilePlacement(bytes);
}

bool QtPlatform::ReadVerticalColumns()
{
    return ReadProfileVerticalColumns();
}

void QtPlatform::WriteVerticalColumns(bool on)
{
    WriteProfileVerticalColumns(on);
}

bool QtPlatform::ReadFormValues()
{
    return ReadProfileFormValues();
}

void QtPlatform::WriteFormValues(bool on)
{
    WriteProfileFormValues(on);
}

bool QtPlatform::ReadPageBeside()
{
    return ReadProfilePageBeside();
}

void QtPlatform::WritePageBeside(bool on)
{
    WriteProfilePageBeside(on);
}

double QtPlatform::ReadSplitShare()
{
    return ReadProfileSplitShare();
}

void QtPlatform::WriteSplitShare(double share)
{
    WriteProfileSplitShare(share);
}

QList<QByteArray> QtPlatform::ReadRecentFiles()
{
    return ReadProfileRecentFiles();
}

void QtPlatform::WriteRecentFiles(const QList<QByteArray>& names)
{
    WriteProfileRecentFiles(names);
}

bool QtPlatform::AskPageNumber(QWidget* owner, int current, int count, int& page)
{
    return AskPageNumberDialog(owner, current, count, page);
}

void QtPlatform::ShowInformation(QWidget* owner, const QString& title, const InfoRows& rows)
{
    ShowInformationDialog(owner, title, rows);
}

void QtPlatform::RegisterOpenWith()
{
    RegisterOpenWithDesktop();
}

int QtPlatform::LogicalDpi() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Rounded to a whole number: 95.7 gives 96. A missing screen, or a reading that rounds below
    // 1, gives kDefaultDpi instead.
    const int dpi = screen ? qRound(screen->logicalDotsPerInchX()) : kDefaultDpi;
    return dpi < 1 ? kDefaultDpi : dpi;
}
