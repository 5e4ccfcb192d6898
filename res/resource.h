// Resource ids and sizes of the main window: the menu command ids and the window template.
#pragma once

#include <QSize>

// Menu command ids; an action carries its id in QAction::data().
enum MenuCommand {
    ID_FILE_NEW = 40001,
    ID_FILE_OPEN = 40002,
    ID_FILE_SAVE = 40003,
    ID_FILE_SAVE_AS = 40004,
    ID_FILE_SAVE_A4 = 32780,
    ID_FILE_SAVE_LAYOUT = 40006,
    ID_FILE_PRINT = 57607,
    ID_FILE_EXIT = 40005,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_REDO = 57644,
    ID_EDIT_CUT = 57635,
    ID_EDIT_COPY = 57634,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_SELECT_ALL = 57642,
    ID_EDIT_FIND = 40105,
    ID_EDIT_REPLACE = 40106,
    ID_EDIT_OCR = 40108,
    ID_VIEW_IMAGE_MODE = 40107,
    ID_VIEW_ZOOM_IN = 40101,
    ID_VIEW_ZOOM_OUT = 40102,
    ID_VIEW_ZOOM_100 = 40103,
    ID_VIEW_VERTICAL_COLUMNS = 40109,
    ID_VIEW_FORM_VALUES = 40110,
    ID_VIEW_PAGE_BESIDE = 40115,
    ID_VIEW_LAYOUT_PREVIEW = 40116,
    ID_VIEW_NEXT_PAGE = 40131,
    ID_VIEW_PREV_PAGE = 40132,
    ID_VIEW_GOTO_PAGE = 40133,
    ID_VIEW_FIRST_PAGE = 40134,
    ID_VIEW_LAST_PAGE = 40135,
    ID_VIEW_FIT_PAGE = 40136,
    ID_VIEW_FIT_WIDTH = 40137,
    ID_FILE_CLOSE = 40007,
    ID_FILE_PROPERTIES = 40008,
    ID_FILE_RECENT_FIRST = 40010,  // 最近使ったファイル: ids 40010 to 40019, newest first
    ID_HELP_ABOUT = 40201,
};

// The window template: 320 x 200 dialog units at a 9-point UI font, whose base units are 6 x 12
// pixels at 96 DPI, give a client area of 480 x 300 pixels.
inline constexpr QSize kTemplateClientSize(480, 300);
