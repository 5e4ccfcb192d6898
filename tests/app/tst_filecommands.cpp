// The file menu's recent files, 閉じる and 文書のプロパティ, the about window, and the title that
// names the file and counts the PDF's pages through edits.
#include "app/korvatelledlg.h"
#include "document/filename.h"
#include "editor/editorcontrol.h"
#include "imageview/pdfimageview.h"
#include "tests/support/encryptedpdf.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

const QString kQuestion = QStringLiteral("変更があります。保存しますか？");

// pages pages of lines lines each, "p<page> l<line>".
QByteArray TextPages(int pages, int lines)
{
    // The labels count from 1, the builder's pages from 0. Lines are 14 points apart from 780
    // down, so the fiftieth stands at 780 - 14 * 49 = 94, still on the page.
    PdfBuilder pdf;
    for (int page = 0; page < pages; ++page) {
        pdf.AddPage();
        for (int line = 0; line < lines; ++line)
            pdf.AddText(page, QStringLiteral("p%1 l%2").arg(page + 1).arg(line + 1), 72, 780 - 14 * line, 10);
    }
    return pdf.Bytes();
}

// Where the lines "p1 l1", "p2 l1" and "p3 l1" begin in the window text.
QList<int> StartsOfPages(const QString& text)
{
    QList<int> starts;
    for (int page = 1; page <= 3; ++page) {
        const QString first = QStringLiteral("p%1 l1\r\n").arg(page);
        // The break in front keeps the label from matching in the middle of a line, the one behind
        // keeps "l1" from matching "l10". The 2 steps over the leading break to the line itself.
        // Page 1 has no break before it at the start of the text, so it is tested apart and gives
        // 0.
        starts.append(text.startsWith(first) ? 0 : int(text.indexOf(QStringLiteral("\r\n") + first)) + 2);
    }
    return starts;
}

}  // namespace

class TestFileCommands : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void titleNamesTheFileAndCountsThePdfsPagesThroughEdits();
    void recentFilesKeepTheLastTenNewestFirst();
    void recentFileOpensAgainByItsBytes();
    void missingRecentFileIsDroppedWithAMessage();
    void closeAsksThenEmptiesTheWindow();
    void closeCancelledKeepsTheDocument();
    void propertiesComeFromTheReadingProcess();
    void propertiesSayTheFileCarriesItsText();
    void propertiesOfAnEncryptedFileUseItsPassword();
    void aboutNamesTheVersionAndTheLibraries();

private:
    QString Write(const QString& name, const QByteArray& bytes) { return fixtures::Write(m_dir->path(), name, bytes); }
    void Trigger(const QString& action) { TriggerAction(m_window.get(), action); }
    QStringList RecentItems() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    WindowFixture m_fixture;
    // Both refer into m_fixture, which has to be declared first. Through m_window a test can also
    // destroy the fixture's window early, as the one for names in bytes does.
    ScriptedPlatform& m_platform = m_fixture.platform;
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
};

void TestFileCommands::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_fixture.SetUp(QSize(800, 600));
}

void TestFileCommands::cleanup()
{
    m_fixture.TearDown();
}

QStringList TestFileCommands::RecentItems() const
{
    auto* menu = m_window->findChild<QMenu*>(QStringLiteral("menuFileRecent"));
    // A text that no expected list contains, so a missing menu shows up in the failed comparison
    // instead of crashing the test.
    if (!menu)
        return {QStringLiteral("no menu")};
    // Sent by hand because the menu is not opened here. Tests also call RecentItems() for this
    // effect alone, before they trigger an entry such as actionFileRecent1.
    emit menu->aboutToShow();
    QStringList texts;
    for (QAction* item : menu->actions())
        texts.append(item->text());
    return texts;
}

