// Opening PDFs protected by an open password: the question, a wrong answer asked again, キャンセル
// ending the open without a word, and the password reaching every process that reads the
// document (the reading, the page view's document, the layout-keeping save).
#include "app/korvatelledlg.h"
#include "document/extract.h"
#include "pdfium/scoped.h"
#include "editor/editorcontrol.h"
#include "imageview/pdfimageview.h"
#include "res/resource.h"
#include "tests/support/encryptedpdf.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

using encryptedpdf::Cipher;

namespace {

// The script tells a first question from a repeated one by its words, so each answer has to be
// queued with the matching text.
const QString kAsk = QStringLiteral("このPDFはパスワードで保護されています。パスワードを入力してください。");
const QString kAskAgain = QStringLiteral("パスワードが違います。もう一度入力してください。");
// What reading fixtures::TextPdf() gives: lines end in CR LF, and an empty line stands between the
// two pages.
const QString kText = QStringLiteral("First page\r\n日本語の行\r\n\r\nSecond page");
const QString kQuestion = QStringLiteral("変更があります。保存しますか？");

}  // namespace

// Lets QVariant hold a Cipher, which the data columns and QFETCH need. It must stand outside the
// unnamed namespace, since it specialises a template of Qt's.
Q_DECLARE_METATYPE(Cipher)

class TestPasswordOpen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void asksUntilThePasswordOpensIt_data();
    void asksUntilThePasswordOpensIt();
    void cancelEndsTheOpenQuietly_data();
    void cancelEndsTheOpenQuietly();
    void emptyPasswords_data();
    void emptyPasswords();
    void longDocumentReadInPartsGetsThePassword();
    void readingAgainInColumnsKeepsThePassword();
    void layoutSaveReadsWithThePassword();

private:
    // An empty path means that the encryption failed, so callers check it before they open
    // anything. The file name is fixed, as the window title compared below shows it.
    QString Locked(const QByteArray& pdf, const QString& user, const QString& owner, Cipher cipher)
    {
        const QByteArray encrypted = encryptedpdf::Encrypt(pdf, user, owner, cipher);
        return encrypted.isEmpty() ? QString() : fixtures::Write(m_dir->path(), QStringLiteral("locked.pdf"), encrypted);
    }

    // Made anew for each test, so no PDF of an earlier test is left in the folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    WindowFixture m_fixture;
    // Both references point into m_fixture and so must be declared after it. m_window refers to
    // the pointer, not to the window, and therefore follows each window that SetUp makes.
    ScriptedPlatform& m_platform = m_fixture.platform;
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
};

// A skip in initTestCase skips every test of the class, as each of them needs a file made by qpdf.
void TestPasswordOpen::initTestCase()
{
    if (!encryptedpdf::Available())
        QSKIP("qpdf is not installed");
}

void TestPasswordOpen::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_fixture.SetUp(QSize(800, 600));
}

void TestPasswordOpen::cleanup()
{
    // A window with unsaved text asks before it closes. The answer is queued first because the
    // question comes up inside close().
    if (m_window && m_window->IsModified()) {
        m_platform.ExpectQuestion(kQuestion, Platform::Answer::No);
        m_window->close();
    }
    m_fixture.TearDown();
}

void TestPasswordOpen::asksUntilThePasswordOpensIt_data()
{
    QTest::addColumn<Cipher>("cipher");
    QTest::addColumn<QStringList>("typed");  // the last one opens it
    QTest::newRow("RC4, right at once") << Cipher::Rc4 << QStringList{QStringLiteral("開け胡麻")};
    QTest::newRow("RC4, wrong, empty, then right")
        << Cipher::Rc4 << QStringList{QStringLiteral("開け"), QStringLiteral(""), QStringLiteral("開け胡麻")};
    QTest::newRow("AES-256, right at once") << Cipher::Aes256 << QStringList{QStringLiteral("開け胡麻")};
    // The first answer is the user password with a space after it, so the row also fails if what
    // was typed gets trimmed on its way.
    QTest::newRow("AES-256, wrong, then the owner's")
        << Cipher::Aes256 << QStringList{QStringLiteral("開け胡麻 "), QStringLiteral("持ち主")};
}

