// The one path every save takes: the window waits for it and takes no other open, close or save
// meanwhile, adopts the file it wrote (its name, its kind, the recovery copy, the stamp), and
// replaces a file with the layout-keeping save's bytes only once they read back as its pages.
#include "app/korvatelledlg.h"
#include "app/saveprogressdialog.h"
#include "document/attachment.h"
#include "document/filename.h"
#include "engine/readerprocess.h"
#include "recovery/recoverycopy.h"
#include "editor/editorcontrol.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/rawpdf.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <unistd.h>

namespace {

const QString kQuestion = QStringLiteral("変更があります。保存しますか？");
const QString kSaved = QStringLiteral("  -  PDFを保存しました");
const QString kA4Saved = QStringLiteral("  -  A4形式PDFを保存しました");
const QString kLayoutSaved = QStringLiteral("  -  元のレイアウトでPDFを保存しました");
const QString kNotReadBack = QStringLiteral(
    "元のレイアウトでのPDF保存に失敗しました。\n作成したPDFが正しく読み込めないため、ファイルは書き換えていません。");
const QString kRefused = QStringLiteral(
    "次のページはレイアウトを保って保存できませんでした: 2。\n"
    "2 ページ: 文字がページからはみ出す\n"
    "これらのページも保存するには「名前を付けて保存」で新しいPDFとして保存してください。");
const QString kTextInstead = QStringLiteral(
    "レイアウトを保って保存できなかったため、ファイルはまだ書き換えていません。\n"
    "テキストだけのPDFで上書きすると、元のPDFの画像やレイアウトは失われます。");

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The edited text a written file carries, or a null string when it has none.
QString SavedText(const QString& path)
{
    ScopedPdfDocument document(FPDF_LoadDocument(path.toUtf8().constData(), nullptr));
    QString text;
    if (!document || !ReadEditTextAttachment(document.get(), text))
        return {};
    return text;
}

bool IsLayoutFile(const QString& path)
{
    ScopedPdfDocument document(FPDF_LoadDocument(path.toUtf8().constData(), nullptr));
    return document && HasLayoutSaveMark(document.get());
}

// The layout-keeping save's process replaced by a shell script: it waits until the test lets it
// go, then sends the answer the test gave (the result line and the bytes of a file) or, with none,
// does what the reading program does. Every other reading runs the reading program itself.
class StandInSave {
public:
    explicit StandInSave(const QString& folder) : m_folder(folder)
    {
        const QString script = m_folder + QStringLiteral("/standin.sh");
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n"
                   "if [ \"$2\" = --layout-save ]; then\n"
                   "    while [ ! -e '" + QFile::encodeName(Go()) + "' ]; do /bin/sleep 0.01; done\n"
                   "    if [ -e '" + QFile::encodeName(Answer()) + "' ]; then exec /bin/cat '"
                   + QFile::encodeName(Answer()) + "'; fi\n"
                   "fi\n"
                   "exec '" + QFile::encodeName(QCoreApplication::applicationFilePath()) + "' \"$@\"\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        UseReaderProgram(script);
    }
    ~StandInSave() { UseReaderProgram(QString()); }

    void Hold() { QFile::remove(Go()); }
    void Release() { fixtures::Write(m_folder, QStringLiteral("go"), "go"); }
    // A save that says it saved, with these bytes as the new file.
    void AnswerSaved(const QByteArray& pdf)
    {
        fixtures::Write(m_folder, QStringLiteral("answer"), "result 0 1 - " + QByteArray::number(pdf.size()) + '\n' + pdf);
    }

private:
    QString Go() const { return m_folder + QStringLiteral("/go"); }
    QString Answer() const { return m_folder + QStringLiteral("/answer"); }
    QString m_folder;
};

// What the window did when asked to close, open and take a drop while its save ran.
struct DuringSave {
    bool ran = false;
    bool closed = true;
    bool opened = true;
    QString filePath;
};

}  // namespace

