// Small files crafted to exhaust a reader: a few KB that unfold into gigabytes or hours.
#pragma once

#include <QByteArray>

namespace hostilepdf {

// A page drawing a form that draws the next form twice, depth levels deep: 2^depth drawings.
QByteArray FormFanOut(int depth);
// A document whose edited-text attachment gives the text, whose first page shows an image and
// whose second page draws forms as FormFanOut does.
QByteArray AttachmentImageThenFanOut(int depth);
// A page tree of levels levels whose every node lists its child twice: 2^levels pages, each
// with characters lines of one character, spacing units apart.
QByteArray PageTreeFanOut(int levels, int characters, double spacing);
// pages pages (one page object listed pages times), each as in PageTreeFanOut.
QByteArray SpreadPages(int pages, int characters, double spacing);
// One page whose only line holds characters characters (a multiple of 1,000), in a compressed
// content stream.
QByteArray LongLinePage(int characters);
// One page whose content stream unpacks to bytes bytes of spaces: little to parse, much to hold.
QByteArray ContentOfSize(qint64 bytes);
// A document whose edited-text attachment unpacks to bytes bytes: the byte order mark, then
// repeated as often as fits (a NUL byte when empty).
QByteArray AttachmentOfSize(qint64 bytes, QByteArray repeated);

}  // namespace hostilepdf
