#include "app/korvatelledlg.h"
#include "document/attachment.h"
#include "document/extract.h"
#include "editor/editorcontrol.h"
#include "res/resource.h"
#include "writer/writetextpdf.h"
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

// A page of two lines in a standard font, and a page drawing a form that holds its text.
QByteArray ReportPdf()
{
    const QByteArray font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    return rawpdf::Build({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 7 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /X1 8 0 R >> >> "
        "/Contents 6 0 R >>",
        rawpdf::Stream("", "BT /F1 14 Tf 72 700 Td (Quarterly report draft) Tj ET "
                           "BT /F1 14 Tf 72 660 Td (Prepared by the office) Tj ET"),
        rawpdf::Stream("", "/X1 Do"),
        font,
        rawpdf::Stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /Font << /F1 7 0 R >> >>",
                       "BT /F1 14 Tf 72 700 Td (Form page text) Tj ET"),
    });
}

QString ExtractedText(const QString& path)
{
    ScopedPdfDocument document(FPDF_LoadDocument(path.toUtf8().constData(), nullptr));
    QString text;
    QList<int> starts;
    if (document)
        ExtractPdfText(document.get(), text, starts);
    return text;
}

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

private:
    QString Path(const QString& name) const { return QDir(m_dir->path()).filePath(name); }
    void Type(const QString& text) { m_window->Editor()->SetWindowText(text); }
    QAction* Item() const { return m_window->MenuAction(ID_FILE_SAVE_LAYOUT); }

    std::unique_ptr<QTemporaryDir> m_dir;
    WindowFixture m_fixture;
    ScriptedPlatform& m_platform = m_fixture.platform;
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
};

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
    QTest::newRow("untitled text") << QByteArray() << false;
    QTest::newRow("text read from the pages") << ReportPdf() << true;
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
    const QString original = fixtures::Write(m_dir->path(), QStringLiteral("report.pdf"), ReportPdf());
    QVERIFY(m_window->OpenPdf(original));
    Type(m_window->GetEditorText().replace(QStringLiteral("draft"), QStringLiteral("final")));
    const QString target = Path(QStringLiteral("fixed.pdf"));
    m_platform.ExpectSaveDialog(target);
    TriggerAction(m_window.get(), QStringLiteral("actionFileSaveLayout"));

    QCOMPARE(m_platform.Records().last().text, QStringLiteral("report.pdf"));
    QCOMPARE(m_platform.Records().last().folder, m_dir->path());
    QVERIFY(ExtractedText(target).contains(QStringLiteral("Quarterly report final")));
    QVERIFY(!ExtractedText(target).contains(QStringLiteral("draft")));
    QVERIFY(ExtractedText(original).contains(QStringLiteral("draft")));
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
    const QString path = fixtures::Write(m_dir->path(), QStringLiteral("report.pdf"), ReportPdf());
    QVERIFY(m_window->OpenPdf(path));
    const QString opened = m_window->GetEditorText();
    Type(QString(opened).replace(QStringLiteral("office"), QStringLiteral("team")));
    m_platform.ExpectSaveDialog(path);
    TriggerAction(m_window.get(), QStringLiteral("actionFileSaveLayout"));
    QVERIFY(ExtractedText(path).contains(QStringLiteral("Prepared by the team")));

    QVERIFY(m_window->OpenPdf(path));
    Type(m_window->GetEditorText().replace(QStringLiteral("team"), QStringLiteral("office")));
    m_platform.ExpectSaveDialog(path);
    TriggerAction(m_window.get(), QStringLiteral("actionFileSaveLayout"));
    QCOMPARE(ExtractedText(path).simplified(), QString(opened).simplified());
}

void TestLayoutSaveCommand::refusedPagesAreReportedAndNothingIsWritten()
{
    const QString path = fixtures::Write(m_dir->path(), QStringLiteral("report.pdf"), ReportPdf());
    QVERIFY(m_window->OpenPdf(path));
    Type(m_window->GetEditorText().replace(QStringLiteral("Form page"), QStringLiteral("Changed")));
    const QString target = Path(QStringLiteral("out.pdf"));
    m_platform.ExpectSaveDialog(target);
    m_platform.ExpectWarning(QStringLiteral("次のページはレイアウトを保って保存できませんでした: 2。\n"
                                            "これらのページも保存するには「名前を付けて保存」で新しいPDFとして保存してください。"));
    TriggerAction(m_window.get(), QStringLiteral("actionFileSaveLayout"));
    QVERIFY(!QFile::exists(target));
    QVERIFY(m_window->IsModified());
}

KORVATELLE_GUI_TEST_MAIN(TestLayoutSaveCommand)
#include "tst_layoutsavecommand.moc"
