// A card that hands out its title label.
class Card {
public:
    QLabel* heading() const { return heading_; }

private:
    QLabel* heading_;
};
