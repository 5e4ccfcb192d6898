#include "platform/openwith.h"

#include "res/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString kPdfType = QStringLiteral("application/pdf");
const QString kAddedGroup = QStringLiteral("[Added Associations]");

// An XDG base folder: the variable when it holds an absolute path, else the default under home.
QString BaseFolder(const char* variable, const QString& fallback)
{
    const QString value = QFile::decodeName(qgetenv(variable));
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1Char('/') + fallback;
}

// One argument of an Exec line: quoted, with the characters that stay special inside quotes
// escaped, then escaped again as a string value; a literal % is doubled.
QString ExecArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    QString value;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case u'\\': value += QStringLiteral("\\\\"); break;
        case u'\n': value += QStringLiteral("\\n"); break;
        case u'\t': value += QStringLiteral("\\t"); break;
        case u'\r': value += QStringLiteral("\\r"); break;
        case u'%': value += QStringLiteral("%%"); break;
        default: value += c; break;
        }
    }
    return value;
}

bool WriteWhole(const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// The installed entry's template with this executable on the Exec line.
bool WriteDesktopEntry(const QString& folder, const QString& desktopId, const QString& executablePath)
{
    InitResources();
    QFile templateFile(QString::fromLatin1(kDesktopEntryResource));
    if (!templateFile.open(QIODevice::ReadOnly))
        return false;
    QString entry = QString::fromUtf8(templateFile.readAll());
    entry.replace(QLatin1String(kDesktopEntryExec), ExecArgument(executablePath));
    return WriteWhole(folder + QLatin1Char('/') + desktopId, entry.toUtf8());
}

QString KeyOf(const QString& line)
{
    const qsizetype equals = line.indexOf(u'=');
    return equals < 0 ? QString() : line.left(equals).trimmed();
}

// Adds desktopId at the end of the application/pdf list of [Added Associations]; every other
// line, [Default Applications] included, stays as it is. False when the file cannot be written.
bool AddAssociation(const QString& path, const QString& desktopId)
{
    QStringList lines;
    QFile in(path);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly))
            return false;
        lines = QString::fromUtf8(in.readAll()).split(u'\n');
        in.close();
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();  // the final newline
    }

    qsizetype group = -1;
    for (qsizetype i = 0; i < lines.size() && group < 0; ++i) {
        if (lines[i].trimmed() == kAddedGroup)
            group = i;
    }
    if (group < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(kAddedGroup);
        lines.append(QStringLiteral("%1=%2;").arg(kPdfType, desktopId));
    } else {
        qsizetype end = group + 1;
        while (end < lines.size() && !lines[end].trimmed().startsWith(u'['))
            ++end;
        qsizetype key = -1;
        for (qsizetype i = group + 1; i < end && key < 0; ++i) {
            if (!lines[i].trimmed().startsWith(u'#') && KeyOf(lines[i]) == kPdfType)
                key = i;
        }
        if (key < 0) {
            qsizetype at = end;
            while (at > group + 1 && lines[at - 1].trimmed().isEmpty())
                --at;
            lines.insert(at, QStringLiteral("%1=%2;").arg(kPdfType, desktopId));
        } else {
            QString line = lines[key];
            const bool crlf = line.endsWith(u'\r');
            line = line.trimmed();
            const QString value = line.mid(line.indexOf(u'=') + 1);
            for (const QString& id : value.split(u';', Qt::SkipEmptyParts)) {
                if (id.trimmed() == desktopId)
                    return true;  // listed already, wherever the user put it
            }
            if (!value.trimmed().isEmpty() && !line.endsWith(u';'))
                line += u';';
            line += desktopId + u';';
            if (crlf)
                line += u'\r';
            lines[key] = line;
        }
    }
    return WriteWhole(path, (lines.join(u'\n') + u'\n').toUtf8());
}

}  // namespace

void RegisterOpenWithDesktop(const QString& executablePath)
{
    if (QFileInfo(executablePath).fileName().isEmpty())
        return;
    const QString desktopId = QFileInfo(executablePath).fileName() + QStringLiteral(".desktop");
    WriteDesktopEntry(BaseFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/applications"),
                      desktopId, executablePath);
    AddAssociation(BaseFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/mimeapps.list"),
                   desktopId);
}

void RegisterOpenWithDesktop()
{
    RegisterOpenWithDesktop(QCoreApplication::applicationFilePath());
}
