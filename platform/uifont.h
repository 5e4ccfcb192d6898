// The font of the program's menus, dialogs and file lists.
#pragma once

#include <QFont>

// desktop itself when it names a face that can show Japanese; else, at its size, the first installed of the
// Japanese sans-serif faces the program depends on. A Mincho, or a bitmap face found for the
// missing characters, draws a UI roughly and loses underscores.
QFont JapaneseUiFont(const QFont& desktop);
