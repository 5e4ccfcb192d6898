/*
 * Shrinks a finished PDF held in memory: entries of /Font and /ExtGState dictionaries that name
 * identical objects are pointed at one copy, and what nothing reaches any more is left out.
 * ReadXref takes the object positions and the trailer's references from the cross-reference table,
 * and ReadObjects then sets each object's extent and references, which both the digests and the
 * rewriting depend on. Digests tells which objects are alike, and MergeDuplicateResources
 * redirects, follows the references from the trailer and writes a new file with a new table.
 * Objects keep their numbers, so the trailer can be copied as it is. Input outside the narrow
 * layout the readers accept is refused, not repaired.
 */
#include "writer/sharedresources.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QList>

#include <algorithm>
#include <optional>

namespace {

bool IsWhite(char c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\0';
}

// These end a name, number or keyword even with no white space between, so "5>>" reads as the
// number 5 and then a dictionary end.
bool IsDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/'
           || c == '%';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Keyword takes in every other bare word: true, null, R, obj, stream, and also the n and f of the
// table's entries. Which words are allowed is decided where the token is used.
enum class Kind { Name, Number, String, DictOpen, DictClose, ArrayOpen, ArrayClose, Keyword };

// at counts from the start of the whole buffer, not from the tokenizer's range, so tokens from
// different tokenizers over the same bytes can be compared and sliced alike.
struct Token {
    Kind kind;
    qsizetype at;
    qsizetype length;
};

// Reads the PDF tokens of bytes[at, end). Comments are skipped like white space.
class Tokenizer {
public:
    Tokenizer(const QByteArray& bytes, qsizetype at, qsizetype end) : m_bytes(bytes), m_at(at), m_end(end) {}

    qsizetype Position() const { return m_at; }

    // Moves to an absolute position, past stream data the tokens do not describe.
    void Seek(qsizetype at) { m_at = at; }

    // Gives nothing both at the end of the range and on a malformed token, and the two cannot be
    // told apart. The readers refuse the file where they still needed a token; ReadValue takes it
    // as the end it wants.
    std::optional<Token> Next()
    {
        SkipWhite();
        if (m_at >= m_end)
            return std::nullopt;
        const qsizetype start = m_at;
        const char c = m_bytes.at(m_at);
        // Doubled brackets must be tested first, or "<<" would be read as the start of a
        // hexadecimal string. A single ">" here has no opening partner, because the string branch
        // below consumes its own.
        if (c == '<' || c == '>') {
            if (m_at + 1 < m_end && m_bytes.at(m_at + 1) == c) {
                m_at += 2;
                return Token{c == '<' ? Kind::DictOpen : Kind::DictClose, start, 2};
            }
            if (c == '>')
                return std::nullopt;
            const qsizetype close = m_bytes.indexOf('>', m_at);
            if (close < 0 || close >= m_end)
                return std::nullopt;
            m_at = close + 1;
            return Token{Kind::String, start, m_at - start};
        }
        if (c == '(')
            return LiteralString();
        if (c == '[' || c == ']') {
            ++m_at;
            return Token{c == '[' ? Kind::ArrayOpen : Kind::ArrayClose, start, 1};
        }
        if (c == ')' || c == '{' || c == '}')
            return std::nullopt;
        // The slash is itself a delimiter, so it has to be stepped over before the loop, which
        // would otherwise stop at once. The token keeps the slash: "/Font" has length 5.
        if (c == '/')
            ++m_at;
        while (m_at < m_end && !IsWhite(m_bytes.at(m_at)) && !IsDelimiter(m_bytes.at(m_at)))
            ++m_at;
        if (c == '/')
            return Token{Kind::Name, start, m_at - start};
        // Only the first character decides, so "1.5" and even "1x" count as numbers here. ToNumber
        // makes the strict check when the value matters.
        const bool number = IsDigit(c) || c == '+' || c == '-' || c == '.';
        return Token{number ? Kind::Number : Kind::Keyword, start, m_at - start};
    }

private:
    void SkipWhite()
    {
        while (m_at < m_end) {
            const char c = m_bytes.at(m_at);
            if (c == '%') {
                while (m_at < m_end && m_bytes.at(m_at) != '\r' && m_bytes.at(m_at) != '\n')
                    ++m_at;
            } else if (IsWhite(c)) {
                ++m_at;
            } else {
                return;
            }
        }
    }

