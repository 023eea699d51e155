// The base of the table window's test classes: what each of their test
// functions starts from, made before it and gone after it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>
#include <utility>

#include "UiTestSupport.h"

// Before each test function: a fresh temporary folder and both windows, and
// the list file "films.fff" there when the class gives its bytes. After it
// the windows are closed and the folder removed.
class ListWindowTest : public QObject {
    Q_OBJECT

  protected:
    // Test functions that start from `list` in "films.fff", or, without
    // it, from an empty folder.
    explicit ListWindowTest(std::optional<QByteArray> list = std::nullopt)
        : list_(std::move(list)) {}

    // The test function's temporary folder.
    QTemporaryDir& Dir() { return fixture_->dir; }
    // The path of "films.fff" in it; empty when the class gives no list.
    const QString& ListPath() const { return path_; }

  private slots:
    void init() {
        fixture_ = std::make_unique<WindowsInFolder>();
        QVERIFY2(fixture_->dir.isValid(), "a temporary folder is needed");
        if (!list_) return;
        path_ = fixture_->dir.filePath("films.fff");
        WriteBytes(path_, *list_);
    }
    void cleanup() {
        fixture_.reset();
        path_.clear();
    }

  private:
    std::optional<QByteArray> list_;
    std::unique_ptr<WindowsInFolder> fixture_;
    QString path_;
};