// The text changes, the page count stays the PDF's, and the caret's page moves with the text;
// undoing gives the same numbers back.
void TestFileCommands::titleNamesTheFileAndCountsThePdfsPagesThroughEdits()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("無題 - 1 / 1 ページ - 100%"));
    QVERIFY(m_window->OpenPdf(Write(QStringLiteral("report.pdf"), TextPages(3, 50))));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("report.pdf - 1 / 3 ページ - 100%"));

    EditorControl* editor = m_window->Editor();
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(0);
    editor->setTextCursor(cursor);
    editor->insertPlainText(QStringLiteral("new line\n"));  // 151 lines: four pages of 41
    QCOMPARE(m_window->windowTitle(), QStringLiteral("report.pdf - 1 / 3 ページ - 100% *"));
    QTextCursor third = editor->document()->find(QStringLiteral("p3 l1"));
    editor->setTextCursor(third);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("report.pdf - 3 / 3 ページ - 100% *"));
    // The last line of page 2, right before page 3 starts: the place where an offset wrong by a
    // line would show.
    QTextCursor second = editor->document()->find(QStringLiteral("p2 l50"));
    editor->setTextCursor(second);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("report.pdf - 2 / 3 ページ - 100% *"));

    Trigger(QStringLiteral("actionEditUndo"));
    // find() returns the match as a selection; it starts on page 3's first line, and the start
    // decides the page.
    editor->setTextCursor(editor->document()->find(QStringLiteral("p3 l1")));
    QCOMPARE(m_window->CurrentPage(), 3);
    QCOMPARE(m_window->PageCount(), 3);
    QCOMPARE(m_window->PageStarts(), StartsOfPages(editor->WindowText()));

    // Line breaks typed and lines deleted before, inside and across a page's start: every page
    // still starts at its first line, wherever that has moved.
    QTextCursor edit = editor->document()->find(QStringLiteral("p1 l7"));
    // The cursor still selects "p1 l7", so the breaks replace it: five units go and two CR LF,
    // four units, come. Pages 2 and 3 must start one unit earlier, although the text has gained
    // lines.
    edit.insertText(QStringLiteral("\n\n"));
    QCOMPARE(m_window->PageStarts(), StartsOfPages(editor->WindowText()));
    edit = editor->document()->find(QStringLiteral("p2 l49"));
    edit.movePosition(QTextCursor::StartOfBlock);
    // From the start of l49 two lines down is the start of "p3 l1", so the selection takes both
    // breaks along and ends exactly where page 3 begins. That start must survive the removal and
    // move back by 16 units.
    edit.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 2);  // p2 l49 and l50
    edit.removeSelectedText();
    QCOMPARE(m_window->PageStarts(), StartsOfPages(editor->WindowText()));
    edit = editor->document()->find(QStringLiteral("p3 l1"));
    edit.movePosition(QTextCursor::StartOfBlock);
    // The text goes in at the very offset where page 3 starts, the ambiguous case: it joins page
    // 2, and the start moves on by 17 units, 8 and 5 characters with two breaks.
    edit.insertText(QStringLiteral("inserted\nlines\n"));  // before the page's start: it moves on
    QCOMPARE(m_window->PageStarts(), StartsOfPages(editor->WindowText()));
    // Three edits, three steps: each change above is undone as a whole, the replaced "p1 l7"
    // included.
    for (int i = 0; i < 3; ++i)
        Trigger(QStringLiteral("actionEditUndo"));
    QCOMPARE(m_window->PageStarts(), StartsOfPages(editor->WindowText()));
    QCOMPARE(m_window->PageCount(), 3);

    // An untitled text counts its own pages of 41 lines.
    m_platform.ExpectQuestion(kQuestion, Platform::Answer::No);
    // Undoing has brought the text back, yet the window is still expected to ask before it gives
    // the text up.
    Trigger(QStringLiteral("actionFileNew"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("無題 - 1 / 1 ページ - 100%"));
    // Fifty breaks make 51 lines, the last one empty: ten more than a page holds, so two pages.
    // With no PDF open the count follows the text.
    editor->setPlainText(QString(QStringLiteral("line\n")).repeated(50));
    QCOMPARE(m_window->PageCount(), 2);
}

