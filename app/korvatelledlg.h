// The main window: owns the open document, the editor, the page image view and the splitter bar,
// and every piece of run-time state. Its member functions are spread over the files of app/.
#pragma once

#include "document/documentpassword.h"
#include "document/openedtextmap.h"
#include "document/pagecharacters.h"
#include "engine/drawingclient.h"
#include "engine/guardedreader.h"
#include "engine/layoutpreviewclient.h"
#include "document/pdffile.h"
#include "recovery/recoverycopy.h"
#include "editor/findreplacedialog.h"
#include "pdfium/library.h"
#include "pdfium/scoped.h"
#include "writer/scanlayout.h"
#include "writer/writetextpdf.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTextCursor>

#include <map>
#include <memory>
#include <optional>

class CPdfImageView;
class EditorControl;
class InfoBar;
class OpenProgressDialog;
class Platform;
class QAction;
class QMenu;
class QTimer;
class RecognitionRun;
class RecoveryStore;
class SaveProgressDialog;
class SplitterBar;

class CKorvatelleDlg : public QMainWindow {
    Q_OBJECT

public:
    explicit CKorvatelleDlg(Platform& platform, QWidget* parent = nullptr);
    ~CKorvatelleDlg() override;

    // Window set-up; args are the command-line arguments after the program path. Returns false,
    // as a dialog's set-up does that has put the focus on a control itself (the editor).
    bool OnInitDialog(const QStringList& args);

    // Shows the window as the restored placement says (normal or maximised).
    void ShowAsPlaced();

    // Document (app/openpdf.cpp)
    bool OpenPdf(const QString& path);
    void ClosePdf();
    void UpdatePageIndex(const QString& text);

    // Layout and title
    void UpdateLayout();
    void UpdateTitle();
    void RefreshImageMenuItem();
    void RefreshCommandMenuItems();

    // Saving (app/savecommands.cpp)
    QString GetEditorText() const;
    bool SavePdfToPath(const QString& path, bool a4Layout = false);
    bool ConfirmSaveChanges();
    // The font the writer embeds; tests point it at a missing or broken file.
    void SetWriterFont(const WriterFont& font) { m_writerFont = font; }
    // The limits the reading of a file runs under; tests lower them.
    void SetReadLimits(const GuardedReader::Limits& limits) { m_readLimits = limits; }
    void SetDrawLimits(const DrawingClient::Limits& limits) { m_drawLimits = limits; }
    void SetSaveProgressDelay(int ms) { m_saveProgressDelayMs = ms; }
    // The folder recovery copies of an unsaved text are kept in; empty, as by default: none are.
    // Set before OnInitDialog, which offers a copy an ended process left there.
    void SetRecoveryFolder(const QString& folder) { m_recoveryFolder = folder; }
    void SetRecoveryDelay(int ms) { m_recoveryDelayMs = ms; }
    // The progress dialog while an open is under way, else null.
    OpenProgressDialog* OpenProgress() const { return m_openProgress; }

    // Editor
    void ApplyEditorFont();

    // The menu item with this command id (res/resource.h); null when there is none.
    QAction* MenuAction(int id) const;

public slots:
    // Menu commands; app/mainmenu.cpp connects each item to its handler.
    void OnFileNew();
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    void OnFileSaveA4();
    void OnFileSaveLayout();
    void OnFilePrint();
    void OnFileExit();
    void OnOK();
    void OnCancel();
    void OnImageMode();
    void OnVerticalColumns();
    void OnFormValues();
    void OnPageBeside();
    void OnLayoutPreview();
    // The preview's text is sent once typing has paused (app/layoutpreview.cpp).
    void OnLayoutPreviewDue();
    void OnZoomIn();
    void OnZoomOut();
    void OnZoom100();
    void OnViewNextPage();
    void OnViewPrevPage();
    void OnViewFirstPage();
    void OnViewLastPage();
    void OnViewGotoPage();
    void OnViewFitPage();
    void OnViewFitWidth();
    void OnFileClose();
    void OnFileProperties();
    void OnHelpAbout();
    void OnEditUndo();
    void OnEditRedo();
    void OnEditCut();
    void OnEditCopy();
    void OnEditPaste();
    void OnEditSelectAll();
    void OnFind();
    void OnReplace();
    void OnEditOcr();
    void OnFindNext();
    void OnDropFiles(const QStringList& names);

