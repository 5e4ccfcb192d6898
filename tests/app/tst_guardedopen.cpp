// Opening crafted files in the window: each opens with its text or fails with the message, in
// bounded time and memory, and a failure leaves the previous text and path as they were.
#include "app/korvatelledlg.h"
#include "document/filename.h"
#include "app/openprogressdialog.h"
#include "editor/editorcontrol.h"
#include "tests/support/fixtures.h"
#include "tests/support/hostilepdf.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"
#include "tests/support/withoutseccomp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace {

// Expected when the reading runs past the limits set in init(). kTooLarge is about the size of the
// text instead, so the two tell the kinds of failure apart.
const QString kOpenFailed = QStringLiteral("PDFを開けませんでした。\n読み込みが時間かメモリの上限を超えました。");
const QString kTooLarge = QStringLiteral(
    "PDFのテキストが大きすぎるため開けませんでした。\n（編集できるのは 20,000,000 文字、500,000 行、1 行 15,000 "
    "文字までです。）");
// What the editor holds once fixtures::TextPdf() is open, with CRLF line ends. The failure tests
// compare with it to see that the previous file's text is still there.
const QString kPreviousText = QStringLiteral("First page\r\n日本語の行\r\n\r\nSecond page");

// The folder's files as the system lists them; Qt's listing passes over names that are not UTF-8.
int EntryCount(const QString& folder)
{
    // Names that begin with a dot are passed over, which leaves out "." and ".." along with hidden
    // files. A folder that cannot be opened gives a null handle: the loop body never runs and the
    // count is 0.
    int count = 0;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr)
        count += entry->d_name[0] != '.';
    if (dir)
        ::closedir(dir);
    return count;
}

}  // namespace

// Qt Test calls init() and cleanup() around every test function and every data row, so no window
// or folder carries over from one crafted file to the next.
class TestGuardedOpen : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void craftedFiles_data();
    void craftedFiles();
    void cancelLeavesTheTextWithoutAWord();
    void readingThatCannotBeConfinedSaysSo();
    void nameThatIsNotUtf8OpensAndSaves();

private:
    QString Fixture(const QString& name, const QByteArray& bytes) { return fixtures::Write(m_dir->path(), name, bytes); }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared before the two references below, which bind to its members: members are initialised
    // in declaration order. m_window refers to the fixture's pointer, not to a window, so it stays
    // right when SetUp() makes a new one.
    WindowFixture m_fixture;
    ScriptedPlatform& m_platform = m_fixture.platform;
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
};

void TestGuardedOpen::init()
{
    // Assigning a new folder deletes the one of the test before. By then cleanup() has taken that
    // test's window down.
    m_dir = std::make_unique<QTemporaryDir>();
    // The limits are 768 MiB (768 << 20 = 805,306,368 bytes) and 5 seconds, or 15 in a sanitizer
    // build, which runs slower.
    m_fixture.SetUp(QSize(800, 600), [](CKorvatelleDlg& window) {
        // Lower than the program's limits, so that the failures come within seconds here too.
        window.SetReadLimits({quint64(768) << 20, GuardedReader::SanitizerBuild() ? 15 : 5});
    });
}

void TestGuardedOpen::cleanup()
{
    m_fixture.TearDown();
}

