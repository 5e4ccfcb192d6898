/*
 * Builds a small dialog with a page count and one button, and turns every way of dismissing it
 * into the Cancelled signal. It stops nothing itself: whoever shows it connects that signal to the
 * work and feeds SetProgress.
 */
#include "app/openprogressdialog.h"

#include "platform/caption.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

OpenProgressDialog::OpenProgressDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("openProgressDialog"));
    setWindowTitle(ProgramCaption());
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_label = new QLabel(this);
    m_label->setMinimumWidth(260);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::rejected, this, &OpenProgressDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(buttons);
    // Must follow the creation of m_label, which SetProgress writes to.
    SetProgress(0, 0);
}

void OpenProgressDialog::SetProgress(int done, int count)
{
    m_label->setText(QStringLiteral("PDFを開いています… %1 / %2 ページ").arg(done).arg(count));
}

QString OpenProgressDialog::Text() const
{
    return m_label->text();
}

// キャンセル, Escape and the close box all stop the open.
void OpenProgressDialog::reject()
{
    // Emitted before the base class hides the dialog, so directly connected receivers run while it
    // is still showing.
    emit Cancelled();
    QDialog::reject();
}