    // Balanced parentheses belong to the string: "(a(b)c)" goes through depths 1, 2, 1, 0 and is
    // one token of length 7. A backslash skips the character after it, so an escaped parenthesis
    // does not change the depth.
    std::optional<Token> LiteralString()
    {
        const qsizetype start = m_at;
        int depth = 0;
        for (; m_at < m_end; ++m_at) {
            const char c = m_bytes.at(m_at);
            if (c == '\\') {
                ++m_at;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                ++m_at;
                return Token{Kind::String, start, m_at - start};
            }
        }
        return std::nullopt;
    }

    // Held by reference, so the buffer must outlive the tokenizer.
    const QByteArray& m_bytes;
    qsizetype m_at;
    qsizetype m_end;
};

// "N G R" in an object: where it stands, what it names, and whether it is an entry of a /Font or
// /ExtGState dictionary, the entries merging may point elsewhere.
struct Reference {
    qsizetype at;
    qsizetype length;
    quint32 target;
    bool resource;
};

// ReadXref sets only begin; end, body and references are filled by ReadObjects and mean nothing
// before it has run.
struct IndirectObject {
    qsizetype begin = -1;  // "N 0 obj"; -1 for a number the xref table marks free
    qsizetype end = 0;     // where the next object or the xref table begins
    qsizetype body = 0;    // past "obj"
    QList<Reference> references;
};

// Plain digits only: a sign or a decimal point gives nothing. Ten digits are enough for the
// zero-padded offsets of the table, and the largest such value, 9999999999, cannot overflow 64
// bits.
std::optional<quint64> ToNumber(const QByteArray& bytes, const Token& token)
{
    if (token.kind != Kind::Number || token.length > 10)
        return std::nullopt;
    quint64 value = 0;
    for (qsizetype i = token.at; i < token.at + token.length; ++i) {
        if (!IsDigit(bytes.at(i)))
            return std::nullopt;
        value = value * 10 + quint64(bytes.at(i) - '0');
    }
    return value;
}

// Compares the token's whole text, so "endobj" does not match "endobject". Kind is tested first,
// which keeps a name or string with the same letters apart.
bool Is(const QByteArray& bytes, const Token& token, Kind kind, const char* text)
{
    return token.kind == kind && QByteArrayView(bytes).sliced(token.at, token.length) == QByteArrayView(text);
}

// Reads the value of an indirect object and, for a stream, skips the data its direct /Length
// gives, up to "endobj"; collects the references on the way. False on anything else.
class ObjectReader {
public:
    // The tokenizer takes its range here, so object.body and object.end must be set before the
    // reader is made.
    ObjectReader(const QByteArray& bytes, IndirectObject& object)
        : m_bytes(bytes), m_object(object), m_tokens(bytes, object.body, object.end)
    {
    }

    bool Read()
    {
        if (!Value(false, 0, true))
            return false;
        const std::optional<Token> next = Take();
        if (!next)
            return false;
        if (Is(m_bytes, *next, Kind::Keyword, "endobj"))
            return true;
        // The stream data starts where the tokenizer stands, which holds only while no token has
        // been read ahead. A /Length given as a reference leaves m_length empty and so refuses the
        // file.
        if (!Is(m_bytes, *next, Kind::Keyword, "stream") || !m_length || !m_ahead.isEmpty())
            return false;
        qsizetype data = m_tokens.Position();
        if (data < m_object.end && m_bytes.at(data) == '\r')
            ++data;
        // The line feed is required, with or without a carriage return before it. With "\r\n" and
        // /Length 5, data moves on to the line feed and the reader resumes 6 bytes after it. The
        // length test keeps that position inside the object.
        if (data >= m_object.end || m_bytes.at(data) != '\n' || qsizetype(*m_length) > m_object.end - data - 1)
            return false;
        m_tokens.Seek(data + 1 + qsizetype(*m_length));
        const std::optional<Token> endstream = Take();
        const std::optional<Token> endobj = Take();
        return endstream && endobj && Is(m_bytes, *endstream, Kind::Keyword, "endstream")
               && Is(m_bytes, *endobj, Kind::Keyword, "endobj");
    }

    // A value with nothing after it, as the trailer's dictionary.
    bool ReadValue() { return Value(false, 0, false) && !Take(); }

private:
    // Bounds the recursion of Value and Dictionary, so that deeply nested input is refused before
    // it can exhaust the stack.
    static constexpr int kMaxDepth = 64;

