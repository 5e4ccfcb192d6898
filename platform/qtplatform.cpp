#include "platform/qtplatform.h"

#include "document/filename.h"

#include "platform/openwith.h"
#include "platform/profile.h"
#include "writer/textmeasure.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>

namespace {

const QString kPdfFilter = QStringLiteral("PDFファイル (*.pdf)");

QString Caption()
{
    return QCoreApplication::applicationName();
}

// The chosen file's folder is where the next dialog starts when no document is open.
QString Chosen(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // A name that is not UTF-8 comes back with its stray bytes lost; the folder has the real one.
    const QString path = ResolveFileName(dialog.selectedFiles().first());
    WriteProfileLastFolder(QFileInfo(path).absolutePath());
    return path;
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

QString QtPlatform::GetOpenPdfPath(QWidget* owner, const QString& documentFolder)
{
    QFileDialog dialog(owner);
    dialog.setDirectory(DialogStartFolder(documentFolder, ReadProfileLastFolder()));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(kPdfFilter);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    return Chosen(dialog);
}

QString QtPlatform::GetSavePdfPath(QWidget* owner, const QString& documentFolder, const QString& suggestedName)
{
    QFileDialog dialog(owner);
    dialog.setDirectory(DialogStartFolder(documentFolder, ReadProfileLastFolder()));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(kPdfFilter);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(suggestedName);
    return Chosen(dialog);
}

// Worded as the dialog's own question is in Japanese, with its icon and its default answer.
bool QtPlatform::AskOverwrite(QWidget* owner, const QString& path)
{
    const QString text = QStringLiteral("%1 は既に存在します。\n置き換えますか?").arg(QFileInfo(path).fileName());
    return QMessageBox::warning(owner, Caption(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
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

void QtPlatform::RegisterOpenWith()
{
    RegisterOpenWithDesktop();
}

int QtPlatform::LogicalDpi() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? qRound(screen->logicalDotsPerInchX()) : kDefaultDpi;
    return dpi < 1 ? kDefaultDpi : dpi;
}