    // Notifications from the editor and the find dialog.
    void OnEditorChange();
    void OnEditorSelChange();
    void OnEditorVScroll();
    void OnFindReplace(FindReplaceDialog* dialog);

signals:
    // The editor's text page is to be read again from its scroll position, once the change or
    // scroll in progress has finished: connected queued to OnTextPage.
    void textPageDue();

public:
    // Read access for tests.
    DrawingClient* Document() const { return m_document.get(); }
    EditorControl* Editor() const { return m_editor; }
    CPdfImageView* ImageView() const { return m_imageView; }
    SplitterBar* Splitter() const { return m_splitter; }
    QWidget* Client() const { return m_client; }
    const QString& FilePath() const { return m_filePath; }
    bool IsModified() const { return m_modified; }
    bool IsImageOnly() const { return m_imageOnly; }
    bool IsSplitView() const { return m_splitView; }
    bool IsImageMode() const { return m_imageMode; }
    int CurrentPage() const { return m_currentPage; }
    int PageCount() const { return m_pageCount; }
    const QList<int>& PageStarts() const { return m_pageStarts; }
    double TextZoom() const { return m_textZoom; }
    bool ReadsVerticalColumns() const { return m_verticalColumns; }
    bool ReadsFormValues() const { return m_formValues; }
    int SplitPos() const { return m_splitPos; }
    bool ShowsPageBeside() const { return m_pageBeside; }
    bool ShowsLayoutPreview() const { return m_layoutPreview; }
    LayoutPreviewClient* LayoutPreview() const { return m_layoutPreviewClient.get(); }
    FindReplaceDialog* FindDialog() const { return m_findDialog; }
    // The message of the strip above the panes; empty while it is closed.
    QString InfoBarText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildMenu();
    void RestorePlacement();
    void StorePlacement();
    bool PrepareToEnd();
    void OnDestroy();
    void EndDialog();
    void RegisterOpenWith();
    void ConnectChildWindows();
    // What the private messages WM_APP_IMAGEPAGE (queued from the page view's pageChanged),
    // WM_APP_TEXTPAGE (queued from textPageDue) and WM_APP_SPLITTERMOVE (direct from the bar's
    // dragged, so each drag step is laid out before the next mouse move) are handled by.
    void OnImagePage(int page, int count);
    void OnTextPage();
    void OnSplitterMove(int y);
    void OnSplitterRelease();
    // The split layout follows the document and the page-beside item (app/pagebeside.cpp).
    void ApplyPageBeside();
    // The strip above the panes and what it tells of a document read (app/readinghints.cpp).
    void AddInfoBar();
    void ShowReadingHints(const PdfReading& reading);
    void CloseInfoBar();
    bool AgreeToReplaceText();
    // The page beside the text follows the editor (app/pagefollow.cpp).
    void ConnectPageFollow();
    void StartPageFollow();
    void StopPageFollow();
    void PageFollowEdited();
    bool PageFollowsText() const;
    void FollowEditorOnPage(bool byScroll);
    void MarkCaretOnPage(int page);
    void OnFindDialogClosed();
    // The page view shows the page as the layout-keeping save would write it (app/layoutpreview.cpp).
    void ConnectLayoutPreview();
    bool LayoutPreviewOffered() const;
    bool LayoutPreviewShown() const;
    void LayoutPreviewEdited();
    void StopLayoutPreview();
    void EndLayoutPreviewProcess();
    void OnLayoutPreviewed(const LayoutPreviewClient::Result& result);
    void OnLayoutPreviewFailed();
    LayoutSaveRequest LayoutRequest(const QString& text) const;
    void ShowSavedLayoutFile(const QString& path);
    void OnPageClicked(QPointF pagePoint);
    const PageCharacters* CharactersOf(int page);
    QList<QRectF> BoxesOnPage(int page, int from, int to);
    void OnMouseWheel(QWheelEvent* event);
    void ConnectCommandMenuItems();
    bool PageViewShown() const;
    bool PageViewZoomed() const;
    void ConnectPageNavigation();
    // Recent files (app/recentfiles.cpp)
    void BuildRecentFilesMenu();
    void RefreshRecentFilesMenu();
    void AddRecentFile(const QString& path);
    void OnRecentFile(const QByteArray& name);
    void OnPageViewZoom();
    void MarkPdfPages(const QList<int>& pageStarts);
    void CountPdfPageBlocks();
    void OnPdfPagesChange(int position, int removed, int added);
    QList<int> PdfPageStarts();
    void StepZoom(bool in);
    void OpenFindDialog(FindReplaceDialog::Kind kind);
    void LeaveImageModeForSearch();
    void ReplaceAll(const QString& what, const QString& with, Qt::CaseSensitivity cs);
    void FindNext(const QString& what, const QString& with, Qt::CaseSensitivity cs, bool replaceSelection);
    void FillEditor(const QString& text);
    // known: the password the document was last opened with, tried before asking.
    bool ReadIntoWindow(const QString& path, const DocumentPassword& known = {});
    enum class ReadOutcome { Read, Failed, Cancelled, TooLarge };
    ReadOutcome ReadInWorker(const PdfFile& file, const DocumentPassword& password, PdfReading& reading,
                             OpenFailure& failure);
    ReadOutcome ReadWithPassword(const PdfFile& file, DocumentPassword& password, PdfReading& reading,
                                 OpenFailure& failure);
    // Every save, of each kind, goes through SaveToPath (app/savepath.cpp): one progress note, the
    // window waiting, and one bookkeeping of the file it wrote.
    enum class SaveKind { Text, A4, Layout };
    enum class SaveOutcome { Saved, Failed, Refused, Cancelled };  // Refused: by the layout-keeping save
    SaveOutcome SaveToPath(const QString& path, SaveKind kind);
    SaveOutcome WriteEditorPdf(const QString& text, const QString& path, bool a4Layout, SaveProgressDialog& progress,
                               QStringList& messages);
    SaveOutcome WriteLayoutPdf(const QString& text, const QString& path, SaveProgressDialog& progress,
                               QStringList& messages);
    void AdoptSavedFile(const QString& path, const QString& savedText, SaveKind kind);
    QString AskSavePath(const QString& title, const QString& suggestedName);
    QString SuggestedSaveName(bool a4Layout) const;
    void SaveThroughDialog(bool a4Layout);
    bool SaveOverCurrentFile();
    bool SaveTextInsteadOfLayout(const QString& path);
    bool LayoutSaveOffered() const;
    void OnRecognitionEnded();
    void ShowRecognizedText(const QString& text, const QList<int>& pageStarts);  // an editor text
    void FollowCaretInScan();
    void KeepCurrentPageInIndex();
    QString DocumentFolder() const;
    void ShowUntitledText(const QString& text);
    // Recovery copy (app/recoverycommands.cpp)
    bool OfferRecovery();
    void RestoreRecoveryCopy(const RecoveryCopy& copy, const DocumentPassword& password);
    void ScheduleRecoveryCopy();
    void WriteRecoveryCopy();
    void DropRecoveryCopy();

