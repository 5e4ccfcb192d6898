// The caption of the program's message boxes and progress windows.
#pragma once

#include <QString>

// The program's name as its users know it, whatever the executable is called. A name the
// application set itself (a test run sets one) is kept.
QString ProgramCaption();
