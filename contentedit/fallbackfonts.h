// The fonts new text takes where the original's cannot draw it: each cut once to the characters
// the edit brings and put into the document being written as a composite font whose codes are
// its glyphs' numbers.
#pragma once

#include "contentedit/pageedit.h"

#include <qpdf/QPDF.hh>

#include <QByteArray>
#include <QString>

#include <memory>

class FallbackFonts {
public:
    // A face with an empty path and no data is never loaded.
    struct Source {
        QString path;
        QByteArray data;  // read beforehand (a confined process may not open the file)
    };

    FallbackFonts(QPDF& target, const QString& characters, Source serif, Source sans, Source rare);
    ~FallbackFonts();

    // The sans-serif face where sans is true and it draws text, else the serif one, else the one
    // for the rarer characters, which has the serif design.
    FallbackFace For(bool sans, const QString& text);

private:
    class Face;
    std::unique_ptr<Face> m_serif;
    std::unique_ptr<Face> m_sans;
    std::unique_ptr<Face> m_rare;
};
