// Marked content whose properties give a replacement text (/ActualText): readers read that text in
// place of the glyphs inside it, so an edit of those glyphs writes it again.
#pragma once

#include "contentedit/contentstream.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <QString>

#include <cstddef>
#include <optional>
#include <string>

// The property list of a BDC operator: its own dictionary, or the one its name gives in the
// resources' /Properties; null for any other.
QPDFObjectHandle MarkProperties(const ContentOp& bdc, QPDFObjectHandle resources);

// The innermost marked content around op that gives a replacement text, by its BDC's index.
std::optional<std::size_t> ReplacementSpan(const ParsedContent& content, std::size_t op, QPDFObjectHandle resources);

// Whether op is all that draws inside the marked content bdc opens: no other operator there shows
// a string or draws a form or an image.
bool DrawsAloneInSpan(const ParsedContent& content, std::size_t bdc, std::size_t op);

// properties as a dictionary of its own with text as its /ActualText.
QPDFObjectHandle WithActualText(QPDFObjectHandle properties, const QString& text);

// The BDC operator bdc with properties (a dictionary, or the name of one) in place of its own.
std::string MarkOperator(const ContentOp& bdc, QPDFObjectHandle properties);
