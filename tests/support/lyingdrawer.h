// The stand-in drawing process whose answers do not fit its block (lyingdrawer.cpp), for
// UseReaderProgram.
#pragma once

#include <QString>

inline QString LyingDrawerProgram()
{
    return QStringLiteral(KORVATELLE_LYING_DRAWER);
}
