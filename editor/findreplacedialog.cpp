/*
 * Builds the find and the replace form of one dialog and reports what the user does through a
 * single signal. A button click goes through Send, which stores the action and the options in
 * m_flags before it emits notify, so a receiver reads flags and texts back from the dialog. The
 * widgets that belong to replacing stay null in the find form, and code that uses them later tests
 * for that. Closing ends in done, which sends the final notification once.
 */
#include "editor/findreplacedialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QLineEdit* TextField(const QString& name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    // The line edit cuts off longer input, typed or pasted, so neither text exceeds this length.
    field->setMaxLength(FindReplaceDialog::kMaxTextLength);
    field->setMinimumWidth(220);
    return field;
}

QPushButton* Button(const QString& name, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Push buttons in a QDialog are auto-default, so a focused one would take over Enter. With
    // that off, Enter in a text field goes to the button set as default.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

FindReplaceDialog::FindReplaceDialog(Kind kind, QWidget* owner) : QDialog(owner), m_kind(kind)
{
    const bool replace = kind == Kind::Replace;
    setObjectName(replace ? QStringLiteral("replaceDialog") : QStringLiteral("findDialog"));
    setWindowTitle(replace ? QStringLiteral("置換") : QStringLiteral("検索"));
    setModal(false);

    auto* fields = new QGridLayout;
    m_findWhat = TextField(QStringLiteral("findWhat"), this);
    auto* findLabel = new QLabel(QStringLiteral("検索する文字列(&N):"), this);
    findLabel->setBuddy(m_findWhat);
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(m_findWhat, 0, 1);
    if (replace) {
        m_replaceWith = TextField(QStringLiteral("replaceWith"), this);
        auto* replaceLabel = new QLabel(QStringLiteral("置換後の文字列(&P):"), this);
        replaceLabel->setBuddy(m_replaceWith);
        fields->addWidget(replaceLabel, 1, 0);
        fields->addWidget(m_replaceWith, 1, 1);
    }

    m_wholeWord = new QCheckBox(QStringLiteral("単語単位で探す(&W)"), this);
    m_wholeWord->setObjectName(QStringLiteral("wholeWord"));
    m_matchCase = new QCheckBox(QStringLiteral("大文字と小文字を区別する(&C)"), this);
    m_matchCase->setObjectName(QStringLiteral("matchCase"));
    auto* direction = new QGroupBox(QStringLiteral("方向"), this);
    // Both radio buttons have the group box as parent, which makes them exclusive, so Send needs
    // to look at m_down alone.
    m_up = new QRadioButton(QStringLiteral("上へ(&U)"), direction);
    m_up->setObjectName(QStringLiteral("directionUp"));
    m_down = new QRadioButton(QStringLiteral("下へ(&D)"), direction);
    m_down->setObjectName(QStringLiteral("directionDown"));
    m_down->setChecked(true);
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(m_up);
    directionLayout->addWidget(m_down);

    auto* options = new QHBoxLayout;
    auto* checks = new QVBoxLayout;
    checks->addWidget(m_wholeWord);
    checks->addWidget(m_matchCase);
    checks->addStretch();
    options->addLayout(checks);
    options->addWidget(direction);

    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addLayout(options);
    left->addStretch();

    auto* buttons = new QVBoxLayout;
    m_findNext = Button(QStringLiteral("findNext"), QStringLiteral("次を検索(&F)"), this);
    m_findNext->setDefault(true);
    buttons->addWidget(m_findNext);
    connect(m_findNext, &QPushButton::clicked, this, [this] { Send(FindNext); });
    if (replace) {
        m_replace = Button(QStringLiteral("replace"), QStringLiteral("置換して次に(&R)"), this);
        m_replaceAll = Button(QStringLiteral("replaceAll"), QStringLiteral("すべて置換(&A)"), this);
        buttons->addWidget(m_replace);
        buttons->addWidget(m_replaceAll);
        connect(m_replace, &QPushButton::clicked, this, [this] { Send(ReplaceOne); });
        connect(m_replaceAll, &QPushButton::clicked, this, [this] { Send(ReplaceAll); });
    }
    QPushButton* cancel = Button(QStringLiteral("cancel"), QStringLiteral("キャンセル"), this);
    buttons->addWidget(cancel);
    buttons->addStretch();
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    // Holds the dialog at the size its layout asks for; the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_findWhat, &QLineEdit::textChanged, this, &FindReplaceDialog::UpdateButtons);
    // The field starts empty without a textChanged signal, so the first state of the buttons is
    // set by hand.
    UpdateButtons();
}

QString FindReplaceDialog::FindWhat() const
{
    return m_findWhat->text();
}

QString FindReplaceDialog::ReplaceWith() const
{
    // In the find form there is no such field, and the result is an empty string.
    return m_replaceWith ? m_replaceWith->text() : QString();
}

void FindReplaceDialog::Activate()
{
    // A hidden window cannot be raised or activated to any effect, so showing it comes first.
    show();
    raise();
    activateWindow();
    m_findWhat->setFocus();
    m_findWhat->selectAll();
}

// Cancel, Escape and the close box all end here.
void FindReplaceDialog::done(int result)
{
    QDialog::done(result);
    // m_terminated is not cleared here: a second call still closes the dialog but sends nothing
    // more.
    if (m_terminated)
        return;
    m_terminated = true;
    // Replaces the flags of the last action, so the receiver sees DialogTerm alone.
    m_flags = DialogTerm;
    emit notify(this);
}

void FindReplaceDialog::Send(Flag action)
{
    // An assignment, which drops the flags of the previous notification. Find next, downwards,
    // with matching case gives 0x8 | 0x1 | 0x4 = 0xD; searching upwards has no flag of its own and
    // shows as Down missing.
    m_flags = action;
    if (m_down->isChecked())
        m_flags |= Down;
    if (m_wholeWord->isChecked())
        m_flags |= WholeWord;
    if (m_matchCase->isChecked())
        m_flags |= MatchCase;
    emit notify(this);
}

// Nothing to search for: the buttons that search stay grey.
void FindReplaceDialog::UpdateButtons()
{
    const bool any = !m_findWhat->text().isEmpty();
    m_findNext->setEnabled(any);
    if (m_replace)
        m_replace->setEnabled(any);
    if (m_replaceAll)
        m_replaceAll->setEnabled(any);
}
