/*
 * Stateless rules that split a reading into parts and turn the way one ended into the next step;
 * the caller keeps the state.
 */
#include "engine/readingplan.h"

#include "document/pdfreader.h"

#include <algorithm>

int PartCount(int pageCount, int processes)
{
    const int allowed = std::clamp(processes, 1, kMaxReadingProcesses);
    // The division rounds down, so leftover pages start no further process, and 0 becomes 1.
    return std::clamp(pageCount / kMinPagesPerPart, 1, allowed);
}

quint64 PartAddressSpace(quint64 total, int parts)
{
    // Rounding down keeps the sum within total: 100 among 3 gives 33 each.
    return total / quint64(std::max(parts, 1));
}

PartTask TaskOfPart(int part, bool attachmentWanted, bool textFromAttachment)
{
    if (part == 0)
        return {attachmentWanted, true};
    return {false, !textFromAttachment};
}

NextStep AfterPartEnds(PartEnd end, const ReadingState& state)
{
    switch (end) {
    case PartEnd::Read: return state.partsRead >= state.parts ? NextStep::Join : NextStep::Wait;
    case PartEnd::LoadFailed: return NextStep::ReportLoadFailed;
    case PartEnd::TooLarge: return NextStep::ReportTooLarge;
    case PartEnd::InAttachment: return NextStep::RestartWithoutAttachment;
    case PartEnd::Misunderstood:
    case PartEnd::OutOfTime: return NextStep::Fail;
    case PartEnd::Died: break;
    }
    // A death after the fallback fails, so the restart cannot loop.
    return state.parts > 1 && !state.restartedInOne ? NextStep::RestartInOne : NextStep::Fail;
}
