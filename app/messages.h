// Private window messages of the main window, as Qt event types in the user range. Posted ones
// go through the event queue; the splitter's is sent, so it is handled inside the drag.
#pragma once

#include <QEvent>

inline constexpr int WM_APP_TEXTPAGE = 0x8064;
inline constexpr int WM_APP_IMAGEPAGE = 0x8065;
inline constexpr int WM_APP_SPLITTERMOVE = 0x8066;

class AppMessageEvent : public QEvent {
public:
    AppMessageEvent(int message, qint32 wParam, qint32 lParam)
        : QEvent(QEvent::Type(message)), m_wParam(wParam), m_lParam(lParam)
    {
    }
    qint32 wParam() const { return m_wParam; }
    qint32 lParam() const { return m_lParam; }

private:
    qint32 m_wParam;
    qint32 m_lParam;
};

// Menu command ids.
enum MenuCommand {
    ID_FILE_NEW = 40001,
    ID_FILE_OPEN = 40002,
    ID_FILE_SAVE = 40003,
    ID_FILE_SAVE_AS = 40004,
    ID_FILE_SAVE_A4 = 32780,
    ID_FILE_EXIT = 40005,
    ID_EDIT_FIND = 40105,
    ID_EDIT_REPLACE = 40106,
    ID_VIEW_IMAGE_MODE = 40107,
    ID_VIEW_ZOOM_IN = 40101,
    ID_VIEW_ZOOM_OUT = 40102,
    ID_VIEW_ZOOM_100 = 40103,
};