void TestFileCommands::recentFilesKeepTheLastTenNewestFirst()
{
    // An empty list still shows one entry that says so.
    QCOMPARE(RecentItems(), QStringList{QStringLiteral("(なし)")});
    QStringList paths;
    for (int i = 1; i <= 11; ++i) {
        paths.append(Write(QStringLiteral("doc%1.pdf").arg(i), fixtures::TextPdf()));
        QVERIFY(m_window->OpenPdf(paths.last()));
    }
    QVERIFY(m_window->OpenPdf(paths.at(5)));  // opened again: to the front, not twice
    // Eleven files were opened, so doc1 fell out when doc11 came. Opening doc6 again moves it
    // without adding an entry: doc6, doc11, doc10 and so on down to doc2.
    QCOMPARE(m_platform.recentFiles.size(), 10);
    QCOMPARE(m_platform.recentFiles.first(), EncodeFileName(paths.at(5)));
    QCOMPARE(m_platform.recentFiles.at(1), EncodeFileName(paths.at(10)));
    QVERIFY(!m_platform.recentFiles.contains(EncodeFileName(paths.at(0))));  // the oldest went
    const QStringList items = RecentItems();
    QCOMPARE(items.size(), 10);
    QCOMPARE(items.first(), QStringLiteral("&1 doc6.pdf  (%1)").arg(m_dir->path()));
    QCOMPARE(items.at(1), QStringLiteral("&2 doc11.pdf  (%1)").arg(m_dir->path()));
    // The tenth entry gets 0 as its access key, since the digits 1 to 9 are taken.
    QCOMPARE(items.last(), QStringLiteral("&0 doc2.pdf  (%1)").arg(m_dir->path()));

    // A save puts the saved file in front too.
    m_platform.ExpectSaveDialog(QDir(m_dir->path()).filePath(QStringLiteral("saved.pdf")));
    Trigger(QStringLiteral("actionFileSaveAs"));
    // The list holds encoded file names, bytes rather than text, so paths are encoded before they
    // are compared.
    QCOMPARE(m_platform.recentFiles.first(), EncodeFileName(QDir(m_dir->path()).filePath(QStringLiteral("saved.pdf"))));
}

// A name that is not UTF-8 is kept as its bytes and opens again from the menu.
void TestFileCommands::recentFileOpensAgainByItsBytes()
{
    // A lone byte E9 is é in Latin-1 but not valid UTF-8.
    const QByteArray name = QFile::encodeName(m_dir->path()) + "/caf\xe9.pdf";
    {
        const QByteArray bytes = fixtures::TextPdf();
        // std::fopen() takes the name as bytes, so the file is made without a detour through
        // QString.
        FILE* out = std::fopen(name.constData(), "wb");
        QVERIFY(out);
        QCOMPARE(std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out), size_t(bytes.size()));
        std::fclose(out);
    }
    m_platform.recentFiles = {name};
    // Fills the menu from the list just set; the action triggered next takes its file from there.
    RecentItems();
    Trigger(QStringLiteral("actionFileRecent1"));
    QVERIFY(m_window->Document());
    // The path has gone from bytes to QString and back; losing the odd byte on the way would name
    // another file. The list must not gain a second spelling of it either.
    QCOMPARE(EncodeFileName(m_window->FilePath()), name);
    QCOMPARE(m_platform.recentFiles, QList<QByteArray>{name});
    m_platform.Reset();
    m_window.reset();
    QCOMPARE(::unlink(name.constData()), 0);  // a name the temporary folder cannot remove itself
}

void TestFileCommands::missingRecentFileIsDroppedWithAMessage()
{
    const QString kept = Write(QStringLiteral("kept.pdf"), fixtures::TextPdf());
    // A path that is not written to, so the entry points to nothing.
    const QString gone = QDir(m_dir->path()).filePath(QStringLiteral("gone.pdf"));
    m_platform.recentFiles = {EncodeFileName(gone), EncodeFileName(kept)};
    RecentItems();
    m_platform.ExpectWarning(QStringLiteral("gone.pdf が見つかりません。\n最近使ったファイルの一覧から外します。"));
    Trigger(QStringLiteral("actionFileRecent1"));
    QVERIFY(!m_window->Document());
    // Just the missing entry goes; the one behind it stays and is not opened in its place.
    QCOMPARE(m_platform.recentFiles, QList<QByteArray>{EncodeFileName(kept)});
    QCOMPARE(RecentItems().size(), 1);
}

