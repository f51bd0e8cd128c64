#include <gtest/gtest.h>

#include <QCoreApplication>

// Tests of timers, signals across threads and sockets need an event loop.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
