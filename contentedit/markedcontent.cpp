/*
 * Finds the marked content whose replacement text covers an operator and prepares its opening
 * operator to be written again. A caller looks up the span, checks that nothing else draws in it,
 * then makes a changed property list and the operator text holding it. The parsed content and
 * resources are only read.
 */
#include "contentedit/markedcontent.h"

#include <algorithm>

QPDFObjectHandle MarkProperties(const ContentOp& bdc, QPDFObjectHandle resources)
{
    if (bdc.name != "BDC" || bdc.operands.size() != 2)
        return QPDFObjectHandle::newNull();
    QPDFObjectHandle properties = bdc.operands[1];
    if (properties.isName() && resources.isDictionary()) {
        QPDFObjectHandle named = resources.getKey("/Properties");
        // A name missing from /Properties yields null here, which the last check passes on as
        // null.
        properties = named.isDictionary() ? named.getKey(properties.getName()) : QPDFObjectHandle::newNull();
    }
    return properties.isDictionary() ? properties : QPDFObjectHandle::newNull();
}

std::optional<std::size_t> ReplacementSpan(const ParsedContent& content, std::size_t op, QPDFObjectHandle resources)
{
    const std::vector<std::size_t>& marks = content.ops[op].marks;
    // Walked from the back so that the nearest mark wins; one without a string /ActualText gives
    // way to those around it.
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        // A mark without properties (BMC) has none to ask: qpdf throws on a null's keys.
        QPDFObjectHandle properties = MarkProperties(content.ops[*it], resources);
        if (properties.isDictionary() && properties.getKey("/ActualText").isString())
            return *it;
    }
    return std::nullopt;
}

bool DrawsAloneInSpan(const ParsedContent& content, std::size_t bdc, std::size_t op)
{
    for (std::size_t k = bdc + 1; k < content.ops.size(); ++k) {
        const ContentOp& other = content.ops[k];
        // What a mark encloses is contiguous, so the first operator not listing bdc ends the scan.
        if (std::find(other.marks.begin(), other.marks.end(), bdc) == other.marks.end())
            break;
        if (k != op && (other.DrawsText() || other.name == "Do" || other.name == "BI"))
            return false;
    }
    return true;
}

QPDFObjectHandle WithActualText(QPDFObjectHandle properties, const QString& text)
{
    // Changing the original would alter it for other content naming the same property list.
    QPDFObjectHandle copy = properties.shallowCopy();
    copy.replaceKey("/ActualText", QPDFObjectHandle::newUnicodeString(text.toStdString()));
    return copy;
}

std::string MarkOperator(const ContentOp& bdc, QPDFObjectHandle properties)
{
    return QPDFObjectHandle(bdc.operands[0]).unparse() + ' ' + properties.unparse() + " BDC";
}