void TestFileCommands::closeAsksThenEmptiesTheWindow()
{
    QVERIFY(m_window->OpenPdf(Write(QStringLiteral("split.pdf"), fixtures::SplitPdf())));
    QVERIFY(m_window->IsSplitView());
    // Without an edit there would be nothing to ask about.
    m_window->Editor()->insertPlainText(QStringLiteral("typed"));
    m_platform.ExpectQuestion(kQuestion, Platform::Answer::No);
    // Sent as a key press to the window, so the shortcut is tested together with the command.
    QTest::keyClick(m_window.get(), Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!m_window->Document());
    QVERIFY(!m_window->IsSplitView());
    QVERIFY(m_window->FilePath().isEmpty());
    QVERIFY(m_window->Editor()->WindowText().isEmpty());
    QVERIFY(!m_window->IsModified());
    QVERIFY(!m_window->ImageView()->isVisible());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("無題 - 1 / 1 ページ - 100%"));
    // With no document open there is nothing to show properties of.
    QVERIFY(!m_window->findChild<QAction*>(QStringLiteral("actionFileProperties"))->isEnabled());
}

void TestFileCommands::closeCancelledKeepsTheDocument()
{
    const QString path = Write(QStringLiteral("text.pdf"), fixtures::TextPdf());
    QVERIFY(m_window->OpenPdf(path));
    m_window->Editor()->insertPlainText(QStringLiteral("typed"));
    m_platform.ExpectQuestion(kQuestion, Platform::Answer::Cancel);
    Trigger(QStringLiteral("actionFileClose"));
    QVERIFY(m_window->Document());
    QCOMPARE(m_window->FilePath(), path);
    QVERIFY(m_window->IsModified());
}

void TestFileCommands::propertiesComeFromTheReadingProcess()
{
    PdfBuilder pdf;
    pdf.AddPage();
    pdf.AddText(0, QStringLiteral("Hello"), 72, 700);
    pdf.AddText(0, QStringLiteral("日本語"), 72, 680, 12, true);
    // Width and height are swapped, so the second page differs in size and the row must say that
    // sizes vary, while it names the first page's.
    pdf.AddPage(PdfBuilder::kA4Height, PdfBuilder::kA4Width);
    const QString path = Write(QStringLiteral("report.pdf"), pdf.Bytes());
    QVERIFY(m_window->OpenPdf(path));
    m_platform.ExpectInformation(QStringLiteral("文書のプロパティ"));
    Trigger(QStringLiteral("actionFileProperties"));
    // Split into rows so that contains() compares a whole row; a search in the full text would
    // also accept part of a longer one.
    const QStringList rows = m_platform.LastRecord().text.split(QLatin1Char('\n'));
    QCOMPARE(m_platform.LastRecord().caption, QStringLiteral("文書のプロパティ"));
    // Taken from the written file, as the size depends on the embedded font. The expected row
    // divides by 1048576, so a MB is 1024 * 1024 bytes.
    const qint64 size = QFileInfo(path).size();
    QVERIFY(rows.contains(QStringLiteral("ファイル名: report.pdf")));
    QVERIFY(rows.contains(QStringLiteral("場所: %1").arg(m_dir->path())));
    // The embedded Mincho makes it megabytes; the exact size is in bytes with its separators.
    QVERIFY(rows.contains(QStringLiteral("ファイルサイズ: %1 MB (%2 バイト)")
                              .arg(size / 1048576.0, 0, 'f', 1)
                              .arg(QLocale(QLocale::Japanese, QLocale::Japan).toString(size))));
    QVERIFY(rows.contains(QStringLiteral("ページ数: 2")));
    QVERIFY(rows.contains(QStringLiteral("ページサイズ: 210 x 297 mm (A4)、ページによって異なります")));
    QVERIFY(rows.contains(QStringLiteral("PDFバージョン: 1.7")));
    QVERIFY(rows.contains(QStringLiteral("タイトル: (なし)")));
    QVERIFY(rows.contains(QStringLiteral("フォント: Helvetica (埋め込みなし)")));
    // The embedded font's name is left open and just the ending is checked. Helvetica's row ends
    // in なし) and cannot satisfy it by accident.
    QVERIFY(std::any_of(rows.cbegin(), rows.cend(), [](const QString& row) { return row.endsWith(QStringLiteral(" (埋め込み)")); }));
    QVERIFY(rows.contains(QStringLiteral("暗号化: なし")));
    QVERIFY(rows.contains(QStringLiteral("権限: 制限なし")));
    QVERIFY(rows.contains(QStringLiteral("Korvatelleのテキスト: なし")));
}

