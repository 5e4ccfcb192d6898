// Why a save did not write its file, as the second line of the message that says so.
#pragma once

#include <QString>
#include <QStringView>

// The reason for the errno of the step that failed; 0: the PDF itself could not be made.
QString SaveFailureReason(int error);
// firstLine ("PDF保存に失敗しました。" and its kin) and the reason on a second line.
QString SaveFailedMessage(QStringView firstLine, int error);