    // Reads ahead without consuming: k is 0 for the next token and 1 for the one after. Two are
    // needed because a number may turn out to begin "N G R".
    std::optional<Token> Peek(qsizetype k)
    {
        while (m_ahead.size() <= k) {
            const std::optional<Token> token = m_tokens.Next();
            if (!token)
                return std::nullopt;
            m_ahead.append(*token);
        }
        return m_ahead.at(k);
    }

    std::optional<Token> Take()
    {
        const std::optional<Token> token = Peek(0);
        if (token)
            m_ahead.removeFirst();
        return token;
    }

    // One value; a reference read here is a resource entry when resource is set. top marks the
    // object's own dictionary, whose /Length is the stream's.
    bool Value(bool resource, int depth, bool top, std::optional<quint64>* number = nullptr)
    {
        if (depth > kMaxDepth)
            return false;
        const std::optional<Token> token = Take();
        if (!token)
            return false;
        switch (token->kind) {
        case Kind::Number: {
            const std::optional<Token> generation = Peek(0);
            const std::optional<Token> r = Peek(1);
            // Only the third token tells a reference from a plain number: in "[1 2 3]" the tokens
            // read ahead stay queued and are taken as values of their own.
            if (generation && r && generation->kind == Kind::Number && Is(m_bytes, *r, Kind::Keyword, "R")) {
                const std::optional<quint64> target = ToNumber(m_bytes, *token);
                // Number 0 is never a usable object, and MergeDuplicateResources relies on that by
                // using 0 for "no copy yet". The upper limit is the one ReadXref sets for the
                // table.
                if (!target || *target == 0 || *target > 0xFFFFFF)
                    return false;
                // The length runs from the first digit through the R: "12 0 R" at 100 has its R at
                // 105, which gives 6. The rewriting replaces exactly this stretch.
                m_object.references.append({token->at, r->at + 1 - token->at, quint32(*target), resource});
                m_ahead.remove(0, 2);
                return true;
            }
            if (number)
                *number = ToNumber(m_bytes, *token);
            return true;
        }
        case Kind::DictOpen: return Dictionary(false, depth + 1, top);
        case Kind::ArrayOpen:
            for (;;) {
                const std::optional<Token> next = Peek(0);
                if (!next)
                    return false;
                if (next->kind == Kind::ArrayClose) {
                    Take();
                    return true;
                }
                if (!Value(false, depth + 1, false))
                    return false;
            }
        case Kind::Name:
        case Kind::String: return true;
        case Kind::Keyword:
            return Is(m_bytes, *token, Kind::Keyword, "true") || Is(m_bytes, *token, Kind::Keyword, "false")
                   || Is(m_bytes, *token, Kind::Keyword, "null");
        case Kind::DictClose:
        case Kind::ArrayClose: return false;
        }
        return false;
    }

    // resources is true only inside a /Font or /ExtGState dictionary written in place, and marks
    // only its direct entries; references in arrays or dictionaries nested in those entries are
    // not marked. When /Font is itself a reference, neither it nor the entries of the object it
    // names are marked, and they stay as they are.
    bool Dictionary(bool resources, int depth, bool top)
    {
        if (depth > kMaxDepth)
            return false;
        for (;;) {
            const std::optional<Token> key = Take();
            if (!key)
                return false;
            if (key->kind == Kind::DictClose)
                return true;
            if (key->kind != Kind::Name)
                return false;
            const QByteArrayView name = QByteArrayView(m_bytes).sliced(key->at + 1, key->length - 1);
            const std::optional<Token> next = Peek(0);
            if (next && next->kind == Kind::DictOpen && (name == "Font" || name == "ExtGState")) {
                Take();
                if (!Dictionary(true, depth + 1, false))
                    return false;
                continue;
            }
            std::optional<quint64> number;
            // number stays empty unless the value is a plain whole number, so a reference or a
            // real never passes for a stream length.
            if (!Value(resources, depth, false, &number))
                return false;
            // Only the object's own dictionary counts; a /Length in a nested dictionary says
            // nothing about this stream's data.
            if (top && name == "Length")
                m_length = number;
        }
    }

