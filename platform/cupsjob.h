// A print job sent to a CUPS queue that is to print nothing: Qt's print engine hands the queue
// whatever was painted once painting ends, and cannot take it back.
#pragma once

#include <QString>
#include <QStringList>

// The CUPS options, as name and value after each other, that hold a job in its queue until it is
// released, added to options.
QStringList WithHeldJob(const QStringList& options);

// Cancels this user's newest held job of that title on the queue. False when there is none.
bool CancelHeldJob(const QString& queue, const QString& title);
