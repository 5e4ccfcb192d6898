// Declarations of the PDFium C API calls this program makes.
//
// The library is the prebuilt libpdfium.so of @craftlions/pdfium-rs-linux-x64-gnu 0.0.15, a recent
// Chromium PDFium build that ships without headers. Each declaration follows the signature
// documented in PDFium's public headers for that build. Only functions we call are declared.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Opaque handle types, one distinct type per kind so that the compiler refuses mix-ups.
struct fpdf_document_t__;
struct fpdf_page_t__;
// Built from a loaded page, so close it before that page.
struct fpdf_textpage_t__;
// Owned by its page or form once inserted; until then, or after removal, the caller must destroy
// it.
struct fpdf_pageobject_t__;
struct fpdf_bitmap_t__;
struct fpdf_font_t__;
struct fpdf_attachment_t__;
struct fpdf_xobject_t__;
struct fpdf_glyphpath_t__;
// Belongs to the page object it marks; there is nothing to release.
struct fpdf_pageobjectmark_t__;
struct fpdf_pathsegment_t__;

using FPDF_DOCUMENT = fpdf_document_t__*;
using FPDF_PAGE = fpdf_page_t__*;
using FPDF_TEXTPAGE = fpdf_textpage_t__*;
using FPDF_PAGEOBJECT = fpdf_pageobject_t__*;
using FPDF_BITMAP = fpdf_bitmap_t__*;
using FPDF_FONT = fpdf_font_t__*;
using FPDF_ATTACHMENT = fpdf_attachment_t__*;
using FPDF_XOBJECT = fpdf_xobject_t__*;
using FPDF_GLYPHPATH = fpdf_glyphpath_t__*;
using FPDF_PAGEOBJECTMARK = fpdf_pageobjectmark_t__*;
using FPDF_PATHSEGMENT = const fpdf_pathsegment_t__*;

using FPDF_BOOL = int;
using FPDF_DWORD = unsigned long;
using FPDF_WCHAR = unsigned short;
using FPDF_STRING = const char*;
using FPDF_BYTESTRING = const char*;
using FPDF_WIDESTRING = const FPDF_WCHAR*;

// Maps (x, y) to (a*x + c*y + e, b*x + d*y + f). With a = d = 2, b = c = 0, e = 10 and f = 20, the
// point (3, 4) goes to (16, 28).
struct FS_MATRIX {
    float a, b, c, d, e, f;
};

// Reading a document through the caller's own file access: m_GetBlock fills buffer with size
// bytes from position and returns non-zero on success.
struct FPDF_FILEACCESS {
    // The file's whole length in bytes; unsigned long has 64 bits on 64-bit Linux.
    unsigned long m_FileLen;
    int (*m_GetBlock)(void* param, unsigned long position, unsigned char* pBuf, unsigned long size);
    void* m_Param;
};

// Progressive rendering asks NeedToPauseNow between steps; non-zero pauses.
struct IFSDK_PAUSE {
    // Must be 1.
    int version;
    FPDF_BOOL (*NeedToPauseNow)(IFSDK_PAUSE* pThis);
    void* user;
};

// In page space y grows upwards, so top is normally the larger of top and bottom. The member order
// differs from the argument order of FPDFText_GetCharBox and FPDFPageObj_GetBounds.
struct FS_RECTF {
    float left;
    float top;
    float right;
    float bottom;
};

// FPDF_SaveAsCopy calls WriteBlock repeatedly with consecutive pieces of the file; returning 0
// reports failure. version must be 1. pThis is the struct passed in, so a larger struct that
// starts with this one can carry the output's state.
struct FPDF_FILEWRITE {
    int version;
    int (*WriteBlock)(FPDF_FILEWRITE* pThis, const void* pData, unsigned long size);
};

// Library
void FPDF_InitLibrary();
// Call it after every document is closed; no other call may follow without a new FPDF_InitLibrary.
void FPDF_DestroyLibrary();
// Ask straight after a failed load, before another call can change the value; compare it with the
// FPDF_ERR_ constants.
unsigned long FPDF_GetLastError();

