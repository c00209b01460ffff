#pragma once

#include <QApplication>
#include <QTest>

#include "program/Start_program.h"

// A Qt Test program's main(), with the application started exactly as the program's own
// main() starts it (French Qt texts, hint style, pictures...), so the windows under test
// are the user's.
#define QUORVEL_TEST_MAIN(TestObject)                    \
    int main(int argc, char** argv)                      \
    {                                                    \
        QApplication application(argc, argv);            \
        application.setAttribute(Qt::AA_Use96Dpi, true); \
        Start_program(application);                      \
        TestObject test;                                 \
        return QTest::qExec(&test, argc, argv);          \
    }
