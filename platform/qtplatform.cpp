#include "platform/qtplatform.h"

#include "document/filename.h"

#include "platform/openwith.h"
#include "platform/profile.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>

namespace {

const QString kPdfFilter = QStringLiteral("PDFファイル (*.pdf)");

QString Caption()
{
    return QCoreApplication::applicationName();
}

}  // namespace

void QtPlatform::ShowWarning(QWidget* owner, const QString& text)
{
    QMessageBox::warning(owner, Caption(), text, QMessageBox::Ok);
}

Platform::Answer QtPlatform::AskYesNoCancel(QWidget* owner, const QString& text)
{
    switch (QMessageBox::question(owner, Caption(), text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

QString QtPlatform::GetOpenPdfPath(QWidget* owner)
{
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(kPdfFilter);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // A name that is not UTF-8 comes back with its stray bytes lost; the folder has the real one.
    return ResolveFileName(dialog.selectedFiles().first());
}

QString QtPlatform::GetSavePdfPath(QWidget* owner, const QString& suggestedName)
{
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(kPdfFilter);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QByteArray QtPlatform::ReadPlacement()
{
    return ReadProfilePlacement();
}

void QtPlatform::WritePlacement(const QByteArray& bytes)
{
    WriteProfilePlacement(bytes);
}

void QtPlatform::RegisterOpenWith()
{
    RegisterOpenWithDesktop();
}

int QtPlatform::LogicalDpi() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? qRound(screen->logicalDotsPerInchX()) : 96;
    return dpi < 1 ? 96 : dpi;
}
