// 印刷: the document's pages as the window shows them, through the system's print dialog.
#include "app/korvatelledlg.h"
#include "app/pageprinter.h"
#include "app/waitcursor.h"
#include "engine/writeall.h"
#include "platform/caption.h"
#include "platform/platform.h"
#include "writer/writetextpdf.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include <sys/mman.h>
#include <unistd.h>

namespace {

const QString kPrintFailed = QStringLiteral("印刷できませんでした。");

// A drawing that lasts this long has its process killed: pages at print resolution are larger
// than the view's, and the user waits for them anyway.
constexpr std::chrono::milliseconds kPrintDrawLimit{30000};

// The modal note of a print job under way, page by page, with the button that stops it. It
// shows once the job has taken delayMs.
class PrintProgressNote {
public:
    PrintProgressNote(QWidget* owner, int delayMs) : m_owner(owner), m_delayMs(delayMs) { m_clock.start(); }

    bool Update(int done, int count)
    {
        if (!m_dialog && m_clock.elapsed() >= m_delayMs)
            Show();
        if (m_dialog)
            m_label->setText(QStringLiteral("印刷しています… %1 / %2 ページ").arg(done).arg(count));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return !m_cancelled;
    }

private:
    void Show()
    {
        m_dialog = std::make_unique<QDialog>(m_owner);
        m_dialog->setObjectName(QStringLiteral("printProgress"));
        m_dialog->setWindowTitle(ProgramCaption());
        m_dialog->setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(m_dialog.get());
        m_label = new QLabel(m_dialog.get());
        m_label->setMinimumWidth(260);
        layout->addWidget(m_label);
        auto* cancel = new QPushButton(QStringLiteral("キャンセル"), m_dialog.get());
        layout->addWidget(cancel);
        QObject::connect(cancel, &QPushButton::clicked, m_dialog.get(), [this] { m_cancelled = true; });
        QObject::connect(m_dialog.get(), &QDialog::rejected, m_dialog.get(), [this] { m_cancelled = true; });
        m_dialog->show();
    }

    QWidget* m_owner;
    int m_delayMs;
    QElapsedTimer m_clock;
    std::unique_ptr<QDialog> m_dialog;
    QLabel* m_label = nullptr;
    bool m_cancelled = false;
};

// The text pages as a save in the normal layout writes them, in an anonymous file; -1 when they
// cannot be built.
int TextPagesFile(const QString& text, int dpi, const WriterFont& font, int& pageCount)
{
    QByteArray pdf;
    if (BuildTextPdf(text, false, dpi, font, pdf, {}, &pageCount) != WriteResult::Written)
        return -1;
    const int descriptor = ::memfd_create("korvatelle-print", MFD_CLOEXEC);
    if (descriptor < 0)
        return -1;
    if (!WriteAll(descriptor, pdf) || ::lseek(descriptor, 0, SEEK_SET) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

}  // namespace

// A PDF from elsewhere, one the layout-keeping save wrote and a scan print as their pages show;
// a text this program wrote, and an untitled one, as the text pages 上書き保存 would write now.
// The pages are drawn by a drawing process of the job's own, which leaves the view's alone.
void CKorvatelleDlg::OnFilePrint()
{
    if (m_opening || m_saving)
        return;
    PdfFile textPages;  // the text's pages, declared before the drawing that holds them
    int descriptor = -1;
    int pageCount = 0;
    DocumentPassword password;
    if (m_document && m_layoutSavable) {
        if (m_savedLayoutFile) {  // what the view shows
            descriptor = m_savedLayoutFile->Descriptor();
            pageCount = m_document->PageCount();
            password = m_documentPassword;
        } else if (m_documentFile && m_documentFile->IsOpen()) {
            descriptor = m_documentFile->Descriptor();
            pageCount = m_document->PageCount();
            password = m_documentPassword;
        }
    } else {
        WaitCursor wait;
        if (textPages.Adopt(TextPagesFile(GetEditorText(), m_platform.LogicalDpi(), m_writerFont, pageCount)))
            descriptor = textPages.Descriptor();
    }
    if (descriptor < 0 || pageCount <= 0) {
        m_platform.ShowWarning(this, kPrintFailed);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_filePath.isEmpty() ? QStringLiteral("無題") : QFileInfo(m_filePath).fileName());
    printer.setPageSize(QPageSize(QPageSize::A4));  // the paper of the pages this program writes
    if (!m_platform.AskPrint(this, printer, pageCount))
        return;
    DrawingClient drawing;
    DrawingClient::Limits limits = m_drawLimits;
    limits.addressSpaceBytes = m_readLimits.addressSpaceBytes;
    limits.viewLimit = std::max(limits.viewLimit, kPrintDrawLimit);
    const bool range = printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0;
    const int first = range ? printer.fromPage() - 1 : 0;
    const int last = range ? std::clamp(printer.toPage(), printer.fromPage(), pageCount) - 1 : pageCount - 1;
    PrintOutcome outcome = PrintOutcome::Failed;
    m_saving = true;  // the window waits for the job as for a save
    if (drawing.Start(descriptor, pageCount, limits, password)) {
        PrintProgressNote progress(this, m_saveProgressDelayMs);
        outcome = PrintPages(drawing, printer, first, last,
                             [&progress](int done, int count) { return progress.Update(done, count); });
    }
    m_saving = false;
    if (outcome == PrintOutcome::Failed)
        m_platform.ShowWarning(this, kPrintFailed);
}
