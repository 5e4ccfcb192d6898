#include "contentedit/formfill.h"

#include "contentedit/contentstream.h"
#include "contentedit/qpdfdocument.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// The text's distance from the rectangle's sides (its border and padding), and the line pitch in
// font sizes.
constexpr double kInset = 2.0;
constexpr double kPitch = 1.15;
// A field whose size is 0 (fit to its box) gets at most this size, and never less than the least.
constexpr double kLargestAutoSize = 12.0;
constexpr double kSmallestAutoSize = 4.0;
// Where the note's own appearance says nothing.
const char kDefaultAppearance[] = "/Helv 12 Tf 0 g";
// The resource name the new text's font goes by.
const char kFontStem[] = "/KvField";

std::string Utf8(const QString& text) { return text.toStdString(); }

// The field's key: on the widget, else up its parents, else (for /DA and /Q) in the form's dictionary.
QPDFObjectHandle Inherited(QPDF& qpdf, QPDFObjectHandle node, const char* key, bool formDefault)
{
    for (int depth = 0; depth < 64 && node.isDictionary(); ++depth) {
        if (node.hasKey(key))
            return node.getKey(key);
        node = node.getKey("/Parent");
    }
    if (formDefault) {
        QPDFObjectHandle form = qpdf.getRoot().getKey("/AcroForm");
        if (form.isDictionary() && form.hasKey(key))
            return form.getKey(key);
    }
    return QPDFObjectHandle::newNull();
}

// The terminal field of a widget: the widget itself when it carries the field's name, else the
// parent that does.
QPDFObjectHandle FieldOf(QPDFObjectHandle widget)
{
    QPDFObjectHandle node = widget;
    for (int depth = 0; depth < 64 && node.isDictionary(); ++depth) {
        if (node.hasKey("/T"))
            return node;
        QPDFObjectHandle parent = node.getKey("/Parent");
        if (!parent.isDictionary())
            break;
        node = parent;
    }
    return widget;
}

// The widgets that show the field: its kids without names of their own, or the field itself.
std::vector<QPDFObjectHandle> WidgetsOf(QPDFObjectHandle field)
{
    std::vector<QPDFObjectHandle> widgets;
    QPDFObjectHandle kids = field.getKey("/Kids");
    if (kids.isArray()) {
        for (int k = 0; k < kids.getArrayNItems(); ++k) {
            QPDFObjectHandle kid = kids.getArrayItem(k);
            if (kid.isDictionary() && !kid.hasKey("/T"))
                widgets.push_back(kid);
        }
    }
    if (widgets.empty())
        widgets.push_back(field);
    return widgets;
}

struct Appearance {
    std::string fontName;  // the Tf operand, with its slash
    double size = 0.0;
    std::string rest;      // the other operators (the colour), as written
};

Appearance ParseAppearance(const std::string& da)
{
    Appearance parsed;
    static const QRegularExpression tf(QStringLiteral("(/[^\\s/\\[\\]()<>{}%]+)\\s+([-+0-9.]+)\\s+Tf"));
    const QString text = QString::fromLatin1(da.data(), qsizetype(da.size()));
    const QRegularExpressionMatch match = tf.match(text);
    if (match.hasMatch()) {
        parsed.fontName = match.captured(1).toStdString();
        parsed.size = match.captured(2).toDouble();
        if (!std::isfinite(parsed.size) || parsed.size < 0.0)
            parsed.size = 0.0;
        parsed.rest = (text.left(match.capturedStart()) + u' ' + text.mid(match.capturedEnd())).simplified().toStdString();
    } else {
        parsed.rest = text.simplified().toStdString();
    }
    return parsed;
}

// Whether the font the appearance names is a sans-serif one, by the base name the form's
// resources give it, else by the resource name itself (Helv).
bool SansAppearance(QPDF& qpdf, const Appearance& da)
{
    if (da.fontName.empty())
        return false;
    QString name = QString::fromStdString(da.fontName.substr(1));
    QPDFObjectHandle font = qpdf.getRoot().getKey("/AcroForm").getKey("/DR").getKey("/Font").getKey(da.fontName);
    if (font.isDictionary() && font.getKey("/BaseFont").isName())
        name = QString::fromStdString(font.getKey("/BaseFont").getName().substr(1));
    return SansSerifByName(name).value_or(name.startsWith(QLatin1String("Helv")));
}

std::string Hex(const std::vector<std::uint32_t>& codes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "<";
    for (const std::uint32_t code : codes) {
        for (int shift = 12; shift >= 0; shift -= 4)
            out += digits[(code >> shift) & 15];
    }
    return out + ">";
}

