/*
 * Checks the menu command that writes edited text back into the pages of an opened PDF, from when
 * its item is enabled to what a failed save leaves on disk. A saving test opens a fixture,
 * replaces the editor's text, queues the answer to the save dialog and only then triggers the
 * action, because the dialog is answered from the queue. Results are read from the written file as
 * well as from the window.
 */
#include "app/korvatelledlg.h"
#include "document/attachment.h"
#include "document/extract.h"
#include "editor/editorcontrol.h"
#include "res/resource.h"
#include "writer/writetextpdf.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/rawpdf.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString kQuestion = QStringLiteral("変更があります。保存しますか？");
const QString kLayoutSaved = QStringLiteral("  -  元のレイアウトでPDFを保存しました");

}  // namespace

class TestLayoutSaveCommand : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void itemIsOfferedForTextReadFromPages_data();
    void itemIsOfferedForTextReadFromPages();
    void savesTheEditIntoThePagesUnderTheOpenedName();
    void overTheOpenedFileAndAgain();
    void refusedPagesAreReportedAndNothingIsWritten();
    void aWriteOverTheFileSizeLimitLeavesTheOpenedFileAsItWas();

private:
    QString Path(const QString& name) const { return QDir(m_dir->path()).filePath(name); }
    // Sets the whole text at once instead of sending keys, so callers pass the current text with
    // one word replaced. It counts as an edit: the tests of failing saves expect IsModified()
    // afterwards.
    void Type(const QString& text) { m_window->Editor()->SetWindowText(text); }
    QAction* Item() const { return m_window->MenuAction(ID_FILE_SAVE_LAYOUT); }

    // Members are destroyed in reverse order, so the fixture and its window go before the
    // directory. The two references bind to parts of the fixture and must stay declared after it.
    std::unique_ptr<QTemporaryDir> m_dir;
    WindowFixture m_fixture;
    ScriptedPlatform& m_platform = m_fixture.platform;
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
};

// A skip here, before the first test, skips the whole class.
void TestLayoutSaveCommand::initTestCase()
{
    if (!QFile::exists(FixtureFontPath()))
        QSKIP("the IPA Mincho font package is not installed");
}

void TestLayoutSaveCommand::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_fixture.SetUp();
}

void TestLayoutSaveCommand::cleanup()
{
    // A failed save leaves the edit in the window, and closing then asks whether to save it. The
    // answer No has to be queued before close() is called.
    if (m_window && m_window->IsModified()) {
        m_platform.ExpectQuestion(kQuestion, Platform::Answer::No);
        m_window->close();
    }
    m_fixture.TearDown();
}

void TestLayoutSaveCommand::itemIsOfferedForTextReadFromPages_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<bool>("enabled");
    // An empty array means that no file is opened: the test then looks at the untitled window from
    // init().
    QTest::newRow("untitled text") << QByteArray() << false;
    QTest::newRow("text read from the pages") << fixtures::ReportPdf() << true;
    QTest::newRow("split document") << fixtures::SplitPdf() << true;
    QTest::newRow("image PDF") << fixtures::ImagePdf() << false;
    QByteArray written;
    BuildTextPdf(QStringLiteral("本文"), false, 96, MinchoFont(), written);
    QTest::newRow("written by the save commands") << written << false;
}

void TestLayoutSaveCommand::itemIsOfferedForTextReadFromPages()
{
    QFETCH(QByteArray, pdf);
    QFETCH(bool, enabled);
    if (!pdf.isEmpty())
        QVERIFY(m_window->OpenPdf(fixtures::Write(m_dir->path(), QStringLiteral("doc.pdf"), pdf)));
    QVERIFY(Item());
    QCOMPARE(Item()->isEnabled(), enabled);
    QCOMPARE(Item()->text(), QStringLiteral("元のレイアウトで保存(&L)..."));
}

