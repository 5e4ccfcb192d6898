/*
 * Parks a print job and then removes it: the hold options go in before the job is sent, and the
 * held job is found again by its title.
 */
#include "platform/cupsjob.h"

#include <cups/cups.h>

#include <algorithm>

QStringList WithHeldJob(const QStringList& options)
{
    return options + QStringList{QStringLiteral("job-hold-until"), QStringLiteral("indefinite")};
}

bool CancelHeldJob(const QString& queue, const QString& title)
{
    // A queue's instance ("name/instance") shares the queue's jobs.
    const QByteArray name = queue.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
    const QByteArray wanted = title.toLocal8Bit();
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.constData(), 1, CUPS_WHICHJOBS_ACTIVE);
    // Job ids rise, so the highest match is the latest. It stays 0 when nothing matches, and no
    // cancel is sent.
    int newest = 0;
    for (int i = 0; i < count; ++i) {
        if (jobs[i].state == IPP_JSTATE_HELD && jobs[i].title && wanted == jobs[i].title)
            newest = std::max(newest, jobs[i].id);
    }
    cupsFreeJobs(count, jobs);
    return newest > 0 && cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), newest, 0) == IPP_STATUS_OK;
}
