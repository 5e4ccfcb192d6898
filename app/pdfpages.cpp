// The page numbers of a text read from a PDF's pages: they count the PDF's pages through every
// edit, each page starting where its first character has moved to.
#include "app/korvatelledlg.h"
#include "editor/editorcontrol.h"

#include <QTextBlock>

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
    CountPdfPageBlocks();
}

// The line each mark is on, looked up in the document.
void CKorvatelleDlg::CountPdfPageBlocks()
{
    const QTextDocument* document = m_editor->document();
    m_pdfPageBlocks.resize(m_pdfPageMarks.size());
    for (qsizetype i = 0; i < m_pdfPageMarks.size(); ++i)
        m_pdfPageBlocks[i] = document->findBlock(m_pdfPageMarks.at(i).position()).blockNumber();
    m_pdfPageBlockCount = document->blockCount();
}

// Connected directly to the document's change, which comes before the editor's notice. A mark
// before the change keeps its line, one after it moves by the lines the change added or removed;
// only a mark within the changed text is looked up again. So a keystroke costs a pass over the
// marks, not a search of the document for each.
void CKorvatelleDlg::OnPdfPagesChange(int position, int, int added)
{
    if (m_pdfPageMarks.isEmpty())
        return;
    const QTextDocument* document = m_editor->document();
    const int lines = document->blockCount() - m_pdfPageBlockCount;
    m_pdfPageBlockCount = document->blockCount();
    for (qsizetype i = 0; i < m_pdfPageMarks.size(); ++i) {
        const int at = m_pdfPageMarks.at(i).position();
        if (at > position + added)
            m_pdfPageBlocks[i] += lines;
        else if (at >= position)
            m_pdfPageBlocks[i] = document->findBlock(at).blockNumber();
    }
}

// A page whose text was deleted whole starts where the next one does. Line b of the window text
// starts after b CR LF pairs, each one unit longer than the line break it stands for.
QList<int> CKorvatelleDlg::PdfPageStarts()
{
    if (m_pdfPageBlockCount != m_editor->document()->blockCount())  // a change that gave no notice
        CountPdfPageBlocks();
    QList<int> starts;
    starts.reserve(m_pdfPageMarks.size());
    int least = 0;
    for (qsizetype i = 0; i < m_pdfPageMarks.size(); ++i) {
        least = std::max(least, m_pdfPageMarks.at(i).position() + m_pdfPageBlocks.at(i));
        starts.append(least);
    }
    if (!starts.isEmpty())
        starts[0] = 0;
    return starts;
}