    const QByteArray& m_bytes;
    IndirectObject& m_object;
    Tokenizer m_tokens;
    // Tokens already read but not yet taken. While it holds any, m_tokens stands past the point
    // the reader has reached.
    QList<Token> m_ahead;
    std::optional<quint64> m_length;
};

struct Xref {
    qsizetype offset = 0;  // of the "xref" keyword
    qsizetype trailer = 0;
    qsizetype startxref = 0;
    QList<IndirectObject> objects;  // by object number
    QList<quint32> roots;           // what the trailer refers to
};

// Accepts one classic table with a plain trailer. The last "startxref" is used, since the same
// word could also occur earlier, in stream data.
std::optional<Xref> ReadXref(const QByteArray& bytes)
{
    const qsizetype startxref = bytes.lastIndexOf("startxref");
    if (startxref < 0)
        return std::nullopt;
    Tokenizer tail(bytes, startxref + 9, bytes.size());
    const std::optional<Token> offsetToken = tail.Next();
    const std::optional<quint64> offset = offsetToken ? ToNumber(bytes, *offsetToken) : std::nullopt;
    if (!offset || qsizetype(*offset) >= startxref)
        return std::nullopt;
    Xref xref;
    xref.offset = qsizetype(*offset);
    xref.startxref = startxref;
    Tokenizer tokens(bytes, xref.offset, startxref);
    std::optional<Token> token = tokens.Next();
    if (!token || !Is(bytes, *token, Kind::Keyword, "xref"))
        return std::nullopt;
    // Each round reads one section of the table, headed by its first number and its count: "0 6"
    // covers objects 0 to 5. The loop ends at the first token that is no number, which must then
    // be "trailer".
    for (token = tokens.Next(); token && token->kind == Kind::Number; token = tokens.Next()) {
        const std::optional<Token> countToken = tokens.Next();
        const std::optional<quint64> first = ToNumber(bytes, *token);
        const std::optional<quint64> count = countToken ? ToNumber(bytes, *countToken) : std::nullopt;
        // An entry takes 20 bytes; a count the table has no room for is refused before it is
        // allocated.
        if (!first || !count || *first + *count > 0xFFFFFF || *count > quint64(startxref - xref.offset) / 18)
            return std::nullopt;
        // The list only grows, so the order of the sections does not matter, and numbers between
        // sections keep begin at -1 like free ones.
        if (xref.objects.size() < qsizetype(*first + *count))
            xref.objects.resize(qsizetype(*first + *count));
        for (quint64 i = 0; i < *count; ++i) {
            const std::optional<Token> at = tokens.Next();
            const std::optional<Token> generation = tokens.Next();
            const std::optional<Token> type = tokens.Next();
            if (!at || !generation || !type)
                return std::nullopt;
            const std::optional<quint64> atValue = ToNumber(bytes, *at);
            if (!atValue)
                return std::nullopt;
            if (Is(bytes, *type, Kind::Keyword, "n")) {
                // Only generation 0 is accepted, and an object must start before the table,
                // because ReadObjects ends the last object where the table begins.
                if (!Is(bytes, *generation, Kind::Number, "00000") || qsizetype(*atValue) >= xref.offset)
                    return std::nullopt;
                xref.objects[qsizetype(*first + i)].begin = qsizetype(*atValue);
            } else if (!Is(bytes, *type, Kind::Keyword, "f")) {
                return std::nullopt;
            }
        }
    }
    if (!token || !Is(bytes, *token, Kind::Keyword, "trailer"))
        return std::nullopt;
    xref.trailer = token->at;
    // The trailer is read like an object's value, to collect its references; chained sections
    // and encryption are refused.
    IndirectObject trailer;
    trailer.body = tokens.Position();
    trailer.end = startxref;
    // The search is over the raw text, so one of these words inside a string or a nested
    // dictionary refuses the file as well.
    const QByteArrayView dictionary = QByteArrayView(bytes).sliced(trailer.body, startxref - trailer.body);
    if (dictionary.contains("/Prev") || dictionary.contains("/XRefStm") || dictionary.contains("/Encrypt"))
        return std::nullopt;
    if (!ObjectReader(bytes, trailer).ReadValue())
        return std::nullopt;
    for (const Reference& reference : trailer.references)
        xref.roots.append(reference.target);
    return xref;
}

// Where each object ends, what it refers to; false when one is not where the table says.
bool ReadObjects(const QByteArray& bytes, Xref& xref)
{
    QList<qsizetype> order;
    for (qsizetype n = 0; n < xref.objects.size(); ++n) {
        if (xref.objects.at(n).begin >= 0)
            order.append(n);
    }
    // An object's end is known only from the start of the next one in the file, and numbers need
    // not follow file order. Objects at 900, 15 and 400 are read as 15 to 400, 400 to 900 and 900
    // to the table.
    std::sort(order.begin(), order.end(),
              [&](qsizetype a, qsizetype b) { return xref.objects.at(a).begin < xref.objects.at(b).begin; });
    for (qsizetype i = 0; i < order.size(); ++i) {
        IndirectObject& object = xref.objects[order.at(i)];
        object.end = i + 1 < order.size() ? xref.objects.at(order.at(i + 1)).begin : xref.offset;
        Tokenizer tokens(bytes, object.begin, object.end);
        const std::optional<Token> number = tokens.Next();
        const std::optional<Token> generation = tokens.Next();
        const std::optional<Token> obj = tokens.Next();
        // The object must carry the number the table gives it. Two entries with the same offset
        // fail here too, since the first of them gets an empty range.
        if (!number || !generation || !obj || ToNumber(bytes, *number) != quint64(order.at(i))
            || !Is(bytes, *generation, Kind::Number, "0") || !Is(bytes, *obj, Kind::Keyword, "obj"))
            return false;
        object.body = tokens.Position();
        if (!ObjectReader(bytes, object).Read())
            return false;
    }
    return true;
}

// A digest of an object and everything below it, alike for alike copies whatever their numbers.
class Digests {
public:
    Digests(const QByteArray& bytes, const Xref& xref) : m_bytes(bytes), m_xref(xref) {}

