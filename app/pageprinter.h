// Prints a document's pages as its drawing process draws them, one page at a time, each fitted
// to the paper and centred on it.
#pragma once

#include <functional>

class DrawingClient;
class QPrinter;

enum class PrintOutcome { Printed, Cancelled, Failed };

// Told before each page how many are done of how many; false stops the job.
using PrintProgress = std::function<bool(int done, int count)>;

// Pages are drawn at the printer's resolution, at most 600 dpi: a page of A4 is then 35 million
// pixels, drawn in the process's memory, which holds one picture at a time. first and last are
// zero-based and inclusive. A cancelled job is aborted, so the printer gets nothing of it.
PrintOutcome PrintPages(DrawingClient& drawing, QPrinter& printer, int first, int last, const PrintProgress& progress);
