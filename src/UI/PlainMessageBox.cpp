#include "UI/PlainMessageBox.hpp"

#include <QPushButton>

#include <QLabel>
#include <QTextDocument>

namespace brevanto::ui {

namespace {

// Qt's own name of the informative label of a QMessageBox.
constexpr auto kInformativeLabelName = "qt_msgbox_informativelabel";

QLabel* informativeLabelOf(QMessageBox* box) {
    return box->findChild<QLabel*>(QString::fromLatin1(kInformativeLabelName), Qt::FindDirectChildrenOnly);
}

void makeLabelPlain(QLabel* label) {
    label->setTextFormat(Qt::PlainText);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(label->textInteractionFlags() & ~Qt::LinksAccessibleByMouse &
                                   ~Qt::LinksAccessibleByKeyboard);
}

}  // namespace

void makePlain(QMessageBox* box) {
    if (!box) return;
    box->setTextFormat(Qt::PlainText);
    for (QLabel* label : box->findChildren<QLabel*>()) makeLabelPlain(label);
}

QMessageBox* plainMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                             QMessageBox::StandardButtons buttons, QWidget* parent) {
    // The text is set only once the box is plain.
    auto* box = new QMessageBox(icon, title, QString(), buttons, parent);
    makePlain(box);
    box->setText(text);
    return box;
}

void whenAnswered(QMessageBox* box, QAbstractButton* confirm, std::function<void()> confirmed,
                  std::function<void()> declined) {
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, confirm, confirmed = std::move(confirmed), declined = std::move(declined)] {
                         if (box->clickedButton() == confirm) {
                             if (confirmed) confirmed();
                         } else if (declined) {
                             declined();
                         }
                     });
}

QMessageBox* askDestructive(QWidget* parent, const DestructiveQuestion& question, std::function<void()> confirmed,
                            std::function<void()> declined) {
    auto* box = plainMessageBox(question.icon, question.title,
                                question.text.isEmpty() ? question.title : question.text, QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    if (question.informative) setPlainInformativeText(box, *question.informative);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* yes = box->addButton(question.confirm, QMessageBox::DestructiveRole);
    QPushButton* no = box->addButton(question.cancel, QMessageBox::RejectRole);
    // Return must never confirm by default: neither the destructive button
    // nor the focus on it.
    yes->setAutoDefault(false);
    box->setDefaultButton(no);
    box->setEscapeButton(no);
    no->setFocus(Qt::OtherFocusReason);
    whenAnswered(box, yes, std::move(confirmed), std::move(declined));
    box->open();
    return box;
}

QMessageBox* plainMessageBox(QWidget* parent) {
    auto* box = new QMessageBox(parent);
    makePlain(box);
    return box;
}

void setPlainInformativeText(QMessageBox* box, const QString& text) {
    if (!box) return;
    if (text.isEmpty()) {
        box->setInformativeText(QString());
        return;
    }
    // A placeholder without markup makes Qt create (or keep) its label, which
    // is then made plain before the text reaches it.
    box->setInformativeText(QStringLiteral(" "));
    if (informativeLabelOf(box)) {
        makePlain(box);
        box->setInformativeText(text);
        return;
    }
    // No informative label of Qt's to make plain: the part joins the main text.
    box->setInformativeText(QString());
    makePlain(box);
    box->setText(box->text() + QStringLiteral("\n\n") + text);
}

QString plainToolTip(const QString& text) {
    // A tooltip is shown as rich text exactly when Qt::mightBeRichText() says
    // so; any other text is shown as it stands already.
    if (!Qt::mightBeRichText(text)) return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

}  // namespace brevanto::ui