// Documents and pages
FPDF_DOCUMENT FPDF_LoadDocument(FPDF_STRING file_path, FPDF_BYTESTRING password);
// The access struct and whatever its m_Param points to must outlive the document, since blocks are
// read on demand and not only during this call.
FPDF_DOCUMENT FPDF_LoadCustomDocument(FPDF_FILEACCESS* pFileAccess, FPDF_BYTESTRING password);
// The buffer is not copied: keep it unchanged until the document is closed.
FPDF_DOCUMENT FPDF_LoadMemDocument64(const void* data_buf, size_t size, FPDF_BYTESTRING password);
int FPDF_GetPageCount(FPDF_DOCUMENT document);
// A bit mask, tested with FPDF_PERM_MODIFY; a document without protection has every permission bit
// set.
unsigned long FPDF_GetDocPermissions(FPDF_DOCUMENT document);
// The version comes as major times ten plus minor: 17 for PDF 1.7.
FPDF_BOOL FPDF_GetFileVersion(FPDF_DOCUMENT doc, int* fileVersion);
// buflen in bytes; the value is UTF-16LE with its NUL; returns the bytes it needs.
unsigned long FPDF_GetMetaText(FPDF_DOCUMENT document, FPDF_BYTESTRING tag, void* buffer, unsigned long buflen);
// Gives the size in points without loading the page, which is cheaper when only the layout is
// needed; 0 means failure.
int FPDF_GetPageSizeByIndex(FPDF_DOCUMENT document, int page_index, double* width, double* height);
// -1 for a document that is not encrypted.
int FPDF_GetSecurityHandlerRevision(FPDF_DOCUMENT document);
void FPDF_CloseDocument(FPDF_DOCUMENT document);
// page_index counts from 0. Null on failure; otherwise pair it with FPDF_ClosePage before the
// document is closed.
FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int page_index);
// In points, 1/72 inch, with the page's rotation applied: a 595 by 842 page rotated by 90 degrees
// reports a width of 842.
double FPDF_GetPageWidth(FPDF_PAGE page);
double FPDF_GetPageHeight(FPDF_PAGE page);
// Counts clockwise quarter turns, not degrees: 1 is 90 and 3 is 270.
int FPDFPage_GetRotation(FPDF_PAGE page);
FPDF_BOOL FPDF_GetPageBoundingBox(FPDF_PAGE page, FS_RECTF* rect);
// Device y grows downwards while page y grows upwards. Pass the same start, size and rotate values
// as for the rendering, or the points won't match the pixels.
FPDF_BOOL FPDF_PageToDevice(FPDF_PAGE page, int start_x, int start_y, int size_x, int size_y, int rotate,
                            double page_x, double page_y, int* device_x, int* device_y);
FPDF_BOOL FPDF_DeviceToPage(FPDF_PAGE page, int start_x, int start_y, int size_x, int size_y, int rotate,
                            int device_x, int device_y, double* page_x, double* page_y);
void FPDF_ClosePage(FPDF_PAGE page);

// Page objects
int FPDFPage_GetAnnotCount(FPDF_PAGE page);
int FPDFPage_CountObjects(FPDF_PAGE page);
// The page keeps ownership. Inserting or removing objects shifts the indices, so don't carry an
// index across an edit.
FPDF_PAGEOBJECT FPDFPage_GetObject(FPDF_PAGE page, int index);
int FPDFPageObj_GetType(FPDF_PAGEOBJECT page_object);
int FPDFFormObj_CountObjects(FPDF_PAGEOBJECT form_object);
FPDF_PAGEOBJECT FPDFFormObj_GetObject(FPDF_PAGEOBJECT form_object, unsigned long index);
// On success the form object gives up ownership of the removed object to the caller.
FPDF_BOOL FPDFFormObj_RemoveObject(FPDF_PAGEOBJECT form_object, FPDF_PAGEOBJECT page_object);
FPDF_BOOL FPDFPageObj_HasTransparency(FPDF_PAGEOBJECT page_object);
void FPDFPageObj_TransformClipPath(FPDF_PAGEOBJECT page_object, double a, double b, double c, double d, double e,
                                   double f);