    // State, in the order the rest of the program knows it.
    QList<int> m_pageStarts;
    QPointer<FindReplaceDialog> m_findDialog;
    EditorControl* m_editor = nullptr;
    std::optional<PdfiumLibrary> m_pdfium;  // for the writer's own new documents
    std::unique_ptr<PdfFile> m_documentFile;  // the open PDF, handed to the processes that read it
    std::unique_ptr<DrawingClient> m_document;  // the drawing process holding the open PDF
    DocumentPassword m_documentPassword;  // what the open PDF was opened with, wiped when it closes
    QString m_filePath;
    double m_textZoom = 1.0;
    int m_currentPage = 1;
    int m_pageCount = 1;
    bool m_modified = false;
    int m_savedCaret = 0;
    bool m_imageMode = false;
    CPdfImageView* m_imageView = nullptr;
    SplitterBar* m_splitter = nullptr;
    int m_splitPos = 0;
    bool m_imageOnly = false;
    bool m_splitView = false;
    bool m_initializing = false;

    Platform& m_platform;
    QWidget* m_client = nullptr;  // the client area below the menu bar
    InfoBar* m_infoBar = nullptr;  // above the client area, closed unless it tells something
    bool m_ending = false;        // the window may close: the save question has been answered
    bool m_showMaximized = false;
    // The file at m_filePath was not written by this program: the first save over it asks, since
    // its images and layout would be lost.
    bool m_askBeforeReplacing = false;
    // The file at m_filePath was written by the layout-keeping save: 上書き保存 keeps its layout.
    bool m_layoutFile = false;
    // The last text searched for through the dialog, for F3.
    QString m_lastSearch;
    Qt::CaseSensitivity m_lastSearchCase = Qt::CaseInsensitive;
    WriterFont m_writerFont = MinchoFont();
    std::unique_ptr<RecognitionRun> m_recognition;  // while character recognition runs
    QList<QTextCursor> m_scanPageMarks;              // where each recognised page's text begins
    // Where each page of the open PDF begins in the editor's text, moving with its edits: the
    // title counts the PDF's pages while the PDF is open. Empty for a text of no PDF.
    QList<QTextCursor> m_pdfPageMarks;
    QList<int> m_pdfPageBlocks;   // the line of each mark
    int m_pdfPageBlockCount = 0;  // the document's lines when they were counted
    QMenu* m_recentMenu = nullptr;  // ファイル > 最近使ったファイル
    // The title follows the focus to and from the page view; ended before the window's widgets
    // go, whose last focus changes would find no window.
    QMetaObject::Connection m_focusTracking;
    QList<ScanPage> m_scanLayout;                    // where recognition found the scan's lines
    GuardedReader::Limits m_readLimits = GuardedReader::DefaultLimits();
    DrawingClient::Limits m_drawLimits;
    bool m_opening = false;  // a file is being read; the window waits for it
    bool m_saving = false;   // a PDF is being written; the window waits for it
    int m_saveProgressDelayMs = 500;  // a shorter save passes without a note
    bool m_verticalColumns = false;  // pages set vertically are read in column order
    bool m_formValues = false;  // form field values and notes are read with the pages' text
    OpenProgressDialog* m_openProgress = nullptr;
    // The document's pages hold images and text (or a scan became text): its page is shown
    // above the text whatever the page-beside item says.
    bool m_imagesAndText = false;
    bool m_pageBeside = false;  // a text document's page is shown above its text too
    double m_splitShare = 0.0;  // the page's share of the panes' height the user left; 0: the default
    // Where the editor's characters stood on the pages, and the characters of pages asked for
    // (empty: the page has no places to show).
    OpenedTextMap m_openedMap;
    std::map<int, PageCharacters> m_pageCharacters;
    QTimer* m_followTimer = nullptr;  // finds the places again once typing pauses
    bool m_followStale = false;       // the text changed since the places were found
    bool m_followPending = false;     // the caret moved meanwhile: its page is shown once they are found
    bool m_followTurning = false;     // the page view turns for the caret, not for the user
    // The text was read from the open PDF's pages, or the PDF was written by the layout-keeping
    // save: that save can put the text back into its pages.
    bool m_layoutSavable = false;
    // The text extraction gave when the open PDF was read, and its page starts: the layout-keeping
    // save compares against it and so reads again only the pages the edit touches. Empty when the
    // text came from the attachment.
    QString m_openedText;
    QList<int> m_openedPageStarts;
    FileStamp m_fileStamp;  // of m_filePath when it was opened or saved
    QString m_recoveryFolder;
    std::unique_ptr<RecoveryStore> m_recovery;  // while copies are kept
    QTimer* m_recoveryTimer = nullptr;
    bool m_layoutPreview = false;  // the page view shows the page as the layout-keeping save would write it
    std::unique_ptr<LayoutPreviewClient> m_layoutPreviewClient;  // while the preview is shown
    QTimer* m_layoutPreviewTimer = nullptr;  // sends the text once typing pauses
    quint64 m_layoutPreviewEdits = 0;  // edits so far: a preview of a text edited since is not shown
    // The file the layout-keeping save wrote last and its drawing, which the page view shows; the
    // save goes on editing the opened file. The file is declared before the drawing that holds it.
    std::unique_ptr<PdfFile> m_savedLayoutFile;
    std::unique_ptr<DrawingClient> m_savedLayoutDrawing;
    int m_recoveryDelayMs = 2000;  // after the last change: typing goes on undisturbed
};
