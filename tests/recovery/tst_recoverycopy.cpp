// The recovery copy's bytes: every unit and name byte comes back, and bytes that are cut short,
// altered or of another version read as no copy. A sealed copy holds none of its text in the
// clear and opens for its password alone.
#include "document/documentpassword.h"
#include "recovery/recoverycopy.h"
#include "recovery/recoverykey.h"
#include "tests/support/testmain.h"

#include <QtEndian>

#include <memory>
#include <zlib.h>

namespace {

RecoveryCopy Copy(const QString& text, const QByteArray& path, FileStamp stamp, bool vertical)
{
    RecoveryCopy copy;
    copy.text = text;
    copy.filePath = path;
    copy.fileStamp = stamp;
    copy.verticalColumns = vertical;
    copy.formValues = !vertical;  // each flag apart from the other
    return copy;
}

// The file name is not UTF-8, and the text has a CR LF and a U+2028. Encoded without a key it
// takes a header of 48 bytes, a name of 11, a text of 23 and a checksum of 4, 86 in all.
RecoveryCopy Sample()
{
    return Copy(QStringLiteral("一行目\r\n\u2028二行目"), QByteArrayLiteral("/tmp/\x82\xa0.pdf"), {1234, 5678}, true);
}

// The checksum made right again after a change, so that only the change is judged.
QByteArray Resealed(QByteArray bytes)
{
    // The last four bytes are overwritten, not added to, so the input must already have four bytes
    // there to give up.
    const qsizetype body = bytes.size() - 4;
    const auto crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(body)));
    qToLittleEndian(crc, bytes.data() + body);
    return bytes;
}

// As many bytes go out as come in, so later fields keep their offsets and the lengths in the
// header stay true unless they are what is patched.
QByteArray Patched(QByteArray bytes, qsizetype at, QByteArrayView with)
{
    bytes.replace(at, with.size(), with.toByteArray());
    return Resealed(bytes);
}

QByteArray Flipped(QByteArray bytes, qsizetype at)
{
    bytes[at] = char(bytes.at(at) ^ 0x01);
    return Resealed(bytes);
}

QByteArray Le64(quint64 value)
{
    QByteArray bytes(8, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

}  // namespace

// The plain tests check a round trip, the exact bytes and the refusal of damage; the sealed ones
// do the like with a key. Damage is made in a good encoding by offset, so a change of layout means
// changing these offsets too.
class TestRecoveryCopy : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTripKeepsEveryUnitAndNameByte_data();
    void roundTripKeepsEveryUnitAndNameByte();
    void layoutIsHeaderNameTextAndChecksum();
    void damagedBytesAreNoCopy_data();
    void damagedBytesAreNoCopy();
    void everyShorterPrefixIsNoCopy();
    void sealedCopyHoldsNoTextAndOpensForItsPasswordOnly();
    void sealedLayoutNamesCostSaltAndNonce();
    void sealedDamageIsRefused_data();
    void sealedDamageIsRefused();
    void folderFollowsStateHome_data();
    void folderFollowsStateHome();

private:
    std::unique_ptr<RecoveryKey> m_key;  // for kPassword: one derivation for every case
};

namespace {

const QString kPassword = QStringLiteral("開け胡麻");

}  // namespace

void TestRecoveryCopy::initTestCase()
{
    // A failure here makes Qt Test skip the other tests, so they use m_key without asking whether
    // it is null.
    m_key = RecoveryKey::DeriveNew(DocumentPassword(kPassword));
    QVERIFY(m_key);
}

void TestRecoveryCopy::roundTripKeepsEveryUnitAndNameByte_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("vertical");
    QTest::newRow("empty untitled text") << QString() << QByteArray() << qint64(-1) << false;
    QTest::newRow("CR LF, lone CR and LF kept as they are")
        << QStringLiteral("a\r\nb\rc\n\r\n") << QByteArrayLiteral("/a/b.pdf") << qint64(0) << false;
    QTest::newRow("U+2028, U+2029 and U+FFFD itself")
        << QStringLiteral("行\u2028区切り\u2029段落\uFFFD終わり") << QByteArrayLiteral("/x.pdf") << qint64(77) << true;
    QTest::newRow("characters beyond the BMP")
        << QStringLiteral("𠮷野家 😀") << QByteArrayLiteral("/x.pdf") << qint64(1) << false;
    // UTF-8 proper has no form for a lone surrogate, and an ordinary conversion would replace it.
    // Both units must come back as 0xDC80 and 0xD800.
    QTest::newRow("lone surrogates, high at the end")
        << (QStringLiteral("a") + QChar(0xDC80) + QStringLiteral("b") + QChar(0xD800)) << QByteArray() << qint64(-1) << false;
    QTest::newRow("low before high is two lone units")
        << (QString(QChar(0xDC00)) + QChar(0xD800)) << QByteArray() << qint64(-1) << false;
    QTest::newRow("name bytes that are not UTF-8")
        << QStringLiteral("本文") << QByteArrayLiteral("/home/u/\x82\xa0\x82\xa2 \xff.pdf") << qint64(4096) << true;
    QTest::newRow("NUL and controls in the text") << QStringView(u"a\0b\tc", 5).toString() << QByteArray() << qint64(-1) << false;
}