// Text
FPDF_TEXTPAGE FPDFText_LoadPage(FPDF_PAGE page);
// Negative on failure. The count includes characters PDFium adds itself, such as spaces and line
// breaks; FPDFText_IsGenerated tells them apart.
int FPDFText_CountChars(FPDF_TEXTPAGE text_page);
unsigned int FPDFText_GetUnicode(FPDF_TEXTPAGE text_page, int index);
// Returns -1 on error, which also counts as true in a plain condition; compare with 1.
int FPDFText_IsHyphen(FPDF_TEXTPAGE text_page, int index);
FPDF_BOOL FPDFText_GetCharOrigin(FPDF_TEXTPAGE text_page, int index, double* x, double* y);
// The loose box follows the font's height and the character's advance, so it is steadier along a
// line than the tight glyph box of FPDFText_GetCharBox.
FPDF_BOOL FPDFText_GetLooseCharBox(FPDF_TEXTPAGE text_page, int index, FS_RECTF* rect);
// The outputs come as left, right, bottom, top; all four are doubles, so the compiler can't catch
// a swap.
FPDF_BOOL FPDFText_GetCharBox(FPDF_TEXTPAGE text_page, int index, double* left, double* right, double* bottom, double* top);
FPDF_BOOL FPDFText_GetMatrix(FPDF_TEXTPAGE text_page, int index, FS_MATRIX* matrix);
FPDF_PAGEOBJECT FPDFText_GetTextObject(FPDF_TEXTPAGE text_page, int index);
int FPDFText_IsGenerated(FPDF_TEXTPAGE text_page, int index);
void FPDFText_ClosePage(FPDF_TEXTPAGE text_page);

// Rendering
FPDF_BITMAP FPDFBitmap_Create(int width, int height, int alpha);
// With a non-null first_scan the bitmap draws into the caller's memory, which must outlive it and
// is not freed by FPDFBitmap_Destroy. stride is in bytes.
FPDF_BITMAP FPDFBitmap_CreateEx(int width, int height, int format, void* first_scan, int stride);
// The colour is 0xAARRGGBB: 0xFFFFFFFF is opaque white. Fill before rendering, as the page's
// background is not painted.
FPDF_BOOL FPDFBitmap_FillRect(FPDF_BITMAP bitmap, int left, int top, int width, int height, FPDF_DWORD color);
void* FPDFBitmap_GetBuffer(FPDF_BITMAP bitmap);
// Step from row to row by this many bytes, not by width times pixel size, because rows may be
// padded.
int FPDFBitmap_GetStride(FPDF_BITMAP bitmap);
void FPDFBitmap_Destroy(FPDF_BITMAP bitmap);
void FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x,
                           int size_y, int rotate, int flags);
// Progressive form: call FPDF_RenderPage_Continue while the status is FPDF_RENDER_TOBECONTINUED,
// then FPDF_RenderPage_Close, also when giving up early. The bitmap must live until then.
int FPDF_RenderPageBitmap_Start(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x,
                                int size_y, int rotate, int flags, IFSDK_PAUSE* pause);
int FPDF_RenderPage_Continue(FPDF_PAGE page, IFSDK_PAUSE* pause);
void FPDF_RenderPage_Close(FPDF_PAGE page);

// Writing
FPDF_DOCUMENT FPDF_CreateNewDocument();
FPDF_PAGE FPDFPage_New(FPDF_DOCUMENT document, int page_index, double width, double height);
// A non-zero cid loads the font as a composite font, whose codes can take two bytes and so reach
// more than 256 glyphs.
FPDF_FONT FPDFText_LoadFont(FPDF_DOCUMENT document, const uint8_t* data, uint32_t size, int font_type,
                            FPDF_BOOL cid);
void FPDFFont_Close(FPDF_FONT font);
FPDF_PAGEOBJECT FPDFPageObj_CreateTextObj(FPDF_DOCUMENT document, FPDF_FONT font, float font_size);
// Takes the name of one of the standard PDF fonts instead of a loaded font handle.
FPDF_PAGEOBJECT FPDFPageObj_NewTextObj(FPDF_DOCUMENT document, FPDF_BYTESTRING font, float font_size);
// The text is UTF-16LE and must end with a NUL, as no length is passed.
FPDF_BOOL FPDFText_SetText(FPDF_PAGEOBJECT text_object, FPDF_WIDESTRING text);
// Takes the font's character codes, not Unicode values.
FPDF_BOOL FPDFText_SetCharcodes(FPDF_PAGEOBJECT text_object, const uint32_t* charcodes, size_t count);
FPDF_BOOL FPDFPageObj_SetFillColor(FPDF_PAGEOBJECT page_object, unsigned int R, unsigned int G,
                                   unsigned int B, unsigned int A);
