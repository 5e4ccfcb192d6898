#pragma once

class Platform;
class QApplication;

// The application object: sets up the profile and Qt's Japanese texts, runs the main window until
// it closes.
class CKorvatelleApp {
public:
    explicit CKorvatelleApp(Platform& platform) : m_platform(platform) {}

    // Returns the process exit status once the window has closed.
    // argv: the program's own arguments, before Qt took any of them.
    int InitInstance(QApplication& application, int argc, char** argv);

private:
    Platform& m_platform;
};
