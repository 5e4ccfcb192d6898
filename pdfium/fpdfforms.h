// Declarations of the PDFium annotation and form-fill calls this program makes, for the same
// library build as fpdf.h, with the owning handle types of their handles.
#pragma once

#include "pdfium/fpdf.h"

#include <memory>

extern "C" {

struct fpdf_annotation_t__;
struct fpdf_form_handle_t__;

using FPDF_ANNOTATION = fpdf_annotation_t__*;
using FPDF_FORMHANDLE = fpdf_form_handle_t__*;

// The form-fill environment's callbacks. This program fills no form interactively, so every
// callback stays null: version 1, with room for more callbacks than any version has, all zero.
// PDFium keeps a pointer to it: it must outlive the form handle.
struct FPDF_FORMFILLINFO {
    int version;
    void* callbacks[63];
};

FPDF_FORMHANDLE FPDFDOC_InitFormFillEnvironment(FPDF_DOCUMENT document, FPDF_FORMFILLINFO* formInfo);
void FPDFDOC_ExitFormFillEnvironment(FPDF_FORMHANDLE hHandle);
// A page's widgets are known to the form once it has seen the page.
void FORM_OnAfterLoadPage(FPDF_PAGE page, FPDF_FORMHANDLE hHandle);
void FORM_OnBeforeClosePage(FPDF_PAGE page, FPDF_FORMHANDLE hHandle);

FPDF_ANNOTATION FPDFPage_GetAnnot(FPDF_PAGE page, int index);
void FPDFPage_CloseAnnot(FPDF_ANNOTATION annot);
int FPDFAnnot_GetSubtype(FPDF_ANNOTATION annot);
int FPDFAnnot_GetFlags(FPDF_ANNOTATION annot);
FPDF_BOOL FPDFAnnot_GetRect(FPDF_ANNOTATION annot, FS_RECTF* rect);
FPDF_BOOL FPDFAnnot_HasKey(FPDF_ANNOTATION annot, FPDF_BYTESTRING key);
// buflen in bytes; the value is UTF-16LE with its NUL; returns the bytes it needs.
unsigned long FPDFAnnot_GetStringValue(FPDF_ANNOTATION annot, FPDF_BYTESTRING key, FPDF_WCHAR* buffer,
                                       unsigned long buflen);
int FPDFAnnot_GetFormFieldType(FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot);
int FPDFAnnot_GetFormFieldFlags(FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot);
// As FPDFAnnot_GetStringValue: bytes, UTF-16LE with its NUL.
unsigned long FPDFAnnot_GetFormFieldValue(FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot, FPDF_WCHAR* buffer,
                                          unsigned long buflen);
unsigned long FPDFAnnot_GetFormFieldExportValue(FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot,
                                                FPDF_WCHAR* buffer, unsigned long buflen);
FPDF_BOOL FPDFAnnot_IsChecked(FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot);
int FPDFAnnot_GetOptionCount(FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot);
// As FPDFAnnot_GetStringValue: bytes, UTF-16LE with its NUL.
unsigned long FPDFAnnot_GetOptionLabel(FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot, int index, FPDF_WCHAR* buffer,
                                       unsigned long buflen);
FPDF_BOOL FPDFAnnot_GetFontSize(FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot, float* value);

inline constexpr int FPDF_ANNOT_FREETEXT = 3;
inline constexpr int FPDF_ANNOT_WIDGET = 20;
inline constexpr int FPDF_ANNOT_FLAG_INVISIBLE = 1 << 0;
inline constexpr int FPDF_ANNOT_FLAG_HIDDEN = 1 << 1;
inline constexpr int FPDF_ANNOT_FLAG_NOVIEW = 1 << 5;
inline constexpr int FPDF_FORMFIELD_CHECKBOX = 2;
inline constexpr int FPDF_FORMFIELD_RADIOBUTTON = 3;
inline constexpr int FPDF_FORMFIELD_COMBOBOX = 4;
inline constexpr int FPDF_FORMFIELD_LISTBOX = 5;
inline constexpr int FPDF_FORMFIELD_TEXTFIELD = 6;
inline constexpr int FPDF_FORMFLAG_TEXT_MULTILINE = 1 << 12;
inline constexpr int FPDF_FORMFLAG_TEXT_PASSWORD = 1 << 13;

}  // extern "C"

namespace pdfium {

struct AnnotationDeleter { void operator()(FPDF_ANNOTATION a) const { FPDFPage_CloseAnnot(a); } };
struct FormHandleDeleter { void operator()(FPDF_FORMHANDLE f) const { FPDFDOC_ExitFormFillEnvironment(f); } };

}  // namespace pdfium

using ScopedPdfAnnotation = std::unique_ptr<fpdf_annotation_t__, pdfium::AnnotationDeleter>;
// Close a form handle before its document.
using ScopedPdfFormHandle = std::unique_ptr<fpdf_form_handle_t__, pdfium::FormHandleDeleter>;
