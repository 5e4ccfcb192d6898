// The reading process: the small reading program (tools/korvatelle_reader.cpp), or the program's
// own executable, started with kReaderArgument (enginemain.h) reads the PDF on its standard input
// and reports on its standard output (readermessages.h), so that a file that exhausts memory or
// time takes down only this process.
#pragma once

#include <cstddef>

inline constexpr char kReaderArgument[] = "--korvatelle-read-pdf";
inline constexpr char kSkipAttachmentArgument[] = "--skip-attachment";
inline constexpr char kVerticalColumnsArgument[] = "--vertical-columns";
inline constexpr char kFormValuesArgument[] = "--form-values";
inline constexpr char kPartArgument[] = "--part";  // followed by "K/N": part K of N (ReadOptions)
// Followed by N: the first process of a reading that may take N processes. It decides the parts
// from the page count (readingplan.h), says so, and reads the first.
inline constexpr char kPlanArgument[] = "--plan";
inline constexpr char kLoadOnlyArgument[] = "--load-only";  // pages are loaded, no text extracted
// Followed by N: a text longer than N units is not handed over (TooLarge).
inline constexpr char kMaxUnitsArgument[] = "--max-units";

inline constexpr std::size_t kMaxPasswordBytes = 4096;

bool IsReaderWorker(int argc, char** argv);
// The reading mode, once the handed arguments are taken.
int ReadingWorkerMain(int argc, char** argv);
