// The window while a save runs: it keeps repainting, a long save shows its pages in a note, and
// the window cannot be closed under it.
#include "app/korvatelledlg.h"
#include "app/saveprogressdialog.h"
#include "editor/editorcontrol.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/scriptedplatform.h"
#include "tests/support/testmain.h"
#include "tests/support/windowfixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// Counts the paint events a widget receives while counting is on.
class PaintCounter : public QObject {
public:
    bool counting = false;
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (counting && event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// What the window looked like while its save ran.
struct DuringSave {
    bool ran = false;
    bool noteShown = false;
    QString note;
    bool closed = true;
};

}  // namespace

class TestSaveProgressDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void windowWhileSaving_data();
    void windowWhileSaving();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    WindowFixture m_fixture;
    ScriptedPlatform& m_platform = m_fixture.platform;
    std::unique_ptr<CKorvatelleDlg>& m_window = m_fixture.window;
};

void TestSaveProgressDialog::initTestCase()
{
    if (!QFile::exists(FixtureFontPath()))
        QSKIP("the IPA Mincho font package is not installed");
}

void TestSaveProgressDialog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_fixture.SetUp();
}

void TestSaveProgressDialog::cleanup()
{
    m_fixture.TearDown();
}

void TestSaveProgressDialog::windowWhileSaving_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("note");  // empty: none shown
    QTest::newRow("a long save, its note at once") << 41 * 400 << 0 << QStringLiteral("PDFを保存しています… 1 / 400 ページ");
    QTest::newRow("a short save, the usual delay") << 1 << 500 << QString();
}

// A timer set before the save fires while it runs: the window's events are processed. It asks
// the window to repaint and to close; the repaint comes before the save ends, the close is refused.
void TestSaveProgressDialog::windowWhileSaving()
{
    QFETCH(int, lines);
    QFETCH(int, delayMs);
    QFETCH(QString, note);
    QStringList text;
    for (int i = 1; i <= lines; ++i)
        text.append(QStringLiteral("行%1").arg(i));
    m_window->Editor()->SetWindowText(text.join(QStringLiteral("\r\n")));
    m_window->SetSaveProgressDelay(delayMs);

    PaintCounter counter;
    m_window->installEventFilter(&counter);
    DuringSave seen;
    QTimer::singleShot(0, m_window.get(), [&] {
        seen.ran = true;
        const auto* dialog = m_window->findChild<SaveProgressDialog*>(QStringLiteral("saveProgressDialog"));
        seen.noteShown = dialog && dialog->isVisible();
        seen.note = dialog ? dialog->Text() : QString();
        seen.closed = m_window->close();
        counter.counting = true;
        m_window->update();
    });
    const QString path = QDir(m_dir->path()).filePath(QStringLiteral("長い.pdf"));
    m_platform.ExpectSaveDialog(path);
    TriggerAction(m_window.get(), QStringLiteral("actionFileSaveAs"));
    counter.counting = false;

    QVERIFY(seen.ran);
    QCOMPARE(seen.noteShown, !note.isEmpty());
    if (!note.isEmpty()) {  // a save long enough for the repaint to come before its end
        QCOMPARE(seen.note, note);
        QVERIFY(counter.paints > 0);
    }
    QVERIFY(!seen.closed);
    QVERIFY(m_window->isVisible());
    QVERIFY(!m_window->IsModified());
    QCOMPARE(m_window->FilePath(), path);
    QVERIFY(!m_window->findChild<SaveProgressDialog*>());
    QVERIFY(QFileInfo(path).size() > 0);
}

KORVATELLE_GUI_TEST_MAIN(TestSaveProgressDialog)
#include "tst_saveprogressdialog.moc"
