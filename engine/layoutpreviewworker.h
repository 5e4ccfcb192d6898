// The preview of the layout-keeping save (LayoutPreviewer, writer/layoutsave.h) in a process of
// the reading program that holds the document for as long as the window previews it
// (layoutpreviewclient.h): each request carries the editor text and a page, and the answer is
// that page drawn as the save would write it, into memory both map (sharedpixels.h), with where
// it changed and why a page would be refused. The process is confined before it parses, as every
// mode is.
#pragma once

#include <QtGlobal>

inline constexpr char kLayoutPreviewArgument[] = "--layout-preview";
// The worker's own arguments: the opened text's file (layoutsaveworker.h's OpenedTextFile) comes
// first, then these.
inline constexpr char kPreviewOpenedTextArgument[] = "--opened-text";
inline constexpr char kPreviewFontArgument[] = "--font";  // followed by the fallback font's path
inline constexpr char kPreviewSansFontArgument[] = "--sans-font";  // and the sans-serif fallback's

// argv: the program, kReaderArgument, kLayoutPreviewArgument, then the worker's own arguments.
bool IsLayoutPreviewWorker(int argc, char** argv);
int LayoutPreviewWorkerMain(int argc, char** argv);

namespace preview {

// Besides the document on standard input and the messages on standard output.
inline constexpr int kRequestDescriptor = 3;
inline constexpr int kBlockDescriptor = 4;
// An answer's boxes at most: a page of text holds a few thousand characters.
inline constexpr quint32 kMaxBoxes = 200000;

// Followed by textBytes of the editor text in UTF-8.
struct Request {
    quint32 id = 0;
    qint32 page = 0;
    qint32 areaWidth = 0;
    qint32 areaHeight = 0;
    double zoom = 1.0;
    quint64 blockBytes = 0;
    quint64 textBytes = 0;
};

// The payload of a Previewed message, followed by boxes x, y, width, height as doubles.
struct Answer {
    quint32 id = 0;
    qint32 drawn = 0;  // 1: the picture is in the block
    qint32 width = 0;
    qint32 height = 0;
    qint32 stride = 0;
    double pageWidth = 0;
    double pageHeight = 0;
    qint32 status = 0;   // LayoutSaveStatus
    qint32 refusal = 0;  // PageRefusal
    qint32 changed = 0;
    quint32 boxes = 0;
    quint64 bytesNeeded = 0;  // the block is too small for the picture
};

}  // namespace preview

