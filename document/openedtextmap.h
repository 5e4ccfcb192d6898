// Where the units of the editor's text stood in the text the open PDF was read with: the page,
// and the unit of that page's text (its rebuilt lines as the editor shows them, PageText). The
// lines an edit left as they were keep their places, through the line alignment of the
// layout-keeping save; a changed or inserted line keeps its page only. Offsets count UTF-16
// units of the editor's window text (CR LF line breaks).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class OpenedTextMap {
public:
    // The text and page starts the reading gave (pages joined by an empty line); the current
    // text is taken to be the same until SetCurrent says otherwise.
    void SetOpened(const QString& readText, const QList<int>& pageStarts);
    void Clear();
    bool IsEmpty() const { return m_pageFirstLine.empty(); }
    int PageCount() const { return int(m_pageFirstLine.size()); }

    // Page page's text as the editor showed it when opened.
    QString PageText(int page) const;

    // Aligns the editor's current window text with the opened one.
    void SetCurrent(const QString& windowText);

    // The page the unit at offset was read from, or the page of the line an inserted line follows;
    // -1 without pages.
    int PageAt(int offset) const;
    // The unit of page's text that the unit at offset is; -1 when its line changed or lies on another page.
    int PageUnit(int offset, int page) const;
    // The offset of unit of page's text in the current text; -1 when its line changed or went.
    int OffsetOf(int page, int unit) const;
    // The offsets [from, to) of the current line holding offset, line break left out.
    std::pair<int, int> LineAround(int offset) const;
    // The offsets [from, to) of the current lines that come from page; empty when none does.
    std::pair<int, int> PageSpan(int page) const;

private:
    int CurrentLine(int offset) const;
    int OpenedLineOf(int page, int unit) const;

    // Opened lines: their text, page, and start within the page's text; the empty line between
    // two pages belongs to the first of them and has no place on it (start -1).
    QStringList m_lines;
    std::vector<int> m_linePage;
    std::vector<int> m_lineStart;
    std::vector<int> m_pageFirstLine;
    // The current text's lines: where each starts, its length, and the opened line it is (equal)
    // or comes from (changed, or followed when inserted).
    std::vector<int> m_currentStart;
    std::vector<int> m_currentLength;
    std::vector<int> m_currentOpened;
    std::vector<bool> m_currentEqual;
    std::vector<int> m_openedCurrent;  // the current line an opened line stayed as, -1 when none
};