void TestRecoveryCopy::roundTripKeepsEveryUnitAndNameByte()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, path);
    QFETCH(qint64, size);
    QFETCH(bool, vertical);
    const FileStamp stamp = size < 0 ? FileStamp{} : FileStamp{size, 1700000000123456789};
    RecoveryCopy back;
    QVERIFY(DecodeRecoveryCopy(EncodeRecoveryCopy(Copy(text, path, stamp, vertical)), back));
    QCOMPARE(back.text, text);
    QCOMPARE(back.filePath, path);
    QCOMPARE(back.fileStamp, stamp);
    QCOMPARE(back.verticalColumns, vertical);
    QCOMPARE(back.formValues, !vertical);
}

// A written version 1 file must stay readable: the layout is fixed byte for byte.
void TestRecoveryCopy::layoutIsHeaderNameTextAndChecksum()
{
    const QByteArray bytes = EncodeRecoveryCopy(Copy(QStringLiteral("a\r\n"), "/x", {5, 7}, true));
    // The macro takes the literal's full length, so the zero bytes inside do not end it. The name
    // starts at 48, the text at 50 and the checksum at 53.
    const QByteArray expected = QByteArrayLiteral(
        "KVTLRCPY"
        "\x01\0\0\0"  // version
        "\x03\0\0\0"  // vertical columns, stamp known
        "\x02\0\0\0"  // name length
        "\0\0\0\0"
        "\x03\0\0\0\0\0\0\0"  // text length in bytes
        "\x05\0\0\0\0\0\0\0"  // file size
        "\x07\0\0\0\0\0\0\0"  // modification time
        "/x"
        "a\r\n"
        "\x53\xbc\x3e\x14");  // CRC-32 of all before it
    QCOMPARE(bytes.toHex(' '), expected.toHex(' '));
}

void TestRecoveryCopy::damagedBytesAreNoCopy_data()
{
    const QByteArray good = EncodeRecoveryCopy(Sample());
    const qsizetype textSize = Sample().text.toUtf8().size();
    // Counted from the end: 86 - 4 - 23 = 59, the first byte of the text.
    const qsizetype text = good.size() - 4 - textSize;
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("another file's magic") << Patched(good, 0, "KVTLRCPZ");
    // Versions 1 and 2 are the plain and the sealed layout; 3 is the first number after them.
    QTest::newRow("version 3") << Patched(good, 8, QByteArrayView("\x03\0\0\0", 4));
    QTest::newRow("version 0") << Patched(good, 8, QByteArrayView("\0\0\0\0", 4));
    // 0x0b is the sample's own flags, 0x03, with bit 0x08 added.
    QTest::newRow("an unknown flag") << Patched(good, 12, QByteArrayView("\x0b\0\0\0", 4));
    QTest::newRow("reserved field set") << Patched(good, 20, QByteArrayView("\x01\0\0\0", 4));
    QTest::newRow("name longer than the file") << Patched(good, 16, QByteArrayView("\xff\xff\0\0", 4));
    // Added to the other lengths in 64 bits this would wrap round to a small sum, 62 here, so a
    // check of the sum alone could miss it.
    QTest::newRow("text length beyond every size") << Patched(good, 24, Le64(~quint64(0)));
    QTest::newRow("text length one short") << Patched(good, 24, Le64(textSize - 1));
    // All bits set read as -1 in a signed size, while the flags still say that the stamp is known.
    QTest::newRow("a known file of negative size") << Patched(good, 32, Le64(~quint64(0)));
    QTest::newRow("a byte appended") << Resealed(good.first(good.size() - 4) + "x" + good.last(4));
    QByteArray flipped = good;
    // The middle byte of the last character, 0x9b, becomes 0x9a and is still good UTF-8. The
    // checksum is not corrected here, so it alone can tell.
    flipped[flipped.size() - 6] = char(flipped.at(flipped.size() - 6) ^ 0x01);
    QTest::newRow("a text bit flipped") << flipped;
    QByteArray checksum = good;
    checksum[checksum.size() - 1] = char(checksum.at(checksum.size() - 1) ^ 0x80);
    QTest::newRow("checksum altered") << checksum;
    // Each replaces the first character's three bytes, or the first two characters' six.
    QTest::newRow("overlong two-byte form") << Patched(good, text, QByteArrayView("\xc0\x80" "a", 3));
    QTest::newRow("overlong three-byte form") << Patched(good, text, QByteArrayView("\xe0\x80\x80", 3));
    QTest::newRow("a stray continuation byte") << Patched(good, text, QByteArrayView("\x80" "ab", 3));
    // The last text byte now opens a sequence of three, and what follows is the checksum: decoding
    // must stop at the end of the text.
    QTest::newRow("a sequence cut by the end") << Patched(good, good.size() - 5, QByteArrayView("\xe3", 1));
    QTest::newRow("a code beyond U+10FFFF") << Patched(good, text, QByteArrayView("\xf4\x90\x80\x80" "ab", 6));
}

