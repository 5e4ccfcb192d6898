/*
 * Opens the main window on a scripted platform for a test and afterwards checks that the script
 * was followed.
 */
#include "tests/support/windowfixture.h"

#include <QAction>
#include <QtTest>

void WindowFixture::SetUp(QSize size, const std::function<void(CKorvatelleDlg&)>& prepare)
{
    // Clears earlier expectations, so prompts due during OnInitDialog must be queued in prepare.
    platform.Reset();
    window = std::make_unique<CKorvatelleDlg>(platform);
    if (prepare)
        prepare(*window);
    window->OnInitDialog({});
    if (!size.isEmpty())
        window->resize(size);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void WindowFixture::TearDown()
{
    // Destroyed before Verify, so that prompts raised while closing count too.
    window.reset();
    const QString failures = platform.Verify();
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
}

void TriggerAction(QWidget* window, const QString& objectName)
{
    QVERIFY(window);
    QAction* action = window->findChild<QAction*>(objectName);
    QVERIFY2(action, qPrintable(QStringLiteral("no action %1").arg(objectName)));
    // Triggering a disabled action silently does nothing, which would hide the cause.
    QVERIFY2(action->isEnabled(), qPrintable(QStringLiteral("%1 is disabled").arg(objectName)));
    action->trigger();
}
