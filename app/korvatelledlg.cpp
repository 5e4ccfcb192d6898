#include "app/korvatelledlg.h"

#include "app/placement.h"
#include "app/splitterbar.h"
#include "editor/findreplacedialog.h"
#include "editor/editorcontrol.h"
#include "imageview/pdfimageview.h"
#include "app/recognitionrun.h"
#include "recovery/recoverystore.h"
#include "platform/platform.h"
#include "app/mainmenu.h"
#include "res/resource.h"
#include "res/resources.h"

#include <QApplication>
#include <QIcon>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QScreen>

namespace {

QIcon AppIcon()
{
    InitResources();
    QIcon icon;
    for (const int size : kIconSizes)
        icon.addFile(IconResource(size), QSize(size, size));
    return icon;
}

}  // namespace

CKorvatelleDlg::CKorvatelleDlg(Platform& platform, QWidget* parent)
    : QMainWindow(parent), m_platform(platform)
{
    // A sizing border and a minimise box, but no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Korvatelle"));
    setWindowIcon(AppIcon());
    m_client = new QWidget(this);
    m_client->installEventFilter(this);
    setCentralWidget(m_client);
    AddInfoBar();
    BuildMenu();
    MenuAction(ID_EDIT_OCR)->setEnabled(false);  // it needs a document
    MenuAction(ID_FILE_SAVE_LAYOUT)->setEnabled(false);  // so does this
    RefreshCommandMenuItems();                    // so do the editing and paging items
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
            action->setObjectName(QString::fromLatin1(item.objectName));
            action->setData(item.id);
            action->setCheckable(item.checkable);
            if (item.keys)
                action->setShortcuts(QKeySequence::listFromString(QString::fromLatin1(item.keys)));
            connect(action, &QAction::triggered, this, item.handler);
        }
    }
    // F3 has no menu item: the next match of the last search text.
    auto* findNext = new QAction(this);
    findNext->setObjectName(QStringLiteral("actionFindNext"));
    findNext->setShortcut(QKeySequence(Qt::Key_F3));
    addAction(findNext);
    connect(findNext, &QAction::triggered, this, &CKorvatelleDlg::OnFindNext);
}

QAction* CKorvatelleDlg::MenuAction(int id) const
{
    for (QAction* action : menuBar()->findChildren<QAction*>()) {
        if (action->data().toInt() == id)
            return action;
    }
    return nullptr;
}

bool CKorvatelleDlg::OnInitDialog(const QStringList& args)
{
    m_initializing = true;
    m_modified = false;
    setWindowTitle(QStringLiteral("Korvatelle"));
    RegisterOpenWith();
    RestorePlacement();
    m_verticalColumns = m_platform.ReadVerticalColumns();
    if (QAction* item = MenuAction(ID_VIEW_VERTICAL_COLUMNS))
        item->setChecked(m_verticalColumns);
    m_formValues = m_platform.ReadFormValues();
    if (QAction* item = MenuAction(ID_VIEW_FORM_VALUES))
        item->setChecked(m_formValues);
    m_pageBeside = m_platform.ReadPageBeside();
    if (QAction* item = MenuAction(ID_VIEW_PAGE_BESIDE))
        item->setChecked(m_pageBeside);
    m_splitShare = m_platform.ReadSplitShare();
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
    ConnectChildWindows();
    ApplyEditorFont();
    m_editor->SetSideMargins(15);

    UpdateLayout();
    m_editor->update();

    m_initializing = false;
    m_modified = false;

    // A restored text takes the window in place of a file named on the command line: opening
    // that file would put the restored text at stake again at once.
    if (!OfferRecovery() && !args.isEmpty())
        OpenPdf(args.first());
    UpdateTitle();
    m_editor->setFocus();
    return false;
}

// Posted messages become queued connections and sent ones direct connections, so that every
// notice is handled in the same order as before.
void CKorvatelleDlg::ConnectChildWindows()
{
    connect(m_editor, &QPlainTextEdit::textChanged, this, &CKorvatelleDlg::OnEditorChange);
    connect(m_editor, &QPlainTextEdit::cursorPositionChanged, this, &CKorvatelleDlg::OnEditorSelChange);
    connect(m_editor, &QPlainTextEdit::selectionChanged, this, &CKorvatelleDlg::OnEditorSelChange);
    connect(m_editor, &EditorControl::verticalScroll, this, &CKorvatelleDlg::OnEditorVScroll);
    connect(this, &CKorvatelleDlg::textPageDue, this, &CKorvatelleDlg::OnTextPage, Qt::QueuedConnection);
    connect(m_imageView, &CPdfImageView::pageChanged, this, &CKorvatelleDlg::OnImagePage, Qt::QueuedConnection);
    connect(m_splitter, &SplitterBar::dragged, this, &CKorvatelleDlg::OnSplitterMove, Qt::DirectConnection);
    connect(m_splitter, &SplitterBar::released, this, &CKorvatelleDlg::OnSplitterRelease);
    ConnectPageFollow();
    ConnectLayoutPreview();
    ConnectCommandMenuItems();
    ConnectPageNavigation();
    BuildRecentFilesMenu();
}

void CKorvatelleDlg::RestorePlacement()
{
    WindowPlacement placement;
    if (!DecodePlacement(m_platform.ReadPlacement(), placement)) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            setGeometry(FirstPlacement(screen->availableGeometry()));
        return;
    }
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
    if (m_opening || m_saving) {  // the open or save under way ends first (an open may be cancelled)
        event->ignore();
        return;
    }
    if (!m_ending && !PrepareToEnd()) {
        event->ignore();
        return;
    }
    m_ending = true;
    DropRecoveryCopy();  // saved, or given up by the answer No
    OnDestroy();
    event->accept();
}

void CKorvatelleDlg::OnDestroy()
{
    m_ending = true;  // the children's last notices, as the window is taken down, find no window
    disconnect(m_focusTracking);
    if (m_pdfium)  // set-up reached the library: the window has a placement worth keeping
        StorePlacement();
    if (m_findDialog)
        m_findDialog->deleteLater();
    m_recognition.reset();  // its workers stop before the document goes
    ClosePdf();
    m_pdfium.reset();
    m_recovery.reset();  // a copy not dropped stays for the next start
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
    // The page view, shown alone, takes its keys even without the focus.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && PageViewShown() && !m_splitView && focusWidget() != m_imageView && m_imageView->PageKey(event->key()))
        return;
    QMainWindow::keyPressEvent(event);
}

bool CKorvatelleDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_client && event->type() == QEvent::Resize && m_editor)
        UpdateLayout();
    return QMainWindow::eventFilter(watched, event);
}
