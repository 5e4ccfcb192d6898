#include "engine/layoutsaveworker.h"

#include "engine/confinedload.h"
#include "document/documentpassword.h"
#include "document/pdffile.h"
#include "engine/readerworker.h"
#include "engine/sandbox.h"
#include "engine/writeall.h"
#include "pdfium/library.h"
#include "writer/fontlibraries.h"
#include "writer/glyphcoverage.h"
#include "writer/layoutsave.h"
#include "writer/scanlayer.h"

#include <QFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr char kRemoveSecurityArgument[] = "--remove-security";
constexpr char kFontArgument[] = "--font";  // followed by the fallback font's path
// Followed by the path of a scan's recognised layout: the text goes in as an invisible layer.
constexpr char kScanLayoutArgument[] = "--scan-layout";
constexpr char kSansFontArgument[] = "--sans-font";  // followed by the sans-serif fallback's path
// The text file begins with the text the document was opened with (OpenedTextFile).
constexpr char kOpenedTextArgument[] = "--opened-text";
constexpr int kPollMilliseconds = 100;
constexpr int kCollectWaits = 200;  // of a tenth of the poll each: two seconds

// Records, one a line: "page DONE COUNT", then "result STATUS CHANGED REFUSED BYTES" followed by
// BYTES bytes of the new file; REFUSED is a comma-separated list of PAGE:REASON or "-".
QByteArray ResultLine(const LayoutSaveResult& result, qsizetype bytes)
{
    QByteArray refused;
    for (qsizetype k = 0; k < result.refusedPages.size(); ++k) {
        refused += (refused.isEmpty() ? "" : ",") + QByteArray::number(result.refusedPages.at(k)) + ':'
            + QByteArray::number(int(result.refusalReasons.value(k, PageRefusal::None)));
    }
    return "result " + QByteArray::number(int(result.status)) + ' ' + QByteArray::number(result.changedPages) + ' '
        + (refused.isEmpty() ? QByteArray("-") : refused) + ' ' + QByteArray::number(bytes) + '\n';
}

bool ParseResult(const QByteArray& line, LayoutSaveResult& result, qsizetype& bytes)
{
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() != 5 || fields[0] != "result")
        return false;
    bool ok = false;
    const int status = fields[1].toInt(&ok);
    if (!ok || status < int(LayoutSaveStatus::Saved) || status > int(LayoutSaveStatus::NotAnEdit))
        return false;
    result.status = LayoutSaveStatus(status);
    result.changedPages = fields[2].toInt();
    result.refusedPages.clear();
    result.refusalReasons.clear();
    if (fields[3] != "-") {
        for (const QByteArray& entry : fields[3].split(',')) {
            const QList<QByteArray> parts = entry.split(':');
            const int reason = parts.value(1).toInt();
            result.refusedPages.append(parts.at(0).toInt());
            result.refusalReasons.append(reason >= int(PageRefusal::None) && reason <= int(PageRefusal::FieldValue)
                                             ? PageRefusal(reason)
                                             : PageRefusal::None);
        }
    }
    bytes = fields[4].toLongLong(&ok);
    return ok && bytes >= 0;
}

// The font file's bytes, mapped rather than read where it can be: a save that needs no fallback
// touches little more than its map of characters. file keeps the mapping and must outlive them.
QByteArray MapFontFile(QFile& file, const QString& path)
{
    file.setFileName(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    if (const uchar* data = file.map(0, file.size()))
        return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(file.size()));
    return file.readAll();
}

bool ReadFile(const char* path, QByteArray& bytes)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return true;
}

QByteArray Utf16Bytes(const QString& text)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// units UTF-16 units of this machine's byte order, as the parent wrote them.
QString FromUtf16Bytes(const char* bytes, qsizetype units)
{
    QString text(units, Qt::Uninitialized);
    std::memcpy(text.data(), bytes, std::size_t(units) * 2);
    return text;
}

}  // namespace

// The text file with the opened text ahead of the edited one: a line "UNITS START..." (the opened
// text's size and its page starts, in UTF-16 units), then both texts as the units the two
// processes hold them in (a long document's text is not converted twice).
QByteArray OpenedTextFile(const LayoutSaveRequest& request)
{
    QByteArray file = QByteArray::number(request.openedText.size());
    for (const int start : request.openedPageStarts)
        file += ' ' + QByteArray::number(start);
    file += '\n';
    file.reserve(file.size() + 2 * (request.openedText.size() + request.editedText.size()));
    file.append(Utf16Bytes(request.openedText));
    file.append(Utf16Bytes(request.editedText));
    return file;
}