void TestPasswordOpen::asksUntilThePasswordOpensIt()
{
    QFETCH(Cipher, cipher);
    QFETCH(QStringList, typed);
    const QString path = Locked(fixtures::SplitPdf(), QStringLiteral("開け胡麻"), QStringLiteral("持ち主"), cipher);
    QVERIFY(!path.isEmpty());
    // Queued before OpenPdf, which asks while it runs. Three typed answers give kAsk, kAskAgain,
    // kAskAgain.
    for (qsizetype i = 0; i < typed.size(); ++i)
        m_platform.ExpectPassword(i == 0 ? kAsk : kAskAgain, typed.at(i));
    QVERIFY(m_window->OpenPdf(path));
    // An empty string from Verify() is the pass; any text in it becomes the failure message.
    QVERIFY2(m_platform.Verify().isEmpty(), qPrintable(m_platform.Verify()));
    QCOMPARE(m_window->GetEditorText(), QStringLiteral("Caption\r\n\r\nBody"));
    QVERIFY(m_window->IsSplitView());
    // The path and the unmodified state show that a document opened with a password counts as an
    // ordinary open one, not as a new text.
    QCOMPARE(m_window->FilePath(), path);
    QVERIFY(!m_window->IsModified());
    // The page view draws from the document the window opened with the same password.
    QVERIFY(m_window->Document());
    // Waited for rather than checked at once, since the view and the title may settle only when
    // events are handled.
    QTRY_VERIFY(m_window->ImageView()->isVisible());
    QTRY_COMPARE(m_window->windowTitle(), QStringLiteral("locked.pdf - 1 / 2 ページ - 100%"));
}

void TestPasswordOpen::cancelEndsTheOpenQuietly_data()
{
    QTest::addColumn<Cipher>("cipher");
    QTest::addColumn<QStringList>("typed");  // then キャンセル
    // With nothing typed, the very first question is the one cancelled.
    QTest::newRow("RC4, at once") << Cipher::Rc4 << QStringList();
    QTest::newRow("AES-256, after a wrong one") << Cipher::Aes256 << QStringList{QStringLiteral("wrong")};
}

// Like a cancelled reading: the previous document is closed, its text stays, nothing is said.
void TestPasswordOpen::cancelEndsTheOpenQuietly()
{
    QFETCH(Cipher, cipher);
    QFETCH(QStringList, typed);
    // Opened first so that there is a document to close and a text to stay; a window that had
    // opened nothing could not show either.
    const QString previous = fixtures::Write(m_dir->path(), QStringLiteral("previous.pdf"), fixtures::TextPdf());
    QVERIFY(m_window->OpenPdf(previous));
    const QString path = Locked(fixtures::SplitPdf(), QStringLiteral("user"), QStringLiteral("owner"), cipher);
    QVERIFY(!path.isEmpty());
    for (qsizetype i = 0; i < typed.size(); ++i)
        m_platform.ExpectPassword(i == 0 ? kAsk : kAskAgain, typed.at(i));
    // The null string stands for キャンセル. With nothing typed the loop above queues nothing and this
    // answers kAsk; after "wrong" it answers kAskAgain.
    m_platform.ExpectPassword(typed.isEmpty() ? kAsk : kAskAgain, QString());
    QVERIFY(!m_window->OpenPdf(path));
    QVERIFY2(m_platform.Verify().isEmpty(), qPrintable(m_platform.Verify()));
    // The document is gone, while text, path and title are still those of previous.pdf: the title
    // says 1 / 1, not the two pages of the locked file.
    QVERIFY(!m_window->Document());
    QCOMPARE(m_window->GetEditorText(), kText);
    QCOMPARE(m_window->FilePath(), previous);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("previous.pdf - 1 / 1 ページ - 100%"));
}

void TestPasswordOpen::emptyPasswords_data()
{
    QTest::addColumn<Cipher>("cipher");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("owner");
    // Whether the open has to ask. The rows differ in cipher and in which of the two passwords is
    // empty.
    QTest::addColumn<bool>("asks");
    QTest::newRow("RC4, empty user password") << Cipher::Rc4 << "" << "owner" << false;
    QTest::newRow("AES-128, empty user password") << Cipher::Aes128 << "" << "owner" << false;
    QTest::newRow("AES-256, empty user password") << Cipher::Aes256 << "" << "owner" << false;
    // The empty password is the owner's: the file opens without a question, as in other viewers.
    // Not so in RC4, whose owner key is made from the user's password when the owner's is empty.
    QTest::newRow("RC4, empty owner password") << Cipher::Rc4 << "user" << "" << true;
    QTest::newRow("AES-256, empty owner password") << Cipher::Aes256 << "user" << "" << false;
}

void TestPasswordOpen::emptyPasswords()
{
    QFETCH(Cipher, cipher);
    QFETCH(QString, user);
    QFETCH(QString, owner);
    QFETCH(bool, asks);
    const QString path = Locked(fixtures::TextPdf(), user, owner, cipher);
    QVERIFY(!path.isEmpty());
    // Only a row that asks queues an answer. In the others the open must succeed with nothing
    // typed.
    if (asks)
        m_platform.ExpectPassword(kAsk, user);
    QVERIFY(m_window->OpenPdf(path));
    QVERIFY2(m_platform.Verify().isEmpty(), qPrintable(m_platform.Verify()));
    QCOMPARE(m_window->GetEditorText(), kText);
}

