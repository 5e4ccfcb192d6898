// The main window of a window test, over a scripted platform: made, set up, shown and exposed in
// init(), destroyed in cleanup() with the script checked. Tests reach the commands as the user
// does, through the window's actions.
#pragma once

#include "app/korvatelledlg.h"
#include "tests/support/scriptedplatform.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

class WindowFixture {
public:
    ScriptedPlatform platform;
    std::unique_ptr<CKorvatelleDlg> window;

    // Resets the platform and makes the window: prepare runs before the set-up, a non-empty
    // size is given before showing. Fails the test when the window is not exposed.
    void SetUp(QSize size = QSize(), const std::function<void(CKorvatelleDlg&)>& prepare = {});

    // Destroys the window and fails the test when the platform saw other prompts than the
    // script expected.
    void TearDown();
};

// Triggers the action with this object name among the window's, as its menu item or shortcut
// would. Fails the test when there is no such action or it is disabled.
void TriggerAction(QWidget* window, const QString& objectName);
