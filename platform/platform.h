// What the program asks of the desktop. The window receives a Platform& and never calls dialog,
// settings or font-measuring classes itself; tests pass a scripted implementation.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

class Platform {
public:
    enum class Answer { Ok, Yes, No, Cancel };

    virtual ~Platform() = default;

    // A message box with an OK button and the warning icon, captioned with the program's name.
    virtual void ShowWarning(QWidget* owner, const QString& text) = 0;

    // The save-changes question: Yes, No and Cancel with the question icon.
    virtual Answer AskYesNoCancel(QWidget* owner, const QString& text) = 0;

    // A question with Yes and No alone, the question icon and Yes as the default; closing it is No.
    virtual Answer AskYesNo(QWidget* owner, const QString& text) = 0;

    // A question whose buttons say what each answer does, with the question icon; Enter chooses
    // defaultButton, and Escape or closing it the last button (the one that does nothing). The
    // index of the button chosen.
    virtual int AskChoice(QWidget* owner, const QString& text, const QStringList& buttons, int defaultButton) = 0;
    // The same with No as the default: for a step that gives up something of value.
    virtual Answer AskYesNoDefaultNo(QWidget* owner, const QString& text) = 0;

    // The open dialog for one existing PDF file; empty when cancelled. The file dialogs start in
    // documentFolder, the open document's, else in the folder a file dialog last chose from.
    virtual QString GetOpenPdfPath(QWidget* owner, const QString& documentFolder) = 0;

    // The save dialog titled title (overwrite question included) starting at suggestedName; empty
    // when cancelled.
    virtual QString GetSavePdfPath(QWidget* owner, const QString& title, const QString& documentFolder,
                                   const QString& suggestedName) = 0;

    // The question for a document's open password, with masked input, OK and キャンセル. False
    // when cancelled; password gets what was typed. Nothing of it is kept.
    virtual bool AskPassword(QWidget* owner, const QString& text, QString& password) = 0;

    // The system's print dialog for a document of pageCount pages: printer, pages and copies go
    // into printer. False when cancelled.
    virtual bool AskPrint(QWidget* owner, QPrinter& printer, int pageCount) = 0;

    // The save dialog's overwrite question, for a path other than the one the dialog returned.
    virtual bool AskOverwrite(QWidget* owner, const QString& path) = 0;

    // The stored window placement bytes, empty when none is stored.
    virtual QByteArray ReadPlacement() = 0;
    virtual void WritePlacement(const QByteArray& bytes) = 0;

    // Whether pages set vertically are read in column order; off when nothing is stored.
    virtual bool ReadVerticalColumns() = 0;
    virtual void WriteVerticalColumns(bool on) = 0;

    // Whether form field values and notes are read with the pages' text; off when nothing is stored.
    virtual bool ReadFormValues() = 0;
    virtual void WriteFormValues(bool on) = 0;

    // Whether a text document's page is shown above its text; off when nothing is stored.
    virtual bool ReadPageBeside() = 0;
    virtual void WritePageBeside(bool on) = 0;
    // The page's share of the split layout's pane height as the user last left it; 0 when none is stored.
    virtual double ReadSplitShare() = 0;
    virtual void WriteSplitShare(double share) = 0;

    // The files opened last, newest first, as the bytes of their names; empty when none are stored.
    virtual QList<QByteArray> ReadRecentFiles() = 0;
    virtual void WriteRecentFiles(const QList<QByteArray>& names) = 0;

    // The page-number box: 1 .. count, starting at current. False when cancelled.
    virtual bool AskPageNumber(QWidget* owner, int current, int count, int& page) = 0;

    // A window of labelled facts titled title, with a close button: the document's properties,
    // the program's version and libraries. Each row's value is plain text.
    using InfoRows = QList<QPair<QString, QString>>;
    virtual void ShowInformation(QWidget* owner, const QString& title, const InfoRows& rows) = 0;

    // Registers the program as a handler for PDF files of this user. Silent on failure.
    virtual void RegisterOpenWith() = 0;

    // The screen's logical horizontal DPI, for measuring the A4 layout.
    virtual int LogicalDpi() const = 0;
};
