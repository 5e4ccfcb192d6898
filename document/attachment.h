#pragma once

#include "pdfium/fpdf.h"

#include <QString>

// Name of the embedded file that carries the editor text; the version lives in the name only.
inline constexpr char16_t kEditTextAttachmentName[] = u"Korvatelle-edit-text-v1.txt";

// Adds the attachment holding text as UTF-16LE after a byte order mark.
bool WriteEditTextAttachment(FPDF_DOCUMENT document, const QString& text);

// Name of the embedded file that marks a PDF written by the layout-keeping save, whose pages the
// edited text can go back into again.
inline constexpr char16_t kLayoutSaveMarkName[] = u"Korvatelle-layout-v1.txt";

// The mark's content says how the edited text was read: "1" from the pages' text alone, this
// with their form values and notes too.
inline constexpr char kLayoutSaveMarkFormValues[] = "form values";

bool WriteLayoutSaveMark(FPDF_DOCUMENT document);
// Whether an attachment of the edited text's name is there, without unpacking it.
bool HasEditTextAttachment(FPDF_DOCUMENT document);
bool HasLayoutSaveMark(FPDF_DOCUMENT document);
// Whether the document's mark says its edited text was read with form values.
bool LayoutSaveMarkSaysFormValues(FPDF_DOCUMENT document);

// Removes every attachment of that name, so that a new one can take its place.
bool RemoveEditTextAttachments(FPDF_DOCUMENT document);

// Finds the attachment by exact name and returns its text. The first attachment of that name
// alone decides: a damaged one gives false even if a valid one follows. text is written only on
// success.
bool ReadEditTextAttachment(FPDF_DOCUMENT document, QString& text);
