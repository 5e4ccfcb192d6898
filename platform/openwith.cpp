#include "platform/openwith.h"

#include "res/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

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

// A string value: backslashes and control characters escaped.
QString StringValue(const QString& text)
{
    QString value;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\': value += QStringLiteral("\\\\"); break;
        case u'\n': value += QStringLiteral("\\n"); break;
        case u'\t': value += QStringLiteral("\\t"); break;
        case u'\r': value += QStringLiteral("\\r"); break;
        default: value += c; break;
        }
    }
    return value;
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
    return StringValue(quoted).replace(u'%', QStringLiteral("%%"));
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

QString EntryTemplate()
{
    InitResources();
    QFile templateFile(QString::fromLatin1(kDesktopEntryResource));
    return templateFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(templateFile.readAll()) : QString();
}

// The installed entry's template with this executable on the Exec line. TryExec hides the entry
// from menus once the executable is gone.
bool WriteDesktopEntry(const QString& folder, const QString& desktopId, const QString& executablePath)
{
    QString entry = EntryTemplate();
    const QString execLine = QStringLiteral("Exec=") + QLatin1String(kDesktopEntryExec);
    if (!entry.contains(execLine))
        return false;
    entry.replace(execLine, QStringLiteral("TryExec=%1\nExec=%2").arg(StringValue(executablePath), ExecArgument(executablePath)));
    return WriteWhole(folder + QLatin1Char('/') + desktopId, entry.toUtf8());
}

// The lines of an entry but for those naming the executable.
QStringList LinesWithoutExecutable(const QString& entry)
{
    QStringList lines;
    for (const QString& line : entry.split(u'\n', Qt::SkipEmptyParts)) {
        const QString key = line.section(u'=', 0, 0).trimmed();
        if (key != QLatin1String("Exec") && key != QLatin1String("TryExec"))
            lines.append(line.trimmed());
    }
    return lines;
}

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The program of an entry's Exec line: its first word, unquoted.
QString ExecProgram(const QString& entry)
{
    for (const QString& line : entry.split(u'\n')) {
        if (line.section(u'=', 0, 0).trimmed() != QLatin1String("Exec"))
            continue;
        const QString value = line.section(u'=', 1).trimmed();
        if (value.startsWith(u'"'))
            return value.mid(1, value.indexOf(u'"', 1) - 1);
        return value.section(u' ', 0, 0);
    }
    return {};
}

QString CanonicalProgram(const QString& program)
{
    const QString path = QDir::isAbsolutePath(program) ? program : QStandardPaths::findExecutable(program);
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

// The system folders' entry named desktopId that starts this very executable, the one a package
// installs; empty when there is none.
QString SystemEntry(const QString& desktopId, const QString& executablePath)
{
    QString dataDirs = QFile::decodeName(qgetenv("XDG_DATA_DIRS"));
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    const QString running = QFileInfo(executablePath).canonicalFilePath();
    for (const QString& folder : dataDirs.split(u':', Qt::SkipEmptyParts)) {
        const QString path = folder + QStringLiteral("/applications/") + desktopId;
        if (QDir::isAbsolutePath(folder) && !running.isEmpty() && CanonicalProgram(ExecProgram(ReadText(path))) == running)
            return path;
    }
    return {};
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
    const QString userFolder = BaseFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/applications");
    if (SystemEntry(desktopId, executablePath).isEmpty()) {
        WriteDesktopEntry(userFolder, desktopId, executablePath);
    } else {
        // The packaged program is listed by its own entry. One this program wrote for another
        // executable of the same name would hide it, so it goes; an entry the user made stays.
        const QString userEntry = userFolder + QLatin1Char('/') + desktopId;
        if (QFileInfo::exists(userEntry) && LinesWithoutExecutable(ReadText(userEntry)) == LinesWithoutExecutable(EntryTemplate()))
            QFile::remove(userEntry);
    }
    AddAssociation(BaseFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/mimeapps.list"),
                   desktopId);
}

void RegisterOpenWithDesktop()
{
    RegisterOpenWithDesktop(QCoreApplication::applicationFilePath());
}