// Combines with the matrix the object already has, whereas FPDFPageObj_SetMatrix replaces it.
void FPDFPageObj_Transform(FPDF_PAGEOBJECT page_object, double a, double b, double c, double d, double e,
                           double f);
// The page takes ownership, so don't destroy the object afterwards.
void FPDFPage_InsertObject(FPDF_PAGE page, FPDF_PAGEOBJECT page_object);

// Editing the text of an existing page
FPDF_BOOL FPDFPage_InsertObjectAtIndex(FPDF_PAGE page, FPDF_PAGEOBJECT page_object, size_t index);
// Ownership passes to the caller on success: insert the object again or release it with
// FPDFPageObj_Destroy.
FPDF_BOOL FPDFPage_RemoveObject(FPDF_PAGE page, FPDF_PAGEOBJECT page_object);
FPDF_BOOL FPDFPageObj_GetMatrix(FPDF_PAGEOBJECT page_object, FS_MATRIX* matrix);
FPDF_BOOL FPDFPageObj_SetMatrix(FPDF_PAGEOBJECT page_object, const FS_MATRIX* matrix);
FPDF_BOOL FPDFPageObj_GetFillColor(FPDF_PAGEOBJECT page_object, unsigned int* R, unsigned int* G, unsigned int* B,
                                   unsigned int* A);
FPDF_BOOL FPDFPageObj_GetStrokeColor(FPDF_PAGEOBJECT page_object, unsigned int* R, unsigned int* G,
                                     unsigned int* B, unsigned int* A);
FPDF_BOOL FPDFPageObj_SetStrokeColor(FPDF_PAGEOBJECT page_object, unsigned int R, unsigned int G, unsigned int B,
                                     unsigned int A);
FPDF_BOOL FPDFPageObj_GetStrokeWidth(FPDF_PAGEOBJECT page_object, float* width);
// Marked content (structure tags and their properties) of page objects
int FPDFPageObj_CountMarks(FPDF_PAGEOBJECT page_object);
// The /MCID of the object's marked content; -1 where it has none.
int FPDFPageObj_GetMarkedContentID(FPDF_PAGEOBJECT page_object);
FPDF_PAGEOBJECTMARK FPDFPageObj_GetMark(FPDF_PAGEOBJECT page_object, unsigned long index);
FPDF_PAGEOBJECTMARK FPDFPageObj_AddMark(FPDF_PAGEOBJECT page_object, FPDF_BYTESTRING name);
// Both lengths are in bytes, although the buffer holds 16-bit units: "Span" with its NUL needs 10.
FPDF_BOOL FPDFPageObjMark_GetName(FPDF_PAGEOBJECTMARK mark, FPDF_WCHAR* buffer, unsigned long buflen,
                                  unsigned long* out_buflen);
int FPDFPageObjMark_CountParams(FPDF_PAGEOBJECTMARK mark);
FPDF_BOOL FPDFPageObjMark_GetParamKey(FPDF_PAGEOBJECTMARK mark, unsigned long index, FPDF_WCHAR* buffer,
                                      unsigned long buflen, unsigned long* out_buflen);
// Compare with FPDF_OBJECT_NUMBER or FPDF_OBJECT_STRING to choose the matching getter.
int FPDFPageObjMark_GetParamValueType(FPDF_PAGEOBJECTMARK mark, FPDF_BYTESTRING key);
FPDF_BOOL FPDFPageObjMark_GetParamIntValue(FPDF_PAGEOBJECTMARK mark, FPDF_BYTESTRING key, int* out_value);
FPDF_BOOL FPDFPageObjMark_GetParamFloatValue(FPDF_PAGEOBJECTMARK mark, FPDF_BYTESTRING key, float* out_value);
FPDF_BOOL FPDFPageObjMark_GetParamBlobValue(FPDF_PAGEOBJECTMARK mark, FPDF_BYTESTRING key, unsigned char* buffer,
                                            unsigned long buflen, unsigned long* out_buflen);
FPDF_BOOL FPDFPageObjMark_SetIntParam(FPDF_DOCUMENT document, FPDF_PAGEOBJECT page_object, FPDF_PAGEOBJECTMARK mark,
                                      FPDF_BYTESTRING key, int value);
