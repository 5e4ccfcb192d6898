// A platform whose prompts are scripted: each test queues the prompts it expects with their
// answers; every prompt shown is recorded. A prompt the script did not expect answers Cancel
// (or an empty path) and is reported by Verify().
#pragma once

#include "platform/platform.h"
#include "writer/textmeasure.h"

#include <QList>
#include <QString>
#include <QStringList>

class ScriptedPlatform : public Platform {
public:
    enum class Kind {
        Warning, Question, YesNoQuestion, YesNoDefaultNoQuestion, Choice, OpenDialog, SaveDialog, Overwrite, Password,
        PrintDialog, PageNumber, Information
    };

    struct Record {
        Kind kind;
        QString caption;  // of a message box, a save dialog's title, or an information window's title
        // message text, the suggested name of a save dialog, the path asked about, "current/count"
        // of the page-number box, or an information window's rows as "label: value" lines
        QString text;
        QString folder;  // the document folder a file dialog was given
        QStringList buttons;     // of a choice
        int defaultButton = -1;  // of a choice
    };

    void ExpectWarning(const QString& text);
    void ExpectQuestion(const QString& text, Answer answer);
    void ExpectYesNoQuestion(const QString& text, Answer answer);  // unexpected: answered No
    // A choice among buttons, answered with the index of one; unexpected: answered with the last.
    void ExpectChoice(const QString& text, int button);
    void ExpectYesNoDefaultNoQuestion(const QString& text, Answer answer);  // unexpected: answered No
    // The dialogs give the chosen path back as the real platform does: a name that Qt's dialog
    // would show in lossy form (U+FFFD for stray bytes) is resolved against the folder.
    void ExpectOpenDialog(const QString& chosenPath);  // empty: cancelled
    void ExpectSaveDialog(const QString& chosenPath);  // empty: cancelled
    void ExpectOverwrite(const QString& path, bool replace);
    // The password question with its text, answered by typing password; a null one cancels.
    void ExpectPassword(const QString& text, const QString& password);

    // The print dialog for a document of pageCount pages (its record's text is the count),
    // answered with the printer queue named or, when that is empty, a PDF file at outputPath,
    // and the pages fromPage to toPage (0, 0: all). Both empty: cancelled.
    void ExpectPrintDialog(int pageCount, const QString& printerName, const QString& outputPath = {}, int fromPage = 0,
                           int toPage = 0);
    // The page-number box, answered with page; 0 cancels it.
    void ExpectPageNumber(int page);
    // An information window titled title.
    void ExpectInformation(const QString& title);

    // Empty when every expected prompt came, in order, and nothing else; else what went wrong.
    QString Verify() const;
    // Back to a new platform's state: no script, no records, no placement, the default DPI.
    void Reset();

    const QList<Record>& Records() const { return m_records; }
    // The last prompt shown, or an empty record when none was: a check of it fails, not crashes.
    Record LastRecord() const { return m_records.isEmpty() ? Record{} : m_records.last(); }

    QByteArray placement;
    bool verticalColumns = false;
    bool pageBeside = false;
    bool formValues = false;
    double splitShare = 0.0;
    int openWithCalls = 0;
    int dpi = kDefaultDpi;
    QList<QByteArray> recentFiles;

    void ShowWarning(QWidget* owner, const QString& text) override;
    Answer AskYesNoCancel(QWidget* owner, const QString& text) override;
    Answer AskYesNo(QWidget* owner, const QString& text) override;
    int AskChoice(QWidget* owner, const QString& text, const QStringList& buttons, int defaultButton) override;
    Answer AskYesNoDefaultNo(QWidget* owner, const QString& text) override;
    QString GetOpenPdfPath(QWidget* owner, const QString& documentFolder) override;
    QString GetSavePdfPath(QWidget* owner, const QString& title, const QString& documentFolder,
                           const QString& suggestedName) override;
    bool AskOverwrite(QWidget* owner, const QString& path) override;
    bool AskPassword(QWidget* owner, const QString& text, QString& password) override;
    bool AskPrint(QWidget* owner, QPrinter& printer, int pageCount) override;
    QByteArray ReadPlacement() override { return placement; }
    void WritePlacement(const QByteArray& bytes) override { placement = bytes; }
    bool ReadVerticalColumns() override { return verticalColumns; }
    void WriteVerticalColumns(bool on) override { verticalColumns = on; }
    bool ReadFormValues() override { return formValues; }
    void WriteFormValues(bool on) override { formValues = on; }
    bool ReadPageBeside() override { return pageBeside; }
    void WritePageBeside(bool on) override { pageBeside = on; }
    double ReadSplitShare() override { return splitShare; }
    void WriteSplitShare(double share) override { splitShare = share; }
    QList<QByteArray> ReadRecentFiles() override { return recentFiles; }
    void WriteRecentFiles(const QList<QByteArray>& names) override { recentFiles = names; }
    bool AskPageNumber(QWidget* owner, int current, int count, int& page) override;
    void ShowInformation(QWidget* owner, const QString& title, const InfoRows& rows) override;
    void RegisterOpenWith() override { ++openWithCalls; }
    int LogicalDpi() const override { return dpi; }

private:
    struct Expected {
        Kind kind;
        QString text;  // expected message text or overwrite path; unused for dialogs
        Answer answer = Answer::Ok;
        QString path;
        QString printer = {};
        int fromPage = 0;
        int toPage = 0;
        int button = -1;  // of a choice
    };

    // Takes the next expected prompt if it is of this kind (and text, for messages).
    bool Take(Kind kind, const QString& text, Expected& out, const QString& folder = {});

    QList<Expected> m_queue;
    QList<Record> m_records;
    QStringList m_failures;
};
