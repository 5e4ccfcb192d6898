/*
 * Saves edited text back into small PDF forms built in memory and checks that the changes land in
 * fields, notes and page text, or that the save is refused with the right reason. The usual path
 * is to derive an edited text from what the form reads as, pass it through Save, and then judge
 * the resulting bytes rather than the status alone. Three readers do this independently: the
 * project's own page reader, PDFium's form API and poppler's pdftotext. The poppler checks need
 * the program path looked up in initTestCase and come last in their tests, because a skip leaves
 * the test function at once.
 */
#include "document/formvalues.h"
#include "document/pdfreader.h"
#include "pdfium/fpdfforms.h"
#include "tests/support/formpdf.h"
#include "tests/support/memorypdf.h"
#include "tests/support/testmain.h"
#include "writer/layoutsave.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// The form's text with its values, as the window reads it with the item on.
const QString kRead = QStringLiteral("Name: Taro Yamada\r\n\r\nPlan: プランB\r\n\r\nAgree: Yes\r\nNews:\r\nPIN:\r\n"
                                     "Remarks follow.\r\n\r\nChecked by Sato\r\nOK");

// The same bytes serve as the open document and as the original to write from. Pass opened only
// for a form that reads exactly as kRead, since that text is handed over as what the window
// opened.
LayoutSaveResult Save(const QByteArray& pdf, const QString& edited, QByteArray& saved, bool opened = false,
                      bool formValues = true)
{
    MemoryPdf document(pdf);
    LayoutSaveOptions options;
    options.original = pdf;
    options.formValues = formValues;
    if (opened) {  // as the window saves: with the text it opened, whose touched pages are read again
        options.openedText = kRead;
        // kRead is the text of a single page, so its one page start is offset 0.
        options.openedPageStarts = {0};
    }
    return BuildLayoutPdf(document.get(), edited, saved, options);
}

// The saved file's text as read again from its pages, not from the edited text it carries.
QString ReadBack(const QByteArray& pdf, bool formValues = true)
{
    MemoryPdf document(pdf);
    ReadOptions options;
    // A saved file carries the edited text itself. Reading that would compare the edit with itself
    // and pass even if no field had been written.
    options.readAttachment = false;
    options.formValues = formValues;
    // A file that does not load gives an empty text, which fails the caller's comparison instead
    // of crashing.
    return document ? ReadPdf(document.get(), options).content.text : QString();
}

// What PDFium's form API says the widget's field holds.
QString FieldValue(const QByteArray& pdf, int annotation)
{
    // The handles are released in reverse order of declaration: widget, form, page, document.
    // PDFium needs the form environment closed before its document, and info alive as long as the
    // environment, so keep this order.
    MemoryPdf document(pdf);
    ScopedPdfPage page(FPDF_LoadPage(document.get(), 0));
    FPDF_FORMFILLINFO info{};
    // PDFium checks this number and gives no form environment for the zero that the initializer
    // leaves.
    info.version = 1;
    ScopedPdfFormHandle form(FPDFDOC_InitFormFillEnvironment(document.get(), &info));
    ScopedPdfAnnotation widget(FPDFPage_GetAnnot(page.get(), annotation));
    // The index counts the page's annotations, notes included, not the form's fields, hence the
    // check that this one is a widget.
    if (!widget || !form || FPDFAnnot_GetSubtype(widget.get()) != FPDF_ANNOT_WIDGET)
        return {};
    std::vector<FPDF_WCHAR> buffer(256);
    // PDFium takes the buffer's length in bytes: 256 UTF-16 units of two bytes are 512.
    const unsigned long bytes = FPDFAnnot_GetFormFieldValue(form.get(), widget.get(), buffer.data(), 512);
    // The returned size is in bytes and includes the terminating zero. Four characters give 10
    // bytes, and 10 / 2 - 1 = 4; an empty value gives 2 bytes and so length 0.
    return bytes >= 2 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), qsizetype(bytes / 2 - 1))
                      : QString();
}

// What poppler's pdftotext reads of pdf; empty where it could not run.
QString PopplerText(const QString& pdftotext, const QByteArray& pdf)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("saved.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return {};
    // Closing flushes what QFile still buffers, so that pdftotext sees the whole file.
    file.close();
    QProcess process;
    // The dash makes pdftotext print to standard output instead of writing a text file beside the
    // PDF.
    process.start(pdftotext, {path, QStringLiteral("-")});
    // False both when the program could not start and when it ran longer than 30 seconds.
    return process.waitForFinished(30000) ? QString::fromUtf8(process.readAllStandardOutput()) : QString();
}

}  // namespace