class TestSavePath : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void whatHappensDuringASaveStaysOutOfIt_data();
    void whatHappensDuringASaveStaysOutOfIt();
    void afterEverySaveTheWindowHoldsTheSavedFile_data();
    void afterEverySaveTheWindowHoldsTheSavedFile();
    void savedBytesThatDoNotReadBackLeaveTheTarget_data();
    void savedBytesThatDoNotReadBackLeaveTheTarget();
    void saveOverALayoutFileKeepsItsLayout();
    void cancelStopsTheLayoutKeepingSave();
    void eachSaveDialogHasItsTitleAndName();

private:
    QString Path(const QString& name) const { return QDir(m_dir->path()).filePath(name); }
    QStringList Copies() const { return QDir(m_recovery).entryList({QStringLiteral("*.recovery")}, QDir::Files); }
    QString OpenReport();
    void Edit(const QString& from, const QString& to)
    {
        m_window->Editor()->SetWindowText(m_window->GetEditorText().replace(from, to));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_standInDir;
    std::unique_ptr<StandInSave> m_standIn;
    QString m_recovery;
    WindowFixture m_fixture;
    ScriptedPlatform& m_platform = m_fixture.platform;
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
};

void TestSavePath::initTestCase()
{
    if (!QFile::exists(FixtureFontPath()))
        QSKIP("the IPA Mincho font package is not installed");
}

void TestSavePath::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_standInDir = std::make_unique<QTemporaryDir>();
    m_standIn = std::make_unique<StandInSave>(m_standInDir->path());
    m_standIn->Release();
    m_recovery = m_dir->path() + QStringLiteral("/state");
    m_fixture.SetUp(QSize(800, 600), [this](CKorvatelleDlg& window) {
        window.SetRecoveryFolder(m_recovery);
        window.SetRecoveryDelay(50);
    });
}

void TestSavePath::cleanup()
{
    if (m_window && m_window->IsModified()) {
        m_platform.ExpectQuestion(kQuestion, Platform::Answer::No);
        m_window->close();
    }
    m_fixture.TearDown();
    m_standIn.reset();
}

// A PDF from elsewhere, two pages, the second a form the layout-keeping save cannot change.
QString TestSavePath::OpenReport()
{
    const QString path = fixtures::Write(m_dir->path(), QStringLiteral("report.pdf"), fixtures::ReportPdf());
    if (!m_window->OpenPdf(path))
        return {};
    return path;
}

void TestSavePath::whatHappensDuringASaveStaysOutOfIt_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("名前を付けて保存") << QStringLiteral("actionFileSaveAs") << kSaved;
    QTest::newRow("A4で保存") << QStringLiteral("actionFileSaveA4") << kA4Saved;
    QTest::newRow("元のレイアウトで保存") << QStringLiteral("actionFileSaveLayout") << kLayoutSaved;
}

