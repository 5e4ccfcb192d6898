// Test entry points: PDFium stays initialised for the whole run, and the application name, which
// captions every message box, is a known value.
#pragma once

#include "engine/enginemain.h"
#include "pdfium/library.h"

#include <QtTest>

// The macro below sets this on the application object before the test object is made, so the
// test's constructor already sees it.
inline constexpr char kTestApplicationName[] = "korvatelle-test";

// The worker check comes first: a process started as a reader worker returns its status without
// making an application or running a test. The library is made before the test object, so it is
// destroyed after it, and the test's members may still use PDFium while they go.
#define KORVATELLE_TEST_MAIN_WITH(AppClass, TestClass)                                                   \
    int main(int argc, char* argv[])                                                                     \
    {                                                                                                    \
        if (IsReaderWorker(argc, argv))                                                                  \
            return ReaderWorkerMain(argc, argv);                                                         \
        AppClass application(argc, argv);                                                                \
        QCoreApplication::setApplicationName(QString::fromLatin1(kTestApplicationName));                \
        PdfiumLibrary library;                                                                           \
        TestClass test;                                                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                                                       \
        return QTest::qExec(&test, argc, argv);                                                          \
    }

// QCoreApplication has no widgets; a test that makes any needs the QApplication of the other
// macro.
#define KORVATELLE_CORE_TEST_MAIN(TestClass) KORVATELLE_TEST_MAIN_WITH(QCoreApplication, TestClass)
#define KORVATELLE_GUI_TEST_MAIN(TestClass) KORVATELLE_TEST_MAIN_WITH(QApplication, TestClass)
