// The reading program as it runs on a kernel without seccomp (withoutseccomp.cpp), for
// UseReaderProgram.
#pragma once

#include <QString>

inline QString WithoutSeccompProgram()
{
    return QStringLiteral(KORVATELLE_WITHOUT_SECCOMP);
}
