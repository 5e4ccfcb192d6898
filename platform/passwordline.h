// A masked line for a password that keeps no history. A line edit keeps every character typed in
// its undo list, which clearing it does not wipe; this line holds the typed units in one buffer
// of fixed size, wiped when they are taken, erased or the line goes, and has no undo, no copy and
// no drag. The cursor stays at the end: typing appends, Backspace erases the last character.
#pragma once

#include <QString>
#include <QWidget>

#include <array>

class PasswordLine : public QWidget {
    Q_OBJECT

public:
    static constexpr qsizetype kMaxUnits = 1024;  // well beyond a password's 4,096 UTF-8 bytes' worth

    explicit PasswordLine(QWidget* parent = nullptr);
    ~PasswordLine() override;

    qsizetype Length() const { return m_length; }  // UTF-16 units typed
    // What was typed; the line is empty, and its buffer wiped, afterwards.
    QString TakeText();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Append(QStringView text);
    void EraseLast();
    void Wipe();

    std::array<char16_t, kMaxUnits> m_units{};
    qsizetype m_length = 0;
};
