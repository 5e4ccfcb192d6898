// The recovery copy of an unsaved text: what a window needs to show the text again after its
// process ended without a save, and the bytes it is kept in. A copy that is cut short, altered or
// of another format version decodes to nothing.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// A file's size and modification time, to tell whether it is still the file a text was read from.
struct FileStamp {
    qint64 size = -1;  // -1: the file could not be asked
    qint64 modifiedNs = 0;  // nanoseconds since the epoch

    bool IsKnown() const { return size >= 0; }
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the file these name bytes stand for; unknown when there is none.
FileStamp StampOfFile(const QByteArray& nameBytes);

struct RecoveryCopy {
    QString text;  // the editor's window text: CR LF breaks, every unit as the user has it
    QByteArray filePath;  // name bytes of the opened file; empty for an untitled text
    FileStamp fileStamp;  // of that file when it was opened or saved
    bool verticalColumns = false;  // the reading layout the text was read with
};

// Header, name bytes, text and a checksum of them all. The text is UTF-8; a lone surrogate takes
// the three bytes its code would, so that every unit comes back.
QByteArray EncodeRecoveryCopy(const RecoveryCopy& copy);
bool DecodeRecoveryCopy(QByteArrayView bytes, RecoveryCopy& copy);

// Where copies are kept: $XDG_STATE_HOME/korvatelle/recovery, by default under ~/.local/state.
// A relative XDG_STATE_HOME counts as unset.
QString RecoveryFolder();
