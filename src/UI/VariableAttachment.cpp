#include "UI/VariableAttachment.hpp"

#include <QFont>
#include <QTextFormat>

namespace brevanto::ui {
namespace {

constexpr int kKey = QTextFormat::UserProperty + 0x5601;
constexpr int kLabel = kKey + 1;
constexpr int kCategory = kKey + 2;

}  // namespace

int VariableAttachment::objectType() { return QTextFormat::UserObject + 0x56; }

QTextCharFormat VariableAttachment::format(const QFont& font) const {
    QTextCharFormat format;
    format.setFont(font);
    format.setObjectType(objectType());
    // At the top of its line: the layout then makes the line as tall as the
    // chip by adding to the text's room above and below alike, which keeps the
    // chip's middle and the capitals' middle together (see the view provider).
    format.setVerticalAlignment(QTextCharFormat::AlignTop);
    format.setProperty(kKey, QString::fromStdString(definition_.key));
    format.setProperty(kLabel, QString::fromStdString(definition_.label));
    format.setProperty(kCategory, QString::fromUtf8(raw(definition_.category).data(),
                                                    static_cast<qsizetype>(raw(definition_.category).size())));
    return format;
}

bool VariableAttachment::carriesVariable(const QTextFormat& format) { return format.hasProperty(kKey); }

std::optional<VariableAttachment> VariableAttachment::from(const QTextFormat& format) {
    if (format.objectType() != objectType()) return std::nullopt;
    QString key = format.stringProperty(kKey);
    auto category = fromRaw<VariableCategory>(format.stringProperty(kCategory).toStdString());
    if (key.isEmpty() || !category) return std::nullopt;
    return VariableAttachment({key.toStdString(), format.stringProperty(kLabel).toStdString(), *category});
}

QTextCharFormat VariableAttachment::textFormat(QTextCharFormat format) {
    for (int property : {static_cast<int>(QTextFormat::ObjectType), static_cast<int>(QTextFormat::TextVerticalAlignment),
                         kKey, kLabel, kCategory})
        format.clearProperty(property);
    return format;
}

}  // namespace brevanto::ui
