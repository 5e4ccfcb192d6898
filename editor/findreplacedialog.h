#pragma once

#include <QDialog>

// The modeless find / replace dialog.
class FindReplaceDialog : public QDialog {
    Q_OBJECT

public:
    using QDialog::QDialog;
};