    // Hashes the object's bytes with each reference replaced by the digest of its target, so "7 0
    // R" and "9 0 R" count as equal when objects 7 and 9 are alike. Two fonts with separate but
    // identical font files therefore match.
    QByteArray Of(quint32 number)
    {
        const auto known = m_digests.constFind(number);
        if (known != m_digests.cend())
            return *known;
        // Unknown numbers, cycles and chains too deep to follow stay unique, so whatever reaches
        // them is never merged; a unique value is shorter than any digest.
        const QByteArray unique = "#" + QByteArray::number(number);
        // An object met again while still in progress ends the recursion: with 7 pointing to 8 and
        // 8 back to 7, Of(7) asks for 8, which hashes "#7" in that place.
        if (qsizetype(number) >= m_xref.objects.size() || m_xref.objects.at(number).begin < 0
            || m_inProgress.contains(number) || m_inProgress.size() >= kMaxDepth)
            return unique;
        m_inProgress.insert(number);
        const IndirectObject& object = m_xref.objects.at(number);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qsizetype at = object.body;
        for (const Reference& reference : object.references) {
            hash.addData(QByteArrayView(m_bytes).sliced(at, reference.at - at));
            hash.addData(Of(reference.target));
            at = reference.at + reference.length;
        }
        // The rest runs to object.end, so stream data counts, and so does white space after
        // "endobj": copies that differ only there are kept apart.
        hash.addData(QByteArrayView(m_bytes).sliced(at, object.end - at));
        // Taken out again so that a second path to the same object is not mistaken for a cycle.
        m_inProgress.remove(number);
        const QByteArray digest = hash.result();
        m_digests.insert(number, digest);
        return digest;
    }

    // Told by length alone: "#" and a number of at most eight digits cannot reach the 32 bytes of
    // a SHA-256 digest.
    static bool IsUnique(const QByteArray& digest) { return digest.size() != kDigestSize; }

private:
    static constexpr int kMaxDepth = 256;
    static constexpr qsizetype kDigestSize = 32;

    const QByteArray& m_bytes;
    const Xref& m_xref;
    QHash<quint32, QByteArray> m_digests;
    QSet<quint32> m_inProgress;
};

}  // namespace