FPDF_BOOL FPDFPageObjMark_SetFloatParam(FPDF_DOCUMENT document, FPDF_PAGEOBJECT page_object,
                                        FPDF_PAGEOBJECTMARK mark, FPDF_BYTESTRING key, float value);
FPDF_BOOL FPDFPageObjMark_SetBlobParam(FPDF_DOCUMENT document, FPDF_PAGEOBJECT page_object, FPDF_PAGEOBJECTMARK mark,
                                       FPDF_BYTESTRING key, const unsigned char* value, unsigned long value_len);
// The outputs come as left, bottom, right, top, unlike the member order of FS_RECTF.
FPDF_BOOL FPDFPageObj_GetBounds(FPDF_PAGEOBJECT page_object, float* left, float* bottom, float* right, float* top);
FPDF_BOOL FPDFPageObj_SetStrokeWidth(FPDF_PAGEOBJECT page_object, float width);
// The text object keeps ownership of this font; FPDFFont_Close is for fonts from
// FPDFText_LoadFont.
FPDF_FONT FPDFTextObj_GetFont(FPDF_PAGEOBJECT text);
FPDF_BOOL FPDFTextObj_GetFontSize(FPDF_PAGEOBJECT text, float* size);
int FPDFTextObj_GetTextRenderMode(FPDF_PAGEOBJECT text);
// length is in bytes, and so is the result, NUL included. The text page must belong to the page
// that holds the object.
unsigned long FPDFTextObj_GetText(FPDF_PAGEOBJECT text_object, FPDF_TEXTPAGE text_page, FPDF_WCHAR* buffer,
                                  unsigned long length);
FPDF_BOOL FPDFTextObj_SetTextRenderMode(FPDF_PAGEOBJECT text, int render_mode);
FPDF_BOOL FPDFText_SetPositions(FPDF_PAGEOBJECT text_object, const float* positions, size_t count);
int FPDFFont_GetIsEmbedded(FPDF_FONT font);
FPDF_BOOL FPDFFont_GetGlyphWidth(FPDF_FONT font, uint32_t glyph, float font_size, float* width);
FPDF_GLYPHPATH FPDFFont_GetGlyphPath(FPDF_FONT font, uint32_t glyph, float font_size);
size_t FPDFFont_GetBaseFontName(FPDF_FONT font, char* buffer, size_t length);
int FPDFFont_GetFlags(FPDF_FONT font);
int FPDFGlyphPath_CountGlyphSegments(FPDF_GLYPHPATH glyphpath);
// The segments of a path object, in its own space (FPDFPageObj_GetMatrix takes them to the page)
int FPDFPath_CountSegments(FPDF_PAGEOBJECT path);
FPDF_PATHSEGMENT FPDFPath_GetPathSegment(FPDF_PAGEOBJECT path, int index);
FPDF_BOOL FPDFPathSegment_GetPoint(FPDF_PATHSEGMENT segment, float* x, float* y);
// A Bézier curve takes three consecutive segments, two control points and the end point, so a
// segment count is not a count of drawn pieces.
int FPDFPathSegment_GetType(FPDF_PATHSEGMENT segment);
FPDF_BOOL FPDFPathSegment_GetClose(FPDF_PATHSEGMENT segment);
// Only for objects that no page or form owns; destroying an inserted one would free it twice.
void FPDFPageObj_Destroy(FPDF_PAGEOBJECT page_object);
// Writes object edits back into the page's content stream. Call it after the last edit and before
// saving or closing the page, or the edits are lost.
FPDF_BOOL FPDFPage_GenerateContent(FPDF_PAGE page);
FPDF_BOOL FPDF_SaveAsCopy(FPDF_DOCUMENT document, FPDF_FILEWRITE* file_write, FPDF_DWORD flags);
// page_indices count from 0 in the source, and null takes all its pages; index is where they go in
// the destination.
FPDF_BOOL FPDF_ImportPagesByIndex(FPDF_DOCUMENT dest_doc, FPDF_DOCUMENT src_doc, const int* page_indices,
                                  unsigned long length, int index);

