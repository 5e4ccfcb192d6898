/*
 * Stands in for the program's dialogs by answering from a queue that a test fills beforehand. The
 * Expect methods append entries in the order the dialogs should appear; the Ask, Get and Show
 * methods pass their request to Take, which records it and matches it with the front of the queue.
 * A mismatch does not stop the run: it is noted, and the caller gets a refusing answer. Verify
 * finally reports these notes along with the entries nobody asked for.
 */
#include "tests/support/scriptedplatform.h"

#include "document/filename.h"

#include <QCoreApplication>
#include <QPrinter>

namespace {

// Wording for failure messages. The switch has no default, so a compiler can warn when a new kind
// is not listed.
QString KindName(ScriptedPlatform::Kind kind)
{
    switch (kind) {
    case ScriptedPlatform::Kind::Warning: return QStringLiteral("warning");
    case ScriptedPlatform::Kind::Question: return QStringLiteral("question");
    case ScriptedPlatform::Kind::YesNoQuestion: return QStringLiteral("yes/no question");
    case ScriptedPlatform::Kind::Choice: return QStringLiteral("choice");
    case ScriptedPlatform::Kind::YesNoDefaultNoQuestion: return QStringLiteral("yes/no question, no by default");
    case ScriptedPlatform::Kind::OpenDialog: return QStringLiteral("open dialog");
    case ScriptedPlatform::Kind::SaveDialog: return QStringLiteral("save dialog");
    case ScriptedPlatform::Kind::Overwrite: return QStringLiteral("overwrite question");
    case ScriptedPlatform::Kind::Password: return QStringLiteral("password question");
    case ScriptedPlatform::Kind::PrintDialog: return QStringLiteral("print dialog");
    case ScriptedPlatform::Kind::PageNumber: return QStringLiteral("page-number box");
    case ScriptedPlatform::Kind::Information: return QStringLiteral("information window");
    }
    return {};
}

// Kinds whose text must equal the expected one. The open, save, page-number and information
// entries are queued without a text, so comparing theirs would fail; a print dialog's text is its
// page count.
bool IsMessage(ScriptedPlatform::Kind kind)
{
    return kind == ScriptedPlatform::Kind::Warning || kind == ScriptedPlatform::Kind::Question
           || kind == ScriptedPlatform::Kind::YesNoQuestion || kind == ScriptedPlatform::Kind::Choice
           || kind == ScriptedPlatform::Kind::YesNoDefaultNoQuestion
           || kind == ScriptedPlatform::Kind::Overwrite
           || kind == ScriptedPlatform::Kind::Password || kind == ScriptedPlatform::Kind::PrintDialog;
}

}  // namespace

void ScriptedPlatform::ExpectWarning(const QString& text)
{
    m_queue.append({Kind::Warning, text, Answer::Ok, {}});
}

void ScriptedPlatform::ExpectQuestion(const QString& text, Answer answer)
{
    m_queue.append({Kind::Question, text, answer, {}});
}

void ScriptedPlatform::ExpectYesNoQuestion(const QString& text, Answer answer)
{
    m_queue.append({Kind::YesNoQuestion, text, answer, {}});
}

// button is the index into the buttons shown, returned as it stands by AskChoice.
void ScriptedPlatform::ExpectChoice(const QString& text, int button)
{
    Expected expected{Kind::Choice, text, Answer::Ok, {}};
    expected.button = button;
    m_queue.append(expected);
}

void ScriptedPlatform::ExpectYesNoDefaultNoQuestion(const QString& text, Answer answer)
{
    m_queue.append({Kind::YesNoDefaultNoQuestion, text, answer, {}});
}

void ScriptedPlatform::ExpectOpenDialog(const QString& chosenPath)
{
    m_queue.append({Kind::OpenDialog, {}, Answer::Ok, chosenPath});
}

void ScriptedPlatform::ExpectSaveDialog(const QString& chosenPath)
{
    m_queue.append({Kind::SaveDialog, {}, Answer::Ok, chosenPath});
}

