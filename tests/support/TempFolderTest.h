#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// A test with a fresh temporary folder, a way to write files into it, and a way to
// catch a component's typed failure (an Error exception with a failure() enum).
template <typename Error>
class TempFolderTest : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& contents)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return path;
    }

    template <typename F>
    static auto failureOf(F&& f) -> std::optional<decltype(std::declval<const Error&>().failure())>
    {
        try {
            f();
        } catch (const Error& e) {
            return e.failure();
        }
        return std::nullopt;
    }

    QTemporaryDir m_dir;
};
