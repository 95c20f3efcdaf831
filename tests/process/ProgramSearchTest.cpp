#include "process/ProgramSearch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

TEST(ProgramSearch, EmptyAndRelativePathEntriesNeverMeanTheCurrentDirectory) {
    QTemporaryDir root;
    QDir(root.path()).mkpath("cwd/rel");
    const QString cwd = root.filePath("cwd");
    for (const QString& file : {cwd + "/tool", cwd + "/rel/tool"}) {
        QFile script(file);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwd));
    EXPECT_EQ(FindProgram("tool", "", ":.:rel::"), std::nullopt);
    EXPECT_EQ(FindProgram("tool", "relative/folder", ""), std::nullopt);
    EXPECT_EQ(FindProgram("tool", "", (":" + cwd + "/rel").toUtf8().constData()),
              (cwd + "/rel/tool").toStdString());
    EXPECT_EQ(FindProgram("tool", cwd.toStdString(), "/usr/bin"), (cwd + "/tool").toStdString());
    QDir::setCurrent(saved);
}

TEST(ProgramSearch, OnlyRunnableFilesCount) {
    QTemporaryDir root;
    QDir(root.path()).mkpath("a/tool"); // a folder of that name
    QDir(root.path()).mkpath("b");
    QFile plain(root.filePath("b/tool"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    plain.setPermissions(QFile::ReadOwner); // not executable
    const std::string path = (root.filePath("a") + ":" + root.filePath("b") + ":/bin").toStdString();
    EXPECT_EQ(FindProgram("tool", "", path.c_str()), std::nullopt);
    EXPECT_EQ(FindProgram("sh", "", path.c_str()), "/bin/sh");
    EXPECT_EQ(FindProgram("", "", path.c_str()), std::nullopt);
}

} // namespace
