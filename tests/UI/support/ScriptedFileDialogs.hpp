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

    // The answer comes at once (the system's comes later, never to an asker that has gone).
    void openFiles(QWidget*, const QString& title, const QStringList& nameFilters, FilesChosen chosen) override {
        requests.push_back({QStringLiteral("openFiles"), title, {}, nameFilters});
        const QStringList answer = next();
        if (chosen) chosen(answer);
    }
    void openFile(QWidget*, const QString& title, const QStringList& nameFilters, FileChosen chosen) override {
        requests.push_back({QStringLiteral("openFile"), title, {}, nameFilters});
        const QStringList answer = next();
        if (chosen) chosen(answer.isEmpty() ? QString() : answer.front());
    }
    void saveFile(QWidget*, const QString& title, const QString& suggestedPath, const QStringList& nameFilters,
                  FileChosen chosen) override {
        requests.push_back({QStringLiteral("saveFile"), title, suggestedPath, nameFilters});
        const QStringList answer = next();
        if (chosen) chosen(answer.isEmpty() ? QString() : answer.front());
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
