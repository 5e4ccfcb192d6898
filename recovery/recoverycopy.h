// The recovery copy of an unsaved text: what a window needs to show the text again after its
// process ended without a save, and the bytes it is kept in. A copy that is cut short, altered or
// of another format version decodes to nothing. The copy of a password-protected document's text
// is sealed: its text is kept encrypted, and opens only for the password the document was opened
// with.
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
    bool formValues = false;  // the text was read with form field values and notes
    QByteArray sealed;  // a sealed copy as read, its text still encrypted; empty once opened

    bool IsSealed() const { return !sealed.isEmpty(); }
};

class DocumentPassword;
class RecoveryKey;

// Header, name bytes, text and a checksum of them all. The text is UTF-8; a lone surrogate takes
// the three bytes its code would, so that every unit comes back. With a key the text is sealed;
// the name bytes, the file's stamp and the reading layout stay readable, bound to it.
QByteArray EncodeRecoveryCopy(const RecoveryCopy& copy, const RecoveryKey* key = nullptr);
// A sealed copy decodes with its text left sealed.
bool DecodeRecoveryCopy(QByteArrayView bytes, RecoveryCopy& copy);
// Opens a sealed copy's text with the password typed; false, and the copy as it was, when it is
// not the password the copy was sealed for. Derives the key: a fraction of a second.
bool UnsealRecoveryCopy(RecoveryCopy& copy, const DocumentPassword& password);

// Where copies are kept: $XDG_STATE_HOME/korvatelle/recovery, by default under ~/.local/state.
// A relative XDG_STATE_HOME counts as unset.
QString RecoveryFolder();