class TestFormSave : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void changedValuesAreWrittenIntoTheirFields_data();
    void changedValuesAreWrittenIntoTheirFields();
    void aChangedFieldReadsBackByTheFormApiAndByPoppler();
    void valuesAFieldCannotTakeAreRefused_data();
    void valuesAFieldCannotTakeAreRefused();
    void aFieldShownOnTwoPagesChangesOnBoth();
    void radioButtonsTakeTheExportValueOfOne();
    void aListBoxChoosesOneOfItsOptions();
    void viewersAreNoLongerAskedToMakeAppearancesOnceAllHaveOne();
    void thePreviewWritesAChangedValueAsTheSaveDoes();
    void aSavedFileIsSavedAgainAsItsTextWasRead_data();
    void aSavedFileIsSavedAgainAsItsTextWasRead();

private:
    // Empty when pdftotext is not on the search path; tests check that before they run it.
    QString m_pdftotext;
};

void TestFormSave::initTestCase()
{
    m_pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
}

void TestFormSave::changedValuesAreWrittenIntoTheirFields_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("opened");
    QTest::newRow("a text field, in Japanese") << "Taro Yamada" << "山田 花子" << false;
    QTest::newRow("a text field, the opened text handed") << "Taro Yamada" << "Hanako Yamada" << true;
    QTest::newRow("a word of a text field") << "Taro" << "Jiro" << false;
    // The space after the label goes too: the reader gives an empty field as its bare label, as
    // with "News:" in kRead, and the texts are compared exactly.
    QTest::newRow("a text field emptied") << "Name: Taro Yamada" << "Name:" << false;
    // This edit touches no field: the page's content changes while the values around it must still
    // come from their fields.
    QTest::newRow("the page's own text among the values") << "Remarks follow." << "Remarks below." << true;
    QTest::newRow("a combo box") << "プランB" << "プランA" << false;
    QTest::newRow("a check box turned off") << "Agree: Yes" << "Agree:" << false;
    QTest::newRow("a note") << "Checked by Sato" << "佐藤が確認" << false;
    QTest::newRow("a note's second line") << "\r\nOK" << "\r\nOK 済" << true;
}

// Each saved page reads back with the edit, its values coming from the fields and notes.
void TestFormSave::changedValuesAreWrittenIntoTheirFields()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, opened);
    // replace works in place and on every occurrence, so it is run on a copy, and from must occur
    // once in kRead.
    const QString edited = QString(kRead).replace(from, to);
    QByteArray saved;
    const LayoutSaveResult result = Save(formpdf::FilledForm(), edited, saved, opened);
    QCOMPARE(result.status, LayoutSaveStatus::Saved);
    QCOMPARE(ReadBack(saved), edited);
}

void TestFormSave::aChangedFieldReadsBackByTheFormApiAndByPoppler()
{
    QByteArray saved;
    const QString edited = QString(kRead).replace(QStringLiteral("Taro Yamada"), QStringLiteral("山田花子"))
                               .replace(QStringLiteral("Checked by Sato"), QStringLiteral("佐藤が確認"));
    QCOMPARE(Save(formpdf::FilledForm(), edited, saved).status, LayoutSaveStatus::Saved);
    QCOMPARE(FieldValue(saved, 0), QStringLiteral("山田花子"));
    // The combo box was not edited and must keep its value through a save that rewrites its
    // neighbour.
    QCOMPARE(FieldValue(saved, 1), QStringLiteral("プランB"));
    // The page's own content is left as it was: the values live in the fields.
    QVERIFY(saved.contains("/AcroForm"));
    if (m_pdftotext.isEmpty())
        QSKIP("poppler-utils is not installed");
    const QString poppler = PopplerText(m_pdftotext, saved);
    QVERIFY2(poppler.contains(QStringLiteral("山田花子")), qPrintable(poppler));
    QVERIFY2(poppler.contains(QStringLiteral("佐藤が確認")), qPrintable(poppler));
    // An empty output would pass this check, so the two checks above, which need text to be there,
    // have to come first.
    QVERIFY2(!poppler.contains(QStringLiteral("Taro")) && !poppler.contains(QStringLiteral("Sato")), qPrintable(poppler));
}

