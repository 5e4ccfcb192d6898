#pragma once

#include <QString>

// Lists the program among the applications for PDF files of this user, the freedesktop way: a
// desktop entry named after the executable in the user's applications folder, and an added
// association for application/pdf in the user's mimeapps.list that leaves the default alone.
// Each step stands on its own; failures are silent. Rewritten at every start, never removed.
void RegisterOpenWithDesktop(const QString& executablePath);

// The same for the running executable.
void RegisterOpenWithDesktop();
