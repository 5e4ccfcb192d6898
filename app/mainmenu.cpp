/*
 * Holds the menu bar as constant data: titled menus, each with its entries in the order written.
 * An entry ties a command id and an action name to a label, a CKorvatelleDlg member function and,
 * where it has them, shortcuts. Nothing is run here; the table only names the handlers, and they
 * do their own checking where it is needed: OnFileSaveLayout, for one, returns at once while a
 * save is running. The ids also let the dialog find an action again, as the layout preview does to
 * set its check mark.
 */
#include "app/mainmenu.h"

#include "app/korvatelledlg.h"
#include "res/resource.h"

namespace {
// An entry with id 0 and no name, label or handler. Code that walks the table has to recognise it
// before using those pointers, since there is no member function to call through it.
constexpr MenuItem kSeparator{0, nullptr, nullptr, nullptr};
}  // namespace

// Fields go by position, so an entry with the closing true but no shortcut needs nullptr in the
// shortcut's place. That true stands on entries that show a state, such as the layout preview,
// whose mark OnLayoutPreview and StopLayoutPreview set. Two shortcuts share one string, parted by
// "; ": redo answers to Ctrl+Y and Ctrl+Shift+Z. Keep each shortcut unique across the table,
// because Qt does not trigger an action whose key is ambiguous, and each letter after & unique
// within its menu, where it picks the entry from the keyboard.
const std::initializer_list<Menu> kMainMenu = {
    {"ファイル(&F)",
     {
         {ID_FILE_NEW, "actionFileNew", "新規作成(&N)", &CKorvatelleDlg::OnFileNew, "Ctrl+N"},
         {ID_FILE_OPEN, "actionFileOpen", "PDFを開く(&O)...", &CKorvatelleDlg::OnFileOpen, "Ctrl+O"},
         {ID_FILE_SAVE, "actionFileSave", "上書き保存(&S)", &CKorvatelleDlg::OnFileSave, "Ctrl+S"},
         {ID_FILE_SAVE_AS, "actionFileSaveAs", "名前を付けて保存(&A)...", &CKorvatelleDlg::OnFileSaveAs, "Ctrl+Shift+S"},
         kSeparator,
         {ID_FILE_SAVE_A4, "actionFileSaveA4", "A4で保存", &CKorvatelleDlg::OnFileSaveA4},
         {ID_FILE_SAVE_LAYOUT, "actionFileSaveLayout", "元のレイアウトで保存(&L)...", &CKorvatelleDlg::OnFileSaveLayout},
         {ID_FILE_CLOSE, "actionFileClose", "閉じる(&C)", &CKorvatelleDlg::OnFileClose, "Ctrl+W"},
         kSeparator,
         {ID_FILE_PROPERTIES, "actionFileProperties", "文書のプロパティ(&I)...", &CKorvatelleDlg::OnFileProperties},
         kSeparator,
         {ID_FILE_PRINT, "actionFilePrint", "印刷(&P)...", &CKorvatelleDlg::OnFilePrint, "Ctrl+P"},
         {ID_FILE_EXIT, "actionFileExit", "終了(&X)", &CKorvatelleDlg::OnFileExit, "Ctrl+Q"},
     }},
    {"編集(&E)",
     {
         {ID_EDIT_UNDO, "actionEditUndo", "元に戻す(&U)", &CKorvatelleDlg::OnEditUndo, "Ctrl+Z"},
         {ID_EDIT_REDO, "actionEditRedo", "やり直し(&Y)", &CKorvatelleDlg::OnEditRedo, "Ctrl+Y; Ctrl+Shift+Z"},
         kSeparator,
         {ID_EDIT_CUT, "actionEditCut", "切り取り(&T)", &CKorvatelleDlg::OnEditCut, "Ctrl+X"},
         {ID_EDIT_COPY, "actionEditCopy", "コピー(&C)", &CKorvatelleDlg::OnEditCopy, "Ctrl+C"},
         {ID_EDIT_PASTE, "actionEditPaste", "貼り付け(&P)", &CKorvatelleDlg::OnEditPaste, "Ctrl+V"},
         {ID_EDIT_SELECT_ALL, "actionEditSelectAll", "すべて選択(&A)", &CKorvatelleDlg::OnEditSelectAll, "Ctrl+A"},
         kSeparator,
         {ID_EDIT_FIND, "actionEditFind", "検索(&F)...", &CKorvatelleDlg::OnFind, "Ctrl+F"},
         {ID_EDIT_REPLACE, "actionEditReplace", "置き換え(&R)...", &CKorvatelleDlg::OnReplace, "Ctrl+H"},
         {ID_EDIT_OCR, "actionEditOcr", "文字認識(&O)", &CKorvatelleDlg::OnEditOcr},
     }},
    {"表示(&V)",
     {
         {ID_VIEW_IMAGE_MODE, "actionViewImageMode", "画像表示(&M)", &CKorvatelleDlg::OnImageMode, nullptr, true},
         {ID_VIEW_VERTICAL_COLUMNS, "actionViewVerticalColumns", "段組み・縦書きを読み順で読む(&T)",
          &CKorvatelleDlg::OnVerticalColumns, nullptr, true},
         {ID_VIEW_FORM_VALUES, "actionViewFormValues", "フォームの入力値と注釈も読む(&L)", &CKorvatelleDlg::OnFormValues,
          nullptr, true},
         {ID_VIEW_PAGE_BESIDE, "actionViewPageBeside", "ページを並べて表示(&B)", &CKorvatelleDlg::OnPageBeside, nullptr, true},
         {ID_VIEW_LAYOUT_PREVIEW, "actionViewLayoutPreview", "保存後のページを表示(&S)", &CKorvatelleDlg::OnLayoutPreview,
          "Ctrl+Shift+P", true},
         kSeparator,
         {ID_VIEW_ZOOM_IN, "actionViewZoomIn", "拡大(&I)", &CKorvatelleDlg::OnZoomIn, "Ctrl++; Ctrl+="},
         {ID_VIEW_ZOOM_OUT, "actionViewZoomOut", "縮小(&O)", &CKorvatelleDlg::OnZoomOut, "Ctrl+-"},
         {ID_VIEW_ZOOM_100, "actionViewZoom100", "100%(&1)", &CKorvatelleDlg::OnZoom100, "Ctrl+0"},
         kSeparator,
         {ID_VIEW_NEXT_PAGE, "actionViewNextPage", "次のページ(&N)", &CKorvatelleDlg::OnViewNextPage, "PgDown"},
         {ID_VIEW_PREV_PAGE, "actionViewPrevPage", "前のページ(&P)", &CKorvatelleDlg::OnViewPrevPage, "PgUp"},
         {ID_VIEW_FIRST_PAGE, "actionViewFirstPage", "最初のページ(&F)", &CKorvatelleDlg::OnViewFirstPage, "Home"},
         {ID_VIEW_LAST_PAGE, "actionViewLastPage", "最後のページ(&E)", &CKorvatelleDlg::OnViewLastPage, "End"},
         {ID_VIEW_GOTO_PAGE, "actionViewGotoPage", "ページ指定(&G)...", &CKorvatelleDlg::OnViewGotoPage, "Ctrl+G"},
         kSeparator,
         {ID_VIEW_FIT_PAGE, "actionViewFitPage", "ページ全体(&W)", &CKorvatelleDlg::OnViewFitPage, "Ctrl+1", true},
         {ID_VIEW_FIT_WIDTH, "actionViewFitWidth", "幅に合わせる(&D)", &CKorvatelleDlg::OnViewFitWidth, "Ctrl+2", true},
     }},
    {"ヘルプ(&H)",
     {
         {ID_HELP_ABOUT, "actionHelpAbout", "Korvatelleについて(&A)...", &CKorvatelleDlg::OnHelpAbout},
     }},
};