void TestRecoveryCopy::damagedBytesAreNoCopy()
{
    QFETCH(QByteArray, bytes);
    // Filled beforehand, so that a decoder which clears or half fills its output before refusing
    // is caught.
    RecoveryCopy copy = Sample();
    QVERIFY(!DecodeRecoveryCopy(bytes, copy));
    QCOMPARE(copy.text, Sample().text);  // left as it was
}

void TestRecoveryCopy::everyShorterPrefixIsNoCopy()
{
    const QByteArray good = EncodeRecoveryCopy(Sample());
    RecoveryCopy copy;
    for (qsizetype size = 0; size < good.size(); ++size)
        QVERIFY2(!DecodeRecoveryCopy(good.first(size), copy), qPrintable(QString::number(size)));
    // Without this a decoder that refuses everything would pass the loop.
    QVERIFY(DecodeRecoveryCopy(good, copy));
}

void TestRecoveryCopy::sealedCopyHoldsNoTextAndOpensForItsPasswordOnly()
{
    const RecoveryCopy sample = Sample();
    const QByteArray bytes = EncodeRecoveryCopy(sample, m_key.get());
    // Both the UTF-8 bytes and the raw UTF-16 units are searched for, so neither form of the text
    // may show through.
    for (const QString& word : {QStringLiteral("一行目"), QStringLiteral("二行目")}) {
        QVERIFY(!bytes.contains(word.toUtf8()));
        QVERIFY(!bytes.contains(QByteArrayView(reinterpret_cast<const char*>(word.utf16()), word.size() * 2)));
    }
    RecoveryCopy copy;
    // Decoding needs no password: name, stamp and column layout are readable at once, and the text
    // stays empty until the copy is unsealed.
    QVERIFY(DecodeRecoveryCopy(bytes, copy));
    QVERIFY(copy.IsSealed());
    QCOMPARE(copy.text, QString());
    QCOMPARE(copy.filePath, sample.filePath);
    QCOMPARE(copy.fileStamp, sample.fileStamp);
    QCOMPARE(copy.verticalColumns, true);
    // The owner's password of the same document is another password.
    for (const QString& wrong : {QString(), QStringLiteral("開け胡麻 "), QStringLiteral("持ち主")}) {
        // A failed try leaves the copy sealed and intact, so the same object can be tried with the
        // next password and at last with the right one.
        QVERIFY2(!UnsealRecoveryCopy(copy, DocumentPassword(wrong)), qPrintable(wrong));
        QVERIFY(copy.IsSealed());
    }
    QVERIFY(!UnsealRecoveryCopy(copy, DocumentPassword()));
    QVERIFY(UnsealRecoveryCopy(copy, DocumentPassword(kPassword)));
    QVERIFY(!copy.IsSealed());
    QCOMPARE(copy.text, sample.text);
}

// A written version 2 file must stay readable: the header's fields stay where they are.
void TestRecoveryCopy::sealedLayoutNamesCostSaltAndNonce()
{
    const QByteArray bytes = EncodeRecoveryCopy(Copy(QStringLiteral("a\r\n"), "/x", {5, 7}, true), m_key.get());
    const QByteArray expected = QByteArrayLiteral(
        "KVTLRCPY"
        "\x02\0\0\0"  // version
        "\x03\0\0\0"  // vertical columns, stamp known
        "\x02\0\0\0"  // name length
        "\0\0\0\0"
        "\x13\0\0\0\0\0\0\0"  // sealed text length: three bytes and the tag's sixteen
        "\x05\0\0\0\0\0\0\0"  // file size
        "\x07\0\0\0\0\0\0\0"  // modification time
        "\x02\0\0\0\0\0\0\0"  // Argon2id's passes
        "\0\0\0\x04\0\0\0\0");  // and memory, 64 MiB
    // Only the first 64 bytes can be written down here; the salt and the nonce after them are made
    // anew in each run.
    QCOMPARE(bytes.first(64).toHex(' '), expected.toHex(' '));
    QCOMPARE(bytes.sliced(64, 16), m_key->Salt());
    QCOMPARE(bytes.sliced(104, 2), QByteArray("/x"));  // after a nonce of 24 bytes
    // 129 bytes: header with salt and nonce, name, text, tag and checksum. Sealing lengthens the
    // text by nothing but its tag.
    QCOMPARE(bytes.size(), 104 + 2 + 3 + 16 + 4);
    RecoveryCopy copy;
    QVERIFY(DecodeRecoveryCopy(bytes, copy));
    QVERIFY(UnsealRecoveryCopy(copy, DocumentPassword(kPassword)));
    QCOMPARE(copy.text, QStringLiteral("a\r\n"));
    // Each copy has a nonce of its own under the one key.
    const QByteArray again = EncodeRecoveryCopy(Copy(QStringLiteral("a\r\n"), "/x", {5, 7}, true), m_key.get());
    QVERIFY(again.sliced(80, 24) != bytes.sliced(80, 24));
}

