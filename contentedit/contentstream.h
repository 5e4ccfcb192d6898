// A page's or a form's content as qpdf parses it: each operator with its operands, where its bytes
// lie, and the text state in force when it runs. Edits splice new bytes over an operator's range
// and leave every other byte of the streams as it was.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <string>
#include <vector>

struct TextState {
    std::string font;  // the font resource's name, with its slash; empty before the first Tf
    std::string sizeText;  // Tf's size operand as written
    double size = 0.0;
    double charSpacing = 0.0;
    double wordSpacing = 0.0;
    double scale = 100.0;  // Tz, in per cent
    int render = 0;
};

struct ContentOp {
    std::string name;  // the operator: "Tj", "TJ", "'", "\"", "Do", ...
    std::vector<QPDFObjectHandle> operands;
    std::size_t begin = 0;  // the first operand's first byte in the joined content
    std::size_t end = 0;    // past the operator
    TextState text;         // in force while it shows text (after " has set its spacings)
    // The BDC and BMC operators of the marked content it lies in, by index, the outermost first.
    std::vector<std::size_t> marks;
    bool ShowsText() const;
    // Whether it has a string of at least one byte: the text-showing operators PDFium makes an
    // object of, one each.
    bool DrawsText() const;
};

struct ParsedContent {
    std::vector<QPDFObjectHandle> streams;  // /Contents in order (one for a form)
    std::vector<std::size_t> starts;        // where each stream begins in the joined content
    std::string joined;                     // the streams' data, a newline after each
    std::vector<ContentOp> ops;
    // The stream that holds [begin, end) whole; -1 when the range crosses from one into the next.
    int StreamOf(std::size_t begin, std::size_t end) const;
};

// Parses the decoded streams of a page's /Contents (a stream or an array of them) or of one form.
// False when a stream cannot be decoded or the content does not parse.
bool ParseContent(QPDFObjectHandle contents, ParsedContent& parsed);