void TestGuardedOpen::craftedFiles_data()
{
    // The message column decides which way a row is checked. textStart and maxLines matter just
    // for rows that open; failing rows fill them with an empty string and 0.
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QString>("message");  // empty: opens
    QTest::addColumn<QString>("textStart");
    QTest::addColumn<int>("maxLines");
    QTest::newRow("forms drawing the next twice, 20 deep") << hostilepdf::FormFanOut(20) << kOpenFailed << QString() << 0;
    // The text comes from the attachment and the first page has an image: the fan-out page is
    // still loaded under the limits, not first by the page view.
    QTest::newRow("attachment, an image page, then forms 20 deep")
        << hostilepdf::AttachmentImageThenFanOut(20) << kOpenFailed << QString() << 0;
    // Doubling 19 times gives 2^19 = 524,288 pages, so a small file asks for more reading than the
    // limits allow.
    QTest::newRow("524,288 pages of lines 3,100 units apart")
        << hostilepdf::PageTreeFanOut(19, 600, 3100) << kOpenFailed << QString() << 0;
    // 600 lines and at most 842 / 15 = 56 empty ones a page, instead of 200 for every gap.
    QTest::newRow("700 pages of lines 3,100 units apart")
        << hostilepdf::SpreadPages(700, 600, 3100) << QString() << QStringLiteral("a\r\n") << 700 * (600 + 56 + 1);
    // 2,000 x 600 is already 1,200,000 lines without the empty ones, against the 500,000 allowed.
    // This row fails on the text's size, not on the reading limits.
    QTest::newRow("2,000 pages of lines 3,100 units apart: more lines than the editor takes")
        << hostilepdf::SpreadPages(2000, 600, 3100) << kTooLarge << QString() << 0;
    // A bound of 1 means no line break at all, as the count is compared with "less than".
    QTest::newRow("attachment unpacking to 2 GiB: the page text")
        << hostilepdf::AttachmentOfSize(qint64(2) << 30, {}) << QString() << QStringLiteral("page text") << 1;
    // The length 2 is given because the pattern holds a zero byte, at which a plain C string would
    // end.
    QTest::newRow("attachment of 49,999,999 line breaks")
        << hostilepdf::AttachmentOfSize(100000000, QByteArray("\n\0", 2)) << kTooLarge << QString() << 0;
    QTest::newRow("attachment of one 49,999,999-character line")
        << hostilepdf::AttachmentOfSize(100000000, "a") << kTooLarge << QString() << 0;
    // This row and the next hold the line limit from both sides: 15,000 characters still open,
    // 16,000 do not.
    QTest::newRow("15,000 characters on one line: the longest the editor takes")
        << hostilepdf::LongLinePage(15000) << QString() << QStringLiteral("aaaa") << 1;
    QTest::newRow("16,000 characters on one line") << hostilepdf::LongLinePage(16000) << kTooLarge << QString() << 0;
    QTest::newRow("2,000,000 characters on one line") << hostilepdf::LongLinePage(2000000) << kTooLarge << QString() << 0;
}

void TestGuardedOpen::craftedFiles()
{
    QFETCH(QByteArray, pdf);
    QFETCH(QString, message);
    QFETCH(QString, textStart);
    QFETCH(int, maxLines);
    if (GuardedReader::SanitizerBuild() && QByteArray(QTest::currentDataTag()).contains("2 GiB"))
        QSKIP("without an address-space limit the whole attachment is unpacked");
    // A file that opens comes first, so that a failure has a text and a path to leave alone.
    const QString previous = Fixture(QStringLiteral("previous.pdf"), fixtures::TextPdf());
    QVERIFY(m_window->OpenPdf(previous));
    const QString path = Fixture(QStringLiteral("crafted.pdf"), pdf);
    // Registered before the open, since the warning comes up while OpenPdf() is still running.
    if (!message.isEmpty())
        m_platform.ExpectWarning(message);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(m_window->OpenPdf(path), message.isEmpty());
    // The CPU limit bounds it; the wall-clock bound leaves room for a busy machine.
    QVERIFY2(clock.elapsed() < 240000, qPrintable(QString::number(clock.elapsed())));
    if (message.isEmpty()) {
        const QString text = m_window->Editor()->WindowText();
        QVERIFY(text.startsWith(textStart));
        QVERIFY(text.count(u'\n') < maxLines);
        QCOMPARE(m_window->FilePath(), path);
        return;
    }
    QCOMPARE(m_window->Editor()->WindowText(), kPreviousText);
    QCOMPARE(m_window->FilePath(), previous);
    // The text and path above still belong to the previous file, but no document may be held after
    // the failure, neither the crafted one nor a half-read one.
    QVERIFY(!m_window->Document());
    QVERIFY(!m_window->IsModified());
}

