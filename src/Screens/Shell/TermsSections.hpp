#pragma once
// The terms of service the application carries: sixteen sections, built once
// per run, each with an identity of its own for lists.
#include <QString>
#include <QUuid>
#include <vector>

namespace brevanto::shell {

struct TermsSection {
    QUuid id;
    QString heading;
    QString body;
};

const std::vector<TermsSection>& termsSections();

}  // namespace brevanto::shell