// While the save runs (the layout-keeping save's process waits until the test is done), keys
// reach the editor, and the window is asked to close, to open a file and to take a dropped one.
// The file holds the text as it was when the save began; the window stays modified, keeps its
// copy of the newer text (naming the saved file) and opens nothing; the next 上書き保存 writes
// the keys into the saved file, and no copy is left.
void TestSavePath::whatHappensDuringASaveStaysOutOfIt()
{
    QFETCH(QString, command);
    QFETCH(QString, suffix);
    const QString original = OpenReport();
    QVERIFY(!original.isEmpty());
    const QByteArray otherBytes = fixtures::TextPdf();
    const QString other = fixtures::Write(m_dir->path(), QStringLiteral("other.pdf"), otherBytes);
    Edit(QStringLiteral("draft"), QStringLiteral("final"));
    QTRY_COMPARE(Copies().size(), 1);

    m_standIn->Hold();
    DuringSave seen;
    QTimer::singleShot(0, m_window.get(), [&] {
        seen.ran = true;
        QTest::keyClicks(m_window->Editor(), QStringLiteral("zz"));
        seen.closed = m_window->close();
        seen.opened = m_window->OpenPdf(other);
        m_window->OnDropFiles({other});
        seen.filePath = m_window->FilePath();
        m_standIn->Release();
    });
    const QString saved = Path(QStringLiteral("saved.pdf"));
    m_platform.ExpectSaveDialog(saved);
    TriggerAction(m_window.get(), command);

    QVERIFY(seen.ran);
    QVERIFY(!seen.closed);
    QVERIFY(!seen.opened);
    QCOMPARE(seen.filePath, original);
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->FilePath(), saved);
    QVERIFY(m_window->GetEditorText().startsWith(QStringLiteral("zzQuarterly report final")));
    QVERIFY(m_window->IsModified());
    QVERIFY(m_window->windowTitle().contains(QStringLiteral(" *")));
    QVERIFY(m_window->windowTitle().endsWith(suffix));
    const QString savedText = command == QLatin1String("actionFileSaveLayout") ? fixtures::PageText(saved) : SavedText(saved);
    QVERIFY(savedText.contains(QStringLiteral("Quarterly report final")));
    QVERIFY(!savedText.contains(QStringLiteral("zz")));
    // The copy of the newer text follows, naming the saved file as it now is.
    const auto newestCopy = [this] {
        RecoveryCopy copy;
        QFile file(m_recovery + QLatin1Char('/') + Copies().value(0));
        if (!file.open(QIODevice::ReadOnly) || !DecodeRecoveryCopy(file.readAll(), copy))
            copy.text.clear();
        return copy;
    };
    QTRY_VERIFY(newestCopy().text.startsWith(QStringLiteral("zz")));
    const RecoveryCopy copy = newestCopy();
    QCOMPARE(copy.filePath, EncodeFileName(saved));
    QCOMPARE(copy.fileStamp, StampOfFile(EncodeFileName(saved)));

    TriggerAction(m_window.get(), QStringLiteral("actionFileSave"));  // the saved file's own kind, no question
    QVERIFY(!m_window->IsModified());
    QCOMPARE(Copies(), QStringList());
    const QString again = command == QLatin1String("actionFileSaveLayout") ? fixtures::PageText(saved) : SavedText(saved);
    QVERIFY(again.contains(QStringLiteral("zzQuarterly report final")));
    QCOMPARE(ReadFile(original), fixtures::ReportPdf());
    QCOMPARE(ReadFile(other), otherBytes);
}

void TestSavePath::afterEverySaveTheWindowHoldsTheSavedFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("layout");
    QTest::newRow("名前を付けて保存") << QStringLiteral("actionFileSaveAs") << false;
    QTest::newRow("A4で保存") << QStringLiteral("actionFileSaveA4") << false;
    QTest::newRow("元のレイアウトで保存") << QStringLiteral("actionFileSaveLayout") << true;
}

// Saved under a new name, the window holds the new file: the next 上書き保存 writes it, in its
// own kind and without the question about the opened file, which stays as it was.
void TestSavePath::afterEverySaveTheWindowHoldsTheSavedFile()
{
    QFETCH(QString, command);
    QFETCH(bool, layout);
    const QString original = OpenReport();
    QVERIFY(!original.isEmpty());
    Edit(QStringLiteral("draft"), QStringLiteral("final"));
    const QString copy = Path(QStringLiteral("copy.pdf"));
    m_platform.ExpectSaveDialog(copy);
    TriggerAction(m_window.get(), command);
    QCOMPARE(m_window->FilePath(), copy);
    QVERIFY(!m_window->IsModified());
    QCOMPARE(Copies(), QStringList());

    Edit(QStringLiteral("office"), QStringLiteral("team"));
    TriggerAction(m_window.get(), QStringLiteral("actionFileSave"));
    QCOMPARE(m_platform.Records().size(), 1);  // the save dialog alone
    QVERIFY(!m_window->IsModified());
    QVERIFY(m_window->windowTitle().endsWith(layout ? kLayoutSaved : kSaved));
    QCOMPARE(IsLayoutFile(copy), layout);
    QVERIFY(SavedText(copy).contains(QStringLiteral("Prepared by the team")));
    if (layout)
        QVERIFY(fixtures::PageText(copy).contains(QStringLiteral("Form page text")));
    QCOMPARE(ReadFile(original), fixtures::ReportPdf());
}

