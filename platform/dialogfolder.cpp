/*
 * Swaps a folder name that does not survive UTF-8 for a /proc path, and swaps it back in what the
 * dialog returns.
 */
#include "platform/dialogfolder.h"

#include "document/filename.h"

#include <fcntl.h>
#include <unistd.h>

DialogFolder::DialogFolder(const QString& folder) : m_folder(folder), m_path(folder)
{
    const QByteArray bytes = EncodeFileName(folder);
    if (QString::fromUtf8(bytes) == folder)
        return;
    m_descriptor = ::open(bytes.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // If open fails, m_path stays the plain folder and RealName returns names unchanged.
    if (m_descriptor >= 0)
        m_path = QStringLiteral("/proc/self/fd/%1").arg(m_descriptor);
}

DialogFolder::~DialogFolder()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

QString DialogFolder::RealName(const QString& chosen) const
{
    if (m_descriptor < 0)
        return chosen;
    if (chosen == m_path)
        return m_folder;
    // With the slash, descriptor 7 does not claim names under /proc/self/fd/70.
    const QString below = m_path + QLatin1Char('/');
    return chosen.startsWith(below) ? m_folder + QLatin1Char('/') + chosen.mid(below.size()) : chosen;
}
