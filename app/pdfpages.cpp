// The page numbers of a text read from a PDF's pages: they count the PDF's pages through every
// edit, each page starting where its first character has moved to.
#include "app/korvatelledlg.h"
#include "editor/editorcontrol.h"

#include <algorithm>

// pageStarts are window-text offsets of the editor's text as it is now.
void CKorvatelleDlg::MarkPdfPages(const QList<int>& pageStarts)
{
    m_pdfPageMarks.clear();
    m_pdfPageMarks.reserve(pageStarts.size());
    for (const int start : pageStarts) {
        QTextCursor mark(m_editor->document());
        mark.setPosition(m_editor->ToPosition(start));
        m_pdfPageMarks.append(mark);
    }
}

// A page whose text was deleted whole starts where the next one does.
QList<int> CKorvatelleDlg::PdfPageStarts() const
{
    QList<int> starts;
    starts.reserve(m_pdfPageMarks.size());
    int least = 0;
    for (const QTextCursor& mark : m_pdfPageMarks) {
        least = std::max(least, m_editor->ToWindowOffset(mark.position()));
        starts.append(least);
    }
    if (!starts.isEmpty())
        starts[0] = 0;
    return starts;
}
