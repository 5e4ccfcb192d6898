#pragma once

#include <QList>
#include <QString>

#include <vector>

// Removes the control and invisible format units the editor must never hold: C0 controls other
// than TAB, LF and CR, U+200B, U+FEFF and the variation selectors U+FE00..U+FE0F.
void CleanText(QString& text);
// The same, moving offsets (ascending, into text, in UTF-16 units) onto the units they pointed
// at; one that pointed at a removed unit moves to the next unit kept.
void CleanText(QString& text, QList<int>& offsets);

// The same, keeping beside each unit its entry of sources (one a unit of text).
void CleanTextWithSources(QString& text, std::vector<int>& sources);

// Makes every line break CR LF: CR LF and lone CR become LF first, then every LF becomes CR LF.
QString NormalizeLineBreaks(const QString& text);

// True when the text holds nothing but white space.
bool IsBlankText(const QString& text);
