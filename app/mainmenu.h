// The main menu as a table: one row per item, each carrying the window's handler for it.
#pragma once

#include <initializer_list>

class CKorvatelleDlg;

struct MenuItem {
    int id;                  // a MenuCommand; 0 for a separator
    const char* objectName;  // the action's object name, by which tests find it
    const char* text;        // UTF-8
    void (CKorvatelleDlg::*handler)();
    const char* keys = nullptr;  // shortcuts in portable text, "; " between; the menu shows the first
    bool checkable = false;
};

struct Menu {
    const char* title;  // UTF-8
    std::initializer_list<MenuItem> items;
};

extern const std::initializer_list<Menu> kMainMenu;
