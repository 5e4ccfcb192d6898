/*
 * Converts file names between bytes and QString, and finds the entry meant by a name whose stray
 * bytes were already lost. DecodeFileName and EncodeFileName share one escape range, so a change
 * to it must reach both of them and LossyForm. ResolveFileName works folder by folder from the
 * root down, using both conversions to compare and rebuild the path.
 */
#include "document/filename.h"

#include <QList>

#include <dirent.h>
#include <sys/stat.h>

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // a stray byte b >= 0x80 becomes U+DC00 + b

// The length of the well-formed UTF-8 sequence at i, or 0.
int SequenceLength(const QByteArray& bytes, qsizetype i)
{
    // Reads past the end give 0, which is no continuation byte, so a sequence cut short fails
    // without a length check of its own.
    const auto byte = [&](qsizetype k) { return k < bytes.size() ? uchar(bytes.at(k)) : 0; };
    const uchar b0 = byte(i);
    if (b0 < 0x80)
        return 1;
    const auto cont = [&](qsizetype k) { return (byte(k) & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return cont(i + 1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const uchar b1 = byte(i + 1);
        if (!cont(i + 1) || !cont(i + 2))
            return 0;
        if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 >= 0xA0))  // overlong, surrogates
            return 0;
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const uchar b1 = byte(i + 1);
        if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3))
            return 0;
        if ((b0 == 0xF0 && b1 < 0x90) || (b0 == 0xF4 && b1 >= 0x90))  // overlong, beyond U+10FFFF
            return 0;
        return 4;
    }
    return 0;
}

QString LossyForm(const QString& name)
{
    QString lossy = name;
    for (QChar& c : lossy) {
        if (c.unicode() >= kEscapeBase + 0x80 && c.unicode() <= kEscapeBase + 0xFF)
            c = QChar(QChar::ReplacementCharacter);
    }
    return lossy;
}

bool Exists(const QByteArray& path)
{
    struct stat info;
    // stat follows links, so a link whose target is gone counts as absent.
    return ::stat(path.constData(), &info) == 0;
}

}  // namespace

QString DecodeFileName(const QByteArray& bytes)
{
    QString name;
    name.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const int length = SequenceLength(bytes, i);
        if (length == 0) {
            // Only one byte is consumed, and decoding tries again at the next: E2 82 41 becomes
            // U+DCE2, U+DC82 and "A".
            name.append(QChar(char16_t(kEscapeBase + uchar(bytes.at(i)))));
            ++i;
            continue;
        }
        name.append(QString::fromUtf8(bytes.constData() + i, length));
        i += length;
    }
    return name;
}

QByteArray EncodeFileName(const QString& name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype run = 0;  // start of the plain run not yet converted
    // The extra step at i == size converts the run after the last escape.
    for (qsizetype i = 0; i <= name.size(); ++i) {
        const bool end = i == name.size();
        const char16_t u = end ? 0 : name.at(i).unicode();
        // A low surrogate behind a high one is half of an ordinary character: U+1F480 is D83D DC80
        // and must not become the byte 80.
        const bool escaped = !end && u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF
            && !(i > 0 && name.at(i - 1).isHighSurrogate());
        if (!end && !escaped)
            continue;
        bytes += QStringView(name).mid(run, i - run).toUtf8();
        if (escaped)
            bytes += char(u - kEscapeBase);
        run = i + 1;
    }
    return bytes;
}

QString ResolveFileName(const QString& name)
{
    const QByteArray bytes = EncodeFileName(name);
    // A name may really contain U+FFFD, so one that exists is taken as it stands.
    if (!name.contains(QChar(QChar::ReplacementCharacter)) || Exists(bytes))
        return name;
    const qsizetype slash = bytes.lastIndexOf('/');
    if (slash < 0)
        return name;
    const QByteArray folder = bytes.left(slash);
    // The folder part may be lossy too.
    const QString resolvedFolder = ResolveFileName(DecodeFileName(folder));
    const QByteArray folderBytes = EncodeFileName(resolvedFolder);
    // The last part may hold escapes beside U+FFFD, so both sides of the comparison are reduced
    // alike.
    const QString wanted = LossyForm(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1));
    // For a name directly under the root the folder part is empty.
    DIR* dir = ::opendir(folderBytes.isEmpty() ? "/" : folderBytes.constData());
    if (!dir)
        return name;
    QList<QByteArray> matches;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        // An entry with the bytes "caf", E9, ".pdf" decodes with U+DCE9, which reduces to U+FFFD
        // and matches. The second test covers names marked the way Qt's own decoder does it.
        if (LossyForm(DecodeFileName(entryName)) == wanted
            || QString::fromUtf8(entryName) == wanted)
            matches.append(entryName);
    }
    ::closedir(dir);
    // A name no entry matches is a new file in the folder as the folder's own bytes give it.
    if (matches.isEmpty())
        return DecodeFileName(folderBytes + '/' + bytes.mid(slash + 1));
    // Several entries can share one lossy form, and nothing here tells which was meant.
    if (matches.size() != 1)
        return name;
    return DecodeFileName(folderBytes + '/' + matches.first());
}
