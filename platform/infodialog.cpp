/*
 * Builds two modal dialogs on the stack and runs each to its end before returning. One asks for a
 * page number and writes it to the caller's variable only on OK; the other lays out label and
 * value rows in a scrolling form sized to the screen. The child widgets go with their dialog.
 */
#include "platform/infodialog.h"

#include "platform/caption.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The box is a child of dialog and ends it through accept or reject, but the caller still has to
// add it to a layout.
QDialogButtonBox* OkCancel(QDialog& dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

}  // namespace

bool AskPageNumberDialog(QWidget* owner, int current, int count, int& page)
{
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("pageNumberDialog"));
    dialog.setWindowTitle(QStringLiteral("ページ指定"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(QStringLiteral("ページ番号 (1 - %1):").arg(count), &dialog);
    layout->addWidget(label);
    auto* box = new QSpinBox(&dialog);
    box->setObjectName(QStringLiteral("pageNumber"));
    // The upper bound is at least 1, so a count of 0 still leaves a valid range. setValue then
    // clamps: current 12 with count 10 shows 10.
    box->setRange(1, std::max(1, count));
    box->setValue(current);
    // With the number selected, the first digit typed replaces it.
    box->selectAll();
    label->setBuddy(box);
    layout->addWidget(box);
    layout->addWidget(OkCancel(dialog));
    box->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    page = box->value();
    return true;
}

// Long values (a document's fonts) wrap, and the whole scrolls when it is taller than the screen.
void ShowInformationDialog(QWidget* owner, const QString& title, const Platform::InfoRows& rows)
{
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("informationDialog"));
    dialog.setWindowTitle(title.isEmpty() ? ProgramCaption() : title);
    auto* layout = new QVBoxLayout(&dialog);
    // Made without a parent: the scroll area takes ownership in setWidget below.
    auto* facts = new QWidget;
    auto* form = new QFormLayout(facts);
    for (const auto& [label, value] : rows) {
        auto* text = new QLabel(value);
        // Values are shown literally, so one that holds markup is not rendered as rich text.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label.isEmpty() ? QString() : label + QStringLiteral(":"), text);
    }
    auto* scroll = new QScrollArea(&dialog);
    scroll->setWidget(facts);
    // Lets the form follow the viewport's width, which is what makes long values wrap.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("閉じる"));
    // Close has the reject role, so pressing it emits rejected, not accepted.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    const int line = dialog.fontMetrics().height();
    // Scales with the font: a line height of 20 gives a width of 720 and 100 pixels beyond the
    // form's own height. The cap is 80% of the free screen, 1536 x 832 on 1920 x 1040.
    QSize size = QSize(36 * line, facts->sizeHint().height() + 5 * line);
    if (const QScreen* screen = dialog.screen())
        size = size.boundedTo(screen->availableSize() * 8 / 10);
    dialog.resize(size);
    dialog.exec();
}
