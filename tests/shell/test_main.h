#pragma once
// Entry of each window test program: the tool's own application object (COM
// apartment, font substitution, cursor backend), then the QtTest object.
#include "shell/application.h"

#include <QTest>

#define AC_SHELL_TEST_MAIN(TestClass)                                   \
    int main(int argc, char** argv) {                                   \
        shell::TApplication application(argc, argv);                    \
        shell::TApplication::SetTitle(shell::kApplicationTitle);        \
        TestClass test;                                                 \
        return QTest::qExec(&test, argc, argv);                         \
    }
