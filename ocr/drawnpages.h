// Recognition's pages from the document's drawing process, as the window and the tool read them.
#pragma once

#include "ocr/documentrecognizer.h"

class DrawingClient;

// The grey pages of document, copied out of the memory it shares with its drawing process: the
// engines read them on their own threads while the next page is drawn. document must outlive it.
DocumentRecognizer::PageSource DrawnPages(DrawingClient& document);
