#pragma once
// A person or organisation as a circle: their picture when there is one,
// otherwise a disc with initials in a colour derived from the e-mail address
// (or the name), so one person has one colour everywhere. An optional status
// dot sits over the lower right.
#include <optional>

#include <QImage>
#include <QUrl>
#include <QWidget>

#include "UI/SemanticTone.hpp"

namespace brevanto::ui {

class Avatar : public QWidget {
    Q_OBJECT
public:
    Avatar(const QString& name, const std::optional<QString>& email, const QUrl& imageUrl, int size,
           std::optional<SemanticTone> syncTone, bool inverted, QWidget* parent = nullptr);

    // The text the colour comes from: the trimmed address, else the trimmed
    // name, else "?".
    static QString seed(const QString& name, const std::optional<QString>& email);
    // One or two letters: the first characters of the name's first two words,
    // else the first two of the address, else "?"; upper case.
    static QString initials(const QString& name, const std::optional<QString>& email);

    void setName(const QString& name);
    void setEmail(const std::optional<QString>& email);
    // A local file is read at once; any other address is fetched by whoever
    // shows the avatar and handed in with setImage. Until then, and when the
    // picture cannot be read, the initials show.
    void setImageUrl(const QUrl& url);
    void setImage(const QImage& image);
    void setDiameter(int size);
    void setSyncTone(std::optional<SemanticTone> tone);
    void setInverted(bool inverted);

    QString initials() const { return initials(name_, email_); }
    bool showsPicture() const { return !image_.isNull(); }
    QColor discColor() const;
    QColor letterColor() const;
    QSize sizeHint() const override { return {size_, size_}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString name_;
    std::optional<QString> email_;
    QUrl imageUrl_;
    QImage image_;
    int size_;
    std::optional<SemanticTone> syncTone_;
    bool inverted_;
};

}  // namespace brevanto::ui
