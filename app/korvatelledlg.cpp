#include "app/korvatelledlg.h"

#include "app/messages.h"
#include "app/placement.h"
#include "app/splitterbar.h"
#include "editor/findreplacedialog.h"
#include "editor/editorcontrol.h"
#include "imageview/pdfimageview.h"
#include "platform/platform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>

namespace {

// The window template: 320 x 200 dialog units at a 9-point UI font, whose base units are 6 x 12
// pixels at 96 DPI, give a client area of 480 x 300 pixels.
constexpr QSize kTemplateClientSize(480, 300);

struct MenuItem {
    int id;  // 0: separator
    const char* text;
};

struct Menu {
    const char* title;
    std::initializer_list<MenuItem> items;
};

const Menu kMainMenu[] = {
    {"ファイル(&F)",
     {{ID_FILE_NEW, "新規作成(&N)"},
      {ID_FILE_OPEN, "PDFを開く(&O)..."},
      {ID_FILE_SAVE, "上書き保存(&S)"},
      {ID_FILE_SAVE_AS, "名前を付けて保存(&A)..."},
      {0, nullptr},
      {ID_FILE_SAVE_A4, "A4で保存"},
      {ID_FILE_EXIT, "終了(&X)"}}},
    {"編集(&E)", {{ID_EDIT_FIND, "検索(&F)..."}, {ID_EDIT_REPLACE, "置き換え(&R)..."}}},
    {"表示(&V)",
     {{ID_VIEW_IMAGE_MODE, "画像表示(&M)"},
      {0, nullptr},
      {ID_VIEW_ZOOM_IN, "拡大(&I)"},
      {ID_VIEW_ZOOM_OUT, "縮小(&O)"},
      {ID_VIEW_ZOOM_100, "100%(&1)"}}},
};

}  // namespace

CKorvatelleDlg::CKorvatelleDlg(Platform& platform, QWidget* parent)
    : QMainWindow(parent), m_platform(platform)
{
    // A sizing border and a minimise box, but no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Korvatelle"));
    m_client = new QWidget(this);
    m_client->installEventFilter(this);
    setCentralWidget(m_client);
    BuildMenu();
    resize(kTemplateClientSize.width(), kTemplateClientSize.height() + menuBar()->sizeHint().height());
}

CKorvatelleDlg::~CKorvatelleDlg()
{
    if (!m_ending)
        OnDestroy();
}

void CKorvatelleDlg::BuildMenu()
{
    for (const Menu& menu : kMainMenu) {
        QMenu* popup = menuBar()->addMenu(QString::fromUtf8(menu.title));
        for (const MenuItem& item : menu.items) {
            if (item.id == 0) {
                popup->addSeparator();
                continue;
            }
            QAction* action = popup->addAction(QString::fromUtf8(item.text));
            action->setData(item.id);
            connect(action, &QAction::triggered, this, [this, id = item.id] { OnCommand(id); });
        }
    }
}

QAction* CKorvatelleDlg::MenuAction(int id) const
{
    for (QAction* action : menuBar()->findChildren<QAction*>()) {
        if (action->data().toInt() == id)
            return action;
    }
    return nullptr;
}

void CKorvatelleDlg::OnCommand(int id)
{
    switch (id) {
    case ID_FILE_NEW: OnFileNew(); break;
    case ID_FILE_OPEN: OnFileOpen(); break;
    case ID_FILE_SAVE: OnFileSave(); break;
    case ID_FILE_SAVE_AS: OnFileSaveAs(); break;
    case ID_FILE_SAVE_A4: OnFileSaveA4(); break;
    case ID_FILE_EXIT: OnFileExit(); break;
    case ID_EDIT_FIND: OnFind(); break;
    case ID_EDIT_REPLACE: OnReplace(); break;
    case ID_VIEW_IMAGE_MODE: OnImageMode(); break;
    case ID_VIEW_ZOOM_IN: OnZoomIn(); break;
    case ID_VIEW_ZOOM_OUT: OnZoomOut(); break;
    case ID_VIEW_ZOOM_100: OnZoom100(); break;
    default: break;
    }
}

