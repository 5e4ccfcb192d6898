// The object layer of the layout-keeping save: the original file as qpdf reads it, and written
// again whole with every object the edit did not touch as the file had it (numbers as written,
// streams with their filters and compressed bytes, the encryption it had).
#pragma once

#include "contentedit/qpdfbytes.h"

#include <qpdf/QPDF.hh>

#include <QByteArray>
#include <QString>

#include <string>

// data compressed as a FlateDecode stream holds it.
std::string Compressed(const std::string& data);

// Loads the file's bytes, which must outlive qpdf, with the password it was opened with.
bool LoadOriginal(QPDF& qpdf, const QByteArray& bytes, const QByteArray& password);

// Puts data in as the embedded file name, in place of any of that name.
bool ReplaceAttachment(QPDF& qpdf, const QString& name, const QByteArray& data);
bool HasAttachment(QPDF& qpdf, const QString& name);

// The whole file, streams nobody changed kept byte for byte.
bool WriteDocument(QPDF& qpdf, QByteArray& pdf);