// Every part's process loads the document with the password, not only the first.
void TestPasswordOpen::longDocumentReadInPartsGetsThePassword()
{
    // Starts from the default limits and changes the process count alone, so the other limits stay
    // as in a normal read.
    GuardedReader::Limits limits = GuardedReader::DefaultLimits();
    limits.processes = 3;
    m_window->SetReadLimits(limits);
    PdfBuilder builder;
    for (int page = 0; page < 120; ++page)
        builder.AddText(builder.AddPage(), QStringLiteral("page %1").arg(page + 1), 72, 720);
    const QString path = Locked(builder.Bytes(), QStringLiteral("user"), QStringLiteral("owner"), Cipher::Aes256);
    QVERIFY(!path.isEmpty());
    // Queued once: however many processes read the parts, the user answers a single question.
    m_platform.ExpectPassword(kAsk, QStringLiteral("user"));
    QVERIFY(m_window->OpenPdf(path));
    const QString text = m_window->GetEditorText();
    // The first and the last page are checked, as they lie furthest apart in the parts. The loop
    // counts from 0 and the text from 1, so the last page reads "page 120".
    QVERIFY(text.startsWith(QStringLiteral("page 1\r\n")));
    QVERIFY(text.endsWith(QStringLiteral("page 120")));
    QCOMPARE(m_window->PageCount(), 120);
}

void TestPasswordOpen::readingAgainInColumnsKeepsThePassword()
{
    const QString path = Locked(fixtures::TextPdf(), QStringLiteral("user"), QStringLiteral("owner"), Cipher::Rc4);
    QVERIFY(!path.isEmpty());
    // One answer for two readings, the open and the one the column command starts. A second
    // question would find no answer queued.
    m_platform.ExpectPassword(kAsk, QStringLiteral("user"));
    QVERIFY(m_window->OpenPdf(path));
    TriggerAction(m_window.get(), QStringLiteral("actionViewVerticalColumns"));
    QVERIFY2(m_platform.Verify().isEmpty(), qPrintable(m_platform.Verify()));
    QCOMPARE(m_window->GetEditorText(), kText);
    QCOMPARE(m_window->FilePath(), path);
}

// The rewrite runs in a reading process of its own, which opens the file with the password too;
// the saved file is unencrypted, as the question said.
void TestPasswordOpen::layoutSaveReadsWithThePassword()
{
    if (!QFile::exists(FixtureFontPath()))
        QSKIP("the IPA Mincho font package is not installed");
    const QString path = Locked(fixtures::ReportPdf(), QStringLiteral("user"), QStringLiteral("owner"), Cipher::Aes256);
    QVERIFY(!path.isEmpty());
    m_platform.ExpectPassword(kAsk, QStringLiteral("user"));
    QVERIFY(m_window->OpenPdf(path));
    // The edit the save has to carry into the PDF: each "draft" becomes "final", and the last
    // check looks for the changed heading.
    m_window->Editor()->SetWindowText(m_window->GetEditorText().replace(QStringLiteral("draft"), QStringLiteral("final")));
    const QString target = QDir(m_dir->path()).filePath(QStringLiteral("fixed.pdf"));
    // Saved encrypted as it was, without a question: it opens with its password only.
    m_platform.ExpectSaveDialog(target);
    TriggerAction(m_window.get(), QStringLiteral("actionFileSaveLayout"));
    QVERIFY2(m_platform.Verify().isEmpty(), qPrintable(m_platform.Verify()));
    QVERIFY(!m_window->IsModified());
    // PageText is given no password, so no text here means the saved file does not open without
    // one. The load below passes the user password and succeeds.
    QVERIFY(fixtures::PageText(target).isEmpty());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    // PDFium reads from the buffer for as long as the document is open and does not copy it. saved
    // is declared before reopened and so is destroyed after it.
    ScopedPdfDocument reopened(FPDF_LoadMemDocument64(saved.constData(), std::size_t(saved.size()), "user"));
    QVERIFY(reopened);
    QString text;
    QList<int> starts;
    ExtractPdfText(reopened.get(), text, starts);
    QVERIFY(text.contains(QStringLiteral("Quarterly report final")));
}

// The include after this is needed because a class with Q_OBJECT is defined in a .cpp file: moc's
// code has to see the class.
KORVATELLE_GUI_TEST_MAIN(TestPasswordOpen)
#include "tst_passwordopen.moc"