std::string Number(double value)
{
    QString text = QString::number(value, 'f', 3);
    while (text.contains(u'.') && (text.endsWith(u'0') || text.endsWith(u'.')))
        text.chop(1);
    return text == QStringLiteral("-0") ? "0" : text.toStdString();
}

// The lines of text, each broken where it would run past width (in thousandths of the size).
std::optional<QStringList> WrapLines(const FallbackFace& face, const QStringList& lines, double width, bool wrap)
{
    QStringList wrapped;
    for (const QString& line : lines) {
        if (!wrap) {
            wrapped.append(line);
            continue;
        }
        QString current;
        double used = 0.0;
        for (const uint c : line.toUcs4()) {
            const QString character = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
            std::vector<std::uint32_t> codes;
            double advance = 0.0;
            if (!face.glyphs(character, codes, advance))
                return std::nullopt;
            if (!current.isEmpty() && used + advance > width) {
                wrapped.append(current);
                current.clear();
                used = 0.0;
            }
            current += character;
            used += advance;
        }
        wrapped.append(current);
    }
    return wrapped;
}

// The old appearance's content without the text it drew: its /Tx marked content and its text
// objects go, its graphics stay.
std::string WithoutText(QPDFObjectHandle stream)
{
    ParsedContent content;
    if (!stream.isStream() || !ParseContent(stream, content))
        return {};
    std::vector<std::pair<std::size_t, std::size_t>> cuts;
    int depth = 0;
    int textFrom = -1;  // the marked content's depth where /Tx began
    std::size_t cutBegin = 0;
    bool inText = false;
    for (ContentOp& op : content.ops) {
        const bool opens = op.name == "BMC" || op.name == "BDC";
        if (opens) {
            ++depth;
            if (textFrom < 0 && !inText && op.name == "BMC" && !op.operands.empty() && op.operands[0].isName()
                && op.operands[0].getName() == "/Tx") {
                textFrom = depth;
                cutBegin = op.begin;
            }
        } else if (op.name == "EMC") {
            if (textFrom == depth) {
                cuts.emplace_back(cutBegin, op.end);
                textFrom = -1;
            }
            depth = std::max(depth - 1, 0);
        } else if (textFrom < 0 && op.name == "BT") {
            inText = true;
            cutBegin = op.begin;
        } else if (textFrom < 0 && inText && op.name == "ET") {
            cuts.emplace_back(cutBegin, op.end);
            inText = false;
        }
    }
    if (textFrom >= 0 || inText)
        cuts.emplace_back(cutBegin, content.joined.size());
    std::string kept;
    std::size_t at = 0;
    for (const auto& [begin, end] : cuts) {
        if (begin < at)
            continue;
        kept.append(content.joined, at, begin - at);
        at = end;
    }
    if (at < content.joined.size())
        kept.append(content.joined, at, std::string::npos);
    return kept;
}

