// Why a PDF did not open, as the second line of the message that says so. The values travel from
// the reading process to the program (readermessages.h): append new ones, never renumber.
#pragma once

#include <QString>

enum class OpenFailure : quint8 {
    Unknown,
    NotFound,
    NoPermission,
    NotAFile,       // a folder, a device, a pipe
    Empty,
    ReadError,      // the system could not read the bytes
    NotPdf,         // no PDF, or one too damaged to read
    Password,       // an open password is needed and none was given
    WrongPassword,
    Security,       // an encryption PDFium cannot undo
    TooLarge,
    Limits,         // the reading ran out of its time or memory
    Unconfined,     // the reading process could not enter its sandbox, and read nothing
};

// The reason for the errno of opening or reading a file.
OpenFailure OpenFailureOfErrno(int error);
// The reason for FPDF_GetLastError after a load failed; withPassword says whether one was given.
OpenFailure OpenFailureOfPdfium(unsigned long error, bool withPassword);
// An OpenFailure as a number on the wire, and back; a number out of range is Unknown.
quint32 EncodeOpenFailure(OpenFailure failure);
OpenFailure DecodeOpenFailure(quint32 value);

// The reason as a sentence.
QString OpenFailureReason(OpenFailure failure);
// "PDFを開けませんでした。" and the reason on a second line; "PDFを安全に開けませんでした。" for a
// reading that could not be confined.
QString OpenFailedMessage(OpenFailure failure);
