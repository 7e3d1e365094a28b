#pragma once
// A variable drawn as a chip: its label in the tag font on a capsule in the
// tag tone of its category. The same drawing serves the tag widget, the chips
// inside a variable text and the picker's buttons.
#include <QString>
#include <QWidget>

#include "UI/SemanticTone.hpp"
#include "UI/VariableCatalog.hpp"

class QPainter;

namespace brevanto::ui {

// acties indigo, klant teal, factuur amber, organisatie slate, offerte purple,
// reactie rose, conceptFacturen cyan.
TagTone tone(VariableCategory category);

class VariableTag : public QWidget {
    Q_OBJECT
public:
    VariableTag(const QString& label, TagTone tone, QWidget* parent = nullptr);
    // The definition's label in the tone of its category.
    explicit VariableTag(const VariableDefinition& definition, QWidget* parent = nullptr);

    QString label() const { return label_; }
    TagTone tone() const { return tone_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Geist-Medium 13 (the tagLabel style).
    static QFont font();
    // The label's width and height in the tag font (no wrapping, no eliding)
    // plus 8 px on either side and 2 px above and below, rounded up.
    static QSize chipSize(const QString& label);
    // The capsule filled with the tone's background and the label centred in
    // the tone's foreground, in the current appearance.
    static void paint(QPainter& painter, const QRectF& rect, const QString& label, TagTone tone);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    TagTone tone_;
};

}  // namespace brevanto::ui
