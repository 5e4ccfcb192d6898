// The layout-keeping save of a PDF from outside runs in the reading program (readerprocess.h):
// started with kReaderArgument and kLayoutSaveArgument, it reads the PDF on its standard input and
// the edited text from a file, reports each changed page done and ends with the result and the
// new file's bytes on its standard output. A hostile file fails the save, never the caller.
#pragma once

#include "engine/readerprocess.h"
#include "writer/layoutsave.h"

#include <QByteArray>
#include <QString>

#include <functional>

inline constexpr char kLayoutSaveArgument[] = "--layout-save";

// argv: the program, kReaderArgument, kLayoutSaveArgument, then the worker's own arguments.
bool IsLayoutSaveWorker(int argc, char** argv);
int LayoutSaveWorkerMain(int argc, char** argv);

struct LayoutSaveRequest {
    int pdfDescriptor = -1;  // the opened PDF, borrowed
    DocumentPassword password;  // the one it was opened with
    QString editedText;
    // The text the window read from the PDF by extraction and its page starts (PdfReading's): the
    // worker then extracts only the pages the edit touches, checking each against it. Empty when
    // the text came from the attachment.
    QString openedText;
    QList<int> openedPageStarts;
    bool verticalColumns = false;
    bool formValues = false;  // the text was read with form field values and notes
    bool removeSecurity = false;
    QString fallbackFontPath;
    // A scan's recognised layout (SerializeScanPages): the text is written as an invisible layer
    // over the page images instead of into the pages' own text.
    QByteArray scanLayout;
    QString sansFallbackFontPath;  // for sans-serif originals; empty: fallbackFontPath serves them
    ProcessLimits limits{quint64(1536) << 20, 60};
    // Called while the save runs, with the changed pages done so far; false cancels. Also called
    // with done = -1 about ten times a second while no page is done, so that a caller can repaint.
    std::function<bool(int done, int count)> progress;
};

// The text file with request's opened text ahead of its edited one, and read back into options.
QByteArray OpenedTextFile(const LayoutSaveRequest& request);
bool ParseOpenedTextFile(const QByteArray& bytes, QString& edited, LayoutSaveOptions& options);

// Runs the save in a reading process; pdf gets the new file's bytes when the result is Saved.
// A process that cannot start, fails or is killed by its limits gives Failed; a cancel gives
// Cancelled.
LayoutSaveResult RunLayoutSave(const LayoutSaveRequest& request, QByteArray& pdf);
