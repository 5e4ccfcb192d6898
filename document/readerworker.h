// The reading process: the small reading program (tools/korvatelle_reader.cpp), or the program's
// own executable, started with kReaderArgument reads the PDF on its standard input and reports on
// its standard output (readermessages.h), so that a file that exhausts memory or time takes down
// only this process. Every main() of the program, its tool and its tests begins with:
//     if (IsReaderWorker(argc, argv))
//         return ReaderWorkerMain(argc, argv);
#pragma once

inline constexpr char kReaderArgument[] = "--korvatelle-read-pdf";
inline constexpr char kSkipAttachmentArgument[] = "--skip-attachment";
inline constexpr char kVerticalColumnsArgument[] = "--vertical-columns";
inline constexpr char kPartArgument[] = "--part";  // followed by "K/N": part K of N (ReadOptions)

bool IsReaderWorker(int argc, char** argv);
int ReaderWorkerMain(int argc, char** argv);
