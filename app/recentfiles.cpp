// ファイル > 最近使ったファイル: the last files opened or saved, newest first, kept in the profile as
// the bytes of their names, so that a name that is not UTF-8 opens again.
#include "app/korvatelledlg.h"
#include "document/filename.h"
#include "platform/platform.h"
#include "res/resource.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

#include <sys/stat.h>

#include <cerrno>

namespace {

constexpr int kRecentFiles = 10;

QString MissingFileMessage(const QString& path)
{
    return QStringLiteral("%1 が見つかりません。\n最近使ったファイルの一覧から外します。").arg(QFileInfo(path).fileName());
}

bool IsMissing(const QByteArray& name)
{
    struct stat info;
    return ::stat(name.constData(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// "&1 name  (folder)": the key 1 to 9, then 0 for the tenth; an ampersand of the name stays one.
QString ItemText(int index, const QString& path)
{
    const QFileInfo info(path);
    QString text = QStringLiteral("%1  (%2)").arg(info.fileName(), info.absolutePath());
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QStringLiteral("&%1 ").arg((index + 1) % 10) + text;
}

}  // namespace

// Placed after the open command; rebuilt each time it opens, since another window may have
// changed the list meanwhile.
void CKorvatelleDlg::BuildRecentFilesMenu()
{
    QAction* open = MenuAction(ID_FILE_OPEN);
    auto* fileMenu = open ? qobject_cast<QMenu*>(open->parent()) : nullptr;
    if (!fileMenu)
        return;
    m_recentMenu = new QMenu(QStringLiteral("最近使ったファイル(&R)"), fileMenu);
    m_recentMenu->setObjectName(QStringLiteral("menuFileRecent"));
    const QList<QAction*> items = fileMenu->actions();
    const qsizetype at = items.indexOf(open);
    QAction* before = at + 1 < items.size() ? items.at(at + 1) : nullptr;
    fileMenu->insertMenu(before, m_recentMenu);
    connect(m_recentMenu, &QMenu::aboutToShow, this, &CKorvatelleDlg::RefreshRecentFilesMenu);
    RefreshRecentFilesMenu();
}

void CKorvatelleDlg::RefreshRecentFilesMenu()
{
    if (!m_recentMenu)
        return;
    m_recentMenu->clear();
    const QList<QByteArray> names = m_platform.ReadRecentFiles();
    for (int i = 0; i < names.size() && i < kRecentFiles; ++i) {
        const QString path = DecodeFileName(names.at(i));
        QAction* item = m_recentMenu->addAction(ItemText(i, path));
        item->setObjectName(QStringLiteral("actionFileRecent%1").arg(i + 1));
        item->setData(ID_FILE_RECENT_FIRST + i);
        item->setToolTip(path);
        connect(item, &QAction::triggered, this, [this, bytes = names.at(i)] { OnRecentFile(bytes); });
    }
    if (m_recentMenu->isEmpty())
        m_recentMenu->addAction(QStringLiteral("(なし)"))->setEnabled(false);
}

void CKorvatelleDlg::AddRecentFile(const QString& path)
{
    const QByteArray name = EncodeFileName(QFileInfo(path).absoluteFilePath());
    QList<QByteArray> names = m_platform.ReadRecentFiles();
    names.removeAll(name);
    names.prepend(name);
    if (names.size() > kRecentFiles)
        names.resize(kRecentFiles);
    m_platform.WriteRecentFiles(names);
    RefreshRecentFilesMenu();
}

void CKorvatelleDlg::OnRecentFile(const QByteArray& name)
{
    const QString path = DecodeFileName(name);
    if (IsMissing(name)) {
        QList<QByteArray> names = m_platform.ReadRecentFiles();
        names.removeAll(name);
        m_platform.WriteRecentFiles(names);
        RefreshRecentFilesMenu();
        m_platform.ShowWarning(this, MissingFileMessage(path));
        return;
    }
    OpenPdf(path);
}