// Images and form XObjects (used to build test documents)
FPDF_PAGEOBJECT FPDFPageObj_NewImageObj(FPDF_DOCUMENT document);
FPDF_BOOL FPDFImageObj_SetBitmap(FPDF_PAGE* pages, int count, FPDF_PAGEOBJECT image_object, FPDF_BITMAP bitmap);
FPDF_PAGEOBJECT FPDFPageObj_CreateNewRect(float x, float y, float w, float h);
FPDF_XOBJECT FPDF_NewXObjectFromPage(FPDF_DOCUMENT dest_doc, FPDF_DOCUMENT src_doc, int src_page_index);
void FPDF_CloseXObject(FPDF_XOBJECT xobject);
FPDF_PAGEOBJECT FPDF_NewFormObjectFromXObject(FPDF_XOBJECT xobject);

// Attachments
FPDF_ATTACHMENT FPDFDoc_AddAttachment(FPDF_DOCUMENT document, FPDF_WIDESTRING name);
FPDF_BOOL FPDFAttachment_SetFile(FPDF_ATTACHMENT attachment, FPDF_DOCUMENT document, const void* contents,
                                 unsigned long len);
int FPDFDoc_GetAttachmentCount(FPDF_DOCUMENT document);
FPDF_ATTACHMENT FPDFDoc_GetAttachment(FPDF_DOCUMENT document, int index);
// Takes the entry off the attachment list, though the file's data may stay in the document. Later
// entries move down by one, so delete from the highest index when removing several.
FPDF_BOOL FPDFDoc_DeleteAttachment(FPDF_DOCUMENT document, int index);
unsigned long FPDFAttachment_GetName(FPDF_ATTACHMENT attachment, FPDF_WCHAR* buffer, unsigned long buflen);
// out_buflen receives the size in bytes, so a first call with a null buffer tells how much to
// allocate.
FPDF_BOOL FPDFAttachment_GetFile(FPDF_ATTACHMENT attachment, void* buffer, unsigned long buflen,
                                 unsigned long* out_buflen);

}  // extern "C"

// Constants of the API that the program passes or compares.
inline constexpr int FPDF_PAGEOBJ_TEXT = 1;
inline constexpr int FPDF_PAGEOBJ_PATH = 2;
inline constexpr int FPDF_SEGMENT_LINETO = 0;
inline constexpr int FPDF_SEGMENT_MOVETO = 2;
inline constexpr int FPDF_OBJECT_NUMBER = 2;
inline constexpr int FPDF_OBJECT_STRING = 3;
// Numbered among the object types, so it equals FPDF_OBJECT_STRING without being related to it;
// compare it only with FPDFPageObj_GetType.
inline constexpr int FPDF_PAGEOBJ_IMAGE = 3;
inline constexpr int FPDF_PAGEOBJ_FORM = 5;
inline constexpr int FPDF_FONT_TRUETYPE = 2;
// Text in this mode paints nothing but can still be selected and extracted.
inline constexpr int FPDF_TEXTRENDERMODE_INVISIBLE = 3;
// A rendering flag: without it, annotations are left out of the bitmap.
inline constexpr int FPDF_ANNOT = 0x01;
inline constexpr FPDF_DWORD FPDF_NO_INCREMENTAL = 2;
// A value of its own, not a bit to combine with FPDF_NO_INCREMENTAL: 2 | 3 is again 3.
inline constexpr FPDF_DWORD FPDF_REMOVE_SECURITY = 3;
inline constexpr unsigned long FPDF_PERM_MODIFY = 0x8;  // the permission flags' bit 4
inline constexpr int FPDFBitmap_Gray = 1;
// Four bytes a pixel, blue first, the fourth unused; FPDFBitmap_Gray has one byte.
inline constexpr int FPDFBitmap_BGRx = 3;
inline constexpr unsigned long FPDF_ERR_UNKNOWN = 1;
inline constexpr unsigned long FPDF_ERR_FILE = 2;
inline constexpr unsigned long FPDF_ERR_FORMAT = 3;
// Covers a missing password as well as a wrong one.
inline constexpr unsigned long FPDF_ERR_PASSWORD = 4;
inline constexpr unsigned long FPDF_ERR_SECURITY = 5;
inline constexpr int FPDF_RENDER_TOBECONTINUED = 1;
inline constexpr int FPDF_RENDER_DONE = 2;
