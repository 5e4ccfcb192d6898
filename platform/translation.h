// Qt's own texts (standard buttons, file dialogs) in Japanese, as every text of the program is.
#pragma once

#include <QString>

// Loads qtbase_ja from folder and installs it. False, with nothing installed, when it is missing.
bool InstallQtJapanese(const QString& folder);
