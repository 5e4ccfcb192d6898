#include "document/extract.h"
#include "document/formvalues.h"
#include "document/pdfreader.h"
#include "tests/support/formpdf.h"
#include "tests/support/memorypdf.h"
#include "tests/support/rawpdf.h"
#include "tests/support/testmain.h"

namespace {

PdfReading Read(const QByteArray& pdf, bool formValues, bool columns = false)
{
    MemoryPdf document(pdf);
    if (!document)
        return {};
    ReadOptions options;
    options.formValues = formValues;
    options.verticalColumns = columns;
    return ReadPdf(document.get(), options);
}

const QString kPlain = QStringLiteral("Name:\r\n\r\nPlan:\r\n\r\nAgree:\r\nNews:\r\nPIN:\r\nRemarks follow.");

}  // namespace

class TestFormValues : public QObject {
    Q_OBJECT

private slots:
    void offTheTextIsThePagesAloneAndTellsOfValues();
    void valuesReadInReadingOrderBesideTheirLabels_data();
    void valuesReadInReadingOrderBesideTheirLabels();
    void everyUnitOfAValueNamesItsValueAndUnit();
    void aValueOfManyLinesReadsDownItsBox();
};

void TestFormValues::offTheTextIsThePagesAloneAndTellsOfValues()
{
    const PdfReading plain = Read(formpdf::FilledForm(), false);
    QCOMPARE(plain.content.text, kPlain);
    QVERIFY(plain.formValuePage);
    // Fields without values, and pages without fields, have nothing to offer.
    const PdfReading empty = Read(formpdf::EmptyForm(), false);
    QCOMPARE(empty.content.text, kPlain);
    QVERIFY(!empty.formValuePage);
    QCOMPARE(Read(formpdf::EmptyForm(), true).content.text, kPlain);
    QVERIFY(!Read(rawpdf::TextPage("BT /F1 12 Tf 72 700 Td (Name:) Tj ET"), false).formValuePage);
}

void TestFormValues::valuesReadInReadingOrderBesideTheirLabels_data()
{
    QTest::addColumn<bool>("columns");
    QTest::newRow("rebuilt lines") << false;
    QTest::newRow("read in columns") << true;
}

// The text field, the combo box and the check box that is on stand after their labels, the note
// below the page's text; the box that is off and the password field give nothing.
void TestFormValues::valuesReadInReadingOrderBesideTheirLabels()
{
    QFETCH(bool, columns);
    const PdfReading reading = Read(formpdf::FilledForm(), true, columns);
    QCOMPARE(reading.content.text, QStringLiteral("Name: Taro Yamada\r\n\r\nPlan: プランB\r\n\r\nAgree: Yes\r\nNews:\r\n"
                                                  "PIN:\r\nRemarks follow.\r\n\r\nChecked by Sato\r\nOK"));
    QVERIFY(!reading.formValuePage);
}

void TestFormValues::everyUnitOfAValueNamesItsValueAndUnit()
{
    MemoryPdf document(formpdf::FilledForm());
    ScopedPdfPage page(FPDF_LoadPage(document.get(), 0));
    ScopedPdfTextPage textPage(FPDFText_LoadPage(page.get()));
    FormValues forms(document.get());
    QString text;
    std::vector<int> sources;
    AppendPageLines(page.get(), textPage.get(), text, sources, &forms);
    QVERIFY(text.startsWith(QStringLiteral("Name: Taro Yamada\r\n")));
    QCOMPARE(int(sources.size()), int(text.size()));
    for (int u = 0; u < 5; ++u)  // "Name:" is the page's own
        QCOMPARE(sources[std::size_t(u)], u);
    QCOMPARE(sources[5], -1);  // the space between the label and the value is nobody's
    for (int u = 0; u < 11; ++u) {
        int value = -1;
        int unit = -1;
        QVERIFY(DecodeFormValueSource(sources[std::size_t(6 + u)], value, unit));
        QCOMPARE(value, 0);
        QCOMPARE(unit, u);
    }
    // The note's second line starts after the line break its contents hold.
    const qsizetype ok = text.lastIndexOf(QStringLiteral("OK"));
    int value = -1;
    int unit = -1;
    QVERIFY(DecodeFormValueSource(sources[std::size_t(ok)], value, unit));
    const std::vector<FormValue> values = forms.OfPage(page.get());
    QCOMPARE(int(values.size()), 4);
    QCOMPARE(values[std::size_t(value)].kind, FormValue::Note);
    QCOMPARE(values[std::size_t(value)].text, QStringLiteral("Checked by Sato\rOK"));
    QCOMPARE(unit, 16);
    QCOMPARE(FormValueSource(kMaxFormValues, 0), -1);
    QCOMPARE(FormValueSource(0, kMaxFormValueUnits), -1);
}

// A value's lines go down from the top of its box at 1.2 times its size; only a one-line value
// takes the baseline of the text running through its box.
void TestFormValues::aValueOfManyLinesReadsDownItsBox()
{
    FormValue one;
    one.text = QStringLiteral("ab");
    one.left = 100;
    one.right = 200;
    one.bottom = 95;
    one.top = 115;
    one.size = 10;
    FormValue many = one;
    many.text = QStringLiteral("c\r\nd");
    many.multiline = true;
    const std::vector<FormChar> chars = PlaceFormValues({one, many}, {90.0, 101.0, 120.0});
    QCOMPARE(int(chars.size()), 4);
    QCOMPARE(chars[0].y, 101.0);
    QCOMPARE(chars[1].y, 101.0);
    QVERIFY(chars[0].x < chars[1].x);
    QCOMPARE(chars[2].y, 105.0);  // the top, its inset and eight tenths of the size below
    QCOMPARE(chars[3].y, 93.0);
    QCOMPARE(chars[3].group, 2);
    int value = -1;
    int unit = -1;
    QVERIFY(DecodeFormValueSource(chars[3].source, value, unit));
    QCOMPARE(unit, 3);  // past the two units of the line break
}

KORVATELLE_CORE_TEST_MAIN(TestFormValues)
#include "tst_formvalues.moc"