bool CKorvatelleDlg::OnInitDialog(const QStringList& args)
{
    m_initializing = true;
    m_modified = false;
    setWindowTitle(QStringLiteral("Korvatelle"));
    RegisterOpenWith();
    RestorePlacement();
    m_pdfium.emplace();

    m_editor = new EditorControl(m_client);
    m_imageView = new CPdfImageView(m_client);
    m_splitter = new SplitterBar(m_client);
    m_splitter->hide();
    m_imageView->hide();

    setAcceptDrops(true);
    m_editor->SetDropTarget(this);
    m_editor->setReadOnly(false);
    m_editor->setEnabled(true);
    connect(m_editor, &QPlainTextEdit::textChanged, this, &CKorvatelleDlg::OnEditorChange);
    connect(m_editor, &QPlainTextEdit::cursorPositionChanged, this, &CKorvatelleDlg::OnEditorSelChange);
    connect(m_editor, &QPlainTextEdit::selectionChanged, this, &CKorvatelleDlg::OnEditorSelChange);
    connect(m_editor, &EditorControl::VerticalScroll, this, &CKorvatelleDlg::OnEditorVScroll);
    ApplyEditorFont();
    m_editor->SetSideMargins(15);

    UpdateLayout();
    m_editor->update();

    m_initializing = false;
    m_modified = false;

    if (!args.isEmpty())
        OpenPdf(args.first());
    UpdateTitle();
    m_editor->setFocus();
    return false;
}

void CKorvatelleDlg::RestorePlacement()
{
    WindowPlacement placement;
    if (!DecodePlacement(m_platform.ReadPlacement(), placement))
        return;
    if (placement.showCmd == WindowPlacement::kShowMinimized)
        placement.showCmd = WindowPlacement::kShowNormal;
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    const QRect normal = FitPlacement(placement, areas);
    if (!normal.isNull())
        setGeometry(normal);
    m_showMaximized = placement.showCmd == WindowPlacement::kShowMaximized;
}

void CKorvatelleDlg::ShowAsPlaced()
{
    if (m_showMaximized)
        showMaximized();
    else
        show();
}

void CKorvatelleDlg::StorePlacement()
{
    WindowPlacement placement;
    placement.showCmd = isMaximized() ? WindowPlacement::kShowMaximized : WindowPlacement::kShowNormal;
    const QRect normal = isVisible() ? normalGeometry() : geometry();
    placement.left = normal.left();
    placement.top = normal.top();
    placement.right = normal.left() + normal.width();
    placement.bottom = normal.top() + normal.height();
    m_platform.WritePlacement(EncodePlacement(placement));
}

// The closing requests all end here: the question first, then the document is closed.
bool CKorvatelleDlg::PrepareToEnd()
{
    if (!ConfirmSaveChanges())
        return false;
    ClosePdf();
    return true;
}

void CKorvatelleDlg::EndDialog()
{
    m_ending = true;
    close();
}

void CKorvatelleDlg::OnFileExit()
{
    if (PrepareToEnd())
        EndDialog();
}

void CKorvatelleDlg::OnOK()
{
    OnFileExit();
}

void CKorvatelleDlg::OnCancel()
{
    OnFileExit();
}

void CKorvatelleDlg::closeEvent(QCloseEvent* event)
{
    if (!m_ending && !PrepareToEnd()) {
        event->ignore();
        return;
    }
    m_ending = true;
    OnDestroy();
    event->accept();
}

void CKorvatelleDlg::OnDestroy()
{
    if (m_pdfium)  // set-up reached the library: the window has a placement worth keeping
        StorePlacement();
    if (m_findDialog)
        m_findDialog->deleteLater();
    ClosePdf();
    m_pdfium.reset();
}

void CKorvatelleDlg::keyPressEvent(QKeyEvent* event)
{
    // Keys that no child took: Escape cancels, Enter is the OK action, as in a dialog.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Escape: OnCancel(); return;
        case Qt::Key_Return:
        case Qt::Key_Enter: OnOK(); return;
        default: break;
        }
    }
    QMainWindow::keyPressEvent(event);
}

bool CKorvatelleDlg::event(QEvent* event)
{
    switch (int(event->type())) {
    case WM_APP_TEXTPAGE:
        OnTextPage();
        return true;
    case WM_APP_IMAGEPAGE: {
        const auto* message = static_cast<AppMessageEvent*>(event);
        OnImagePage(message->wParam(), message->lParam());
        return true;
    }
    case WM_APP_SPLITTERMOVE:
        OnSplitterMove(static_cast<AppMessageEvent*>(event)->wParam());
        return true;
    default:
        return QMainWindow::event(event);
    }
}

bool CKorvatelleDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_client && event->type() == QEvent::Resize && m_editor)
        UpdateLayout();
    return QMainWindow::eventFilter(watched, event);
}