// The page the preview draws holds the new value in its field, as the saved file does.
void TestFormSave::thePreviewWritesAChangedValueAsTheSaveDoes()
{
    const QByteArray pdf = formpdf::FilledForm();
    const QString edited = QString(kRead).replace(QStringLiteral("Taro Yamada"), QStringLiteral("山田花子"));
    MemoryPdf document(pdf);
    LayoutSaveOptions options;
    options.original = pdf;
    options.formValues = true;
    LayoutPreviewer previewer(document.get(), options);
    const LayoutPreview preview = previewer.Preview(edited, 0);
    QCOMPARE(preview.status, LayoutSaveStatus::Saved);
    QVERIFY(preview.changed);
    // The preview hands back PDF bytes too, so the helpers that judge a saved file can judge it as
    // well.
    QCOMPARE(FieldValue(preview.pdf, 0), QStringLiteral("山田花子"));
    QCOMPARE(ReadBack(preview.pdf), edited);
}

void TestFormSave::valuesAFieldCannotTakeAreRefused_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("reason");
    QTest::newRow("a check box's value that is not its export value")
        << "Agree: Yes" << "Agree: No" << int(PageRefusal::FieldValue);
    // The new value has 28 characters; the 13 of an accepted row in the test above still fit this
    // field.
    QTest::newRow("a text field's value beyond its length")
        << "Taro Yamada" << "Taro Yamada the Twenty-First" << int(PageRefusal::FieldValue);
    // The change runs from the page's own label into the field's value, so it belongs to neither
    // alone.
    QTest::newRow("an edit across a label and its value") << "Name: Taro" << "Nom: Jean" << int(PageRefusal::Unplaced);
}

void TestFormSave::valuesAFieldCannotTakeAreRefused()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, reason);
    QByteArray saved;
    const LayoutSaveResult result = Save(formpdf::FilledForm(), QString(kRead).replace(from, to), saved);
    QCOMPARE(result.status, LayoutSaveStatus::Refused);
    // Refused pages are numbered from 1, unlike the page indexes given to PDFium.
    QCOMPARE(result.refusedPages, QList<int>{1});
    // value(0) gives a default for an empty list, where at(0) would assert.
    QCOMPARE(int(result.refusalReasons.value(0)), reason);
    QVERIFY(saved.isEmpty());
}

// One field, one value: changed on one page, it changes on the other, which is then checked too.
void TestFormSave::aFieldShownOnTwoPagesChangesOnBoth()
{
    const QByteArray pdf = formpdf::SharedFieldForm();
    const QString both = QStringLiteral("Name: Taro\r\n\r\nName: Taro");
    QCOMPARE(ReadBack(pdf), both);
    QByteArray saved;
    // Only page 1's text is edited. Writing the field makes page 2 show Jiro as well, while the
    // edited text still says Taro there, so page 2 is the one refused.
    const LayoutSaveResult one = Save(pdf, QStringLiteral("Name: Jiro\r\n\r\nName: Taro"), saved);
    QCOMPARE(one.status, LayoutSaveStatus::Refused);
    QCOMPARE(one.refusedPages, QList<int>{2});
    QCOMPARE(one.refusalReasons, QList<PageRefusal>{PageRefusal::TextDiffers});
    const QString edited = QString(both).replace(QStringLiteral("Taro"), QStringLiteral("Jiro"));
    QCOMPARE(Save(pdf, edited, saved).status, LayoutSaveStatus::Saved);
    QCOMPARE(ReadBack(saved), edited);
}

void TestFormSave::radioButtonsTakeTheExportValueOfOne()
{
    const QByteArray pdf = formpdf::RadioForm();
    QCOMPARE(ReadBack(pdf), QStringLiteral("Size: M"));
    QByteArray saved;
    QCOMPARE(Save(pdf, QStringLiteral("Size: L"), saved).status, LayoutSaveStatus::Saved);
    QCOMPARE(ReadBack(saved), QStringLiteral("Size: L"));
    // No value after the label means no button is chosen. This save starts again from the original
    // form, not from the one just saved.
    QCOMPARE(Save(pdf, QStringLiteral("Size:"), saved).status, LayoutSaveStatus::Saved);
    QCOMPARE(ReadBack(saved), QStringLiteral("Size:"));
    // No button of the group has this export value, so there is nothing to turn on.
    const LayoutSaveResult refused = Save(pdf, QStringLiteral("Size: XL"), saved);
    QCOMPARE(refused.status, LayoutSaveStatus::Refused);
    QCOMPARE(refused.refusalReasons, QList<PageRefusal>{PageRefusal::FieldValue});
}

