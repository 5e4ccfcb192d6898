// Fixture files: documents of each kind, and damaged or protected ones, written into a folder.
#pragma once

#include <QByteArray>
#include <QString>

namespace fixtures {

// Two pages of Latin and Japanese text: "First page" / "日本語の行" and "Second page".
QByteArray TextPdf();
// One page holding only an image.
QByteArray ImagePdf();
// Two pages: an image and a caption on the first, text on the second.
QByteArray SplitPdf();
// One page with a rectangle: neither text nor image.
QByteArray BlankPdf();
// A document whose pages carry "page text" and whose attachment carries text.
QByteArray AttachmentPdf(const QString& text);
// A document encrypted with a user password that nobody knows.
QByteArray PasswordPdf();

// Writes bytes to folder/name and returns the path.
QString Write(const QString& folder, const QString& name, const QByteArray& bytes);

}  // namespace fixtures
