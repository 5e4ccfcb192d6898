// What 文書のプロパティ shows of a PDF, read by the reading process (propertiesworker.h) from
// the document's own dictionaries and pages.
#pragma once

#include "pdfium/fpdf.h"

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>

struct DocumentProperties {
    struct Font {
        QString name;
        bool embedded = false;
        friend bool operator==(const Font&, const Font&) = default;
    };

    int pdfVersion = 0;  // 14 for PDF 1.4; 0 when the header gives none
    int pageCount = 0;
    QSizeF firstPageSize;         // points
    bool pageSizesDiffer = false;
    QString title;
    QString author;
    QString creator;
    QString producer;
    QString created;   // the PDF date strings as the file holds them ("D:20240115093000+09'00'")
    QString modified;
    QList<Font> fonts;          // each base name once, in the order the pages use them
    int fontPagesRead = 0;      // the fonts come from the first fontPagesRead pages
    int securityRevision = -1;  // -1: not encrypted
    quint32 permissions = 0xFFFFFFFF;
    bool editText = false;    // carries this program's text as an attachment
    bool layoutMark = false;  // written by the layout-keeping save
};

// Fonts are gathered from this many pages at most, so that a long document answers at once.
inline constexpr int kPropertiesFontPages = 200;

DocumentProperties ReadDocumentProperties(FPDF_DOCUMENT document);

QByteArray EncodeProperties(const DocumentProperties& properties);
bool DecodeProperties(const QByteArray& bytes, DocumentProperties& properties);

// "2024-01-15 09:30:00 +09:00" from a PDF date; a string that is no PDF date comes back as it is.
QString FormatPdfDate(const QString& date);