// Its look is the list, the chosen option marked: poppler reads every option.
void TestFormSave::aListBoxChoosesOneOfItsOptions()
{
    const QByteArray pdf = formpdf::ListForm();
    QCOMPARE(ReadBack(pdf), QStringLiteral("Colour: Green"));
    QByteArray saved;
    QCOMPARE(Save(pdf, QStringLiteral("Colour: Blue"), saved).status, LayoutSaveStatus::Saved);
    QCOMPARE(ReadBack(saved), QStringLiteral("Colour: Blue"));
    // ReadBack sees what the page reads as; this also asks the field itself for its value.
    QCOMPARE(FieldValue(saved, 0), QStringLiteral("Blue"));
    const LayoutSaveResult refused = Save(pdf, QStringLiteral("Colour: Purple"), saved);
    QCOMPARE(refused.status, LayoutSaveStatus::Refused);
    QCOMPARE(refused.refusalReasons, QList<PageRefusal>{PageRefusal::FieldValue});
}

// Asked to, poppler would draw the value in the field's default font, which has no Japanese.
void TestFormSave::viewersAreNoLongerAskedToMakeAppearancesOnceAllHaveOne()
{
    QByteArray saved;
    const QString both = QStringLiteral("Name: 山田\r\n\r\nName: 山田");
    QCOMPARE(Save(formpdf::SharedFieldForm(true), both, saved).status, LayoutSaveStatus::Saved);
    QVERIFY(!saved.contains("/NeedAppearances"));
    QCOMPARE(ReadBack(saved), both);
    // The combo box has no appearance: viewers must still make it.
    QCOMPARE(Save(formpdf::FilledForm(true), QString(kRead).replace(QStringLiteral("Taro"), QStringLiteral("Jiro")), saved)
                 .status,
             LayoutSaveStatus::Saved);
    QVERIFY(saved.contains("/NeedAppearances true"));
    if (m_pdftotext.isEmpty())
        QSKIP("poppler-utils is not installed");
    // The combo box check has overwritten saved, so the shared form is saved once more for
    // poppler.
    QCOMPARE(Save(formpdf::SharedFieldForm(true), both, saved).status, LayoutSaveStatus::Saved);
    // One occurrence for each of the two pages that show the field.
    QCOMPARE(PopplerText(m_pdftotext, saved).count(QStringLiteral("山田")), 2);
}

void TestFormSave::aSavedFileIsSavedAgainAsItsTextWasRead_data()
{
    QTest::addColumn<bool>("first");  // whether the first save's text was read with values
    QTest::newRow("read with values, saved again with the item off") << true;
    QTest::newRow("read without, saved again with the item on") << false;
}

// A file the save wrote opens from its edited text; its next save reads the pages as that text
// was read, whatever the item says: the values are neither drawn as the page's text nor emptied.
void TestFormSave::aSavedFileIsSavedAgainAsItsTextWasRead()
{
    QFETCH(bool, first);
    // Read without values, the form gives its labels and the page's own text only: the notes at
    // the end of kRead are missing as well.
    const QString opened = first ? kRead
                                 : QStringLiteral("Name:\r\n\r\nPlan:\r\n\r\nAgree:\r\nNews:\r\nPIN:\r\nRemarks follow.");
    // Only page text is edited, so a value that differs afterwards was changed by the save, not by
    // the edit.
    const QString edited = QString(opened).replace(QStringLiteral("Remarks follow."), QStringLiteral("Remarks below."));
    QByteArray saved;
    QCOMPARE(Save(formpdf::FilledForm(), edited, saved, false, first).status, LayoutSaveStatus::Saved);
    const QString again = QString(edited).replace(QStringLiteral("below"), QStringLiteral("above"));
    QByteArray twice;
    // The option is the opposite of the first save's. Were it followed for a text read without
    // values, a bare "Name:" would count as an edit that empties the field.
    QCOMPARE(Save(saved, again, twice, false, !first).status, LayoutSaveStatus::Saved);
    QCOMPARE(ReadBack(twice, first), again);
    // Read with values in both rows, this shows that the fields and notes survived two saves, even
    // where the edited text never contained them.
    QCOMPARE(ReadBack(twice), QString(kRead).replace(QStringLiteral("Remarks follow."), QStringLiteral("Remarks above.")));
}

KORVATELLE_CORE_TEST_MAIN(TestFormSave)
#include "tst_formsave.moc"