void ScriptedPlatform::ExpectOverwrite(const QString& path, bool replace)
{
    m_queue.append({Kind::Overwrite, path, replace ? Answer::Yes : Answer::No, {}});
}

// A null password stands for cancelling, while an empty but non-null one is confirmed as an empty
// password. It travels in the entry's path field.
void ScriptedPlatform::ExpectPassword(const QString& text, const QString& password)
{
    m_queue.append({Kind::Password, text, password.isNull() ? Answer::Cancel : Answer::Ok, password});
}

// Empty printer name and output path together mean that the dialog is cancelled. With both given,
// AskPrint uses the printer name. A fromPage of 0 or less leaves the print range alone.
void ScriptedPlatform::ExpectPrintDialog(int pageCount, const QString& printerName, const QString& outputPath,
                                         int fromPage, int toPage)
{
    const bool cancelled = printerName.isEmpty() && outputPath.isEmpty();
    m_queue.append({Kind::PrintDialog, QString::number(pageCount), cancelled ? Answer::Cancel : Answer::Ok, outputPath,
                    printerName, fromPage, toPage});
}

// Zero or a negative page cancels the box; the number travels as text in the path field.
void ScriptedPlatform::ExpectPageNumber(int page)
{
    m_queue.append({Kind::PageNumber, {}, page > 0 ? Answer::Ok : Answer::Cancel, QString::number(page)});
}

// The title is kept in the path field, and ShowInformation compares it; the rows are only
// recorded.
void ScriptedPlatform::ExpectInformation(const QString& title)
{
    m_queue.append({Kind::Information, {}, Answer::Ok, title});
}

// Returns true and fills out when the request matches the front entry, which is then removed. On a
// mismatch the entry stays and out is untouched, so one missing dialog can make several later ones
// fail against the same entry.
bool ScriptedPlatform::Take(Kind kind, const QString& text, Expected& out, const QString& folder)
{
    // Recorded before any check, so the callers can add details to the last record whether or not
    // the request matched.
    m_records.append({kind, QCoreApplication::applicationName(), text, folder, {}, -1});
    if (m_queue.isEmpty()) {
        m_failures.append(QStringLiteral("unexpected %1: %2").arg(KindName(kind), text));
        return false;
    }
    // A copy, since removeFirst below destroys the entry in the queue.
    const Expected next = m_queue.first();
    if (next.kind != kind || (IsMessage(kind) && next.text != text)) {
        m_failures.append(QStringLiteral("expected %1 \"%2\", got %3 \"%4\"")
                              .arg(KindName(next.kind), next.text, KindName(kind), text));
        return false;
    }
    m_queue.removeFirst();
    out = next;
    return true;
}

void ScriptedPlatform::ShowWarning(QWidget*, const QString& text)
{
    Expected expected;
    Take(Kind::Warning, text, expected);
}

// An unexpected question counts as cancelled.
Platform::Answer ScriptedPlatform::AskYesNoCancel(QWidget*, const QString& text)
{
    Expected expected;
    return Take(Kind::Question, text, expected) ? expected.answer : Answer::Cancel;
}

Platform::Answer ScriptedPlatform::AskYesNo(QWidget*, const QString& text)
{
    Expected expected;
    return Take(Kind::YesNoQuestion, text, expected) ? expected.answer : Answer::No;
}

// Buttons and default are recorded but not checked. An unmatched choice returns the last button:
// index 2 of three.
int ScriptedPlatform::AskChoice(QWidget*, const QString& text, const QStringList& buttons, int defaultButton)
{
    Expected expected;
    const bool taken = Take(Kind::Choice, text, expected);
    m_records.last().buttons = buttons;
    m_records.last().defaultButton = defaultButton;
    return taken ? expected.button : int(buttons.size()) - 1;
}

Platform::Answer ScriptedPlatform::AskYesNoDefaultNo(QWidget*, const QString& text)
{
    Expected expected;
    return Take(Kind::YesNoDefaultNoQuestion, text, expected) ? expected.answer : Answer::No;
}

