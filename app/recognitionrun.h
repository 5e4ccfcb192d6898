#pragma once

#include "ocr/documentrecognizer.h"

#include <QObject>
#include <QTimer>

class DrawingClient;
class RecognitionProgressDialog;
class QWidget;

// One run of character recognition for the window: the recognizer, driven from the window's
// event loop so that the pages are asked for on the window's thread and the window keeps
// repainting, and
// its progress dialog. Ended is emitted once, after the dialog has closed.
class RecognitionRun : public QObject {
    Q_OBJECT

public:
    // The document's drawing process draws the pages; it must outlive the run.
    RecognitionRun(DrawingClient& document, QWidget* window);
    ~RecognitionRun() override;

    // Starts the workers and shows the dialog. False when the recognition data is missing.
    bool Start(const QString& dataFolder);

    // How the run ended, once Ended has been emitted.
    DocumentRecognizer::Status Outcome() const { return m_recognizer.CurrentStatus(); }
    QString Text(QList<int>& pageStarts) const { return m_recognizer.Text(pageStarts); }
    QList<ScanPage> Layout() const { return m_recognizer.Layout(); }
    RecognitionProgressDialog* Dialog() const { return m_dialog; }

signals:
    void Ended();

private:
    void Poll();

    DocumentRecognizer m_recognizer;
    QTimer m_timer;
    QWidget* m_window;
    RecognitionProgressDialog* m_dialog = nullptr;  // a child of the window, deleted here
};
