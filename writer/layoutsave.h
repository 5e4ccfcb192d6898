// Saves an edited text into the pages of the PDF it was read from: pages whose text did not
// change keep their content, changed words are replaced in place, and the edited text goes in
// as the edited-text attachment.
#pragma once

#include "pdfium/fpdf.h"
#include "contentedit/refusal.h"
#include "pdfium/scoped.h"
#include "writer/writetextpdf.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class FontCodes;
class FormValues;

enum class LayoutSaveStatus {
    Saved,
    Refused,    // pages that would not read back as edited; nothing is written
    Forbidden,  // the document's permissions forbid changing it
    Encrypted,  // saving would drop the encryption, which the caller did not allow
    Cancelled,
    Failed,
    NotAnEdit,  // the text keeps too little of the document's own to be an edit of it
};

struct LayoutSaveOptions {
    bool verticalColumns = false;  // the text was read with pages set vertically in column order
    // The text was read with form field values and notes: a changed one is written back as the
    // field's value or the note's contents, with its appearance made anew.
    bool formValues = false;
    bool removeSecurity = false;   // an encrypted document may be saved unencrypted
    WriterFont fallbackFont = MinchoFont();
    // The fallback for sans-serif originals; with an empty path fallbackFont serves them too.
    WriterFont sansFallbackFont = GothicFont();
    // The fallback fonts' files read beforehand (a confined process may not open them); when
    // empty they are read from their paths once they are needed.
    QByteArray fallbackFontData;
    QByteArray sansFallbackFontData;
    // fallbackFont's own fallback (IPAmj Mincho, for characters beyond IPA Mincho), read
    // beforehand where the text needs it; when empty it is read from its path once needed.
    QByteArray rareFallbackFontData;
    std::function<bool(int done, int count)> pageDone;  // changed pages done; false cancels
    // The document's file as it is stored, and the password it was opened with (null: none). The
    // save edits this file; every object the edit does not touch goes out as the file has it.
    QByteArray original;
    QByteArray password;
    // The text the document gave when it was opened by extraction (the reading's text, cleaned)
    // and the start of each of its pages there. With them only the pages the edit touches are
    // extracted; each must read as this text says, else every page is extracted as without it.
    QString openedText;
    QList<int> openedPageStarts;
};

struct LayoutSaveResult {
    LayoutSaveStatus status = LayoutSaveStatus::Failed;
    QList<int> refusedPages;  // numbered from 1
    QList<PageRefusal> refusalReasons;  // one for each refused page
    int changedPages = 0;
    int writeError = 0;  // Failed: the errno of the write that failed; 0 when the PDF was not made
};

// Whether the document's author lets it be changed and, when it is encrypted, the user agreed to
// save it unencrypted; false with result's status saying which.
bool MayRewrite(FPDF_DOCUMENT document, const LayoutSaveOptions& options, LayoutSaveResult& result);

// The patched PDF of document (loaded, and changed by this call) as bytes. editedText is the
// whole editor text; the text document gives by extraction is what it is compared with. The bytes
// are read back and every changed page must give the edited text again (white space aside), else
// the result is Refused with those pages.
LayoutSaveResult BuildLayoutPdf(FPDF_DOCUMENT document, const QString& editedText, QByteArray& pdf,
                                const LayoutSaveOptions& options = {});

// Builds the PDF and replaces path with it; path is untouched on every failure.
LayoutSaveResult WriteLayoutPdf(FPDF_DOCUMENT document, const QString& editedText, const QString& path,
                                const LayoutSaveOptions& options = {});

// The message for a failed result, empty for Saved and Cancelled.
QString LayoutSaveMessage(const LayoutSaveResult& result);

// One page of the layout-keeping save made alone, for a preview of what the save would write:
// the document with only that page edited, the page checked as the save checks it.
struct LayoutPreview {
    // Saved: the save would write the page so (or leave it, when unchanged); Refused: refusal
    // says why; Forbidden and NotAnEdit as for the whole save.
    LayoutSaveStatus status = LayoutSaveStatus::Failed;
    PageRefusal refusal = PageRefusal::None;
    bool changed = false;  // the edit touches the page
    std::vector<FS_RECTF> changedBoxes;  // where the page changed, in page coordinates
    // Saved and changed: the document with the page edited. The bytes outlive their document.
    QByteArray pdf;
    ScopedPdfDocument document;
};

// Previews pages of one document for one edited text after another. What does not change
// between them (the document's text and where its characters stand) is read once.
class LayoutPreviewer {
public:
    // document stays loaded for the previewer's life; options as for BuildLayoutPdf (original
    // and the fonts' data read beforehand).
    LayoutPreviewer(FPDF_DOCUMENT document, LayoutSaveOptions options);
    ~LayoutPreviewer();
    LayoutPreviewer(const LayoutPreviewer&) = delete;
    LayoutPreviewer& operator=(const LayoutPreviewer&) = delete;

    // Page page (from 0) as BuildLayoutPdf would write it for editedText; the other pages, the
    // attachment and the file's checks are left out.
    LayoutPreview Preview(const QString& editedText, int page);

private:
    struct Source;
    void ReadEveryPage();
    bool Place(int page);

    FPDF_DOCUMENT m_document;
    LayoutSaveOptions m_options;
    std::unique_ptr<FormValues> m_forms;  // when the text holds the form values
    std::unique_ptr<Source> m_source;
    std::unique_ptr<FontCodes> m_codes;
};