void TestLayoutSaveCommand::savesTheEditIntoThePagesUnderTheOpenedName()
{
    const QString original = fixtures::Write(m_dir->path(), QStringLiteral("report.pdf"), fixtures::ReportPdf());
    QVERIFY(m_window->OpenPdf(original));
    Type(m_window->GetEditorText().replace(QStringLiteral("draft"), QStringLiteral("final")));
    const QString target = Path(QStringLiteral("fixed.pdf"));
    m_platform.ExpectSaveDialog(target);
    TriggerAction(m_window.get(), QStringLiteral("actionFileSaveLayout"));

    // The last record is the save dialog's: it was offered the opened file's name and folder,
    // although the queued answer is another name.
    QCOMPARE(m_platform.Records().last().text, QStringLiteral("report.pdf"));
    QCOMPARE(m_platform.Records().last().folder, m_dir->path());
    QVERIFY(fixtures::PageText(target).contains(QStringLiteral("Quarterly report final")));
    QVERIFY(!fixtures::PageText(target).contains(QStringLiteral("draft")));
    QVERIFY(fixtures::PageText(original).contains(QStringLiteral("draft")));
    QVERIFY(!m_window->IsModified());
    QCOMPARE(m_window->FilePath(), target);
    QVERIFY(m_window->windowTitle().endsWith(kLayoutSaved));

    // The written file opens from its attachment and stays open to the command.
    QVERIFY(m_window->OpenPdf(target));
    QVERIFY(m_window->GetEditorText().contains(QStringLiteral("Quarterly report final")));
    QVERIFY(Item()->isEnabled());
}

void TestLayoutSaveCommand::overTheOpenedFileAndAgain()
{
    const QString path = fixtures::Write(m_dir->path(), QStringLiteral("report.pdf"), fixtures::ReportPdf());
    QVERIFY(m_window->OpenPdf(path));
    const QString opened = m_window->GetEditorText();
    // replace() changes the string it is called on, so it works on a copy; opened is needed
    // unchanged for the last comparison.
    Type(QString(opened).replace(QStringLiteral("office"), QStringLiteral("team")));
    m_platform.ExpectSaveDialog(path);
    TriggerAction(m_window.get(), QStringLiteral("actionFileSaveLayout"));
    QVERIFY(fixtures::PageText(path).contains(QStringLiteral("Prepared by the team")));

    QVERIFY(m_window->OpenPdf(path));
    Type(m_window->GetEditorText().replace(QStringLiteral("team"), QStringLiteral("office")));
    m_platform.ExpectSaveDialog(path);
    TriggerAction(m_window.get(), QStringLiteral("actionFileSaveLayout"));
    // The second save edits the file the first one wrote, turning "team" back into "office", so
    // the pages must read as at the start. simplified() leaves differences of spacing and line
    // breaks out of the comparison.
    QCOMPARE(fixtures::PageText(path).simplified(), QString(opened).simplified());
}

void TestLayoutSaveCommand::refusedPagesAreReportedAndNothingIsWritten()
{
    const QString path = fixtures::Write(m_dir->path(), QStringLiteral("report.pdf"), fixtures::ReportPdf());
    QVERIFY(m_window->OpenPdf(path));
    // Two hundred letters where two words stood would run off the page.
    Type(m_window->GetEditorText().replace(QStringLiteral("Form page"), QString(200, QLatin1Char('W'))));
    const QString target = Path(QStringLiteral("out.pdf"));
    m_platform.ExpectSaveDialog(target);
    m_platform.ExpectWarning(QStringLiteral("次のページはレイアウトを保って保存できませんでした: 2。\n"
                                            "2 ページ: 文字がページからはみ出す\n"
                                            "これらのページも保存するには「名前を付けて保存」で新しいPDFとして保存してください。"));
    TriggerAction(m_window.get(), QStringLiteral("actionFileSaveLayout"));
    // One refused page stops the whole save: page 1 was not refused, yet no file appears, and the
    // edit stays marked as unsaved.
    QVERIFY(!QFile::exists(target));
    QVERIFY(m_window->IsModified());
}

void TestLayoutSaveCommand::aWriteOverTheFileSizeLimitLeavesTheOpenedFileAsItWas()
{
    const QString path = fixtures::Write(m_dir->path(), QStringLiteral("report.pdf"), fixtures::ReportPdf());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    QVERIFY(m_window->OpenPdf(path));
    Type(m_window->GetEditorText().replace(QStringLiteral("draft"), QStringLiteral("final")));
    m_platform.ExpectSaveDialog(path);
    m_platform.ExpectWarning(QStringLiteral("元のレイアウトでのPDF保存に失敗しました。\nファイルが大きすぎて書き込めません。"));
    {
        // The block ends the limit before the file is read back and before cleanup() closes the
        // window; only the save runs under it.
        FileSizeLimit limit(1024);  // the edited text fits, the new file does not
        QVERIFY(limit.IsActive());
        TriggerAction(m_window.get(), QStringLiteral("actionFileSaveLayout"));
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QVERIFY(m_window->IsModified());
    // The opened file must be the only one in the directory, so a failed write may not leave a
    // partial file beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("report.pdf")});
}

KORVATELLE_GUI_TEST_MAIN(TestLayoutSaveCommand)
#include "tst_layoutsavecommand.moc"
