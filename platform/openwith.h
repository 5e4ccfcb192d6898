#pragma once

#include <QString>

// Lists the program among the applications for PDF files of this user, the freedesktop way: an
// added association for application/pdf in the user's mimeapps.list that leaves the default
// alone, naming a desktop entry after the executable. The packaged program's entry is the one in
// a system applications folder that starts it; any other executable writes its own, with
// TryExec, in the user's applications folder. Each step stands on its own; failures are silent.
// Rewritten at every start.
void RegisterOpenWithDesktop(const QString& executablePath);

// The same for the running executable.
void RegisterOpenWithDesktop();
