// The texts of a tagged document's structure elements: an element that gives a replacement text
// (/ActualText) or a description (/Alt) of its content has them written anew from what that
// content reads as once the edit is made, so that they do not keep the old words.
#pragma once

#include "contentedit/pageedit.h"
#include "pdfium/fpdf.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <QString>

#include <map>
#include <optional>
#include <set>
#include <vector>

// What one marked-content sequence of a page reads as, and where its characters lie in the text
// page's order.
struct MarkedPiece {
    QString text;
    int first = -1;
    int last = -1;
};

struct MarkedPage {
    std::map<int, MarkedPiece> pieces;  // by /MCID
    std::set<int> changed;             // those whose characters the edit took away or added to
    std::vector<char32_t> chars;       // the text page's characters, as the page read before
};

// What page's marked-content sequences read as, with the edit's changes to its characters (none
// for a page read as it is). Text in a form counts to the marked content that draws the form.
MarkedPage ReadMarkedPage(FPDF_PAGE page, const PageEditResult& edit = {});

// One for a save: edited pages are noted as they are edited, the elements written at the end.
class StructureTexts {
public:
    StructureTexts(QPDF& qpdf, FPDF_DOCUMENT document);

    // Notes the edit of qpdfPage, which PDFium has loaded as page.
    void Note(QPDFObjectHandle qpdfPage, FPDF_PAGE page, const PageEditResult& edit);
    // Writes the replacement texts and descriptions of the elements over changed marked content.
    void Write();

private:
    const MarkedPage* PageOf(QPDFObjectHandle page);
    void Collect(QPDFObjectHandle kid, QPDFObjectHandle page, QString& text, std::set<QPDFObjGen>& seen, int depth);
    void Append(QPDFObjectHandle page, int mcid, QString& text);

    QPDF& m_qpdf;
    FPDF_DOCUMENT m_document;
    QPDFObjectHandle m_root;
    std::map<QPDFObjGen, MarkedPage> m_pages;  // edited ones as edited, others as read when needed
    std::map<QPDFObjGen, int> m_edited;        // edited pages with their /StructParents
    std::map<QPDFObjGen, int> m_indexOf;       // the document's pages, numbered once needed
    // The piece appended last: its page and where it ends.
    QPDFObjGen m_lastPage;
    int m_last = -1;
};
