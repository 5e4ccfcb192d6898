// A CUPS scheduler of the test's own, in a temporary folder, with one queue that prints to PDF
// files through Debian's cups-pdf. The test process talks to it alone (CUPS_SERVER).
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class CupsQueue {
public:
    CupsQueue() = default;
    ~CupsQueue();
    CupsQueue(const CupsQueue&) = delete;
    CupsQueue& operator=(const CupsQueue&) = delete;

    // Starts the scheduler with the queue; an empty result when it runs, else why it cannot (for
    // a skip): cups-pdf writes its files only when it runs as root, so the scheduler must too.
    QString Start(const QString& queue);

    // Waits until the queue holds no job, held or pending; false when one is left after a minute.
    bool WaitUntilEmpty() const;
    // The jobs the queue holds, as lpstat lists them.
    QString Jobs() const;

    // The PDF files cups-pdf has written for this user, newest last.
    static QStringList OutputFiles();

private:
    QString Run(const QString& program, const QStringList& args) const;

    QTemporaryDir m_dir;
    QProcess m_scheduler;
    QString m_queue;
};
