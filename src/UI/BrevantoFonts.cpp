/*
 * Turns a fixed table of faces into fonts Qt can use, loading each from the compiled-in resource
 * and noting per face whether that worked. Lookups read the table alone and work at any time,
 * while the registration flags stay false until registerAll() has run. The table and the flags
 * share one index, which ties a name to its result.
 */
#include "UI/BrevantoFonts.hpp"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QResource>
#include <QString>

#include <array>
#include <atomic>
#include <mutex>

namespace brevanto::ui::BrevantoFonts {
namespace {

constexpr std::array<Face, 6> kFaces{{
    {"Geist-Regular", "Geist", QFont::Normal, false, false},
    {"Geist-Medium", "Geist", QFont::Medium, false, false},
    {"Geist-SemiBold", "Geist", QFont::DemiBold, false, false},
    {"GeistMono-Regular", "Geist Mono", QFont::Normal, true, false},
    {"GeistMono-Medium", "Geist Mono", QFont::Medium, true, false},
    {"InstrumentSerif-Regular", "Instrument Serif", QFont::Normal, false, true},
}};

// Slot i belongs to kFaces[i]. The flags are atomic because isRegistered() reads them without a
// lock, possibly while another thread is inside registerFaces().
std::array<std::atomic<bool>, kFaces.size()> registered{};

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A face stored uncompressed in the resource is handed over where it lies in
// the program's read-only data: the font database keeps no copy of its own.
int addFace(const QString& path) {
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.data() != nullptr) {
        const auto data = QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                                  static_cast<qsizetype>(resource.size()));
        return QFontDatabase::addApplicationFontFromData(data);
    }
    return QFontDatabase::addApplicationFont(path);
}

void registerFaces() {
    for (std::size_t i = 0; i < kFaces.size(); ++i) {
        const QString name = toQString(kFaces[i].postScriptName);
        // The resource keeps the faces in "fonts"; a flat layout is accepted too.
        QString path = QStringLiteral(":/brevanto/fonts/%1.ttf").arg(name);
        if (!QFile::exists(path)) path = QStringLiteral(":/brevanto/%1.ttf").arg(name);
        if (!QFile::exists(path)) continue;
        // The font database answers -1 for data it cannot use; the flag then stays false and the
        // loop goes on.
        if (addFace(path) >= 0) registered[i] = true;
    }
}

}  // namespace

std::span<const Face> faces() { return kFaces; }

const Face* face(std::string_view postScriptName) {
    for (const auto& f : kFaces) {
        if (f.postScriptName == postScriptName) return &f;
    }
    return nullptr;
}

// call_once also holds back a second thread that arrives during the first run until every face has
// been tried.
void registerAll() {
    static std::once_flag once;
    std::call_once(once, registerFaces);
}

bool isRegistered(std::string_view postScriptName) {
    for (std::size_t i = 0; i < kFaces.size(); ++i) {
        if (kFaces[i].postScriptName == postScriptName) return registered[i];
    }
    return false;
}

}  // namespace brevanto::ui::BrevantoFonts
