// The question for a document's password: the text, a masked line, OK and キャンセル.
#pragma once

#include <QString>

class QWidget;

// False when cancelled; password gets what was typed.
bool AskPasswordDialog(QWidget* owner, const QString& text, QString& password);
