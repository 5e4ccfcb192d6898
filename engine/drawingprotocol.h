// What the window and its drawing process (drawingworker.h) say to each other. Requests go to the
// process over a socket as fixed records; answers come back as reader messages
// (readermessages.h) whose payload is one Answer record. Both ends are the same build, and the
// process's first message names the version.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <type_traits>

namespace drawing {

// The descriptors the drawing process is started with, besides the document on standard input
// and its messages on standard output.
inline constexpr int kRequestDescriptor = 3;
inline constexpr int kFirstBlockDescriptor = 4;
// Two blocks for the page view (the shown page and the one drawn to follow it), one for
// recognition.
inline constexpr int kViewBlocks = 2;
inline constexpr int kGreyBlock = 2;
inline constexpr int kBlocks = 3;

enum class Picture : quint32 {
    View,  // the page fitted into the area, times zoom, in B, G, R, x
    Grey,  // the page at the recognition resolution, one grey byte a pixel
    Characters,  // no picture: the page's characters and their boxes (pagecharacters.h) follow the answer
};

struct Request {
    quint32 id = 0;
    Picture picture = Picture::View;
    qint32 page = 0;
    qint32 areaWidth = 0;
    qint32 areaHeight = 0;
    double zoom = 1.0;
    quint32 block = 0;
    quint64 blockBytes = 0;  // the block's size as the window made it
};

struct Answer {
    quint32 id = 0;
    qint32 width = 0;
    qint32 height = 0;
    qint32 stride = 0;
    qint32 dpi = 0;  // grey pictures only
    double pageWidth = 0;
    double pageHeight = 0;
    quint64 bytesNeeded = 0;  // NeedsRoom only
};

static_assert(std::is_trivially_copyable_v<Request> && std::is_trivially_copyable_v<Answer>);

QByteArray EncodeAnswer(const Answer& answer);
bool DecodeAnswer(const QByteArray& payload, Answer& answer);

}  // namespace drawing
