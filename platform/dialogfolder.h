#pragma once

#include <QString>

// A folder as a file dialog can be given it. Qt names files by their UTF-8 form, so a folder
// whose name is not UTF-8 is passed as the /proc entry of a descriptor held open on it, and a
// name chosen below that entry is given back under the folder's own name.
class DialogFolder {
public:
    explicit DialogFolder(const QString& folder);
    ~DialogFolder();
    DialogFolder(const DialogFolder&) = delete;
    DialogFolder& operator=(const DialogFolder&) = delete;

    // What to hand the dialog.
    QString Path() const { return m_path; }

    // A chosen name in the folder's own name (see DecodeFileName).
    QString RealName(const QString& chosen) const;

private:
    QString m_folder;
    QString m_path;
    int m_descriptor = -1;
};
