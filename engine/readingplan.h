// The policy of a guarded reading: how many processes read a document, what each of them reads
// and may use, and what follows when one of them ends. Pure rules; GuardedReader carries them out
// and JoinParts (pdfreader.h) makes one reading of the parts'.
#pragma once

#include <QtGlobal>

inline constexpr int kMaxReadingProcesses = 8;

// How many processes read a document of pageCount pages when up to `processes` may: one for
// every kMinPagesPerPart pages at least, so that a short document is read by one.
int PartCount(int pageCount, int processes);

// The address space of each of parts processes: together they use no more than one reading may,
// total. 0 stays 0 (no limit).
quint64 PartAddressSpace(quint64 total, int parts);

// What one process of a reading does. The first process alone is started at once: it reads the
// attachment when one is wanted, counts the pages and decides the parts by PartCount; the others
// start when it has said so. Their pages are extracted unless the attachment gave the text; then
// they are only loaded, under the limits, for the page view that loads them later.
struct PartTask {
    bool readAttachment = false;
    bool extract = true;
};
PartTask TaskOfPart(int part, bool attachmentWanted, bool textFromAttachment);

// How a process of the reading ended.
enum class PartEnd {
    Read,          // it sent its reading and exited cleanly
    LoadFailed,    // it found no PDF that opens
    TooLarge,      // its text is beyond what may be handed over
    InAttachment,  // it died while unpacking the attachment
    OutOfTime,     // stopped by its CPU limit: the same pages in one process would take longer
    Died,          // killed by its address-space limit or a fault, or stuck
    Misunderstood, // it said what this program does not understand, or cut a message short
};

struct ReadingState {
    int parts = 1;              // processes of the reading as planned
    int partsRead = 0;          // those that have sent their reading, the one that ended included
    bool restartedInOne = false;  // the reading has fallen back to one process once
};

enum class NextStep {
    Wait,                      // other parts still read
    Join,                      // every part has its reading
    ReportLoadFailed,
    ReportTooLarge,
    RestartWithoutAttachment,  // the first part again, extracting: the attachment does not fit the limits
    RestartInOne,              // one process under the whole limits, since the parts' shares may be what ran out
    Fail,
};

NextStep AfterPartEnds(PartEnd end, const ReadingState& state);
