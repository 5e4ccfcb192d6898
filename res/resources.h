// The files compiled in from res/korvatelle.qrc: the application icon at each size and the
// desktop entry template.
#pragma once

#include <QString>

// Registers the files under ":/". A static library's resources register only when code refers to
// them, so every reader calls this first; calling it again does no harm.
void InitResources();

// The sizes, in pixels, of the icon's PNGs.
inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The PNG of the application icon at one of kIconSizes.
QString IconResource(int size);

// The desktop entry; "@EXEC@" stands for the quoted executable path of the Exec line.
inline constexpr char kDesktopEntryResource[] = ":/korvatelle.desktop.in";
inline constexpr char kDesktopEntryExec[] = "@EXEC@";