void TestSavePath::savedBytesThatDoNotReadBackLeaveTheTarget_data()
{
    QTest::addColumn<QByteArray>("sent");
    const QByteArray whole = fixtures::ReportPdf();
    QTest::newRow("an empty file") << QByteArray();
    QTest::newRow("a file cut short") << whole.left(whole.size() / 2);
    QTest::newRow("the frame of a PDF around nothing") << QByteArray("%PDF-1.7\n1 0 obj\n<< >>\nendobj\n%%EOF\n");
    QTest::newRow("a PDF of one page for two") << rawpdf::TextPage("BT /F1 12 Tf 72 700 Td (one) Tj ET");
}

// The save process says it saved, and sends what is no PDF of the document's pages: the opened
// file, saved over, keeps its bytes, and the user is told.
void TestSavePath::savedBytesThatDoNotReadBackLeaveTheTarget()
{
    QFETCH(QByteArray, sent);
    const QString original = OpenReport();
    QVERIFY(!original.isEmpty());
    Edit(QStringLiteral("draft"), QStringLiteral("final"));
    m_standIn->AnswerSaved(sent);
    m_platform.ExpectSaveDialog(original);
    m_platform.ExpectWarning(kNotReadBack);
    TriggerAction(m_window.get(), QStringLiteral("actionFileSaveLayout"));
    QCOMPARE(ReadFile(original), fixtures::ReportPdf());
    QVERIFY(m_window->IsModified());
    QCOMPARE(m_window->FilePath(), original);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("report.pdf")});
}

// A file the layout-keeping save wrote keeps its layout through 上書き保存. When that save refuses,
// the user is told and asked, with the answer that writes nothing as the default.
void TestSavePath::saveOverALayoutFileKeepsItsLayout()
{
    QVERIFY(!OpenReport().isEmpty());
    Edit(QStringLiteral("draft"), QStringLiteral("final"));
    const QString laid = Path(QStringLiteral("laid.pdf"));
    m_platform.ExpectSaveDialog(laid);
    TriggerAction(m_window.get(), QStringLiteral("actionFileSaveLayout"));
    QVERIFY(m_window->OpenPdf(laid));

    Edit(QStringLiteral("office"), QStringLiteral("team"));
    TriggerAction(m_window.get(), QStringLiteral("actionFileSave"));
    QVERIFY(!m_window->IsModified());
    QVERIFY(m_window->windowTitle().endsWith(kLayoutSaved));
    QVERIFY(IsLayoutFile(laid));
    QVERIFY(fixtures::PageText(laid).contains(QStringLiteral("Prepared by the team")));
    QVERIFY(fixtures::PageText(laid).contains(QStringLiteral("Form page text")));

    const QByteArray before = ReadFile(laid);
    // Two hundred letters where two words stood would run off the page.
    Edit(QStringLiteral("Form page"), QString(200, QLatin1Char('W')));
    m_platform.ExpectWarning(kRefused);
    m_platform.ExpectChoice(kTextInstead, 2);
    TriggerAction(m_window.get(), QStringLiteral("actionFileSave"));
    QCOMPARE(m_platform.LastRecord().buttons, (QStringList{QStringLiteral("名前を付けて保存(&A)"),
                                                            QStringLiteral("テキストだけのPDFで上書き(&T)"),
                                                            QStringLiteral("キャンセル")}));
    QCOMPARE(m_platform.LastRecord().defaultButton, 2);
    QCOMPARE(ReadFile(laid), before);
    QVERIFY(m_window->IsModified());

    m_platform.ExpectWarning(kRefused);
    m_platform.ExpectChoice(kTextInstead, 1);
    TriggerAction(m_window.get(), QStringLiteral("actionFileSave"));
    QVERIFY(!m_window->IsModified());
    QVERIFY(!IsLayoutFile(laid));
    QVERIFY(SavedText(laid).contains(QString(200, QLatin1Char('W')) + QStringLiteral(" text")));
    QVERIFY(m_window->windowTitle().endsWith(kSaved));
}