struct Box {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// The form's box the appearance draws in: the old appearance's, else the annotation's rectangle at
// the origin.
Box AppearanceBox(QPDFObjectHandle annotation, QPDFObjectHandle old)
{
    QPDFObjectHandle bbox = old.isStream() ? old.getDict().getKey("/BBox") : QPDFObjectHandle::newNull();
    QPDFObjectHandle rect = annotation.getKey("/Rect");
    QPDFObjectHandle source = bbox.isRectangle() ? bbox : rect;
    if (!source.isRectangle())
        return {};
    const QPDFObjectHandle::Rectangle r = source.getArrayAsRectangle();
    const double x = std::min(r.llx, r.urx);
    const double y = std::min(r.lly, r.ury);
    const Box box{bbox.isRectangle() ? x : 0.0, bbox.isRectangle() ? y : 0.0, std::fabs(r.urx - r.llx),
                  std::fabs(r.ury - r.lly)};
    return box;
}

// A name for the font that the resources do not use yet.
std::string FreeFontName(QPDFObjectHandle fonts)
{
    for (int n = 1;; ++n) {
        const std::string name = kFontStem + std::to_string(n);
        if (!fonts.hasKey(name))
            return name;
    }
}

// How an appearance sets its text: its alignment (quadding: 0 left, 1 centred, 2 right), whether
// its lines run down from the top, broken at the box's width, and which line is marked selected.
struct Layout {
    int quadding = 0;
    bool multiline = false;
    bool wrap = false;
    int selected = -1;
};

// The colour behind a list box's selected option.
const char kSelection[] = "0.6 0.75 0.85 rg";

// The new normal appearance of annotation showing text: what the old one drew but its text, then
// the text in face, from the top left (a one-line field: centred across, aligned by quadding).
PageRefusal MakeAppearance(QPDF& qpdf, QPDFObjectHandle annotation, const QString& text, const Appearance& da,
                           const Layout& layout, const FallbackFont& fallback, bool sans)
{
    const int quadding = layout.quadding;
    const bool multiline = layout.multiline;
    QPDFObjectHandle ap = annotation.getKey("/AP");
    QPDFObjectHandle old = ap.isDictionary() ? ap.getKey("/N") : QPDFObjectHandle::newNull();
    const Box box = AppearanceBox(annotation, old);
    if (box.width <= 0.0 || box.height <= 0.0)
        return PageRefusal::Mapping;
    const QStringList given = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n').split(u'\n');
    QString drawn = given.join(QString());
    drawn.remove(QRegularExpression(QStringLiteral("\\s")));
    FallbackFace face = fallback(sans, drawn.isEmpty() ? QStringLiteral(" ") : text);
    if (!drawn.isEmpty() && !face.font.isInitialized())
        return PageRefusal::Font;
    const double innerWidth = std::max(box.width - 2 * kInset, 1.0);
    const double innerHeight = std::max(box.height - 2 * kInset, 1.0);
    double size = da.size;
    std::optional<QStringList> lines;
    if (face.font.isInitialized()) {
        if (size <= 0.0) {
            // Fit to the box: a one-line value as wide and high as it allows.
            size = multiline ? kLargestAutoSize : std::min(kLargestAutoSize, innerHeight / kPitch);
            if (!multiline) {
                std::vector<std::uint32_t> codes;
                double width = 0.0;
                if (face.glyphs(given.join(u' '), codes, width) && width > 0.0)
                    size = std::min(size, innerWidth * 1000.0 / width);
            }
            size = std::max(size, kSmallestAutoSize);
        }
        lines = WrapLines(face, given, innerWidth * 1000.0 / size, layout.wrap);
        // Broken into more lines than the box holds, the text is set smaller until it fits.
        while (lines && layout.wrap && size > kSmallestAutoSize
               && double(lines->size() - 1) * kPitch * size + size > innerHeight) {
            size = std::max(size * 0.9, kSmallestAutoSize);
            lines = WrapLines(face, given, innerWidth * 1000.0 / size, layout.wrap);
        }
        if (!lines)
            return PageRefusal::Font;
    }

    QPDFObjectHandle resources = old.isStream() && old.getDict().getKey("/Resources").isDictionary()
        ? old.getDict().getKey("/Resources").shallowCopy()
        : QPDFObjectHandle::newDictionary();
    std::string content = WithoutText(old);
    // A field's variable text is marked content of its own, as viewers that fill forms look for it.
    const bool field = annotation.getKey("/Subtype").isNameAndEquals("/Widget");
    content += std::string(field ? "\n/Tx BMC" : "") + "\nq\n" + Number(box.x + 1) + ' ' + Number(box.y + 1) + ' ' + Number(box.width - 2) + ' '
        + Number(box.height - 2) + " re W n\n";
    if (lines && !drawn.isEmpty()) {
        QPDFObjectHandle fonts = resources.getKey("/Font").isDictionary() ? resources.getKey("/Font").shallowCopy()
                                                                          : QPDFObjectHandle::newDictionary();
        const std::string name = FreeFontName(fonts);
        fonts.replaceKey(name, face.font);
        resources.replaceKey("/Font", fonts);
        const double pitch = kPitch * size;
        // One line: centred in the box's height; several: from its top.
        double y = multiline || lines->size() > 1 ? box.y + box.height - kInset - 0.88 * size
                                                  : box.y + (box.height - size) / 2.0 + 0.12 * size;
        if (layout.selected >= 0) {
            const double bottom = y - layout.selected * pitch - 0.12 * size - (pitch - size) / 2.0;
            content += "q " + std::string(kSelection) + ' ' + Number(box.x + 1) + ' ' + Number(bottom) + ' '
                + Number(box.width - 2) + ' ' + Number(pitch) + " re f Q\n";
        }
        content += "BT\n" + (da.rest.empty() ? std::string() : da.rest + "\n") + name + ' ' + Number(size) + " Tf\n";
        for (const QString& line : *lines) {
            std::vector<std::uint32_t> codes;
            double width = 0.0;
            if (!line.isEmpty() && !face.glyphs(line, codes, width))
                return PageRefusal::Font;
            const double used = width * size / 1000.0;
            double x = box.x + kInset;
            if (quadding == 1)
                x = box.x + (box.width - used) / 2.0;
            else if (quadding == 2)
                x = box.x + box.width - kInset - used;
            if (!codes.empty())
                content += "1 0 0 1 " + Number(x) + ' ' + Number(y) + " Tm " + Hex(codes) + " Tj\n";
            y -= pitch;
        }
        content += "ET\n";
    }
    content += field ? "Q\nEMC\n" : "Q\n";

    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&qpdf);
    stream.replaceStreamData(Compressed(content), QPDFObjectHandle::newName("/FlateDecode"),
                             QPDFObjectHandle::newNull());
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                 box.x, box.y, box.x + box.width, box.y + box.height)));
    if (old.isStream() && old.getDict().getKey("/Matrix").isArray())
        dict.replaceKey("/Matrix", old.getDict().getKey("/Matrix"));
    dict.replaceKey("/Resources", resources);
    // Rollover and down appearances would still show the old text.
    QPDFObjectHandle appearances = QPDFObjectHandle::newDictionary();
    appearances.replaceKey("/N", stream);
    annotation.replaceKey("/AP", appearances);
    return PageRefusal::None;
}

