/*
 * Asks for a password in a modal dialog and hands it over only on OK. The typed text lives in the
 * PasswordLine until TakeText moves it out, so the dialog itself holds no copy.
 */
#include "platform/passworddialog.h"

#include "platform/caption.h"
#include "platform/passwordline.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

bool AskPasswordDialog(QWidget* owner, const QString& text, QString& password)
{
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("passwordDialog"));
    dialog.setWindowTitle(ProgramCaption());
    dialog.setMinimumWidth(360);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(text, &dialog);
    // The text is shown as it stands, even when it contains something that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    // Not a line edit: it would keep what is typed in its undo list.
    auto* line = new PasswordLine(&dialog);
    line->setObjectName(QStringLiteral("password"));
    layout->addWidget(line);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    layout->addWidget(buttons);
    // Enter typed in the line also ends here: the line ignores that key, and the dialog passes it
    // to its default button, OK.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    line->setFocus();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // On cancel the caller's password keeps its former value.
    if (accepted)
        password = line->TakeText();
    return accepted;  // the line wipes what it held as it goes
}
