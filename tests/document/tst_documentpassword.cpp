// The password file as korvatelle-text reads it: every byte up to the end or the buffer's size,
// less one line break at the end, and the buffer it was read into wiped after.
#include "document/documentpassword.h"
#include "tests/support/testmain.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

class TestDocumentPassword : public QObject {
    Q_OBJECT

private slots:
    void passwordFileIsReadAndItsBufferWiped_data();
    void passwordFileIsReadAndItsBufferWiped();
    void unreadableFileSetsNoPasswordAndWipesTheBuffer();
};

void TestDocumentPassword::passwordFileIsReadAndItsBufferWiped_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("bufferSize");
    QTest::addColumn<QByteArray>("password");
    QTest::newRow("a line feed at the end") << QByteArray("開け胡麻\n") << 64 << QByteArray("開け胡麻");
    QTest::newRow("CR LF at the end") << QByteArray("pw\r\n") << 64 << QByteArray("pw");
    QTest::newRow("one break only") << QByteArray("pw\n\n") << 64 << QByteArray("pw\n");
    QTest::newRow("no break") << QByteArray(" pw ") << 64 << QByteArray(" pw ");
    // The explicit length keeps what follows the NUL; from a plain literal the array would end
    // there and hold only "a".
    QTest::newRow("NUL bytes kept") << QByteArray("a\0b", 3) << 64 << QByteArray("a\0b", 3);
    QTest::newRow("empty file: an empty password") << QByteArray("") << 64 << QByteArray("");
    QTest::newRow("exactly the buffer") << QByteArray("12345678") << 8 << QByteArray("12345678");
    // Only eight bytes fit, so the line feed, the eleventh byte, is beyond reach and no break is
    // taken off.
    QTest::newRow("longer than the buffer: its size") << QByteArray("1234567890\n") << 8 << QByteArray("12345678");
}

void TestDocumentPassword::passwordFileIsReadAndItsBufferWiped()
{
    QFETCH(QByteArray, file);
    QFETCH(int, bufferSize);
    QFETCH(QByteArray, password);
    // Through a pipe, as from standard input: read in pieces until its end.
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    // The write end has to be closed before the read, or the reader would wait for an end that
    // never comes.
    for (qsizetype at = 0; at < file.size(); at += 3)
        QCOMPARE(::write(fds[1], file.constData() + at, size_t(qMin<qsizetype>(3, file.size() - at))), ssize_t(qMin<qsizetype>(3, file.size() - at)));
    ::close(fds[1]);
    // Filled with 'x' so that the zeros compared at the end prove a wipe of the whole buffer, also
    // past a short input.
    QByteArray buffer(bufferSize, 'x');
    DocumentPassword read;
    // The result is kept so that the descriptor is closed before a failing QVERIFY leaves the
    // function.
    const bool ok = ReadPasswordFile(fds[0], std::span<char>(buffer.data(), size_t(buffer.size())), read);
    ::close(fds[0]);
    QVERIFY(ok);
    // An empty file must give a set password of no bytes, so being set is checked apart from the
    // bytes.
    QVERIFY(read.IsSet());
    QCOMPARE(QByteArray(read.Data(), qsizetype(read.Size())), password);
    QCOMPARE(buffer, QByteArray(bufferSize, '\0'));
}

void TestDocumentPassword::unreadableFileSetsNoPasswordAndWipesTheBuffer()
{
    QTemporaryDir dir;
    // A folder can be opened for reading, but read() on it fails: an error on a valid descriptor.
    const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folder >= 0);
    QByteArray buffer(16, 'x');
    // Set beforehand, so the check below shows that a failed read clears an earlier password.
    DocumentPassword read(QStringLiteral("earlier"));
    QVERIFY(!ReadPasswordFile(folder, std::span<char>(buffer.data(), size_t(buffer.size())), read));
    ::close(folder);
    QVERIFY(!read.IsSet());
    QCOMPARE(buffer, QByteArray(16, '\0'));
}

KORVATELLE_CORE_TEST_MAIN(TestDocumentPassword)
#include "tst_documentpassword.moc"
