// Turning the engine's page text into the editor's text.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The line that stands in the text for a page that could not be rendered or recognised.
QString UnreadablePageLine();

// The engine's UTF-8 page text as editor lines: the spaces the engine puts between Japanese
// characters dropped, trailing spaces and leading or trailing empty lines removed, runs of empty
// lines cut to one, lines joined by CR LF.
QString TidyPageText(const QByteArray& utf8);

// Page texts joined by CR LF CR LF, as extraction joins them, with the start offset of each page
// (UTF-16 code units) in pageStarts.
QString JoinPages(const QStringList& pages, QList<int>& pageStarts);
