/*
 * Turns a content stream, or an array of them, into a flat list of operators whose byte offsets
 * refer to one joined buffer. ParseContent joins the decoded streams and hands them to qpdf's
 * parser, which calls the Collector for each object it reads. The Collector holds operands until
 * their operator comes, updates its running text state and stores a snapshot of that state with
 * the operator. StreamOf leads from a byte range back to the stream it came from, and relies on
 * starts and joined as ParseContent left them.
 */
#include "contentedit/contentstream.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>

#include <exception>

bool ContentOp::ShowsText() const
{
    return name == "Tj" || name == "TJ" || name == "'" || name == "\"";
}

bool ContentOp::DrawsText() const
{
    if (!ShowsText() || operands.empty())
        return false;
    // The text is the last operand of all four operators; " has its two spacings before it.
    QPDFObjectHandle shown = operands.back();
    if (shown.isString())
        return !shown.getStringValue().empty();
    if (!shown.isArray())
        return false;
    // Numbers in a TJ array only move the position, so [-200 ()] draws nothing while [() 5 (A)]
    // does.
    for (QPDFObjectHandle item : shown.aitems()) {
        if (item.isString() && !item.getStringValue().empty())
            return true;
    }
    return false;
}

int ParsedContent::StreamOf(std::size_t begin, std::size_t end) const
{
    // With starts {0, 11} and 20 joined bytes, [8, 11) lies in stream 0, while [8, 13) gives -1.
    // The newline after a stream counts as part of it, so even an empty stream takes up one byte
    // and the starts strictly increase.
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t stop = k + 1 < starts.size() ? starts[k + 1] : joined.size();
        if (begin >= starts[k] && begin < stop)
            return end <= stop ? int(k) : -1;
    }
    return -1;
}

namespace {

double Number(QPDFObjectHandle object)
{
    return object.isNumber() ? object.getNumericValue() : 0.0;
}

// Collects operators with their operands and follows the text state through q and Q.
class Collector : public QPDFObjectHandle::ParserCallbacks {
public:
    explicit Collector(std::vector<ContentOp>& ops) : m_ops(ops) {}

    void handleObject(QPDFObjectHandle object, size_t offset, size_t length) override
    {
        if (!object.isOperator()) {
            if (m_operands.empty())
                m_begin = offset;
            m_operands.push_back(object);
            return;
        }
        ContentOp op;
        op.name = object.getOperatorValue();
        op.operands = std::move(m_operands);
        m_operands.clear();
        // Without operands m_begin is still that of an earlier operator, so the range starts at
        // the operator itself.
        op.begin = op.operands.empty() ? offset : m_begin;
        op.end = offset + length;
        // Follow must run before the snapshot: a " then carries the spacings it sets itself, and a
        // Tf the font it selects.
        Follow(op);
        op.text = m_state;
        op.marks = m_marks;
        // The marks were copied above, so a BDC does not lie in itself but its EMC still does.
        // m_ops.size() is the index this operator gets below, so this must come before the push.
        if (op.name == "BDC" || op.name == "BMC")
            m_marks.push_back(m_ops.size());
        else if (op.name == "EMC" && !m_marks.empty())
            m_marks.pop_back();
        m_ops.push_back(std::move(op));
    }

    void handleEOF() override {}

private:
    void Follow(ContentOp& op)
    {
        std::vector<QPDFObjectHandle> a = op.operands;
        if (op.name == "q") {
            m_saved.push_back(m_state);
        } else if (op.name == "Q") {
            // A Q without a matching q leaves the state as it is.
            if (!m_saved.empty()) {
                m_state = m_saved.back();
                m_saved.pop_back();
            }
        } else if (op.name == "Tf" && a.size() == 2 && a[0].isName()) {
            m_state.font = a[0].getName();
            m_state.sizeText = a[1].unparse();
            m_state.size = Number(a[1]);
        } else if (op.name == "Tc" && a.size() == 1) {
            m_state.charSpacing = Number(a[0]);
        } else if (op.name == "Tw" && a.size() == 1) {
            m_state.wordSpacing = Number(a[0]);
        } else if (op.name == "Tz" && a.size() == 1) {
            m_state.scale = Number(a[0]);
        } else if (op.name == "Tr" && a.size() == 1) {
            m_state.render = int(Number(a[0]));
        } else if (op.name == "\"" && a.size() == 3) {
            m_state.wordSpacing = Number(a[0]);
            m_state.charSpacing = Number(a[1]);
        }
    }

    std::vector<ContentOp>& m_ops;
    std::vector<QPDFObjectHandle> m_operands;
    std::size_t m_begin = 0;
    TextState m_state;
    std::vector<TextState> m_saved;
    std::vector<std::size_t> m_marks;
};

}  // namespace

bool ParseContent(QPDFObjectHandle contents, ParsedContent& parsed)
{
    // qpdf reports what it cannot read by exceptions; none leaves this function.
    try {
        parsed = {};
        if (contents.isStream()) {
            parsed.streams.push_back(contents);
        } else if (contents.isArray()) {
            for (QPDFObjectHandle item : contents.aitems()) {
                if (!item.isStream())
                    return false;
                parsed.streams.push_back(item);
            }
        } else {
            return false;
        }
        for (QPDFObjectHandle stream : parsed.streams) {
            parsed.starts.push_back(parsed.joined.size());
            const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_specialized);
            parsed.joined.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
            // Keeps the last token of one stream apart from the first of the next: a stream ending
            // in 12 before one starting with 0 would otherwise read as 120.
            parsed.joined += '\n';
        }
        // The joined bytes parse as one stream of a scratch document, so that offsets are ours.
        QPDF scratch;
        scratch.emptyPDF();
        scratch.setSuppressWarnings(true);
        QPDFObjectHandle joined = scratch.newStream(parsed.joined);
        Collector collector(parsed.ops);
        QPDFObjectHandle::parseContentStream(joined, &collector);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
