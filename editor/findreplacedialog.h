#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The modeless find / replace dialog: the search text, for the replace kind the replacement
// text, the options and the buttons. Each button tells the owner through notify(); closing the
// dialog sends one last notification flagged DialogTerm.
class FindReplaceDialog : public QDialog {
    Q_OBJECT

public:
    enum class Kind { Find, Replace };

    enum Flag {
        Down = 0x1,
        WholeWord = 0x2,
        MatchCase = 0x4,
        FindNext = 0x8,
        ReplaceOne = 0x10,
        ReplaceAll = 0x20,
        DialogTerm = 0x40,
    };
    Q_DECLARE_FLAGS(Flags, Flag)

    // Room for the search and the replacement text, in UTF-16 units.
    static constexpr int kMaxTextLength = 127;

    FindReplaceDialog(Kind kind, QWidget* owner);

    Kind DialogKind() const { return m_kind; }
    // The flags of the notification being delivered: the action and the options at that moment.
    Flags NotifyFlags() const { return m_flags; }
    QString FindWhat() const;
    QString ReplaceWith() const;

    // Brings the dialog to the front with the search text ready to be typed over.
    void Activate();

signals:
    void notify(FindReplaceDialog* dialog);

public slots:
    void done(int result) override;

private:
    void Send(Flag action);
    void UpdateButtons();

    Kind m_kind;
    Flags m_flags;
    bool m_terminated = false;
    QLineEdit* m_findWhat = nullptr;
    QLineEdit* m_replaceWith = nullptr;
    QCheckBox* m_wholeWord = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QRadioButton* m_up = nullptr;
    QRadioButton* m_down = nullptr;
    QPushButton* m_findNext = nullptr;
    QPushButton* m_replace = nullptr;
    QPushButton* m_replaceAll = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(FindReplaceDialog::Flags)