// The layout-keeping save's note has キャンセル (the process is held, so the save is still under
// way when the note shows): the file is not written and the text stays modified.
void TestSavePath::cancelStopsTheLayoutKeepingSave()
{
    const QString original = OpenReport();
    QVERIFY(!original.isEmpty());
    Edit(QStringLiteral("draft"), QStringLiteral("final"));
    m_window->SetSaveProgressDelay(0);
    m_standIn->Hold();
    bool clicked = false;
    QTimer::singleShot(0, m_window.get(), [&] {
        auto* note = m_window->findChild<SaveProgressDialog*>(QStringLiteral("saveProgressDialog"));
        auto* button = note ? note->findChild<QPushButton*>(QStringLiteral("cancelSave")) : nullptr;
        clicked = note && note->isVisible() && button;
        if (button)
            button->click();
    });
    m_platform.ExpectSaveDialog(original);
    TriggerAction(m_window.get(), QStringLiteral("actionFileSaveLayout"));
    QVERIFY(clicked);
    QCOMPARE(ReadFile(original), fixtures::ReportPdf());
    QVERIFY(m_window->IsModified());
    QVERIFY(!m_window->findChild<SaveProgressDialog*>());
    QCOMPARE(m_platform.Records().size(), 1);  // the dialog alone: a cancel says nothing
}

// Each dialog says which save it is; an opened file proposes its own name, an untitled text its
// first line.
void TestSavePath::eachSaveDialogHasItsTitleAndName()
{
    struct Expected {
        QString command;
        QString title;
        QString name;
    };
    m_window->Editor()->SetWindowText(QStringLiteral("議事録\r\n本文"));
    for (const Expected& expected : {Expected{QStringLiteral("actionFileSaveAs"), QStringLiteral("名前を付けて保存"), QStringLiteral("議事録.pdf")},
                                     Expected{QStringLiteral("actionFileSaveA4"), QStringLiteral("A4で保存"), QStringLiteral("議事録_A4.pdf")}}) {
        m_platform.ExpectSaveDialog(QString());
        TriggerAction(m_window.get(), expected.command);
        QCOMPARE(m_platform.LastRecord().caption, expected.title);
        QCOMPARE(m_platform.LastRecord().text, expected.name);
    }
    m_platform.ExpectQuestion(kQuestion, Platform::Answer::No);
    QVERIFY(!OpenReport().isEmpty());
    for (const Expected& expected : {Expected{QStringLiteral("actionFileSaveAs"), QStringLiteral("名前を付けて保存"), QStringLiteral("report.pdf")},
                                     Expected{QStringLiteral("actionFileSaveA4"), QStringLiteral("A4で保存"), QStringLiteral("report_A4.pdf")},
                                     Expected{QStringLiteral("actionFileSaveLayout"), QStringLiteral("元のレイアウトで保存"), QStringLiteral("report.pdf")}}) {
        m_platform.ExpectSaveDialog(QString());
        TriggerAction(m_window.get(), expected.command);
        QCOMPARE(m_platform.LastRecord().caption, expected.title);
        QCOMPARE(m_platform.LastRecord().text, expected.name);
    }
}

KORVATELLE_GUI_TEST_MAIN(TestSavePath)
#include "tst_savepath.moc"