// The chosen path goes through ResolveFileName before it is returned; an unmatched dialog gives a
// null string.
QString ScriptedPlatform::GetOpenPdfPath(QWidget*, const QString& documentFolder)
{
    Expected expected;
    return Take(Kind::OpenDialog, {}, expected, documentFolder) ? ResolveFileName(expected.path) : QString();
}

// The suggested name is passed as the text, so it appears in the record and in failure messages
// but is not compared.
QString ScriptedPlatform::GetSavePdfPath(QWidget*, const QString& title, const QString& documentFolder,
                                         const QString& suggestedName)
{
    Expected expected;
    const bool taken = Take(Kind::SaveDialog, suggestedName, expected, documentFolder);
    m_records.last().caption = title;
    return taken ? ResolveFileName(expected.path) : QString();
}

// An unmatched question counts as a refusal to replace the file.
bool ScriptedPlatform::AskOverwrite(QWidget*, const QString& path)
{
    Expected expected;
    return Take(Kind::Overwrite, path, expected) && expected.answer == Answer::Yes;
}

// password is written only when the answer is Ok.
bool ScriptedPlatform::AskPassword(QWidget*, const QString& text, QString& password)
{
    Expected expected;
    if (!Take(Kind::Password, text, expected) || expected.answer != Answer::Ok)
        return false;
    password = expected.path;
    return true;
}

bool ScriptedPlatform::AskPrint(QWidget*, QPrinter& printer, int pageCount)
{
    Expected expected;
    if (!Take(Kind::PrintDialog, QString::number(pageCount), expected) || expected.answer != Answer::Ok)
        return false;
    // Without a printer name the output goes to a PDF file at the scripted path.
    if (!expected.printer.isEmpty()) {
        printer.setPrinterName(expected.printer);
    } else {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(expected.path);
    }
    // The range is set only when one was scripted; otherwise the printer keeps what the caller
    // gave it.
    if (expected.fromPage > 0) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(expected.fromPage, expected.toPage);
    }
    return true;
}

// The text, such as 3/10 for page 3 of 10, serves the record and the failure message. The scripted
// page is handed back without a check against count, so a test can also send one out of range.
bool ScriptedPlatform::AskPageNumber(QWidget*, int current, int count, int& page)
{
    Expected expected;
    if (!Take(Kind::PageNumber, QStringLiteral("%1/%2").arg(current).arg(count), expected)
        || expected.answer != Answer::Ok)
        return false;
    page = expected.path.toInt();
    return true;
}

// Joins the rows into lines of the form label: value, so that a test can read the window's content
// from the record.
void ScriptedPlatform::ShowInformation(QWidget*, const QString& title, const InfoRows& rows)
{
    QStringList lines;
    for (const auto& [label, value] : rows)
        lines.append(label + QStringLiteral(": ") + value);
    Expected expected;
    // Take ignores the text of this kind, so the title is compared here, after the entry has been
    // taken from the queue.
    if (Take(Kind::Information, lines.join(QLatin1Char('\n')), expected) && expected.path != title)
        m_failures.append(QStringLiteral("expected information window \"%1\", got \"%2\"").arg(expected.path, title));
    m_records.last().caption = title;
}

// An empty result means that everything expected was shown and nothing else was. It changes
// nothing, so calling it twice gives the same answer.
QString ScriptedPlatform::Verify() const
{
    QStringList problems = m_failures;
    for (const Expected& left : m_queue)
        problems.append(QStringLiteral("never shown: %1 \"%2\"").arg(KindName(left.kind), left.text));
    return problems.join(QLatin1Char('\n'));
}

// Drops entries still waiting and failures not yet reported, so Verify has to come first. The
// public settings return to their starting values too, so that one test does not affect the next.
void ScriptedPlatform::Reset()
{
    m_queue.clear();
    m_records.clear();
    m_failures.clear();
    placement.clear();
    recentFiles.clear();
    openWithCalls = 0;
    pageBeside = false;
    splitShare = 0.0;
    dpi = kDefaultDpi;
}
