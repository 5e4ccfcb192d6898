// The one order in which every mode of the reading program (reading, drawing, layout-keeping save)
// comes to its document: what the mode needs from outside is read first (the password, the font
// folders PDFium scans, the mode's own files, the original's bytes, /proc entries), then the
// process is confined (sandbox.h), and only then does PDFium parse the file. A process that cannot
// be confined parses nothing, unless the program that started it allowed that
// (AllowUnconfinedReading, readerprocess.h).
#pragma once

#include "document/openfailure.h"
#include "pdfium/scoped.h"

#include <functional>

class DocumentPassword;
class PdfFile;

// With the descriptor's number, the last two arguments when the document's password waits on a
// pipe that holds it whole (readerprocess.h).
inline constexpr char kPasswordArgument[] = "--password-on-descriptor";
// Just before them: the process reads unconfined where the kernel refuses the confinement.
inline constexpr char kUnconfinedArgument[] = "--unconfined-if-refused";

// Takes the password pipe and kUnconfinedArgument out of the arguments, before any mode sees
// them. False when the pipe cannot be read or holds more than any password.
bool TakePassedArguments(int& argc, char** argv);

enum class Confinement { Reading, Drawing };

struct ConfinedLoad {
    ConfinedLoad(Confinement kind, int messageDescriptor) : confinement(kind), messages(messageDescriptor) {}

    Confinement confinement;
    int messages;  // the descriptor the process writes to
    // Reads what the mode needs of the file before it is confined: the file is open, not parsed.
    std::function<void(const PdfFile& file)> prepare;
    // A mode that loads the document again later takes the password here.
    DocumentPassword* keptPassword = nullptr;
};

// The document on standard input, adopted by file (declared before the document), loaded once the
// process is confined with the password the parent passed, which is then wiped. Null with failure
// set when it does not load: Unconfined when the process could not be confined. Without a
// password PDFium tries the empty one, as the user's only: it reads no password and an empty one
// alike, and never tries an empty one as the owner's.
ScopedPdfDocument ConfineAndLoad(PdfFile& file, const ConfinedLoad& load, OpenFailure& failure);