// Returns false with merged untouched when the file is refused or holds no duplicates. merged is
// assigned only after the last read of pdf.
bool MergeDuplicateResources(const QByteArray& pdf, QByteArray& merged)
{
    std::optional<Xref> xref = ReadXref(pdf);
    if (!xref || !ReadObjects(pdf, *xref))
        return false;

    // Each resource points to the lowest-numbered of its identical copies.
    Digests digests(pdf, *xref);
    // Maps a digest to the copy met first, walking the objects by number and their references in
    // order. If object 3 names 9 and object 5 names an identical 7, then 9 stays and 7 is
    // replaced.
    QHash<QByteArray, quint32> firstCopy;
    QHash<quint32, quint32> replacement;
    for (qsizetype n = 0; n < xref->objects.size(); ++n) {
        for (const Reference& reference : xref->objects.at(n).references) {
            if (!reference.resource || replacement.contains(reference.target))
                continue;
            const QByteArray digest = digests.Of(reference.target);
            if (Digests::IsUnique(digest))
                continue;
            const quint32 first = firstCopy.value(digest, 0);
            if (first == 0)
                firstCopy.insert(digest, reference.target);
            else if (first != reference.target)
                replacement.insert(reference.target, first);
        }
    }
    if (replacement.isEmpty())
        return false;
    // Only resource entries are redirected. A copy that is also named from elsewhere stays
    // reachable through that reference and is written out.
    const auto pointee = [&](const Reference& reference) {
        return reference.resource ? replacement.value(reference.target, reference.target) : reference.target;
    };

    // What the trailer still reaches once the resources point to their first copies.
    QList<bool> reached(xref->objects.size(), false);
    QList<quint32> queue;
    for (const quint32 root : xref->roots) {
        if (qsizetype(root) < reached.size() && !reached.at(root)) {
            reached[root] = true;
            queue.append(root);
        }
    }
    // Numbers are marked when queued, so each enters once and cycles end. Since redirected entries
    // are followed to the kept copy, a dropped font's descriptor and font file drop out with it
    // unless something else names them.
    while (!queue.isEmpty()) {
        const quint32 number = queue.takeLast();
        for (const Reference& reference : xref->objects.at(number).references) {
            const quint32 target = pointee(reference);
            if (qsizetype(target) < reached.size() && !reached.at(target)) {
                reached[target] = true;
                queue.append(target);
            }
        }
    }

    QByteArray out;
    out.reserve(pdf.size());
    QList<qsizetype> offsets(xref->objects.size(), -1);
    QList<qsizetype> order;
    for (qsizetype n = 0; n < xref->objects.size(); ++n) {
        if (xref->objects.at(n).begin >= 0 && reached.at(n))
            order.append(n);
    }
    std::sort(order.begin(), order.end(),
              [&](qsizetype a, qsizetype b) { return xref->objects.at(a).begin < xref->objects.at(b).begin; });
    // The header is what comes before any object, kept or left out.
    qsizetype firstObject = xref->offset;
    for (const IndirectObject& object : xref->objects) {
        if (object.begin >= 0)
            firstObject = std::min(firstObject, object.begin);
    }
    out.append(QByteArrayView(pdf).first(firstObject));
    for (const qsizetype n : order) {
        const IndirectObject& object = xref->objects.at(n);
        // Offsets are taken from the output, because objects left out and shorter references move
        // everything behind them.
        offsets[n] = out.size();
        qsizetype at = object.begin;
        for (const Reference& reference : object.references) {
            const quint32 target = pointee(reference);
            if (target == reference.target)
                continue;
            // Copies the unchanged bytes up to the reference, then writes the new one. Turning "12
            // 0 R" into "5 0 R" shortens the object by a byte, but references are collected
            // outside stream data, so /Length still holds.
            out.append(QByteArrayView(pdf).sliced(at, reference.at - at));
            out.append(QByteArray::number(target) + " 0 R");
            at = reference.at + reference.length;
        }
        out.append(QByteArrayView(pdf).sliced(at, object.end - at));
    }

    // The table: objects left out become free entries, chained from entry 0 as the format asks.
    const qsizetype xrefAt = out.size();
    // One section from 0 covers every number, so the count matches that of the table that was
    // read.
    out.append("xref\r\n0 " + QByteArray::number(xref->objects.size()) + "\r\n");
    QList<qsizetype> free;
    for (qsizetype n = 1; n < offsets.size(); ++n) {
        if (offsets.at(n) < 0)
            free.append(n);
    }
    qsizetype nextFree = 0;
    for (qsizetype n = 0; n < offsets.size(); ++n) {
        if (offsets.at(n) >= 0) {
            out.append(QByteArray::number(offsets.at(n)).rightJustified(10, '0') + " 00000 n\r\n");
            continue;
        }
        // With 3 and 6 left out, entry 0 points to 3, 3 to 6, and 6 back to 0, which closes the
        // chain. Entry 0 always comes this way, since no accepted reference names object 0.
        const qsizetype next = nextFree < free.size() ? free.at(nextFree++) : 0;
        out.append(QByteArray::number(next).rightJustified(10, '0') + (n == 0 ? " 65535 f\r\n" : " 00001 f\r\n"));
    }
    // Copies from "trailer" up to the old "startxref"; the object numbers in it are still right
    // because nothing was renumbered.
    out.append(QByteArrayView(pdf).sliced(xref->trailer, xref->startxref - xref->trailer));
    out.append("startxref\r\n" + QByteArray::number(xrefAt) + "\r\n%%EOF\r\n");
    merged = out;
    return true;
}
