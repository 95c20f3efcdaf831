// Which Qt platform the program asks for, from the session's environment.
#include "app/QtPlatformChoice.h"

#include <gtest/gtest.h>

namespace {

struct Row {
    const char* what;
    CQtPlatformChoice::Environment environment; // QT_QPA_PLATFORM, WAYLAND_DISPLAY, XDG_SESSION_TYPE, DISPLAY
    const char* forced;
    const char* reasonPart;
};

const Row kRows[] = {
    {"Wayland with XWayland", {"", "wayland-0", "wayland", ":1"}, "xcb", "X server"},
    {"Wayland display alone marks the session", {"", "wayland-0", "", ":1"}, "xcb", "X server"},
    {"session type alone marks the session", {"", "", "wayland", ":0"}, "xcb", "X server"},
    {"the user's choice stands", {"wayland", "wayland-0", "wayland", ":1"}, "", "QT_QPA_PLATFORM"},
    {"the user's choice of xcb stands too", {"xcb", "wayland-0", "wayland", ":1"}, "", "QT_QPA_PLATFORM"},
    {"Wayland without an X server", {"", "wayland-0", "wayland", ""}, "", "without an X server"},
    {"X11 session", {"", "", "x11", ":0"}, "", "no Wayland"},
    {"nothing at all", {"", "", "", ""}, "", "no Wayland"},
};

TEST(QtPlatformChoice, FollowsTheSession) {
    for (const Row& row : kRows) {
        const CQtPlatformChoice choice(row.environment);
        EXPECT_EQ(choice.Forced(), QByteArray(row.forced)) << row.what;
        EXPECT_TRUE(choice.Reason().contains(row.reasonPart))
            << row.what << ": " << choice.Reason().toStdString();
    }
}

TEST(QtPlatformChoice, ApplySetsTheVariableOnlyWhenForcing) {
    qunsetenv("QT_QPA_PLATFORM");
    CQtPlatformChoice({"", "", "x11", ":0"}).Apply();
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
    CQtPlatformChoice({"", "wayland-0", "wayland", ":1"}).Apply();
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "xcb");
    qunsetenv("QT_QPA_PLATFORM");
}

} // namespace