QString TextOf(QPDFObjectHandle object)
{
    if (object.isString())
        return QString::fromStdString(object.getUTF8Value());
    if (object.isName())
        return QString::fromStdString(object.getName().substr(1));
    return {};
}

struct ListOption {
    QString exported;
    QString label;
};

// A choice field's options: each a text, or a pair of its export value and its label.
std::vector<ListOption> OptionsOf(QPDFObjectHandle options)
{
    std::vector<ListOption> list;
    for (int k = 0; options.isArray() && k < options.getArrayNItems(); ++k) {
        QPDFObjectHandle option = options.getArrayItem(k);
        if (option.isArray() && option.getArrayNItems() >= 2)
            list.push_back({TextOf(option.getArrayItem(0)), TextOf(option.getArrayItem(1))});
        else
            list.push_back({TextOf(option), TextOf(option)});
    }
    return list;
}

// The name of the widget's state that is on: its normal appearances' other than /Off.
std::string OnState(QPDFObjectHandle widget)
{
    QPDFObjectHandle normal = widget.getKey("/AP").getKey("/N");
    if (!normal.isDictionary())
        return {};
    for (const std::string& key : normal.getKeys()) {
        if (key != "/Off")
            return key;
    }
    return {};
}

// A check box or radio button: on as the widget whose export value is value, or all off for none.
PageRefusal WriteButton(QPDFObjectHandle field, const QString& value, std::set<QPDFObjGen>& shown)
{
    const std::vector<QPDFObjectHandle> widgets = WidgetsOf(field);
    for (QPDFObjectHandle widget : widgets)
        shown.insert(widget.getObjGen());
    QPDFObjectHandle options = field.getKey("/Opt");
    std::string chosen;
    for (std::size_t k = 0; k < widgets.size() && chosen.empty() && !value.isEmpty(); ++k) {
        const std::string on = OnState(widgets[k]);
        if (on.empty())
            continue;
        const QString exported = options.isArray() && int(k) < options.getArrayNItems()
            ? TextOf(options.getArrayItem(int(k)))
            : TextOf(QPDFObjectHandle::newName(on));
        if (exported == value)
            chosen = on;
    }
    if (!value.isEmpty() && chosen.empty())
        return PageRefusal::FieldValue;
    for (QPDFObjectHandle widget : widgets) {
        const std::string on = OnState(widget);
        widget.replaceKey("/AS", QPDFObjectHandle::newName(!chosen.empty() && on == chosen ? chosen : "/Off"));
    }
    field.replaceKey("/V", QPDFObjectHandle::newName(chosen.empty() ? "/Off" : chosen));
    return PageRefusal::None;
}

}  // namespace

void SettleAppearances(QPDF& qpdf)
{
    QPDFObjectHandle form = qpdf.getRoot().getKey("/AcroForm");
    QPDFObjectHandle need = form.isDictionary() ? form.getKey("/NeedAppearances") : QPDFObjectHandle::newNull();
    if (!need.isBool() || !need.getBoolValue())
        return;
    for (QPDFObjectHandle page : qpdf.getAllPages()) {
        QPDFObjectHandle annotations = page.getKey("/Annots");
        for (int k = 0; annotations.isArray() && k < annotations.getArrayNItems(); ++k) {
            QPDFObjectHandle annotation = annotations.getArrayItem(k);
            if (annotation.isDictionary() && annotation.getKey("/Subtype").isNameAndEquals("/Widget")
                && !annotation.getKey("/AP").getKey("/N").isStream()
                && !annotation.getKey("/AP").getKey("/N").isDictionary())
                return;
        }
    }
    form.removeKey("/NeedAppearances");
}

