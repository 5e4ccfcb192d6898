/*
 * Lays out the label and cancel button, and turns reject into a signal so that the owner decides
 * when the dialog goes away.
 */
#include "app/recognitionprogress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

RecognitionProgressDialog::RecognitionProgressDialog(int pageCount, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_pageCount(pageCount)
{
    setObjectName(QStringLiteral("recognitionProgress"));
    setWindowTitle(QStringLiteral("文字認識"));
    setWindowModality(Qt::WindowModal);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("progressLabel"));
    m_label->setMinimumWidth(240);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, this, &RecognitionProgressDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addLayout(buttons);
    // Fills the label before the dialog is first shown: a run of 12 pages opens with 0 / 12. It
    // needs m_label to exist.
    SetPagesDone(0);
}

void RecognitionProgressDialog::SetPagesDone(int done)
{
    m_label->setText(QStringLiteral("文字認識中… %1 / %2 ページ").arg(done).arg(m_pageCount));
}

void RecognitionProgressDialog::reject()
{
    // QDialog::reject is not called, so the dialog stays visible and sets no result. Cancelling
    // again emits the signal again.
    emit CancelRequested();
}