// On a kernel that refuses the reading's sandbox the window reads nothing and says why.
void TestGuardedOpen::readingThatCannotBeConfinedSaysSo()
{
    const QString previous = Fixture(QStringLiteral("previous.pdf"), fixtures::TextPdf());
    QVERIFY(m_window->OpenPdf(previous));
    const QString path = Fixture(QStringLiteral("plain.pdf"), fixtures::SplitPdf());
    m_platform.ExpectWarning(QStringLiteral(
        "PDFを安全に開けませんでした。\n"
        "このシステムでは読み込むプロセスをサンドボックスに入れられません（seccompが使えません）。"));
    // The substitute reader is set for this one open. It is taken back before the first check,
    // because a failing QVERIFY returns from the function and would leave it in place for the
    // tests that follow.
    UseReaderProgram(WithoutSeccompProgram());
    const bool opened = m_window->OpenPdf(path);
    UseReaderProgram(QString());
    QVERIFY(!opened);
    QCOMPARE(m_window->Editor()->WindowText(), kPreviousText);
    QCOMPARE(m_window->FilePath(), previous);
    QVERIFY(!m_window->Document());
}

void TestGuardedOpen::cancelLeavesTheTextWithoutAWord()
{
    const QString previous = Fixture(QStringLiteral("previous.pdf"), fixtures::TextPdf());
    QVERIFY(m_window->OpenPdf(previous));
    // 14 doublings give 2^14 = 16,384 pages, the total that the progress text is checked for
    // below.
    const QString path = Fixture(QStringLiteral("long.pdf"), hostilepdf::PageTreeFanOut(14, 600, 3100));
    // Raised from init()'s 5 or 15 seconds, so that the time limit does not end the reading before
    // the cancel does.
    m_window->SetReadLimits({quint64(768) << 20, 60});
    QString shown;
    QTimer poll;
    // OpenPdf() does not return until the reading ends, but it runs the event loop meanwhile, and
    // that is where this timer fires. The lambda uses locals by reference, which holds as the
    // timer is a local too.
    connect(&poll, &QTimer::timeout, this, [&] {
        OpenProgressDialog* dialog = m_window->OpenProgress();
        if (!dialog || !dialog->isVisible())
            return;
        shown = dialog->Text();
        // A text of "0 / 16384" is passed over and one such as "12 / 16384" gets the click, so the
        // cancel lands in the middle of the reading.
        if (!shown.startsWith(QStringLiteral("PDFを開いています… ")) || shown.startsWith(QStringLiteral("PDFを開いています… 0 /")))
            return;  // cancelled once some pages have been read
        dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    });
    poll.start(20);
    QVERIFY(!m_window->OpenPdf(path));
    // The last text polled. It would be empty had the dialog never shown, so this also proves that
    // the click came from the dialog.
    QVERIFY2(shown.endsWith(QStringLiteral(" / 16384 ページ")), qPrintable(shown));
    QVERIFY(!m_window->OpenProgress());
    QCOMPARE(m_window->Editor()->WindowText(), kPreviousText);
    QCOMPARE(m_window->FilePath(), previous);
    QVERIFY(!m_window->Document());
}

void TestGuardedOpen::nameThatIsNotUtf8OpensAndSaves()
{
    const QByteArray folder = QFile::encodeName(m_dir->path());
    // The bytes are not valid UTF-8. DecodeFileName() makes a QString of them that
    // EncodeFileName() can turn back into the same bytes, which the plain system calls here need.
    const QString name = DecodeFileName(folder + "/\x82\xa0\x82\xa2.pdf");  // あい in Shift_JIS
    const QByteArray pdf = fixtures::TextPdf();
    const int descriptor = ::open(EncodeFileName(name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(descriptor >= 0);
    QCOMPARE(::write(descriptor, pdf.constData(), size_t(pdf.size())), ssize_t(pdf.size()));
    ::close(descriptor);

    QVERIFY(m_window->OpenPdf(name));
    QCOMPARE(m_window->Editor()->WindowText(), kPreviousText);
    // Edited, saved to the window's own path and opened again: the new text can come back only if
    // the save reached the file with these bytes for a name.
    m_window->Editor()->SetWindowText(QStringLiteral("saved under the same name"));
    QVERIFY(m_window->SavePdfToPath(m_window->FilePath()));
    QVERIFY(m_window->OpenPdf(name));
    QCOMPARE(m_window->Editor()->WindowText(), QStringLiteral("saved under the same name"));
    QCOMPARE(EntryCount(m_dir->path()), 1);  // written over, nothing beside
    ::unlink(EncodeFileName(name).constData());  // Qt's own removal cannot name it
}

KORVATELLE_GUI_TEST_MAIN(TestGuardedOpen)
#include "tst_guardedopen.moc"