PageRefusal WriteFormValue(QPDF& qpdf, QPDFObjectHandle annotation, FormValue::Kind kind, const QString& value,
                           const FallbackFont& fallback, std::set<QPDFObjGen>& shown)
{
    if (!annotation.isDictionary())
        return PageRefusal::Mapping;
    shown.insert(annotation.getObjGen());
    if (kind == FormValue::Note) {
        const Appearance da = ParseAppearance(annotation.getKey("/DA").isString()
                                                  ? annotation.getKey("/DA").getStringValue()
                                                  : std::string(kDefaultAppearance));
        QPDFObjectHandle q = annotation.getKey("/Q");
        const Layout layout{q.isInteger() ? q.getIntValueAsInt() : 0, true, true, -1};
        const PageRefusal refusal = MakeAppearance(qpdf, annotation, value, da, layout, fallback, SansAppearance(qpdf, da));
        if (refusal != PageRefusal::None)
            return refusal;
        annotation.replaceKey("/Contents", QPDFObjectHandle::newUnicodeString(Utf8(value)));
        annotation.removeKey("/RC");  // rich text, which a viewer would show in its place
        return PageRefusal::None;
    }
    QPDFObjectHandle field = FieldOf(annotation);
    if (kind == FormValue::Check)
        return WriteButton(field, value, shown);
    QPDFObjectHandle daObject = Inherited(qpdf, annotation, "/DA", true);
    QPDFObjectHandle q = Inherited(qpdf, annotation, "/Q", true);
    QPDFObjectHandle flags = Inherited(qpdf, annotation, "/Ff", false);
    const bool multiline = kind == FormValue::Text && flags.isInteger() && (flags.getIntValue() & (1 << 12));
    // A text field may limit its length, in characters.
    QPDFObjectHandle maxLength = Inherited(qpdf, annotation, "/MaxLen", false);
    if (kind == FormValue::Text && maxLength.isInteger() && value.toUcs4().size() > maxLength.getIntValue())
        return PageRefusal::FieldValue;
    // A list box shows its options, the chosen one marked: the value must be one of them.
    QString shownText = value;
    int selected = -1;
    QPDFObjectHandle exported = QPDFObjectHandle::newUnicodeString(Utf8(value));
    if (kind == FormValue::List) {
        const std::vector<ListOption> options = OptionsOf(Inherited(qpdf, annotation, "/Opt", false));
        QStringList labels;
        for (std::size_t k = 0; k < options.size(); ++k) {
            labels.append(options[k].label);
            if (selected < 0 && (options[k].label == value || options[k].exported == value)) {
                selected = int(k);
                exported = QPDFObjectHandle::newUnicodeString(Utf8(options[k].exported));
            }
        }
        if (selected < 0)
            return PageRefusal::FieldValue;
        shownText = labels.join(u'\n');
    }
    for (QPDFObjectHandle widget : WidgetsOf(field)) {
        shown.insert(widget.getObjGen());
        QPDFObjectHandle own = widget.getKey("/DA");
        const Appearance da = ParseAppearance(own.isString() ? own.getStringValue()
                                              : daObject.isString() ? daObject.getStringValue()
                                                                    : std::string(kDefaultAppearance));
        QPDFObjectHandle ownQ = widget.getKey("/Q");
        const int quadding = ownQ.isInteger() ? ownQ.getIntValueAsInt() : q.isInteger() ? q.getIntValueAsInt() : 0;
        const Layout layout{quadding, multiline || kind == FormValue::List, multiline, selected};
        const PageRefusal refusal = MakeAppearance(qpdf, widget, shownText, da, layout, fallback, SansAppearance(qpdf, da));
        if (refusal != PageRefusal::None)
            return refusal;
    }
    field.replaceKey("/V", exported);
    if (kind == FormValue::List) {
        field.replaceKey("/I", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                   QPDFObjectHandle::newInteger(selected)}));
        field.removeKey("/TI");  // the list shows from its first option, as drawn
    }
    field.removeKey("/RV");  // rich text, which a viewer would show in its place
    return PageRefusal::None;
}