bool ParseOpenedTextFile(const QByteArray& bytes, QString& edited, LayoutSaveOptions& options)
{
    const qsizetype end = bytes.indexOf('\n');
    if (end < 0)
        return false;
    const QList<QByteArray> fields = bytes.left(end).split(' ');
    bool ok = false;
    const qint64 units = fields[0].toLongLong(&ok);
    const qsizetype rest = bytes.size() - end - 1;
    if (!ok || units < 0 || 2 * units > rest || rest % 2 != 0)
        return false;
    QList<int> starts;
    for (qsizetype k = 1; k < fields.size(); ++k) {
        starts.append(fields[k].toInt(&ok));
        if (!ok)
            return false;
    }
    options.openedText = FromUtf16Bytes(bytes.constData() + end + 1, units);
    options.openedPageStarts = starts;
    edited = FromUtf16Bytes(bytes.constData() + end + 1 + 2 * units, rest / 2 - units);
    return true;
}

bool IsLayoutSaveWorker(int argc, char** argv)
{
    return argc >= 4 && std::strcmp(argv[1], kReaderArgument) == 0 && std::strcmp(argv[2], kLayoutSaveArgument) == 0;
}

int LayoutSaveWorkerMain(int argc, char** argv)
{
    // The records get a descriptor of their own; whatever a library prints goes to stderr.
    const int out = ::dup(STDOUT_FILENO);
    if (out < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return 1;
    QByteArray textFile;
    if (!IsLayoutSaveWorker(argc, argv) || !ReadFile(argv[3], textFile))
        return 1;
    QString text;
    bool openedText = false;
    QFile fontFiles[3];  // declared before the options that borrow their bytes
    LayoutSaveOptions options;
    bool scan = false;
    QList<ScanPage> layout;
    options.sansFallbackFont.path.clear();  // only the one the caller names
    const char* probe = nullptr;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], kVerticalColumnsArgument) == 0) {
            options.verticalColumns = true;
        } else if (std::strcmp(argv[i], kFormValuesArgument) == 0) {
            options.formValues = true;
        } else if (std::strcmp(argv[i], kRemoveSecurityArgument) == 0) {
            options.removeSecurity = true;
        } else if (std::strcmp(argv[i], kFontArgument) == 0 && i + 1 < argc) {
            options.fallbackFont.path = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], kScanLayoutArgument) == 0 && i + 1 < argc) {
            QByteArray bytes;
            if (!ReadFile(argv[++i], bytes) || !ParseScanPages(bytes, layout))
                return 1;
            scan = true;
        } else if (std::strcmp(argv[i], kSansFontArgument) == 0 && i + 1 < argc) {
            options.sansFallbackFont.path = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], kOpenedTextArgument) == 0) {
            openedText = true;
        } else if (std::strcmp(argv[i], kSandboxProbeArgument) == 0 && i + 1 < argc) {
            probe = argv[++i];
        } else {
            return 1;
        }
    }
    if (!openedText)
        text = QString::fromUtf8(textFile);
    else if (!ParseOpenedTextFile(textFile, text, options))
        return 1;
    textFile.clear();
    // Whatever the save needs from files is read before the process is confined.
    options.fallbackFontData = MapFontFile(fontFiles[0], options.fallbackFont.path);
    options.sansFallbackFontData = MapFontFile(fontFiles[1], options.sansFallbackFont.path);
    // The font for rarer characters is large: it is read only for a text that has some.
    if (!MissingCharacters(options.fallbackFontData, text).isEmpty())
        options.rareFallbackFontData = MapFontFile(fontFiles[2], options.fallbackFont.fallbackPath);
    const int parent = int(::getppid());
    PdfiumLibrary library;
    PdfFile file;  // declared before the document that reads it
    DocumentPassword password;  // the file is written encrypted as it was
    // The sandbox lets no library be opened: the font libraries come in before it.
    LoadFontLibraries();
    ConfinedLoad load{Confinement::Reading, out};
    // The save edits the file's own objects: its bytes are held in memory, within the reading's limit.
    load.prepare = [&options](const PdfFile& original) { options.original = original.ReadAll(); };
    load.keptPassword = &password;
    OpenFailure failure = OpenFailure::Unknown;
    ScopedPdfDocument document = ConfineAndLoad(file, load, failure);
    if (password.IsSet())
        options.password = QByteArray(password.Data(), qsizetype(password.Size()));
    if (probe && document)
        return ProbeSandbox(probe, parent, out) ? 3 : 4;
    LayoutSaveResult result;
    QByteArray pdf;
    if (document) {
        options.pageDone = [out](int done, int count) {
            return WriteAll(out, "page " + QByteArray::number(done) + ' ' + QByteArray::number(count) + '\n');
        };
        result = scan ? BuildScanLayerPdf(document.get(), layout, text, pdf, options)
                      : BuildLayoutPdf(document.get(), text, pdf, options);
    }
    return WriteAll(out, ResultLine(result, pdf.size())) && WriteAll(out, pdf) ? 0 : 1;
}

