#include "engine/confinedload.h"

#include "document/documentpassword.h"
#include "document/pdffile.h"
#include "engine/readerworker.h"
#include "engine/sandbox.h"

#include <QByteArray>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// The password the parent passed; wiped once the document is loaded.
DocumentPassword& PassedPassword()
{
    static DocumentPassword password;
    return password;
}

bool& UnconfinedAllowed()
{
    static bool allowed = false;
    return allowed;
}

// Reads the password pipe to its end and drops the argument that announced it.
bool TakePassword(int& argc, char** argv)
{
    if (argc < 4 || std::strcmp(argv[argc - 2], kPasswordArgument) != 0)
        return true;
    char* end = nullptr;
    const long descriptor = std::strtol(argv[argc - 1], &end, 10);
    if (end == argv[argc - 1] || *end != '\0' || descriptor < 3 || descriptor > 64)
        return false;
    argc -= 2;
    argv[argc] = nullptr;
    char bytes[kMaxPasswordBytes + 1];
    std::size_t size = 0;
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(int(descriptor), bytes + size, sizeof bytes - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        size += std::size_t(got);
        if (size > kMaxPasswordBytes) {
            ok = false;
            break;
        }
    }
    ::close(int(descriptor));
    if (ok)
        PassedPassword() = DocumentPassword::FromBytes(bytes, size);
    ::explicit_bzero(bytes, sizeof bytes);
    return ok;
}

// A page in a font no system has, by name: loading it makes PDFium scan the font folders, which it
// does once a process. The scan lists folders and asks the status of paths, which the confined
// process may not; the files it finds are opened later, for reading, beneath the font folders.
void ScanSystemFonts()
{
    static const char kPdf[] =
        "%PDF-1.4\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /Font << /F1 4 0 R >> >>"
        " /Contents 5 0 R >> endobj\n"
        "4 0 obj << /Type /Font /Subtype /TrueType /BaseFont /KorvatelleFontScan >> endobj\n"
        "5 0 obj << /Length 27 >> stream\nBT /F1 12 Tf (scan) Tj ET\n\nendstream endobj\n"
        "trailer << /Root 1 0 R >>\n%%EOF\n";
    ScopedPdfDocument document(FPDF_LoadMemDocument64(kPdf, sizeof kPdf - 1, nullptr));
    if (document)
        ScopedPdfPage(FPDF_LoadPage(document.get(), 0));
}

bool Confine(const ConfinedLoad& load)
{
    return load.confinement == Confinement::Drawing ? EnterDrawingSandbox(load.messages)
                                                    : EnterReadingSandbox(load.messages);
}

}  // namespace

bool TakePassedArguments(int& argc, char** argv)
{
    if (!TakePassword(argc, argv))
        return false;
    if (argc >= 3 && std::strcmp(argv[argc - 1], kUnconfinedArgument) == 0) {
        UnconfinedAllowed() = true;
        argv[--argc] = nullptr;
    }
    return true;
}

ScopedPdfDocument ConfineAndLoad(PdfFile& file, const ConfinedLoad& load, OpenFailure& failure)
{
    ScopedPdfDocument document;
    failure = OpenFailure::Unknown;
    if (!file.Adopt(::dup(STDIN_FILENO))) {
        failure = file.Failure();
    } else {
        if (load.prepare)
            load.prepare(file);
        ScanSystemFonts();
        // From here on the file's content is parsed: the process may do little else.
        if (!Confine(load) && !UnconfinedAllowed())
            failure = OpenFailure::Unconfined;
        else if (!(document = file.LoadDocument(PassedPassword().Data())))
            failure = file.Failure();
    }
    if (load.keptPassword)
        *load.keptPassword = PassedPassword();
    PassedPassword().Clear();
    return document;
}
