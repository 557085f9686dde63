// Main of the desktop tests: starts the bench (unless only the list of tests
// is asked for), then runs the cases on its display with the xcb platform.
#include "DesktopBench.h"

#include "core/LanguagePack.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return RUN_ALL_TESTS();

    QString error;
    if (!desktop::Bench::Get().Start(&error)) {
        fprintf(stderr, "The desktop bench did not start: %s\n", qPrintable(error));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    int rc;
    {
        QApplication app(argc, argv);
        core::RegisterFontSubstitutions();
        rc = RUN_ALL_TESTS();
    }
    desktop::Bench::Get().Stop();
    return rc;
}