namespace {

// What the parent has read from the process so far.
class ResultReader {
public:
    // Takes what arrived; false when it breaks the record format.
    bool Take(const QByteArray& bytes, const LayoutSaveRequest& request, bool& cancelled);
    bool Complete() const { return m_haveResult && m_buffer.size() >= m_bytes; }
    LayoutSaveResult result;
    QByteArray Pdf() const { return m_buffer.left(m_bytes); }

private:
    QByteArray m_buffer;
    bool m_haveResult = false;
    qsizetype m_bytes = 0;
};

bool ResultReader::Take(const QByteArray& bytes, const LayoutSaveRequest& request, bool& cancelled)
{
    m_buffer += bytes;
    while (!m_haveResult) {
        const qsizetype end = m_buffer.indexOf('\n');
        if (end < 0)
            return m_buffer.size() < 4096;
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        if (line.startsWith("page ")) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() != 3)
                return false;
            if (request.progress && !request.progress(fields[1].toInt(), fields[2].toInt()))
                cancelled = true;
        } else if (ParseResult(line, result, m_bytes)) {
            m_haveResult = true;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

LayoutSaveResult RunLayoutSave(const LayoutSaveRequest& request, QByteArray& pdf)
{
    LayoutSaveResult failed;
    QTemporaryFile textFile;
    const bool opened = !request.openedPageStarts.isEmpty() && request.scanLayout.isEmpty();
    const QByteArray text = opened ? OpenedTextFile(request) : request.editedText.toUtf8();
    if (!textFile.open() || textFile.write(text) < 0 || !textFile.flush())
        return failed;
    QTemporaryFile layoutFile;
    if (!request.scanLayout.isEmpty()
        && (!layoutFile.open() || layoutFile.write(request.scanLayout) < 0 || !layoutFile.flush()))
        return failed;
    std::vector<std::string> arguments = {kReaderArgument, kLayoutSaveArgument,
                                          QFile::encodeName(textFile.fileName()).toStdString()};
    if (opened)
        arguments.push_back(kOpenedTextArgument);
    if (request.verticalColumns)
        arguments.push_back(kVerticalColumnsArgument);
    if (request.formValues)
        arguments.push_back(kFormValuesArgument);
    if (request.removeSecurity)
        arguments.push_back(kRemoveSecurityArgument);
    if (!request.fallbackFontPath.isEmpty()) {
        arguments.push_back(kFontArgument);
        arguments.push_back(QFile::encodeName(request.fallbackFontPath).toStdString());
    }
    if (!request.scanLayout.isEmpty()) {
        arguments.push_back(kScanLayoutArgument);
        arguments.push_back(QFile::encodeName(layoutFile.fileName()).toStdString());
    }
    if (!request.sansFallbackFontPath.isEmpty()) {
        arguments.push_back(kSansFontArgument);
        arguments.push_back(QFile::encodeName(request.sansFallbackFontPath).toStdString());
    }
    ReaderProcess process;
    if (!StartReaderProcess(request.pdfDescriptor, arguments, request.limits, process, request.password))
        return failed;

    ResultReader reader;
    bool cancelled = false;
    bool broken = false;
    char chunk[65536];
    while (!cancelled && !broken) {
        pollfd watched{process.pipe, POLLIN, 0};
        const int ready = ::poll(&watched, 1, kPollMilliseconds);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0) {
            if (request.progress && !request.progress(-1, 0))
                cancelled = true;
            continue;
        }
        const ssize_t got = ::read(process.pipe, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            break;
        broken = !reader.Take(QByteArray(chunk, qsizetype(got)), request, cancelled);
    }
    ::close(process.pipe);
    if (cancelled || broken || !reader.Complete()) {
        KillAndCollect(process.pid);
        if (cancelled)
            failed.status = LayoutSaveStatus::Cancelled;
        return failed;
    }
    // The process ends right after its last record; one that lingers is ended.
    int status = 0;
    for (int waits = 0; !TryCollect(process.pid, status); ++waits) {
        if (waits == kCollectWaits) {
            KillAndCollect(process.pid);
            break;
        }
        ::poll(nullptr, 0, kPollMilliseconds / 10);
    }
    if (reader.result.status == LayoutSaveStatus::Saved)
        pdf = reader.Pdf();
    return reader.result;
}
