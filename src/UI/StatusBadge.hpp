#pragma once
// The small coloured pill that shows a record's state in one or two words: a
// dot in the tone's dot colour and the label in its foreground, on a capsule
// of its background. The badge is as wide as its label and never truncates.
#include <QString>
#include <QWidget>

#include "UI/SemanticTone.hpp"

class QPainter;

namespace brevanto::ui {

class StatusBadge : public QWidget {
    Q_OBJECT
public:
    StatusBadge(const QString& label, SemanticTone tone, QWidget* parent = nullptr);
    // The badge of an invoice's raw status text: its Dutch label and tone, or
    // the text itself in the muted tone when it is no known status.
    static StatusBadge* forInvoiceStatus(const QString& rawStatus, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setTone(SemanticTone tone);
    void setInvoiceStatus(const QString& rawStatus);
    QString label() const { return label_; }
    SemanticTone tone() const { return tone_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The badge's size and drawing, shared with painted list rows.
    static QSize sizeFor(const QString& label);
    static void paint(QPainter& painter, const QPoint& topLeft, const QString& label, SemanticTone tone);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    SemanticTone tone_;
};

}  // namespace brevanto::ui
