#pragma once
// What a screen that is not part of this build shows: its title and
// "nog niet beschikbaar".
#include <QWidget>

namespace brevanto::shell {

class PlaceholderScreen final : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderScreen(const QString& title, QWidget* parent = nullptr);
};

}  // namespace brevanto::shell
