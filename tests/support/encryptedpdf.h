// PDFs protected by passwords, made at test time by qpdf from a PDF of our own.
#pragma once

#include <QByteArray>
#include <QString>

namespace encryptedpdf {

enum class Cipher { Rc4, Aes128, Aes256 };

// Whether qpdf is installed; tests without it skip.
bool Available();

// pdf encrypted with the user and owner passwords (either may be empty); empty on failure.
QByteArray Encrypt(const QByteArray& pdf, const QString& user, const QString& owner, Cipher cipher);

}  // namespace encryptedpdf
