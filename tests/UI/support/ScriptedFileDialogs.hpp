#pragma once
// File dialogs that answer from a script and remember what they were asked.
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

#include "UI/FileDialogs.hpp"

namespace brevanto::test {

class ScriptedFileDialogs final : public ui::FileDialogs {
public:
    struct Request {
        QString kind;  // "openFiles", "openFile" or "saveFile"
        QString title;
        QString suggestedPath;
        QStringList nameFilters;
    };

    // Each call takes the next answer; with none left it answers as a cancel.
    std::deque<QStringList> answers;
    std::vector<Request> requests;

    QStringList openFiles(QWidget*, const QString& title, const QStringList& nameFilters) override {
        requests.push_back({QStringLiteral("openFiles"), title, {}, nameFilters});
        return next();
    }
    QString openFile(QWidget*, const QString& title, const QStringList& nameFilters) override {
        requests.push_back({QStringLiteral("openFile"), title, {}, nameFilters});
        const QStringList answer = next();
        return answer.isEmpty() ? QString() : answer.front();
    }
    QString saveFile(QWidget*, const QString& title, const QString& suggestedPath,
                     const QStringList& nameFilters) override {
        requests.push_back({QStringLiteral("saveFile"), title, suggestedPath, nameFilters});
        const QStringList answer = next();
        return answer.isEmpty() ? QString() : answer.front();
    }

private:
    QStringList next() {
        if (answers.empty()) return {};
        QStringList answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

}  // namespace brevanto::test