void TestFileCommands::propertiesSayTheFileCarriesItsText()
{
    QVERIFY(m_window->OpenPdf(Write(QStringLiteral("own.pdf"), fixtures::AttachmentPdf(QStringLiteral("kept text")))));
    m_platform.ExpectInformation(QStringLiteral("文書のプロパティ"));
    Trigger(QStringLiteral("actionFileProperties"));
    // The counterpart of なし in the test before: a file that carries its text as an attachment says
    // あり.
    QVERIFY(m_platform.LastRecord().text.split(QLatin1Char('\n')).contains(QStringLiteral("Korvatelleのテキスト: あり")));
}

// The reading process gets the password the file was opened with, as every reading does.
void TestFileCommands::propertiesOfAnEncryptedFileUseItsPassword()
{
    if (!encryptedpdf::Available())
        QSKIP("qpdf is not installed");
    const QByteArray locked = encryptedpdf::Encrypt(fixtures::TextPdf(), QStringLiteral("secret"), QStringLiteral("owner"),
                                                    encryptedpdf::Cipher::Aes256);
    // Stops here if the encryption gave nothing, before an empty file is taken for a fault in
    // opening.
    QVERIFY(!locked.isEmpty());
    // One password question is scripted for the open and none for the properties, which have to
    // manage with the password already given.
    m_platform.ExpectPassword(QStringLiteral("このPDFはパスワードで保護されています。パスワードを入力してください。"),
                              QStringLiteral("secret"));
    QVERIFY(m_window->OpenPdf(Write(QStringLiteral("locked.pdf"), locked)));
    m_platform.ExpectInformation(QStringLiteral("文書のプロパティ"));
    Trigger(QStringLiteral("actionFileProperties"));
    const QStringList rows = m_platform.LastRecord().text.split(QLatin1Char('\n'));
    // Revision 6 is the standard security handler's number for AES-256. On failure the rows are
    // printed, as the text depends on what the reading process reports.
    QVERIFY2(rows.contains(QStringLiteral("暗号化: あり (標準セキュリティ、リビジョン 6)")), qPrintable(rows.join(QLatin1Char('|'))));
    QVERIFY(rows.contains(QStringLiteral("権限: 印刷: 可、内容の変更: 可、コピー: 可、注釈: 可、フォーム入力: 可、ページの組み立て: 可")));
    QVERIFY(rows.contains(QStringLiteral("ページ数: 2")));
}

void TestFileCommands::aboutNamesTheVersionAndTheLibraries()
{
    m_platform.ExpectInformation(QStringLiteral("Korvatelleについて"));
    Trigger(QStringLiteral("actionHelpAbout"));
    const QString text = m_platform.LastRecord().text;
    QVERIFY(text.startsWith(QStringLiteral("Korvatelle: バージョン 0.1\n")));
    // The line break in front asks for the name at the start of a row, so a mention inside a
    // licence line does not count.
    for (const QString& library : {QStringLiteral("PDFium: "), QStringLiteral("Qt: "), QStringLiteral("Tesseract: ")})
        QVERIFY2(text.contains(QLatin1Char('\n') + library), qPrintable(library));
    QVERIFY(text.contains(QStringLiteral("BSD 3-Clause")));
    QVERIFY(text.contains(QStringLiteral("GNU LGPL v3")));
    QVERIFY(text.contains(QStringLiteral("Apache License 2.0")));
    // qVersion() gives the Qt version loaded at run time, which may differ from the one compiled
    // against.
    QVERIFY(text.contains(QLatin1String(qVersion())));
}

KORVATELLE_GUI_TEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
