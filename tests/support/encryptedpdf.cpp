/*
 * Encrypts a PDF by running qpdf on files in a temporary folder, which goes away with its contents
 * when Encrypt returns.
 */
#include "tests/support/encryptedpdf.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace encryptedpdf {

bool Available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty();
}

QByteArray Encrypt(const QByteArray& pdf, const QString& user, const QString& owner, Cipher cipher)
{
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("plain.pdf")));
    if (!plain.open(QIODevice::WriteOnly) || plain.write(pdf) != pdf.size())
        return {};
    // Closing flushes the buffered bytes, so that qpdf reads the whole file.
    plain.close();
    // Newer qpdf versions refuse to write RC4 files without the first option.
    QStringList arguments{QStringLiteral("--allow-weak-crypto"), QStringLiteral("--encrypt"), user, owner};
    switch (cipher) {
    // RC4 and AES-128 share the key length of 128 bits, so --use-aes tells them apart; 256 bits
    // always means AES.
    case Cipher::Rc4: arguments << QStringLiteral("128") << QStringLiteral("--use-aes=n"); break;
    case Cipher::Aes128: arguments << QStringLiteral("128") << QStringLiteral("--use-aes=y"); break;
    case Cipher::Aes256: arguments << QStringLiteral("256"); break;
    }
    // qpdf refuses an AES-256 file whose owner password alone is empty unless told it is meant.
    if (cipher == Cipher::Aes256 && owner.isEmpty())
        arguments << QStringLiteral("--allow-insecure");
    const QString encrypted = dir.filePath(QStringLiteral("encrypted.pdf"));
    // The lone -- ends the encryption options; input and output follow.
    arguments << QStringLiteral("--") << plain.fileName() << encrypted;
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), arguments);
    // A timeout, a crash and any exit code but 0 all give the empty result.
    if (!qpdf.waitForFinished(30000) || qpdf.exitStatus() != QProcess::NormalExit || qpdf.exitCode() != 0)
        return {};
    QFile result(encrypted);
    return result.open(QIODevice::ReadOnly) ? result.readAll() : QByteArray();
}

}  // namespace encryptedpdf
