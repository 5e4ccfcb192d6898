// The differences between the text a PDF was opened with and its edited text: lines first, then
// the changed stretch of characters within a changed line.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// One step of the alignment. Change pairs an old line with its edited form; Insert names the
// old line it follows (-1 before the first).
struct LineStep {
    enum Kind { Equal, Change, Delete, Insert };
    Kind kind;
    int oldLine;
    int newLine;  // -1 for Delete
};

// Lines equal after CollapseWhiteSpace are the same line. Common ends are matched first; the
// middle is aligned by longest common subsequence while it stays small, else paired in order.
// Between matched lines, old and new lines pair up as changes and the rest are deleted or inserted.
std::vector<LineStep> AlignLines(const QStringList& oldLines, const QStringList& newLines);

// The stretch [from, oldEnd) of oldLine that newLine replaces by [from, newEnd): everything between
// the common start and the common end, never splitting a surrogate pair.
struct ChangedSpan {
    int from = 0;
    int oldEnd = 0;
    int newEnd = 0;
};
ChangedSpan FindChangedSpan(const QString& oldLine, const QString& newLine);

// Every run of white space as one space, none at either end.
QString CollapseWhiteSpace(const QString& text);
// The text without any white space, as the saved pages are checked.
QString WithoutWhiteSpace(const QString& text);
