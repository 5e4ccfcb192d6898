/*
 * Declares the Platform implementation that runs on Qt Widgets. The class adds no fields: a dialog
 * call blocks until the user has answered, and a settings call goes to the profile each time, so
 * nothing has to be loaded first or flushed at the end.
 */
#pragma once

#include "platform/platform.h"

// The desktop as Qt offers it: message boxes, file dialogs, the settings profile, the
// freedesktop Open-with registration.
class QtPlatform : public Platform {
public:
    // Made after the application and before any window: it sets the UI font.
    QtPlatform();
    void ShowWarning(QWidget* owner, const QString& text) override;
    Answer AskYesNoCancel(QWidget* owner, const QString& text) override;
    Answer AskYesNo(QWidget* owner, const QString& text) override;
    // Returns the index in buttons of the one chosen. The last button also stands for Escape and
    // closing, and an empty list gives -1 without showing a box.
    int AskChoice(QWidget* owner, const QString& text, const QStringList& buttons, int defaultButton) override;
    Answer AskYesNoDefaultNo(QWidget* owner, const QString& text) override;
    // Empty when the user cancels. A choice also becomes the last folder in the profile, here and
    // in GetSavePdfPath.
    QString GetOpenPdfPath(QWidget* owner, const QString& documentFolder) override;
    QString GetSavePdfPath(QWidget* owner, const QString& title, const QString& documentFolder,
                           const QString& suggestedName) override;
    bool AskPassword(QWidget* owner, const QString& text, QString& password) override;
    // True only for Yes; No is the default button.
    bool AskOverwrite(QWidget* owner, const QString& path) override;
    bool AskPrint(QWidget* owner, QPrinter& printer, int pageCount) override;
    QByteArray ReadPlacement() override;
    void WritePlacement(const QByteArray& bytes) override;
    bool ReadVerticalColumns() override;
    void WriteVerticalColumns(bool on) override;
    bool ReadFormValues() override;
    void WriteFormValues(bool on) override;
    bool ReadPageBeside() override;
    void WritePageBeside(bool on) override;
    // 0 means that no usable share is stored.
    double ReadSplitShare() override;
    void WriteSplitShare(double share) override;
    QList<QByteArray> ReadRecentFiles() override;
    void WriteRecentFiles(const QList<QByteArray>& names) override;
    bool AskPageNumber(QWidget* owner, int current, int count, int& page) override;
    void ShowInformation(QWidget* owner, const QString& title, const InfoRows& rows) override;
    void RegisterOpenWith() override;
    int LogicalDpi() const override;
};