void TestRecoveryCopy::sealedDamageIsRefused_data()
{
    const QByteArray good = EncodeRecoveryCopy(Sample(), m_key.get());
    // The name starts at 104, right after the nonce, and is 11 bytes long, so the sealed text
    // starts at 115.
    const qsizetype text = 104 + Sample().filePath.size();
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("decodes");  // then the password must not open it
    // The rows that decode have a well-formed header and a right checksum, so only unsealing can
    // notice the change: name, stamp and flags are bound to the sealed text although they lie in
    // the clear.
    QTest::newRow("another file named") << Flipped(good, 104) << true;
    QTest::newRow("another file stamp") << Patched(good, 32, Le64(1235)) << true;
    QTest::newRow("reading layout changed") << Patched(good, 12, QByteArrayView("\x02\0\0\0", 4)) << true;
    QTest::newRow("another salt") << Flipped(good, 64) << true;
    QTest::newRow("another nonce") << Flipped(good, 80) << true;
    QTest::newRow("a text bit flipped") << Flipped(good, text) << true;
    QTest::newRow("the tag altered") << Flipped(good, good.size() - 5) << true;
    // Costs are judged while decoding, before a password is at hand, so that no derivation starts
    // with 1000 passes or a tebibyte of memory.
    QTest::newRow("passes beyond bounds") << Patched(good, 48, Le64(1000)) << false;
    QTest::newRow("no passes") << Patched(good, 48, Le64(0)) << false;
    QTest::newRow("memory beyond bounds") << Patched(good, 56, Le64(quint64(1) << 40)) << false;
    // The file is cut to 15 text bytes to match the length field, so the lengths agree and only
    // the minimum of 16 bytes for the tag can refuse it. The four letters make room for the
    // checksum.
    QTest::newRow("shorter than its tag") << Resealed(Patched(good, 24, Le64(15)).first(text + 15) + "crc.") << false;
    QTest::newRow("cut inside the header") << Resealed(good.first(100)) << false;
}

void TestRecoveryCopy::sealedDamageIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, decodes);
    RecoveryCopy copy;
    QCOMPARE(DecodeRecoveryCopy(bytes, copy), decodes);
    if (decodes)
        QVERIFY(!UnsealRecoveryCopy(copy, DocumentPassword(kPassword)));
}

void TestRecoveryCopy::folderFollowsStateHome_data()
{
    QTest::addColumn<QByteArray>("stateHome");
    QTest::addColumn<QString>("folder");
    QTest::newRow("set") << QByteArrayLiteral("/var/state") << QStringLiteral("/var/state/korvatelle/recovery");
    QTest::newRow("unset") << QByteArray() << QStringLiteral("/home/user/.local/state/korvatelle/recovery");
    QTest::newRow("relative counts as unset") << QByteArrayLiteral("state") << QStringLiteral("/home/user/.local/state/korvatelle/recovery");
}

void TestRecoveryCopy::folderFollowsStateHome()
{
    QFETCH(QByteArray, stateHome);
    QFETCH(QString, folder);
    const QByteArray home = qgetenv("HOME");
    // An unset variable and one set to nothing are put back differently, so this is kept apart
    // from the value.
    const bool stateSet = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    qputenv("HOME", "/home/user");
    if (stateHome.isNull())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", stateHome);
    const QString found = RecoveryFolder();
    // Put back before the comparison, which returns from the test when it fails.
    qputenv("HOME", home);
    if (stateSet)
        qputenv("XDG_STATE_HOME", state);
    else
        qunsetenv("XDG_STATE_HOME");
    QCOMPARE(found, folder);
}

KORVATELLE_CORE_TEST_MAIN(TestRecoveryCopy)
#include "tst_recoverycopy.moc"
